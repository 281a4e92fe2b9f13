// The opens of the whole test binary, stood in for: open and open64 defined here come before the C
// library's (the program's code and Qt reach them by name), and hand every call on to the next
// definition, refusing unnamed files while a WithoutUnnamedFiles lives. Its writes and positioned
// reads are watched alike, to note the uses of the files made meanwhile. Under ThreadSanitizer the
// call goes to the sanitizer's own function, which these hide as well.
#undef _FORTIFY_SOURCE // its inline open would clash with the definitions below
#include "support/UnnamedFiles.h"
#include "support/ThreadSanitizer.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#ifdef CORVANE_TSAN
extern "C" int __interceptor_open(const char *path, int flags, ...);
extern "C" int __interceptor_open64(const char *path, int flags, ...);
extern "C" ssize_t __interceptor_write(int fd, const void *data, size_t bytes);
extern "C" ssize_t __interceptor_pread(int fd, void *data, size_t bytes, off_t offset);
extern "C" ssize_t __interceptor_pread64(int fd, void *data, size_t bytes, off64_t offset);
#endif

namespace {

using Open = int (*)(const char *, int, ...);

std::atomic<int> g_without{0};
std::mutex g_madeMutex;
std::vector<std::string> g_made;
struct MadeFile {
    dev_t device;
    ino_t inode;
    std::string path;
};
std::vector<MadeFile> g_madeFiles;
std::vector<std::string> g_unreliable;

using Write = ssize_t (*)(int, const void *, size_t);
using Pread = ssize_t (*)(int, void *, size_t, off_t);
using Pread64 = ssize_t (*)(int, void *, size_t, off64_t);

#ifdef CORVANE_TSAN
Open nextOpen()
{
    return &__interceptor_open;
}
Open nextOpen64()
{
    return &__interceptor_open64;
}
Write nextWrite()
{
    return &__interceptor_write;
}
Pread nextPread()
{
    return &__interceptor_pread;
}
Pread64 nextPread64()
{
    return &__interceptor_pread64;
}
#else
template <class F> F next(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
Write nextWrite()
{
    static const Write next = ::next<Write>("write");
    return next;
}
Pread nextPread()
{
    static const Pread next = ::next<Pread>("pread");
    return next;
}
Pread64 nextPread64()
{
    static const Pread64 next = ::next<Pread64>("pread64");
    return next;
}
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
        struct stat st {};
        const bool known = ::fstat(fd, &st) == 0;
        const std::lock_guard<std::mutex> lock(g_madeMutex);
        g_made.emplace_back(path);
        if (known)
            g_madeFiles.push_back({st.st_dev, st.st_ino, path});
    }
    return fd;
}

// Notes a write into a made file anywhere but at its end (writing), or a read through a
// descriptor of one that is open for writing.
void noteUse(int fd, bool writing)
{
    if (g_without == 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    bool unreliable;
    if (writing) {
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        unreliable = at >= 0 && at < st.st_size;
    } else {
        const int flags = ::fcntl(fd, F_GETFL);
        unreliable = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
    }
    if (!unreliable)
        return;
    const std::lock_guard<std::mutex> lock(g_madeMutex);
    for (const MadeFile &made : g_madeFiles) {
        if (made.device != st.st_dev || made.inode != st.st_ino)
            continue;
        const std::string use = made.path + (writing ? ": written into" : ": read through its writer");
        if (std::find(g_unreliable.begin(), g_unreliable.end(), use) == g_unreliable.end())
            g_unreliable.push_back(use);
        return;
    }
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

extern "C" ssize_t write(int fd, const void *data, size_t bytes)
{
    noteUse(fd, true);
    return nextWrite()(fd, data, bytes);
}

extern "C" ssize_t pread(int fd, void *data, size_t bytes, off_t offset)
{
    noteUse(fd, false);
    return nextPread()(fd, data, bytes, offset);
}

extern "C" ssize_t pread64(int fd, void *data, size_t bytes, off64_t offset)
{
    noteUse(fd, false);
    return nextPread64()(fd, data, bytes, offset);
}

namespace fixtures {

WithoutUnnamedFiles::WithoutUnnamedFiles()
{
    {
        const std::lock_guard<std::mutex> lock(g_madeMutex);
        g_made.clear();
        g_madeFiles.clear();
        g_unreliable.clear();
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

QStringList WithoutUnnamedFiles::Unreliable() const
{
    const std::lock_guard<std::mutex> lock(g_madeMutex);
    QStringList uses;
    for (const std::string &use : g_unreliable)
        uses << QString::fromStdString(use);
    return uses;
}

} // namespace fixtures
