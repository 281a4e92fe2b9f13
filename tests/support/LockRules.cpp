// flock, defined here, comes before the C library's (the program's code reaches it by name) and
// hands every call on to it, but for what a LockRule or the helper process's environment asks.
#include "support/LockRules.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::atomic<int> g_rule{-1}; // a LockRule::Kind, or -1: the system's own

int ruleOfEnvironment()
{
    static const int rule = [] {
        const char *value = std::getenv("CORVANE_TEST_LOCK_RULE");
        if (!value)
            return -1;
        if (std::strcmp(value, "nfs") == 0)
            return int(fixtures::LockRule::Nfs);
        return std::strcmp(value, "none") == 0 ? int(fixtures::LockRule::None) : -1;
    }();
    return rule;
}

// The first shared lock of a gated helper process waits for its test.
void passGate()
{
    static std::atomic<bool> passed{false};
    if (!std::getenv("CORVANE_TEST_LOCK_GATE") || passed.exchange(true))
        return;
    std::printf("locking\n");
    std::fflush(stdout);
    char line[64];
    if (!std::fgets(line, sizeof line, stdin))
        std::_Exit(3);
}

} // namespace

extern "C" int flock(int fd, int operation)
{
    using Flock = int (*)(int, int);
    static const Flock next = reinterpret_cast<Flock>(dlsym(RTLD_NEXT, "flock"));
    if (operation & LOCK_SH)
        passGate();
    const int rule = g_rule >= 0 ? int(g_rule) : ruleOfEnvironment();
    if (rule == fixtures::LockRule::None) {
        errno = ENOLCK;
        return -1;
    }
    if (rule == fixtures::LockRule::Nfs && (operation & (LOCK_SH | LOCK_EX)) != 0) {
        const int mode = ::fcntl(fd, F_GETFL);
        const int access = mode < 0 ? -1 : mode & O_ACCMODE;
        const bool fits =
            (operation & LOCK_EX) ? access == O_WRONLY || access == O_RDWR : access == O_RDONLY || access == O_RDWR;
        if (!fits) {
            errno = EBADF;
            return -1;
        }
    }
    return next(fd, operation);
}

namespace fixtures {

LockRule::LockRule(Kind kind)
{
    g_rule = int(kind);
}

LockRule::~LockRule()
{
    g_rule = -1;
}

} // namespace fixtures
