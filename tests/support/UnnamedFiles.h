#pragma once
#include <QStringList>

namespace fixtures {

// While one lives, no file system has unnamed temporary files, as vfat, exFAT, FUSE mounts and
// network shares have none: an open with O_TMPFILE fails with EOPNOTSUPP, in every thread. The
// program then makes named files where it would make unnamed ones.
class WithoutUnnamedFiles
{
public:
    WithoutUnnamedFiles();
    ~WithoutUnnamedFiles();
    WithoutUnnamedFiles(const WithoutUnnamedFiles &) = delete;
    WithoutUnnamedFiles &operator=(const WithoutUnnamedFiles &) = delete;

    // The files that opens made new (O_CREAT | O_EXCL) since it began, in order, by their paths.
    QStringList Made() const;
};

} // namespace fixtures
