/*
 * Resolves a host and port, connects a non-blocking TCP socket and exchanges CR LF lines over it,
 * so that every wait can end at a deadline or at a stop from another thread. A host name goes to
 * glibc's asynchronous lookup, which is polled in short slices. Each socket wait goes through
 * Wait, which polls the socket together with the StopSignal's eventfd. Lookups given up while
 * glibc still works on them are parked in a global list under a mutex and freed by a later Resolve
 * once they have ended.
 */
#include "engines/cddb/CddbNet.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace cddb {

namespace {

// Owns a getaddrinfo result chain and frees it when it leaves scope; Resolve fills it.
struct AddressList {
    addrinfo *first = nullptr;
    ~AddressList()
    {
        if (first)
            freeaddrinfo(first);
    }
};

// A name lookup of glibc's that runs on threads of its own, so that we can stop waiting for it.
struct NameLookup {
    QByteArray name;
    QByteArray service;
    addrinfo hints{};
    gaicb request{};
};

// Lookups given up before they ended: glibc may still write into them, so they are freed once it
// has done.
std::mutex g_abandonedMutex;
// Guarded by g_abandonedMutex; FreeEndedAbandoned removes the entries that are no longer
// EAI_INPROGRESS.
std::vector<std::unique_ptr<NameLookup>> g_abandoned;

void FreeAddresses(gaicb &request)
{
    if (request.ar_result) {
        freeaddrinfo(request.ar_result);
        request.ar_result = nullptr;
    }
}

void FreeEndedAbandoned()
{
    std::lock_guard<std::mutex> lock(g_abandonedMutex);
    std::erase_if(g_abandoned, [](std::unique_ptr<NameLookup> &lookup) {
        if (gai_error(&lookup->request) == EAI_INPROGRESS)
            return false;
        FreeAddresses(lookup->request);
        return true;
    });
}

// EAI_NOTCANCELED means glibc is still working on the request, so the lookup must outlive this
// call. Otherwise the lookup has ended or was cancelled, and only a successful one (gai_error 0)
// holds addresses to free before the unique_ptr deletes it.
void Abandon(std::unique_ptr<NameLookup> lookup)
{
    if (gai_cancel(&lookup->request) == EAI_NOTCANCELED) {
        std::lock_guard<std::mutex> lock(g_abandonedMutex);
        g_abandoned.push_back(std::move(lookup));
        return;
    }
    if (gai_error(&lookup->request) == 0)
        FreeAddresses(lookup->request);
}

QString SystemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

NetStatus Resolve(const QString &host, qint32 port, Clock::time_point deadline, const StopSignal *stop,
                  AddressList *out, QString *why)
{
    // Earlier abandoned lookups are swept on every call, so the list only keeps those still
    // running.
    FreeEndedAbandoned();
    const QByteArray name = host.toUtf8();
    const QByteArray service = QByteArray::number(port);

    // An address needs no lookup.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    // AI_NUMERICHOST makes getaddrinfo fail at once for a name instead of blocking on a lookup;
    // only a literal address succeeds here.
    if (getaddrinfo(name.constData(), service.constData(), &hints, &out->first) == 0 && out->first)
        return NetStatus::Ok;
    out->first = nullptr;

    // Name, service and hints live on the heap because glibc reads them while the lookup runs,
    // which may be after this function has returned.
    auto lookup = std::make_unique<NameLookup>();
    lookup->name = name;
    lookup->service = service;
    lookup->hints.ai_family = AF_UNSPEC;
    lookup->hints.ai_socktype = SOCK_STREAM;
    lookup->hints.ai_flags = AI_NUMERICSERV;
    lookup->request.ar_name = lookup->name.constData();
    lookup->request.ar_service = lookup->service.constData();
    lookup->request.ar_request = &lookup->hints;
    gaicb *list[] = {&lookup->request};
    // GAI_NOWAIT returns at once; the loop below polls gai_error until the request ends.
    int error = getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr);
    if (error != 0) {
        *why = QString::fromLocal8Bit(gai_strerror(error));
        return NetStatus::NotFound;
    }
    while ((error = gai_error(&lookup->request)) == EAI_INPROGRESS) {
        const auto left = deadline - Clock::now();
        if ((stop && stop->Stopped()) || left <= Clock::duration::zero()) {
            Abandon(std::move(lookup));
            return stop && stop->Stopped() ? NetStatus::Stopped : NetStatus::TimedOut;
        }
        // short slices, so that a stop is seen soon
        const auto slice = std::min<Clock::duration>(left, std::chrono::milliseconds(50));
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(slice).count();
        const timespec wait{time_t(ns / 1000000000), long(ns % 1000000000)};
        gai_suspend(list, 1, &wait);
    }
    if (error != 0 || !lookup->request.ar_result) {
        *why = error ? QString::fromLocal8Bit(gai_strerror(error)) : QString();
        FreeAddresses(lookup->request);
        return NetStatus::NotFound;
    }
    // Ownership of the chain passes to out; clearing ar_result keeps any later FreeAddresses from
    // freeing it.
    out->first = lookup->request.ar_result;
    lookup->request.ar_result = nullptr;
    return NetStatus::Ok;
}

} // namespace

// EFD_NONBLOCK keeps Stop's write from blocking. If eventfd fails, m_fd stays -1; poll ignores a
// negative fd, so a waiter sees the flag only when its poll returns.
StopSignal::StopSignal() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

StopSignal::~StopSignal()
{
    if (m_fd >= 0)
        close(m_fd);
}

