#include "support/CddbServerFixture.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace fixtures {

CddbServer::CddbServer()
    : m_server(new QTcpServer(this))
{
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, &CddbServer::Accept);
    SetReply("cddb hello", {"200 Hello and welcome, pleased to meet you."});
    SetReply("proto", {"201 OK, CDDB protocol level now: 6"});
}

CddbServer::~CddbServer() = default;

quint16 CddbServer::Port() const { return m_server->serverPort(); }

QByteArray CddbServer::Address() const { return "127.0.0.1:" + QByteArray::number(Port()); }

void CddbServer::SetReply(const QByteArray &prefix, const QList<QByteArray> &lines) { m_replies.insert(prefix, lines); }

void CddbServer::Accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_open.append(socket);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_open.removeAll(socket);
            socket->deleteLater();
        });
        if (m_silent)
            continue;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Serve(socket); });
        Send(socket, {"201 test CDDBP server ready at " + QByteArray::number(Port())});
    }
}

void CddbServer::Serve(QTcpSocket *socket)
{
    while (socket->canReadLine()) {
        QByteArray line = socket->readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        m_commands.append(line);
        QList<QByteArray> reply{"500 Unrecognized command."};
        qsizetype best = -1;
        for (auto it = m_replies.cbegin(); it != m_replies.cend(); ++it)
            if (line.startsWith(it.key()) && it.key().size() > best) {
                best = it.key().size();
                reply = it.value();
            }
        Send(socket, reply);
    }
}

void CddbServer::Send(QTcpSocket *socket, const QList<QByteArray> &lines)
{
    QByteArray bytes;
    for (const QByteArray &line : lines)
        bytes += line + "\r\n";
    if (m_delayMs <= 0) {
        socket->write(bytes);
        return;
    }
    QTimer::singleShot(m_delayMs, socket, [socket, bytes] { socket->write(bytes); });
}

bool CddbServer::WaitUntilClosed(int ms)
{
    return QTest::qWaitFor([this] { return m_open.isEmpty(); }, ms);
}

QList<QByteArray> CddbServer::Record(const QByteArray &discId, const QList<qint32> &offsets, qint32 lengthSeconds,
                                     const QByteArray &discTitle, const QList<QByteArray> &trackTitles)
{
    QList<QByteArray> lines{"# xmcd", "#", "# Track frame offsets:"};
    for (qint32 offset : offsets)
        lines.append("#\t" + QByteArray::number(offset));
    lines << "#" << "# Disc length: " + QByteArray::number(lengthSeconds) + " seconds" << "#" << "# Revision: 1"
          << "# Submitted via: test 1.0" << "#" << "DISCID=" + discId << "DTITLE=" + discTitle << "DYEAR=2001"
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

} // namespace fixtures
