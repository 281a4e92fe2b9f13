#pragma once
#include <QDir>

namespace fixtures {

// The threads this process has now: a component that owns its threads is back to the count it
// started from once released.
inline qsizetype ThreadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

} // namespace fixtures
