// The opens of the whole test binary, stood in for: open and open64 defined here come before the C
// library's (the program's code and Qt reach them by name), and hand every call on to the next
// definition, refusing unnamed files while a WithoutUnnamedFiles lives. Under ThreadSanitizer the
// call goes to the sanitizer's own open, which these hide as well.
#undef _FORTIFY_SOURCE // its inline open would clash with the definitions below
#include "support/UnnamedFiles.h"
#include "support/ThreadSanitizer.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <vector>

#ifdef CORVANE_TSAN
extern "C" int __interceptor_open(const char *path, int flags, ...);
extern "C" int __interceptor_open64(const char *path, int flags, ...);
#endif

namespace {

using Open = int (*)(const char *, int, ...);

std::atomic<int> g_without{0};
std::mutex g_madeMutex;
std::vector<std::string> g_made;

#ifdef CORVANE_TSAN
Open nextOpen()
{
    return &__interceptor_open;
}
Open nextOpen64()
{
    return &__interceptor_open64;
}
#else
Open nextOpen()
{
    static const Open next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
    return next;
}
Open nextOpen64()
{
    static const Open next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open64"));
    return next;
}
#endif

// The mode follows the flags only where the open may make a file.
int standIn(Open next, const char *path, int flags, va_list args)
{
    const bool makes = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    const int mode = makes ? va_arg(args, int) : 0;
    const bool without = g_without > 0;
    if (without && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const int fd = next(path, flags, mode);
    if (without && fd >= 0 && (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) {
        const std::lock_guard<std::mutex> lock(g_madeMutex);
        g_made.emplace_back(path);
    }
    return fd;
}

} // namespace

extern "C" int open(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = standIn(nextOpen(), path, flags, args);
    va_end(args);
    return fd;
}

extern "C" int open64(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = standIn(nextOpen64(), path, flags, args);
    va_end(args);
    return fd;
}

namespace fixtures {

WithoutUnnamedFiles::WithoutUnnamedFiles()
{
    {
        const std::lock_guard<std::mutex> lock(g_madeMutex);
        g_made.clear();
    }
    ++g_without;
}

WithoutUnnamedFiles::~WithoutUnnamedFiles()
{
    --g_without;
}

QStringList WithoutUnnamedFiles::Made() const
{
    const std::lock_guard<std::mutex> lock(g_madeMutex);
    QStringList made;
    for (const std::string &path : g_made)
        made << QFile::decodeName(QByteArray::fromStdString(path));
    return made;
}

} // namespace fixtures
