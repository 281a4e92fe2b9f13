#pragma once
#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

// SIGTERM and SIGINT (a kill, Ctrl+C in the program's terminal, a desktop session that ends it): the
// program ends as its own Exit ends it, its work saved, instead of dying where it stands. Nothing
// else may take them over (SDL's audio start would, turning them into events nobody reads).
namespace mdlEndSignals {

// While this lives, either signal runs `onSignal` on the thread that made it (the window's), from
// its event loop. A second signal before the program has ended ends it at once, as the system
// would. Its end gives the signals back their earlier handling.
class Watch
{
public:
    explicit Watch(std::function<void()> onSignal);
    ~Watch();
    Watch(const Watch &) = delete;
    Watch &operator=(const Watch &) = delete;

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_before[2]{};
};

// Ends the process as the signal that arrived would have ended it, so that whoever started the
// program learns it was ended by it; returns where none arrived.
void EndAsSignalled();

} // namespace mdlEndSignals
