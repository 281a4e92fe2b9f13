#include "app/mdlEndSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace mdlEndSignals {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// the pipe the handler writes to and the window's thread reads (made once, kept open)
int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_arrived = 0;

// Only async-signal-safe calls here: the byte wakes the event loop, which does the work.
extern "C" void onEndSignal(int signal)
{
    if (g_arrived != 0) {
        // asked again while ending (or an end that hangs): as the system would have
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    g_arrived = signal;
    const int keep = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = keep;
}

} // namespace

Watch::Watch(std::function<void()> onSignal)
{
    g_arrived = 0;
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return; // the signals keep their default: they end the program unsaved, as they always did
    }
    char stale[16];
    while (::read(g_pipe[0], stale, sizeof stale) > 0) {}
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    QSocketNotifier *notifier = m_notifier.get();
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, onSignal = std::move(onSignal)] {
        char bytes[16];
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {}
        // the end runs once; a later signal is the handler's own
        notifier->setEnabled(false);
        onSignal();
    });
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 2; ++i)
        ::sigaction(kSignals[i], &action, &m_before[i]);
}

Watch::~Watch()
{
    if (!m_notifier)
        return;
    for (int i = 0; i < 2; ++i)
        ::sigaction(kSignals[i], &m_before[i], nullptr);
}

void EndAsSignalled()
{
    const int signal = g_arrived;
    if (signal == 0)
        return;
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace mdlEndSignals
