/*
 * Start runs the work on a new std::thread with a fresh State and job number. What the work
 * returns becomes the end, which a queued finish delivers on the owner's thread. Posted calls and
 * finish compare job numbers, so anything left over from an earlier job is dropped.
 */
#include "engines/JobThread.h"

#include <QMetaObject>

#include <system_error>

namespace engines {

JobThread::~JobThread()
{
    if (!m_thread.joinable())
        return;
    if (m_state)
        m_state->abort = true;
    m_thread.join();
}

bool JobThread::Start(Work work)
{
    if (m_running)
        return false;
    // A finished worker may still be joinable. Assigning a new std::thread over a joinable one
    // would terminate the program.
    if (m_thread.joinable())
        m_thread.join();
    // Bumping the number before launch makes any posts still queued from the previous job fail
    // their check.
    const quint64 job = ++m_job;
    auto state = std::make_shared<State>();
    Post post = [this, job](std::function<void()> call) {
        QMetaObject::invokeMethod(
            m_owner,
            [this, job, call = std::move(call)] {
                if (m_running && job == m_job)
                    call();
            },
            Qt::QueuedConnection);
    };
    try {
        // The worker holds its own shared_ptr to State, so the abort flag and end outlive finish
        // moving m_state away.
        m_thread = std::thread([this, job, state, work = std::move(work), post = std::move(post)] {
            state->end = work(state->abort, post);
            QMetaObject::invokeMethod(
                m_owner, [this, job] { finish(job); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error &) {
        // Nothing has been stored yet, so m_running stays false; the job number is already spent.
        return false;
    }
    m_state = std::move(state);
    m_running = true;
    return true;
}

void JobThread::StartEnded(End end)
{
    if (m_running)
        return;
    const quint64 job = ++m_job;
    m_state = std::make_shared<State>();
    m_state->end = std::move(end);
    m_running = true;
    QMetaObject::invokeMethod(
        m_owner, [this, job] { finish(job); }, Qt::QueuedConnection);
}

void JobThread::Abort()
{
    if (m_running && m_state)
        m_state->abort = true;
}

void JobThread::Stop()
{
    Abort();
    if (m_thread.joinable())
        m_thread.join();
}

void JobThread::finish(quint64 job)
{
    if (!m_running || job != m_job)
        return;
    // finish is queued as the worker's last step, so this join returns almost at once.
    if (m_thread.joinable())
        m_thread.join();
    // Cleared before the end runs, so the end can call Start again.
    m_running = false;
    // The end may start the next job, which brings its own state.
    const std::shared_ptr<State> state = std::move(m_state);
    if (state->end)
        state->end(state->abort);
}

} // namespace engines
