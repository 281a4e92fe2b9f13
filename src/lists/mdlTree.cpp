#include "lists/mdlTree.h"

#include "lists/ListFileLock.h"
#include "platform/InputHold.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mdlTree {

platform::cTreeItem *g_nodItemsListsRoot = nullptr;
platform::cTreeItem *g_nodAudioCDsRoot = nullptr;

QString ItemsListsRootKey(const QString &folder)
{
    return QStringLiteral("##MAINITEMS") + folder;
}
QString AudioCDsRootKey()
{
    return QStringLiteral("##MAINCDS") + QStringLiteral("Audio CDs");
}
QString DriveNodeKey(const QString &driveName)
{
    return QStringLiteral("##CD") + driveName;
}

QStringList ListFileNames(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    // name order, as the user reads the folder; the raw directory order means nothing on Linux.
    // Only the names of lists are kept and sorted: the folder may hold a great many other files.
    return QDir(folder).entryList({QStringLiteral("*.flst*")}, QDir::Files | QDir::CaseSensitive,
                                  QDir::Name | QDir::IgnoreCase);
}

bool FolderHasOrdinaryFile(const QString &folder)
{
    // the first one tells: the rest of the folder is never read
    return !folder.isEmpty() && QDirIterator(folder, QDir::Files).hasNext();
}

bool NameExistsIgnoringCase(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists())
        return true;
    const QDir dir = info.dir();
    if (!dir.exists())
        return false;
    // one name at a time, up to the one that matches
    for (QDirIterator it(dir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
         it.hasNext();)
        if (it.nextFileInfo().fileName().compare(info.fileName(), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString ListPathNamed(const QString &listPath, const QString &name)
{
    return QFileInfo(listPath).path() + QLatin1Char('/') + name + QStringLiteral(".flst");
}

QString GetNewItemsListFileName(const QString &folder)
{
    // one look at the folder, however many numbers are taken
    QSet<QString> taken;
    const QStringList all =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : all)
        taken.insert(name.toCaseFolded());
    for (qint32 n = 1;; ++n) {
        const QString name = QStringLiteral("New Items List ") + QString::number(n) + QStringLiteral(".flst");
        if (!taken.contains(name.toCaseFolded()))
            return name;
    }
}

namespace {
QString systemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

bool RenameListFile(const QString &from, const QString &to, QString *why, int waitMs)
{
    // not between another copy's last look at the list and its write
    const ListFileLock lock(from, waitMs, ListFileLock::KeepWindowsGoing);
    if (!lock.WhyNot().isEmpty()) {
        if (why)
            *why = lock.WhyNot();
        return false;
    }
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // RENAME_NOREPLACE: a file that appeared under the new name since it was tested stays untouched
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    int error = errno;
    if (error == EINVAL && !QFileInfo::exists(to)) {
        // a file system without the no-replace flag
        if (std::rename(source.constData(), target.constData()) == 0)
            return true;
        error = errno;
    }
    if (why)
        *why = systemWords(error);
    return false;
}

bool RemoveListFile(const QString &path, QString *why, int waitMs)
{
    const ListFileLock lock(path, waitMs, ListFileLock::KeepWindowsGoing);
    if (!lock.WhyNot().isEmpty()) {
        if (why)
            *why = lock.WhyNot();
        return false;
    }
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return true;
    if (why)
        *why = systemWords(errno);
    return false;
}

bool CreateListFile(const QString &path, QString *why)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        if (why)
            *why = systemWords(errno);
        return false;
    }
    if (const mode_t shared = ListFileLock::SharedBits(QFileInfo(path).absolutePath())) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && (st.st_mode & shared) != shared)
            ::fchmod(fd, (st.st_mode & 07777) | shared);
    }
    ::close(fd);
    return true;
}

} // namespace mdlTree
