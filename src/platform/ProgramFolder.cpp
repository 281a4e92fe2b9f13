/*
 * Works out the program's folders from environment variables, falling back to the XDG folders
 * under the home folder, and gives each back through WithSlash so that callers can append names
 * directly. Only ProgramFolder creates its folder; the others return paths that may not exist yet.
 */
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

QString WithSlash(const QString &folder)
{
    // An empty folder stays empty, so callers can still test for an unset value; "" plus "/" would
    // name the filesystem root.
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

static QString envFolder(const char *name)
{
    const QString v = qEnvironmentVariable(name);
    // An unset variable and one set to an empty text both give an empty result, which each caller
    // takes as "use the fallback".
    return v.isEmpty() ? QString() : WithSlash(v);
}

QString HomeFolder()
{
    return WithSlash(QDir::homePath());
}

QString ConfigHome()
{
    const QString xdg = envFolder("XDG_CONFIG_HOME");
    return xdg.isEmpty() ? HomeFolder() + QStringLiteral(".config/") : xdg;
}

static QString DataHome()
{
    const QString xdg = envFolder("XDG_DATA_HOME");
    return xdg.isEmpty() ? HomeFolder() + QStringLiteral(".local/share/") : xdg;
}

QString ProgramFolder()
{
    QString folder = envFolder("CORVANE_HOME");
    if (folder.isEmpty())
        folder = DataHome() + QStringLiteral("corvane/");
    QDir().mkpath(folder);
    return folder;
}

QString RegistryFolder()
{
    const QString folder = envFolder("CORVANE_REGISTRY");
    return folder.isEmpty() ? ConfigHome() + QStringLiteral("corvane/") : folder;
}

QString ExecutableFolder()
{
    const QString path = QCoreApplication::applicationDirPath();
    // When Qt reports no executable folder, the current folder is used instead.
    return WithSlash(path.isEmpty() ? QDir::currentPath() : path);
}

QString ExecutableName()
{
    const QString path = QCoreApplication::applicationFilePath();
    return path.isEmpty() ? QStringLiteral("corvane") : QFileInfo(path).fileName();
}

} // namespace platform
