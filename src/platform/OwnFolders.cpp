#include "platform/OwnFolders.h"

#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A final "/" would have the system follow a link in the path's last place.
QByteArray nameOf(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return QFile::encodeName(path);
}

} // namespace

FileLock::FileLock(const QString &path, bool create)
{
    const int flags = O_CLOEXEC | O_NOFOLLOW | (create ? O_RDWR | O_CREAT : O_RDONLY);
    m_fd = ::open(nameOf(path).constData(), flags, 0600);
    if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FileLock::Names(const QString &path) const
{
    struct stat named {};
    struct stat locked {};
    return m_fd >= 0 && ::lstat(nameOf(path).constData(), &named) == 0 && ::fstat(m_fd, &locked) == 0
        && named.st_dev == locked.st_dev && named.st_ino == locked.st_ino;
}

namespace {

struct Own {
    QString path;
    std::unique_ptr<FileLock> lock;
};

QMutex g_ownMutex;

// This copy's folders, by the root folder's path.
std::map<QString, Own> &owned()
{
    static std::map<QString, Own> folders;
    return folders;
}

// The process number tells the folder's copy to whoever looks; the rest keeps the name unused
// when a later process gets the same number.
QString newName()
{
    return QString::number(::getpid()) + QLatin1Char('-')
        + QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, QLatin1Char('0'));
}

} // namespace

QString OwnFolder(const QString &root)
{
    const QString base = ProgramFolder() + root + QLatin1Char('/');
    const QMutexLocker guard(&g_ownMutex);
    Own &own = owned()[base];
    if (own.lock && own.lock->Names(own.path))
        return own.path;
    own.lock.reset();
    QDir().mkpath(base);
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (own.path.isEmpty())
            own.path = base + newName() + QLatin1Char('/');
        // the name is this copy's alone: a folder of that name is one it made before
        if (::mkdir(QFile::encodeName(own.path).constData(), 0700) != 0 && errno != EEXIST)
            break;
        auto lock = std::make_unique<FileLock>(own.path);
        // another copy's sweep took the folder between the two steps: it goes, and so does the name
        if (lock->Held() && lock->Names(own.path)) {
            own.lock = std::move(lock);
            break;
        }
        own.path.clear();
    }
    // a folder that cannot be made: the writes into it report why
    if (own.path.isEmpty())
        own.path = base + newName() + QLatin1Char('/');
    return own.path;
}

void LeaveOwnFolders()
{
    const QMutexLocker guard(&g_ownMutex);
    for (const auto &[root, own] : owned())
        if (own.lock && own.lock->Names(own.path))
            QDir().rmdir(own.path);
    owned().clear();
}

std::vector<HeldFolder> HoldLeftFolders(const QStringList &roots)
{
    std::vector<HeldFolder> held;
    const QString program = ProgramFolder();
    const auto lone = std::make_shared<FileLock>(program + QStringLiteral("instance.lock"), true);
    for (const QString &root : roots) {
        const QString base = program + root;
        const QFileInfo info(base);
        if (info.isSymLink() || !info.isDir())
            continue;
        if (lone->Held())
            held.push_back({base + QLatin1Char('/'), false, lone});
        // a running copy holds its own folder: the lock is not to be had
        for (const QString &name : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
            const QString path = base + QLatin1Char('/') + name + QLatin1Char('/');
            auto lock = std::make_shared<FileLock>(path);
            if (lock->Held() && lock->Names(path))
                held.push_back({path, true, std::move(lock)});
        }
    }
    return held;
}

} // namespace platform
