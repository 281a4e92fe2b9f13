#pragma once
#include <QString>

#include <memory>

namespace fixtures {

// Guards a test against a named pipe that nobody writes: should anything still be waiting to open
// the pipe after the given time, the watchdog opens it for writing (without blocking) and closes
// it again, so that the reader goes on and meets the pipe's end, and says that it had to. A test
// that must not block on the pipe then fails on Fired() instead of hanging. Make it before what it
// guards, so that it is still there when that is destroyed.
class PipeWatchdog
{
public:
    PipeWatchdog(const QString &pipe, int milliseconds);
    // Lets a reader still waiting go, then stops watching.
    ~PipeWatchdog();
    PipeWatchdog(const PipeWatchdog &) = delete;
    PipeWatchdog &operator=(const PipeWatchdog &) = delete;

    // A reader was found waiting on the pipe and let go.
    bool Fired() const;

private:
    struct Watch;
    std::shared_ptr<Watch> m_watch;
};

} // namespace fixtures
