#pragma once
#include <QObject>
#include <QString>

// The CD database client: asks a CDDB server (CDDBP) for the disc in one of our drives and
// reports the disc's artist, album and track titles. Create it through
// Engines::NewDiscLookupClient.
//
// CheckConnection and StartQuery return at once; the work runs off the user-interface thread and
// its events arrive on that thread, queued. A check ends with one ConnectionChecked. A query's
// events come in this order: State texts, then either Error, or Artist, AlbumName,
// one TrackInfo per track of the disc in track order (numbered from 1, like the rows of the
// drive's track list) and Finished. The time-out bounds the whole query, whatever the server
// sends. One check or query runs at a time: starting one drops the other. Abort and Release stop
// the running check or query within moments, and nothing of the dropped one is reported
// afterwards.
//
// The server's answers are outside input: every text is cleaned of control characters and
// bounded in length. State texts start with a blank and Error texts end with one, since they are
// shown right after a label and right before the error code.
//
// The settings are kept here, so a test fake only has to implement the work.
class DiscLookupClient : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~DiscLookupClient() override = default;

    // Codes of the Error event.
    enum ErrorCode : qint32 {
        ErrorConnection = 1, // the server cannot be reached, stopped answering or went away
        ErrorNoMatch = 2,    // the database knows no such disc, or there is no disc to ask about
        ErrorServer = 3,     // the server refused the request, or its answer cannot be read or is too large
    };

    // The public server we ask, and the name of ours we greet it with.
    static constexpr const char *FreeDbHost = "gnudb.gnudb.org";
    static constexpr qint32 FreeDbPort = 8880;
    static constexpr const char *GreetingHost = "corvane";
    // The longest text an event carries, in characters.
    static constexpr qint32 MaxTextLength = 255;

    // True when the server takes a TCP connection within 2 seconds. It waits for the answer, so
    // the user-interface thread asks through CheckConnection instead.
    virtual bool IsConnected() = 0;
    // The question of IsConnected, answered by a ConnectionChecked event. A check that cannot be
    // made answers true: the query then tells what is wrong.
    virtual void CheckConnection() = 0;

    // The drive whose disc the next query asks about ("D:").
    QString Disc() const { return m_drive; }
    virtual void SetDisc(const QString &drive) { m_drive = drive.left(2).toUpper(); }

    // Seconds the whole query may take, connection to record (at least 1).
    qint32 Timeout() const { return m_timeout; }
    virtual void SetTimeout(qint32 seconds) { m_timeout = seconds; }

    // The server asked: $CORVANE_CDDB_SERVER ("host:port") when it is set, else the host and
    // port given here.
    QString ServerHost() const;
    qint32 ServerPort() const;
    virtual void SetServerHost(const QString &host) { m_serverHost = host; }
    virtual void SetServerPort(qint32 port) { m_serverPort = port; }

    // The greeting: "cddb hello <user> <host> <client> <version>".
    QString HelloClient() const { return m_helloClient; }
    QString HelloHost() const { return m_helloHost; }
    QString HelloUser() const { return m_helloUser; }
    QString HelloVersion() const { return m_helloVersion; }
    virtual void SetHelloClient(const QString &text) { m_helloClient = text; }
    virtual void SetHelloHost(const QString &text) { m_helloHost = text; }
    virtual void SetHelloUser(const QString &text) { m_helloUser = text; }
    virtual void SetHelloVersion(const QString &text) { m_helloVersion = text; }

    // Starts a query about the disc of SetDisc (a query still running is dropped first).
    virtual void StartQuery() = 0;
    // Drops the running query.
    virtual void Abort() = 0;
    // Drops the running query and frees what the client holds; it may still be used afterwards.
    virtual void Release() = 0;

signals:
    void ConnectionChecked(bool connected);
    void Finished();
    void Error(qint32 code, const QString &text);
    void State(const QString &text);
    // Never sent by our client; kept for hosts that connect to it.
    void Notice(const QString &text);
    void Artist(const QString &artist);
    void AlbumName(const QString &album);
    void TrackInfo(const QString &artist, qint32 track, const QString &title);

protected:
    QString m_drive;
    qint32 m_timeout = 20;
    QString m_serverHost = QString::fromLatin1(FreeDbHost);
    qint32 m_serverPort = FreeDbPort;
    QString m_helloClient, m_helloHost, m_helloUser, m_helloVersion;
};
