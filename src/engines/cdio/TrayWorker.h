#pragma once
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Moves one drive's tray: the moves run one after another in the order they were asked, on a
// thread that runs while moves wait. A move cannot be stopped once it has begun, and a move asked
// is one the user wants made, so Finish lets the waiting moves run too. Used from the owner's
// thread only.
class TrayWorker
{
public:
    TrayWorker() = default;
    ~TrayWorker();
    TrayWorker(const TrayWorker &) = delete;
    TrayWorker &operator=(const TrayWorker &) = delete;

    // Returns at once; move runs after the moves asked before it.
    void Queue(std::function<void()> move);
    // Returns once every move asked has ended; no thread of the worker runs afterwards.
    void Finish();

private:
    void Run();

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_moves;
    bool m_running = false; // a thread takes the waiting moves
    std::thread m_thread;
};
