#include "engines/cddb/CddbNet.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace cddb {

namespace {

struct AddressList {
    addrinfo *first = nullptr;
    ~AddressList()
    {
        if (first)
            freeaddrinfo(first);
    }
};

bool Lookup(const QString &host, qint32 port, int family, AddressList *out)
{
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    const QByteArray service = port > 0 ? QByteArray::number(port) : QByteArray();
    return getaddrinfo(host.toUtf8().constData(), service.isEmpty() ? nullptr : service.constData(), &hints,
                       &out->first)
               == 0
           && out->first;
}

bool ConnectOne(const addrinfo *address, std::chrono::steady_clock::time_point deadline)
{
    const int fd = socket(address->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool connected = connect(fd, address->ai_addr, address->ai_addrlen) == 0;
    if (!connected && errno == EINPROGRESS) {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd p{fd, POLLOUT, 0};
            const int ready = poll(&p, 1, int(left.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready > 0) {
                int error = 0;
                socklen_t length = sizeof(error);
                connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
            }
            break;
        }
    }
    close(fd);
    return connected;
}

} // namespace

bool CanConnect(const QString &host, qint32 port, std::chrono::steady_clock::time_point deadline)
{
    AddressList list;
    if (host.isEmpty() || port < 1 || port > 65535 || !Lookup(host, port, AF_UNSPEC, &list))
        return false;
    for (const addrinfo *a = list.first; a; a = a->ai_next) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (ConnectOne(a, deadline))
            return true;
    }
    return false;
}

QString ResolveIPv4(const QString &host)
{
    AddressList list;
    if (host.isEmpty() || !Lookup(host, 0, AF_INET, &list))
        return QString();
    char text[INET_ADDRSTRLEN] = {};
    const auto *in = reinterpret_cast<const sockaddr_in *>(list.first->ai_addr);
    if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text)))
        return QString();
    return QString::fromLatin1(text);
}

} // namespace cddb
