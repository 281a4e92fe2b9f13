#pragma once
#include <QString>
#include <QtGlobal>

#include <optional>
#include <sys/types.h>

struct stat;

namespace platform {

// What tells one state of a file from another without reading it. Several copies of the program
// may write one file; each replaces it whole, so a write by another copy shows as another inode.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    qint64 modified = 0; // ns
    qint64 changed = 0;  // ns; also moves when the modification time is set back by hand
    bool operator==(const FileStamp &) const = default;

    static FileStamp Of(const struct stat &st);
    // nullopt when there is no such file (or it cannot be looked at)
    static std::optional<FileStamp> OfPath(const QString &path);
    static std::optional<FileStamp> OfHandle(int fd);

    bool SameFile(const FileStamp &other) const { return device == other.device && inode == other.inode; }

    // File times follow a coarse clock (a tick of the kernel, two seconds on some file systems): a
    // rewrite of the same size within one tick leaves every time as it was. So a file's times prove
    // that nothing changed only once they lie this far before the moment its bytes were read.
    static constexpr qint64 kTimeSlackNs = 2'000'000'000;
    bool SettledAt(qint64 readStartNs) const { return qMax(modified, changed) < readStartNs - kTimeSlackNs; }
};

// The wall clock in ns, on the scale of file times.
qint64 NowNs();

} // namespace platform
