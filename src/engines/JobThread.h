#pragma once
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace engines {

// Runs a component's jobs, one at a time, on a worker thread and brings what they report back to
// the component's own thread, queued. A started job ends with exactly one call of its end on that
// thread, after the worker has finished; the end may start the next job. Reports and ends of a job
// that is no longer current are dropped. Lives as a member of the component (its owner).
class JobThread
{
public:
    // Called on the owner's thread; abortRequested tells whether Abort came before it.
    using End = std::function<void(bool abortRequested)>;
    // Queues a call for the owner's thread (progress), dropped once the job is over.
    using Post = std::function<void(std::function<void()>)>;
    // The work itself, on the worker thread: polls abort, returns how the job ends.
    using Work = std::function<End(const std::atomic_bool &abort, const Post &post)>;

    explicit JobThread(QObject *owner) : m_owner(owner) {}
    ~JobThread(); // stops a running job and waits for it; its end never comes
    JobThread(const JobThread &) = delete;
    JobThread &operator=(const JobThread &) = delete;

    // From a start until its end has been called.
    bool Running() const { return m_running; }
    // Starts the work on a new thread. False (nothing runs) while a job runs or when no thread can
    // be had.
    bool Start(Work work);
    // A job that ends without any work, for a start that is refused: Running until its end comes.
    void StartEnded(End end);
    // Asks the running job to stop; its end still comes, with abortRequested set.
    void Abort();
    // Abort, then waits for the worker to finish: no thread of this job runs afterwards. The end
    // still comes, queued.
    void Stop();

private:
    struct State {
        std::atomic_bool abort{false};
        End end;
    };
    void finish(quint64 job);

    QObject *m_owner;
    std::thread m_thread;
    std::shared_ptr<State> m_state;
    bool m_running = false;
    quint64 m_job = 0;
};

} // namespace engines
