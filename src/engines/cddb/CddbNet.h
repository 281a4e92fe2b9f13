#pragma once
#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>

// The socket side of the CD database client: one TCP connection that reads and writes lines, where
// every wait ends at one deadline for the whole lookup or when another thread stops it. Safe to use
// from any thread.
namespace cddb {

using Clock = std::chrono::steady_clock;

// Stops the waits of a connection from another thread.
class StopSignal
{
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal &) = delete;
    StopSignal &operator=(const StopSignal &) = delete;

    void Stop();
    bool Stopped() const { return m_stopped; }
    // Readable once stopped.
    int Fd() const { return m_fd; }

private:
    std::atomic_bool m_stopped{false};
    int m_fd = -1;
};

enum class NetStatus {
    Ok,
    Stopped,     // the stop signal came
    TimedOut,    // the deadline passed
    NotFound,    // the host name has no address
    Unreachable, // no address of the host takes a connection
    Closed,      // the server hung up
    TooLarge,    // more bytes than the caller allows, without the line end
    Failed,      // any other system error
};

class LineConnection
{
public:
    // stop may be null.
    LineConnection(Clock::time_point deadline, const StopSignal *stop);
    ~LineConnection();
    LineConnection(const LineConnection &) = delete;
    LineConnection &operator=(const LineConnection &) = delete;

    // Finds the host's addresses and connects to the first that takes it.
    NetStatus Open(const QString &host, qint32 port);
    // Takes fd, a connected stream socket, as the connection, which then owns it.
    void Adopt(int fd);
    bool IsOpen() const { return m_fd >= 0; }
    // Sends line and CR LF.
    NetStatus SendLine(const QByteArray &line);
    // The next line, without its line end (CR LF or LF). It may take at most *budget bytes, line
    // end included; what it takes is subtracted.
    NetStatus ReadLine(QByteArray *line, qint64 *budget);
    void Close();
    // Brings the deadline forward to this one, when it is sooner.
    void LimitDeadline(Clock::time_point deadline);

    // The system's words for the last Unreachable, NotFound or Failed ("" when it has none).
    QString Why() const { return m_why; }

private:
    // Waits until fd is ready for events, the deadline passes or the stop signal comes.
    NetStatus Wait(int fd, short events);

    Clock::time_point m_deadline;
    const StopSignal *m_stop;
    int m_fd = -1;
    QByteArray m_buffer;
    QString m_why;
};

// True when host:port takes a TCP connection before the deadline (the name lookup included) and
// stop, when given, has not come.
bool CanConnect(const QString &host, qint32 port, Clock::time_point deadline, const StopSignal *stop = nullptr);

} // namespace cddb
