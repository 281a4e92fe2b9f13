/*
 * Picks the CDDB server the lookup client asks and gives the client its Engines entry points.
 * ServerHost and ServerPort reparse $CORVANE_CDDB_SERVER on every call, falling back to the stored
 * settings when it yields no port.
 */
#include "engines/DiscLookupClient.h"

#include "engines/EngineFactory.h"
#include "engines/Engines.h"
#include "engines/cddb/CddbLookupClient.h"

namespace {

struct ServerAddress {
    QString host;
    qint32 port = 0;
};

// $CORVANE_CDDB_SERVER as "host:port" ("[::1]:8880" for an IPv6 address); nothing when it is
// unset or malformed.
ServerAddress ServerFromEnvironment()
{
    const QString text = qEnvironmentVariable("CORVANE_CDDB_SERVER").trimmed();
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    // The last colon splits off the port: "[::1]:8880" gives "[::1]" and 8880; -1 (no colon) and 0
    // (empty host) are rejected.
    if (colon <= 0)
        return {};
    bool ok = false;
    const qint32 port = text.mid(colon + 1).toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return {};
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (host.isEmpty())
        return {};
    return {host, port};
}

} // namespace

QString DiscLookupClient::ServerHost() const
{
    const ServerAddress env = ServerFromEnvironment();
    // Port 0 marks an unset or malformed variable, so the stored host is used then.
    return env.port ? env.host : m_serverHost;
}

qint32 DiscLookupClient::ServerPort() const
{
    const ServerAddress env = ServerFromEnvironment();
    return env.port ? env.port : m_serverPort;
}

namespace Engines {

DiscLookupClient *NewDiscLookupClient(QObject *parent)
{
    return NewEngine<DiscLookupClient, CddbLookupClient>(parent);
}

void InstallDiscLookupClient(std::function<DiscLookupClient *(QObject *)> factory)
{
    InstallFactory<DiscLookupClient>(std::move(factory));
}

} // namespace Engines
