#include "app/mdlCommDialog.h"

#include "app/mdlFileSystem.h"
#include "platform/ColorValue.h"
#include "platform/ProgramFolder.h"
#include "platform/Services.h"
#include "platform/UserSettings.h"

#include <QDir>
#include <QFileInfo>

using platform::FileDialogRequest;

namespace mdlCommDialog {

OpenFileName g_OFN;
const QString LastPathAppName = QStringLiteral("CommonDialogs");

namespace {

// true while the record's flags are the ones the open dialog put there
bool g_flagsFromOpen = false;

QList<QColor> &customColors()
{
    static QList<QColor> colors;
    if (colors.isEmpty()) {
        colors = {QColor(139, 155, 184), QColor(188, 213, 254), QColor(115, 172, 183), QColor(200, 249, 198),
                  QColor(189, 194, 253), QColor(200, 249, 255), QColor(108, 213, 210), QColor(236, 164, 236)};
        while (colors.size() < 16)
            colors << QColor(160, 160, 160);
    }
    return colors;
}

FileDialogRequest requestFromRecord(QWidget *parent)
{
    FileDialogRequest r;
    r.title = g_OFN.Title;
    r.filter = g_OFN.Filter;
    r.filterIndex = g_OFN.FilterIndex > 0 ? g_OFN.FilterIndex : 1;
    r.initialFolder = g_OFN.InitialDir;
    r.defaultExt = g_OFN.DefaultExt;
    r.multiSelect = (g_OFN.Flags & OFN_ALLOWMULTISELECT) != 0;
    r.overwritePrompt = (g_OFN.Flags & OFN_OVERWRITEPROMPT) != 0;
    r.owner = parent;
    return r;
}

// The path itself when it is a folder, else the nearest folder above it that exists, "/" at its
// end; the home folder for a path that is not absolute. The dialogs would start in the process's
// working folder for a folder that is not there.
QString nearestFolder(const QString &path)
{
    if (!QDir::isAbsolutePath(path))
        return platform::HomeFolder();
    if (QFileInfo(path).isDir())
        return path;
    QString folder = QDir::cleanPath(path);
    while (!QFileInfo(folder).isDir()) {
        const QString up = QFileInfo(folder).absolutePath();
        if (up == folder)
            return platform::HomeFolder();
        folder = up;
    }
    return platform::WithSlash(folder);
}

// Where the next open dialog starts: the last file (or folder) one returned, else the home folder.
// The dialog fills in the name of the file it starts on, so only a file that is there: one that is
// gone starts in its folder, a folder that is gone in the nearest one there.
QString openStart()
{
    const QString last = platform::UserSettings::GetSetting(LastPathAppName, QStringLiteral("path"),
                                                            QStringLiteral("last_path"), platform::HomeFolder());
    if (QDir::isAbsolutePath(last) && mdlFileSystem::FileExists(last))
        return last;
    return nearestFolder(last);
}

// Where a save dialog starts: the folder of what the last open dialog returned, before any the
// folder the next open dialog would start in. Never the stored file itself: the dialog would fill
// in its name, and Enter would offer to replace an unrelated file.
QString saveStartFolder()
{
    if (!g_OFN.OpenedFolder.isEmpty())
        return nearestFolder(g_OFN.OpenedFolder);
    const QString last = openStart();
    if (last.isEmpty())
        return platform::HomeFolder();
    if (last.endsWith(QLatin1Char('/')) || QFileInfo(last).isDir())
        return last;
    return last.left(last.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

QString BrowseForFolder(const QString &Title, const QString &StartFolder, QWidget *Owner)
{
    QString folder = platform::Services::CommonDialog().BrowseForFolder(Title, StartFolder, Owner);
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

OpenFileResult ShowOpen(QWidget *Owner, bool CentreOnOwner, bool MultiSelect)
{
    g_OFN.Owner = Owner;
    g_OFN.InitialDir = openStart();
    g_OFN.Flags = MultiSelect ? OpenDialogFlags : OpenDialogFlags & ~OFN_ALLOWMULTISELECT;
    g_flagsFromOpen = true;

    OpenFileResult result;
    const QStringList chosen =
        platform::Services::CommonDialog().OpenFiles(requestFromRecord(CentreOnOwner ? Owner : nullptr));
    if (chosen.isEmpty())
        return result;

    QString folder = QFileInfo(chosen.first()).absolutePath();
    const QDir dir(folder);
    for (const QString &file : chosen)
        result.Files << dir.relativeFilePath(file);
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    result.Folder = folder;
    result.Count = qint32(result.Files.size());
    result.Cancelled = false;
    g_OFN.OpenedFolder = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    // only a single choice is remembered as the next start
    if (chosen.size() == 1)
        platform::UserSettings::SaveSetting(LastPathAppName, QStringLiteral("path"), QStringLiteral("last_path"),
                                            chosen.first());
    return result;
}

OpenFileResult ShowSave(QWidget *Owner, const QString &DefaultFileName, bool CentreOnOwner)
{
    g_OFN.Owner = Owner;
    if (g_OFN.Flags == 0 || (g_flagsFromOpen && (g_OFN.Flags | OFN_ALLOWMULTISELECT) == OpenDialogFlags)) {
        g_OFN.Flags = SaveDialogFlags;
        g_flagsFromOpen = false;
    }
    FileDialogRequest request = requestFromRecord(CentreOnOwner ? Owner : nullptr);
    request.initialFolder = saveStartFolder();
    request.fileName = DefaultFileName;
    request.multiSelect = false;

    OpenFileResult result;
    const QString path = platform::Services::CommonDialog().SaveFile(request);
    if (path.isEmpty())
        return result;
    result.Folder = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    result.Files << path;
    result.Count = 1;
    result.Cancelled = false;
    return result;
}

ColorChoice ShowColor(QWidget *Owner, bool CentreOnOwner)
{
    ColorChoice choice;
    const auto picked =
        platform::Services::CommonDialog().PickColor(Qt::white, customColors(), CentreOnOwner ? Owner : nullptr);
    if (!picked)
        return choice;
    choice.Color = platform::ValueFromColor(*picked);
    choice.Cancelled = false;
    return choice;
}

QList<QColor> CustomColors()
{
    return customColors();
}

} // namespace mdlCommDialog
