#pragma once
#include <QEventLoop>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <future>
#include <thread>

class QWidget;

namespace platform {

// Holds the user's clicks, keys, wheel turns and drops away from one window (and every control in
// it) while work on what it shows lets the event loop run, as a modal window would: the window
// still repaints, moves and resizes. A close asked for meanwhile waits and is asked again when
// the hold ends.
class InputHold : public QObject
{
public:
    explicit InputHold(QWidget *window);
    ~InputHold() override;
    InputHold(const InputHold &) = delete;
    InputHold &operator=(const InputHold &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    bool m_closeAsked = false;
};

// Long work on the user-interface thread calls this often: when the event loop's last turn here is
// longer ago than a repaint may wait, the pending events are handled, input included unless the
// flags keep it waiting. The caller keeps the user from changing what it works on meanwhile (a
// modal window, an InputHold).
void TurnEventLoopIfDue(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);

// While one lives, TurnEventLoopIfDue on this thread only repaints the windows: no timer, queued
// call, socket or input is handled until it ends, so nothing can open a window meanwhile. What
// other running copies wait for (the lists' lock) holds one: a modal window opened while it is
// held would keep it held for as long as the window stayed open.
class RepaintOnly
{
public:
    RepaintOnly();
    ~RepaintOnly();
    RepaintOnly(const RepaintOnly &) = delete;
    RepaintOnly &operator=(const RepaintOnly &) = delete;
};

// Runs the work on a thread of its own while this one keeps the windows painted (input waits), and
// gives its result: what a window needs done that may read a whole file.
template <class Work> auto RunRepainting(Work &&work)
{
    std::packaged_task<decltype(work())()> task(std::forward<Work>(work));
    auto done = task.get_future();
    std::thread worker(std::move(task));
    while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        TurnEventLoopIfDue(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    return done.get();
}

} // namespace platform
