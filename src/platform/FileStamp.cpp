/*
 * Builds FileStamps from stat results, by path or by open descriptor, and reads the wall clock on
 * the same nanosecond scale so that SettledAt can compare file times against it.
 */
#include "platform/FileStamp.h"

#include <QFile>

#include <ctime>
#include <sys/stat.h>

namespace platform {

namespace {
qint64 nanoseconds(const timespec &t)
{
    // Example: 1 s and 500000000 ns give 1500000000. A qint64 of nanoseconds spans about 292 years
    // on each side of the epoch.
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}
} // namespace

FileStamp FileStamp::Of(const struct stat &st)
{
    return FileStamp{st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

std::optional<FileStamp> FileStamp::OfPath(const QString &path)
{
    struct stat st {};
    // Any stat failure gives nullopt, not only a missing file.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return Of(st);
}

std::optional<FileStamp> FileStamp::OfHandle(int fd)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    return Of(st);
}

qint64 NowNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return nanoseconds(t);
}

} // namespace platform
