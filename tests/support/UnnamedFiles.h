#pragma once
#include <QStringList>

namespace fixtures {

// While one lives, no file system has unnamed temporary files, as vfat, exFAT, FUSE mounts and
// network shares have none: an open with O_TMPFILE fails with EOPNOTSUPP, in every thread. The
// program then makes named files where it would make unnamed ones. What such file systems may get
// wrong with those files is noted: a write into a file anywhere but at its end (a FUSE FAT driver
// puts those bytes elsewhere), and a read through a descriptor open for writing (network shares
// and FUSE mounts promise what was written only to an open made after the writer closed; that
// driver hands such reads stale bytes).
class WithoutUnnamedFiles
{
public:
    WithoutUnnamedFiles();
    ~WithoutUnnamedFiles();
    WithoutUnnamedFiles(const WithoutUnnamedFiles &) = delete;
    WithoutUnnamedFiles &operator=(const WithoutUnnamedFiles &) = delete;

    // The files that opens made new (O_CREAT | O_EXCL) since it began, in order, by their paths.
    QStringList Made() const;
    // Of those files, each use such file systems get wrong, once: "<path>: written into" or
    // "<path>: read through its writer".
    QStringList Unreliable() const;
};

} // namespace fixtures
