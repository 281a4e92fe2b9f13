#pragma once
#include "engines/DriveTable.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

typedef struct cddb_conn_s cddb_conn_t;

// One CD database lookup over libcddb, start to end, on the calling thread: it reads the disc's
// table of contents, asks the server which discs match and reads the first match's record.
namespace cddb {

struct QueryRequest {
    QString drive;       // "D:"
    QString serverHost;  // name or address
    qint32 serverPort = 0;
    qint32 timeout = 20; // seconds
    QString helloUser, helloHost, helloClient, helloVersion;
};

struct QueryTrack {
    QString artist;
    QString title;
};

struct QueryResult {
    qint32 errorCode = 0; // a DiscLookupClient::ErrorCode, 0 when the record was read
    QString errorText;
    QString artist;
    QString album;
    QList<QueryTrack> tracks; // one per track of the disc, in order
};

class Query
{
public:
    // Made on the user-interface thread: it finds the drive and sets up libcddb's connection, which
    // reads the environment (not safe while another thread may change it).
    explicit Query(const QueryRequest &request);
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    // Runs the lookup, on any thread. state gets each progress text; once dropped answers true the
    // lookup stops at its next step (its result is then of no use).
    QueryResult Run(const std::function<void(const QString &)> &state, const std::function<bool()> &dropped);

private:
    QueryRequest m_request;
    std::optional<DriveTable::Drive> m_drive;
    cddb_conn_t *m_conn = nullptr;
};

// A text of the server's made fit to show: invalid UTF-8 replaced, the record format's escapes
// ("\n", "\t", "\\") undone, control characters dropped, blanks at the ends trimmed, at most
// maxLength characters.
QString CleanText(const QByteArray &bytes, qint32 maxLength);

} // namespace cddb