void StopSignal::Stop()
{
    // The flag is set before the write, so a waiter woken by the eventfd finds Stopped() true.
    m_stopped = true;
    const quint64 one = 1;
    if (m_fd >= 0 && write(m_fd, &one, sizeof(one)) < 0) {
        // the counter is set already: a waiter wakes all the same
    }
}

LineConnection::LineConnection(Clock::time_point deadline, const StopSignal *stop) : m_deadline(deadline), m_stop(stop)
{
}

LineConnection::~LineConnection()
{
    Close();
}

void LineConnection::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_buffer.clear();
}

void LineConnection::LimitDeadline(Clock::time_point deadline)
{
    // Only ever shortens the deadline; Session::Finish uses it to bound the goodbye.
    m_deadline = std::min(m_deadline, deadline);
}

NetStatus LineConnection::Wait(int fd, short events)
{
    for (;;) {
        if (m_stop && m_stop->Stopped())
            return NetStatus::Stopped;
        // Rounded down to milliseconds: with 0.9 ms left, left is 0 and the wait times out instead
        // of polling with 0.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()).count();
        if (left <= 0)
            return NetStatus::TimedOut;
        // The eventfd is never read, so its counter stays nonzero after Stop, and every later poll
        // returns at once.
        pollfd p[2] = {{fd, events, 0}, {m_stop ? m_stop->Fd() : -1, POLLIN, 0}};
        const int ready = poll(p, 2, int(std::min<qint64>(left, INT_MAX)));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            m_why = SystemText(errno);
            return NetStatus::Failed;
        }
        // When only the stop fd was ready, or poll timed out, the next pass returns Stopped or
        // TimedOut.
        if (p[0].revents)
            return NetStatus::Ok;
    }
}

NetStatus LineConnection::Open(const QString &host, qint32 port)
{
    Close();
    m_why.clear();
    if (host.isEmpty() || port < 1 || port > 65535)
        return NetStatus::NotFound;
    AddressList list;
    const NetStatus found = Resolve(host, port, m_deadline, m_stop, &list, &m_why);
    if (found != NetStatus::Ok)
        return found;
    // Addresses are tried in order; m_why keeps the last failure.
    for (const addrinfo *a = list.first; a; a = a->ai_next) {
        m_fd = socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_fd < 0) {
            m_why = SystemText(errno);
            continue;
        }
        // A non-blocking connect usually gives EINPROGRESS; the outcome is learned by waiting for
        // writability and then reading SO_ERROR.
        if (connect(m_fd, a->ai_addr, a->ai_addrlen) == 0)
            return NetStatus::Ok;
        int error = errno;
        if (error == EINPROGRESS) {
            const NetStatus ready = Wait(m_fd, POLLOUT);
            // A stop or timeout ends the whole Open rather than moving to the next address,
            // because the deadline is shared.
            if (ready != NetStatus::Ok) {
                Close();
                return ready;
            }
            socklen_t length = sizeof(error);
            if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
            if (error == 0)
                return NetStatus::Ok;
        }
        m_why = SystemText(error);
        Close();
    }
    return NetStatus::Unreachable;
}

void LineConnection::Adopt(int fd)
{
    Close();
    m_why.clear();
    m_fd = fd;
    // The adopted socket is made non-blocking so that its reads and writes go through Wait.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

NetStatus LineConnection::SendLine(const QByteArray &line)
{
    const QByteArray bytes = line + "\r\n";
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        if (m_fd < 0)
            return NetStatus::Closed;
        // MSG_NOSIGNAL makes a peer that hung up give EPIPE instead of raising SIGPIPE.
        const ssize_t n = send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n >= 0) {
            sent += n;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            const NetStatus ready = Wait(m_fd, POLLOUT);
            if (ready != NetStatus::Ok)
                return ready;
            continue;
        }
        if (errno == EPIPE || errno == ECONNRESET)
            return NetStatus::Closed;
        m_why = SystemText(errno);
        return NetStatus::Failed;
    }
    return NetStatus::Ok;
}

NetStatus LineConnection::ReadLine(QByteArray *line, qint64 *budget)
{
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\n');
        if (end >= 0) {
            // Example: with a budget of 10 and "250 ok\r\n" buffered, end is 7, the 8 bytes fit,
            // and the budget drops to 2.
            if (end + 1 > *budget)
                return NetStatus::TooLarge;
            *line = m_buffer.left(end);
            if (line->endsWith('\r'))
                line->chop(1);
            m_buffer.remove(0, end + 1);
            *budget -= end + 1;
            return NetStatus::Ok;
        }
        // No line end is buffered, and the buffer already fills the budget, so no whole line can
        // fit.
        if (m_buffer.size() >= *budget)
            return NetStatus::TooLarge;
        if (m_fd < 0)
            return NetStatus::Closed;
        const NetStatus ready = Wait(m_fd, POLLIN);
        if (ready != NetStatus::Ok)
            return ready;
        // One recv may bring several lines or go past the budget; the surplus stays in m_buffer
        // and is checked on the next pass.
        char chunk[16384];
        const ssize_t n = recv(m_fd, chunk, sizeof(chunk), 0);
        if (n > 0) {
            m_buffer.append(chunk, n);
            continue;
        }
        if (n == 0)
            return NetStatus::Closed;
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
            continue;
        if (errno == ECONNRESET)
            return NetStatus::Closed;
        m_why = SystemText(errno);
        return NetStatus::Failed;
    }
}

// The connection's destructor closes the socket on return, so only success or failure is kept.
bool CanConnect(const QString &host, qint32 port, Clock::time_point deadline, const StopSignal *stop)
{
    LineConnection connection(deadline, stop);
    return connection.Open(host, port) == NetStatus::Ok;
}

} // namespace cddb
