/*
 * Runs a scripted CDDBP server on the test thread's event loop, plus a raw-socket port that never
 * completes a connection. Accept tracks every socket in m_open until it disconnects and, unless
 * silent, greets it and hands its lines to Serve. Serve logs each command, picks the reply with
 * the longest matching prefix and passes it to Send. Send writes the reply at once or after
 * m_delayMs, then runs a follow-up: a hang-up, or Pour for endless output. Record and ReadReply
 * only build xmcd lines for tests to set as replies.
 */
#include "support/CddbServerFixture.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fixtures {

CddbServer::CddbServer() : m_server(new QTcpServer(this))
{
    // Port 0 lets the system pick a free port; Port reads back which one.
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, &CddbServer::Accept);
    SetReply("cddb hello", {"200 Hello and welcome, pleased to meet you."});
    SetReply("proto", {"201 OK, CDDB protocol level now: 6"});
    SetReply("quit", {"230 test CDDBP server closing connection.  Goodbye."});
    SetHangUpAfter("quit");
}

CddbServer::~CddbServer() = default;

quint16 CddbServer::Port() const
{
    return m_server->serverPort();
}

QByteArray CddbServer::Address() const
{
    return "127.0.0.1:" + QByteArray::number(Port());
}

void CddbServer::SetReply(const QByteArray &prefix, const QList<QByteArray> &lines)
{
    m_replies.insert(prefix, lines);
}

void CddbServer::SetEndless(const QByteArray &prefix, const QByteArray &line, int intervalMs)
{
    // An empty line removes the entry rather than storing it.
    if (line.isEmpty())
        m_endless.remove(prefix);
    else
        m_endless.insert(prefix, Endless{line, intervalMs});
}

void CddbServer::SetProtocolLevel(int level)
{
    // Sets replies for "proto 1" to "proto 6". Being longer than "proto", they win the prefix
    // match, so at level 5 "proto 6" gets 501 while "proto 7" still gets the plain 201 reply.
    for (int n = 1; n <= 6; ++n) {
        const QByteArray number = QByteArray::number(n);
        SetReply("proto " + number,
                 n <= level ? QList<QByteArray>{"201 OK, CDDB protocol level now: " + number}
                            : QList<QByteArray>{"501 Illegal protocol level."});
    }
}

void CddbServer::SetHangUpAfter(const QByteArray &prefix)
{
    m_hangUpAfter.append(prefix);
}

void CddbServer::Accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_open.append(socket);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_open.removeAll(socket);
            socket->deleteLater();
        });
        // A silent socket is still tracked and cleaned up on disconnect, but it gets no greeting
        // and no readyRead handler.
        if (m_silent)
            continue;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Serve(socket); });
        Send(socket, {"201 test CDDBP server ready at " + QByteArray::number(Port())});
    }
}

void CddbServer::Serve(QTcpSocket *socket)
{
    // Once a hang-up is pending, lines sent after that command stay unread, even while a delayed
    // reply has not yet gone out.
    while (socket->canReadLine() && !socket->property("hangingUp").toBool()) {
        QByteArray line = socket->readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        m_commands.append(line);
        QByteArray key;
        // The longest prefix wins: with "cddb" and "cddb query" set, "cddb query 1" takes the
        // latter.
        for (auto it = m_replies.cbegin(); it != m_replies.cend(); ++it)
            if (line.startsWith(it.key()) && (key.isNull() || it.key().size() > key.size()))
                key = it.key();
        const QList<QByteArray> reply =
            key.isNull() ? QList<QByteArray>{"500 Unrecognized command."} : m_replies.value(key);
        std::function<void()> then;
        // A hang-up prefix takes precedence over an endless one set for the same key.
        if (!key.isNull() && m_hangUpAfter.contains(key)) {
            socket->setProperty("hangingUp", true);
            then = [socket] { socket->disconnectFromHost(); };
        } else if (!key.isNull() && m_endless.contains(key)) {
            then = [socket, endless = m_endless.value(key)] { Pour(socket, endless); };
        }
        Send(socket, reply, then);
    }
}

