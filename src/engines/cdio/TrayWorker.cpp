#include "engines/cdio/TrayWorker.h"

#include <system_error>

TrayWorker::~TrayWorker()
{
    Finish();
}

void TrayWorker::Queue(std::function<void()> move)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_moves.push_back(std::move(move));
        if (m_running)
            return;
        m_running = true;
    }
    // The last thread found no move waiting and has ended, or is just ending.
    if (m_thread.joinable())
        m_thread.join();
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error &) {
        // no thread to be had: the tray stays as it is
        std::lock_guard<std::mutex> lock(m_mutex);
        m_moves.clear();
        m_running = false;
    }
}

void TrayWorker::Run()
{
    for (;;) {
        std::function<void()> move;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_moves.empty()) {
                m_running = false;
                return;
            }
            move = std::move(m_moves.front());
            m_moves.pop_front();
        }
        move();
    }
}

void TrayWorker::Finish()
{
    if (m_thread.joinable())
        m_thread.join();
}
