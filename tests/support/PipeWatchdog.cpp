/*
 * A thread waits the given time, then every 50 ms tries to open the FIFO for writing without
 * blocking, which succeeds only while a reader waits on it or has it open. Each successful open
 * sets fired and closes at once, so the reader sees the pipe's end. The destructor makes one last
 * attempt, sets stopping under the mutex, wakes the thread and joins it.
 */
#include "support/PipeWatchdog.h"

#include <QFile>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace fixtures {

struct PipeWatchdog::Watch {
    QByteArray pipe;
    std::mutex mutex;
    std::condition_variable stop;
    bool stopping = false;
    // Atomic because the watch thread writes it while Fired() reads it from the test's thread.
    std::atomic<bool> fired{false};
    std::thread thread;

    // A writer's open succeeds only while a reader has the pipe open or waits in its open.
    void release()
    {
        const int fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            fired = true;
            ::close(fd);
        }
    }
};

PipeWatchdog::PipeWatchdog(const QString &pipe, int milliseconds) : m_watch(std::make_shared<Watch>())
{
    m_watch->pipe = QFile::encodeName(pipe);
    // The raw pointer stays valid because the destructor joins this thread before m_watch is
    // released.
    m_watch->thread = std::thread([watch = m_watch.get(), milliseconds] {
        std::unique_lock<std::mutex> lock(watch->mutex);
        // A predicate wait returns true when stopping was set before the time ran out, so a
        // watchdog destroyed in time never opens the pipe from its thread.
        if (watch->stop.wait_for(lock, std::chrono::milliseconds(milliseconds), [watch] { return watch->stopping; }))
            return;
        while (!watch->stopping) {
            watch->release();
            watch->stop.wait_for(lock, std::chrono::milliseconds(50), [watch] { return watch->stopping; });
        }
    });
}

PipeWatchdog::~PipeWatchdog()
{
    m_watch->release();
    {
        std::lock_guard<std::mutex> lock(m_watch->mutex);
        m_watch->stopping = true;
    }
    m_watch->stop.notify_all();
    m_watch->thread.join();
}

bool PipeWatchdog::Fired() const
{
    return m_watch->fired;
}

} // namespace fixtures
