#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>

class QTcpServer;
class QTcpSocket;

namespace fixtures {

// A CDDBP server on 127.0.0.1 at a free port, served by the test thread's event loop. It greets
// each connection, answers "cddb hello" and "proto", and answers any other command with the reply
// set for its first words (unknown commands get "500 Unrecognized command."). Every command line
// it receives is written down.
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
    void Accept();
    void Serve(QTcpSocket *socket);
    void Send(QTcpSocket *socket, const QList<QByteArray> &lines);

    QTcpServer *m_server;
    QHash<QByteArray, QList<QByteArray>> m_replies;
    QList<QByteArray> m_commands;
    QList<QTcpSocket *> m_open;
    bool m_silent = false;
    int m_delayMs = 0;
};

} // namespace fixtures
