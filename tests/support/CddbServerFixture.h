#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace fixtures {

// A CDDBP server on 127.0.0.1 at a free port, served by the test thread's event loop, that talks
// like the public ones: it greets each connection with 201, answers "cddb hello" with 200, "proto"
// with 201, "quit" with 230 (and then hangs up), and any other command with the reply set for its
// first words (unknown commands get "500 Unrecognized command."). It keeps every session open
// until the client quits or goes away. Every command line it receives is written down.
class CddbServer : public QObject
{
    Q_OBJECT
public:
    CddbServer();
    ~CddbServer() override;

    quint16 Port() const;
    // "127.0.0.1:<port>", the form $CORVANE_CDDB_SERVER takes.
    QByteArray Address() const;

    // The reply to the commands that begin with prefix ("cddb query", "cddb read"), one entry a
    // line; each is sent with CR LF.
    void SetReply(const QByteArray &prefix, const QList<QByteArray> &lines);
    // After its reply to the commands that begin with prefix the server keeps sending line: one
    // every intervalMs, or with 0 as fast as the client takes them (a record without end). An empty
    // line ends that.
    void SetEndless(const QByteArray &prefix, const QByteArray &line, int intervalMs = 0);
    // Closes the connection right after its reply to the commands that begin with prefix.
    void SetHangUpAfter(const QByteArray &prefix);
    // Speaks the protocol levels up to level, like the older public servers: "proto N" above it is
    // refused with "501 Illegal protocol level.", and the session stays at the level it had. The
    // lines a test sets are sent as they are given, so a level-5 server's record is set in Latin-1.
    void SetProtocolLevel(int level);
    // Accepts connections but never says a word.
    void SetSilent(bool silent) { m_silent = silent; }
    // Waits this long before each reply (a slow server).
    void SetDelay(int ms) { m_delayMs = ms; }

    // The command lines received, without line ends, in order.
    const QList<QByteArray> &Commands() const { return m_commands; }
    // Runs events until every connection has been closed by its client.
    bool WaitUntilClosed(int ms = 10000);

    // The lines of a database record whose frame offsets, length and titles are given.
    static QList<QByteArray> Record(const QByteArray &discId, const QList<qint32> &offsets, qint32 lengthSeconds,
                                    const QByteArray &discTitle, const QList<QByteArray> &trackTitles);
    // The reply to "cddb read": the record between "210 ..." and ".".
    static QList<QByteArray> ReadReply(const QByteArray &category, const QByteArray &discId,
                                       const QList<QByteArray> &record);

private:
    struct Endless {
        QByteArray line;
        int intervalMs = 0;
    };

    void Accept();
    void Serve(QTcpSocket *socket);
    void Send(QTcpSocket *socket, const QList<QByteArray> &lines, std::function<void()> then = {});
    static void Pour(QTcpSocket *socket, const Endless &endless);

    QTcpServer *m_server;
    QHash<QByteArray, QList<QByteArray>> m_replies;
    QHash<QByteArray, Endless> m_endless;
    QList<QByteArray> m_hangUpAfter;
    QList<QByteArray> m_commands;
    QList<QTcpSocket *> m_open;
    bool m_silent = false;
    int m_delayMs = 0;
};

// A port on 127.0.0.1 that neither takes nor refuses a connection: its listener's queue is full
// and nobody accepts, so a client's connect waits until it gives up (a server too busy to answer).
class StalledPort
{
public:
    StalledPort();
    ~StalledPort();
    StalledPort(const StalledPort &) = delete;
    StalledPort &operator=(const StalledPort &) = delete;

    quint16 Port() const { return m_port; }
    // "127.0.0.1:<port>", the form $CORVANE_CDDB_SERVER takes.
    QByteArray Address() const;

private:
    int m_listener = -1;
    int m_filler = -1; // the one connection the queue holds
    quint16 m_port = 0;
};

} // namespace fixtures
