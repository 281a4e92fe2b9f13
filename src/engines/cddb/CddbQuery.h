#pragma once
#include "engines/DriveTable.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One CD database lookup, start to end, on the calling thread: it reads the disc's table of
// contents, asks the server which discs match and reads the first match's record, speaking CDDBP
// over one connection. The time-out bounds the whole of it.
namespace cddb {

class LineConnection;
class StopSignal;

struct QueryRequest {
    QString drive;      // "D:"
    QString serverHost; // name or address
    qint32 serverPort = 0;
    qint32 timeout = 20; // seconds for the whole lookup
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

// The disc as the database knows it: track offsets in frames from the start of the lead-in, the
// length in whole seconds up to the lead-out, and the id computed from them.
struct DiscIdentity {
    quint32 id = 0;
    QList<qint32> offsets;
    qint32 seconds = 0;

    QByteArray IdText() const { return QByteArray::number(id, 16).rightJustified(8, '0'); }
};

// The most bytes one answer of the server may have: far more than the record of any real disc.
constexpr qint64 MaxAnswerBytes = 256 * 1024;

class Query
{
public:
    // Made on the user-interface thread: it finds the drive in the drive table, which reads the
    // environment (not safe while another thread may change it).
    explicit Query(const QueryRequest &request);

    // Runs the lookup, on any thread. state gets each progress text. Once stop is given the lookup
    // ends at once, whatever it waits for but the disc (its result is then of no use).
    QueryResult Run(const std::function<void(const QString &)> &state, const StopSignal &stop);

private:
    QueryRequest m_request;
    std::optional<DriveTable::Drive> m_drive;
};

// The lookup's conversation with the server over connection, which it opens to the request's server
// unless it is open already (the fuzz target hands in one end of a socket pair), for the disc given.
// Every failure becomes the result's error; the connection is closed at the end.
QueryResult Converse(LineConnection &connection, const QueryRequest &request, const DiscIdentity &disc,
                     const std::function<void(const QString &)> &state);

// How the server's texts are written: Latin-1 up to protocol level 5, UTF-8 from level 6 (where a
// text that is no valid UTF-8 is taken as Latin-1 all the same).
enum class Charset { Latin1, Utf8 };

// A text of the server's made fit to show: decoded in charset, the record format's escapes ("\n",
// "\t", "\\") undone, control characters dropped, blanks at the ends trimmed, at most maxLength
// characters.
QString CleanText(const QByteArray &bytes, qint32 maxLength, Charset charset = Charset::Utf8);

} // namespace cddb
