/*
 * Finds the system folders the program starts from: the shared data folder, the sounds folder
 * below it, and the first library folder that exists. Each is empty when absent.
 */
#include "app/mdlConstDir.h"

#include <QDir>

namespace mdlConstDir {

QString GetWindowsDir()
{
    return QDir(QStringLiteral("/usr/share")).exists() ? QStringLiteral("/usr/share") : QString();
}

QString GetMediaDir()
{
    const QString windows = GetWindowsDir();
    return windows.isEmpty() ? QString() : windows + QStringLiteral("/sounds");
}

QString GetSystemDir()
{
    // Tried in this order, so a multiarch folder wins over the plain ones.
    for (const char *dir : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib64", "/usr/lib"})
        if (QDir(QLatin1String(dir)).exists())
            return QLatin1String(dir);
    return QString();
}

} // namespace mdlConstDir