void CddbServer::Send(QTcpSocket *socket, const QList<QByteArray> &lines, std::function<void()> then)
{
    QByteArray bytes;
    for (const QByteArray &line : lines)
        bytes += line + "\r\n";
    // The bytes and follow-up are captured by value. With a delay, the timer is bound to the
    // socket, so the send is dropped if the socket is deleted first.
    auto send = [socket, bytes, then] {
        socket->write(bytes);
        if (then)
            then();
    };
    if (m_delayMs <= 0)
        send();
    else
        QTimer::singleShot(m_delayMs, socket, send);
}

void CddbServer::Pour(QTcpSocket *socket, const Endless &endless)
{
    const QByteArray line = endless.line + "\r\n";
    if (endless.intervalMs > 0) {
        // The timer is a child of the socket and goes away with it.
        auto *timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [socket, line] { socket->write(line); });
        timer->start(endless.intervalMs);
        return;
    }
    // as fast as the client reads, with no more than about 1 MB waiting in our buffer
    QByteArray chunk;
    // Whole lines are repeated until the chunk reaches at least 64 KiB.
    while (chunk.size() < 64 * 1024)
        chunk += line;
    auto refill = [socket, chunk] {
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 1024 * 1024)
            socket->write(chunk);
    };
    // Each bytesWritten tops the buffer up again, so the flow lasts until the client disconnects.
    connect(socket, &QTcpSocket::bytesWritten, socket, refill);
    refill();
}

bool CddbServer::WaitUntilClosed(int ms)
{
    // qWaitFor keeps processing events, which lets the disconnected handlers empty m_open.
    return QTest::qWaitFor([this] { return m_open.isEmpty(); }, ms);
}

QList<QByteArray> CddbServer::Record(const QByteArray &discId, const QList<qint32> &offsets, qint32 lengthSeconds,
                                     const QByteArray &discTitle, const QList<QByteArray> &trackTitles)
{
    // Offsets are written as given, one per line, and track titles are numbered from 0.
    QList<QByteArray> lines{"# xmcd", "#", "# Track frame offsets:"};
    for (qint32 offset : offsets)
        lines.append("#\t" + QByteArray::number(offset));
    lines << "#"
          << "# Disc length: " + QByteArray::number(lengthSeconds) + " seconds"
          << "#"
          << "# Revision: 1"
          << "# Submitted via: test 1.0"
          << "#"
          << "DISCID=" + discId << "DTITLE=" + discTitle << "DYEAR=2001"
          << "DGENRE=Rock";
    for (qsizetype i = 0; i < trackTitles.size(); ++i)
        lines.append("TTITLE" + QByteArray::number(i) + '=' + trackTitles.at(i));
    lines << "EXTD=";
    for (qsizetype i = 0; i < trackTitles.size(); ++i)
        lines.append("EXTT" + QByteArray::number(i) + '=');
    lines << "PLAYORDER=";
    return lines;
}

QList<QByteArray> CddbServer::ReadReply(const QByteArray &category, const QByteArray &discId,
                                        const QList<QByteArray> &record)
{
    return QList<QByteArray>{"210 " + category + ' ' + discId + " CD database entry follows (until terminating `.')"}
    + record + QList<QByteArray>{"."};
}

StalledPort::StalledPort()
{
    // Binding to port 0 picks a free loopback port, which getsockname reads back. On any failure
    // the constructor returns with m_port still 0.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // a backlog of 0 holds one connection; the kernel drops the handshakes of any further ones
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
        || listen(m_listener, 0) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    // The filler's connect takes the one queue slot and is never accepted, so later connects
    // stall.
    m_filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_filler >= 0)
        ::connect(m_filler, reinterpret_cast<sockaddr *>(&address), sizeof(address));
}

StalledPort::~StalledPort()
{
    for (int fd : {m_filler, m_listener})
        if (fd >= 0)
            close(fd);
}

QByteArray StalledPort::Address() const
{
    return "127.0.0.1:" + QByteArray::number(m_port);
}

} // namespace fixtures
