#pragma once
#include <memory>

namespace fixtures {

struct ThreadGate;

// While one lives, every thread that the thread which made it starts is refused, as a system with
// no thread to spare refuses it (pthread_create answers EAGAIN). Threads started elsewhere start
// as usual.
class RefuseThreadStarts
{
public:
    RefuseThreadStarts();
    ~RefuseThreadStarts();
    RefuseThreadStarts(const RefuseThreadStarts &) = delete;
    RefuseThreadStarts &operator=(const RefuseThreadStarts &) = delete;
};

// While one lives, every thread that the thread which made it starts waits before its first step
// until it is let go, so that a test finds a worker at a known point. Let(n) lets the next n go,
// those that wait and those still to come; the end lets every one go.
class HoldThreadStarts
{
public:
    HoldThreadStarts();
    ~HoldThreadStarts();
    HoldThreadStarts(const HoldThreadStarts &) = delete;
    HoldThreadStarts &operator=(const HoldThreadStarts &) = delete;

    void Let(int count);
    // How many threads started under the hold wait now.
    int Waiting() const;

private:
    std::shared_ptr<ThreadGate> m_gate;
};

} // namespace fixtures
