/*
 * Loops over write and pread until every byte has moved, retrying on EINTR and failing on any
 * other error or on a call that moves no bytes.
 */
#include "engines/burn/RawIo.h"

#include <cerrno>
#include <unistd.h>

namespace burner {

bool WriteAll(int fd, const void *data, qint64 bytes)
{
    auto *p = static_cast<const char *>(data);
    while (bytes > 0) {
        // Each write is at most 1 MiB (1 << 20), so a 3 MiB buffer takes at least three calls.
        const ssize_t put = ::write(fd, p, size_t(qMin<qint64>(bytes, 1 << 20)));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put;
        bytes -= put;
    }
    return true;
}

bool ReadAt(int fd, void *data, qint64 bytes, qint64 offset)
{
    auto *p = static_cast<char *>(data);
    while (bytes > 0) {
        const ssize_t got = ::pread(fd, p, size_t(bytes), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        // A zero from pread means the file ended before all the bytes were read.
        if (got <= 0)
            return false;
        p += got;
        bytes -= got;
        offset += got;
    }
    return true;
}

} // namespace burner
