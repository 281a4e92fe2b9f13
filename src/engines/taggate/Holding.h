#pragma once
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

// What FFmpeg holds of a file as it reads it: room for the longest packet of each of its streams,
// kept until the file is closed, and copies of some (tens of megabytes where packets are as large
// as the limits allow). Threads that read files side by side for one purpose (a list's rows
// measured eight at a time) share a budget of it, so that many such files at once cost what one
// does: the job that began to hold first goes on whatever it holds, the others hold together
// within the budget, and a reader that would go past it waits until the jobs before it are done.
namespace taggate {

// What the files of a list's rows measured side by side may hold together besides the first one:
// real files hold some kilobytes each (a Vorbis setup packet, a FLAC frame), a video stream
// some hundred.
constexpr qint64 kMaxHeldBesideFirst = 1 << 20;

// The files this thread opens while it stands are one job among those that share the budget.
// A job given `calledOff` ends when another thread sets it (a Cancel): from then on every read of
// a file on this thread fails at once, a reader waiting for the budget goes on, and what a walk
// found meanwhile is not kept (CalledOff).
class HoldingJob
{
public:
    explicit HoldingJob(const std::atomic<bool> *calledOff = nullptr);
    ~HoldingJob();
    HoldingJob(const HoldingJob &) = delete;
    HoldingJob &operator=(const HoldingJob &) = delete;

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::shared_ptr<State> m_outer;
    const std::atomic<bool> *m_outerCalledOff = nullptr;
};

// Whether the job this thread works on has been called off.
bool CalledOff();

// Calls off the jobs given this flag: sets it and wakes their readers that wait for the budget,
// and every other wait that is to end at a call-off (WakeAtCallOff).
void CallOff(std::atomic<bool> &calledOff);

// Runs `wake` at every call-off for as long as it stands, for a wait of another kind than for the
// budget (for a walk another thread has under way) that a called-off job must not go on waiting in:
// the waiter checks CalledOff() under its own lock, which `wake` takes before it wakes it.
class WakeAtCallOff
{
public:
    explicit WakeAtCallOff(std::function<void()> wake);
    ~WakeAtCallOff();
    WakeAtCallOff(const WakeAtCallOff &) = delete;
    WakeAtCallOff &operator=(const WakeAtCallOff &) = delete;

private:
    std::function<void()> m_wake;
};

// What one reader of a file makes FFmpeg hold, counted on the job of the thread it was made on (if
// any); given back when it goes.
class Holding
{
public:
    Holding();
    ~Holding();
    Holding(const Holding &) = delete;
    Holding &operator=(const Holding &) = delete;

    // FFmpeg is about to hold this much of the file in all: waits while the job's share would go
    // past the budget.
    void Grow(qint64 bytes);

private:
    std::shared_ptr<HoldingJob::State> m_job;
    qint64 m_bytes = 0;
};

} // namespace taggate
