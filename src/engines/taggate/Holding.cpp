#include "engines/taggate/Holding.h"

#include "platform/HeapTuning.h"

#include <algorithm>
#include <condition_variable>
#include <malloc.h>
#include <mutex>
#include <utility>
#include <vector>

namespace taggate {

struct HoldingJob::State {
    qint64 held = 0;
    quint64 since = 0; // when it began to hold what it holds
};

namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<HoldingJob::State *> g_jobs;
quint64 g_clock = 0;
int g_large = 0; // readers holding more than the budget
std::mutex g_wakersMutex;
std::vector<const std::function<void()> *> g_wakers; // of the WakeAtCallOff that stand
thread_local std::shared_ptr<HoldingJob::State> t_job;
thread_local const std::atomic<bool> *t_calledOff = nullptr;

// Whether `job` may hold `more`: the job that has held something longest goes on (as does one
// over, whose readers outlived it), the others share the budget.
bool mayHold(const HoldingJob::State *job, qint64 more)
{
    if (std::find(g_jobs.begin(), g_jobs.end(), job) == g_jobs.end())
        return true;
    const HoldingJob::State *first = nullptr;
    qint64 all = more;
    for (const HoldingJob::State *j : g_jobs) {
        all += j->held;
        if (j->held > 0 && (!first || j->since < first->since))
            first = j;
    }
    return !first || first == job || all - first->held <= kMaxHeldBesideFirst;
}

// A thread's heap keeps what is freed at its top up to the program's trim threshold, for the next
// file read on it: what FFmpeg held of a file of large packets, freed there, would stay on every
// thread that ever read one. While such a file is read, what is freed at a top goes back to the
// system (from the C library's own threshold on).
void largeReaders(int change)
{
    const int before = g_large;
    g_large += change;
    if (before == 0 && g_large > 0)
        ::mallopt(M_TRIM_THRESHOLD, 128 << 10);
    else if (before > 0 && g_large == 0)
        ::mallopt(M_TRIM_THRESHOLD, platform::kHeapTrimThreshold);
}

} // namespace

HoldingJob::HoldingJob(const std::atomic<bool> *calledOff) : m_outer(t_job), m_outerCalledOff(t_calledOff)
{
    if (calledOff)
        t_calledOff = calledOff;
    if (m_outer)
        return; // within a job of this thread: of it
    m_state = std::make_shared<State>();
    const std::lock_guard<std::mutex> lock(g_mutex);
    g_jobs.push_back(m_state.get());
    t_job = m_state;
}

HoldingJob::~HoldingJob()
{
    t_calledOff = m_outerCalledOff;
    if (!m_state)
        return;
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        g_jobs.erase(std::find(g_jobs.begin(), g_jobs.end(), m_state.get()));
    }
    g_changed.notify_all();
    t_job = m_outer;
}

Holding::Holding() : m_job(t_job)
{
}

Holding::~Holding()
{
    if (!m_job || m_bytes == 0)
        return;
    const bool large = m_bytes > kMaxHeldBesideFirst;
    // what is freed amid the heap goes back too, before another job may take as much
    if (large)
        ::malloc_trim(0);
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        m_job->held -= m_bytes;
        if (large)
            largeReaders(-1);
    }
    g_changed.notify_all();
}

void Holding::Grow(qint64 bytes)
{
    if (!m_job || bytes <= m_bytes)
        return;
    const qint64 more = bytes - m_bytes;
    std::unique_lock<std::mutex> lock(g_mutex);
    g_changed.wait(lock, [&] { return CalledOff() || mayHold(m_job.get(), more); });
    if (m_job->held == 0)
        m_job->since = ++g_clock;
    m_job->held += more;
    if (m_bytes <= kMaxHeldBesideFirst && bytes > kMaxHeldBesideFirst)
        largeReaders(1);
    m_bytes = bytes;
}

bool CalledOff()
{
    return t_calledOff && t_calledOff->load(std::memory_order_relaxed);
}

void CallOff(std::atomic<bool> &calledOff)
{
    {
        // under the lock, so that no reader checks it, then sleeps through the wake
        const std::lock_guard<std::mutex> lock(g_mutex);
        calledOff.store(true, std::memory_order_relaxed);
    }
    g_changed.notify_all();
    const std::lock_guard<std::mutex> lock(g_wakersMutex);
    for (const std::function<void()> *wake : g_wakers)
        (*wake)();
}

WakeAtCallOff::WakeAtCallOff(std::function<void()> wake) : m_wake(std::move(wake))
{
    const std::lock_guard<std::mutex> lock(g_wakersMutex);
    g_wakers.push_back(&m_wake);
}

WakeAtCallOff::~WakeAtCallOff()
{
    const std::lock_guard<std::mutex> lock(g_wakersMutex);
    g_wakers.erase(std::find(g_wakers.begin(), g_wakers.end(), &m_wake));
}

} // namespace taggate
