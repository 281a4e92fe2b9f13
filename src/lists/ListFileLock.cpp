#include "lists/ListFileLock.h"

#include "app/mdlModes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
// Locks this process holds: flock shuts out a second open of the same file in this process too,
// so a save started while another waits further up the stack could never get it.
thread_local int t_held = 0;

ListFileLock::WaitNotice &waitNotice()
{
    static ListFileLock::WaitNotice notice;
    return notice;
}
const void *g_noticeOwner = nullptr;

const QLatin1String kLockName("/.lists.lock");

// The group's and others' rights to write the folder.
mode_t folderWriteBits(const QByteArray &folder)
{
    struct stat st {};
    return ::stat(folder.constData(), &st) == 0 ? st.st_mode & (S_IWGRP | S_IWOTH) : 0;
}

// A lock file made here is open to every user who can write the folder, whatever the umask left
// of its mode: readable by all, and writable where the folder is.
mode_t lockFileMode(const QByteArray &folder)
{
    return S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH | folderWriteBits(folder);
}

// A lock file of this user's that an older copy made narrower than that (0600 shuts every other
// user out) is opened up, so that the others can take turns again.
void widen(int fd, const QByteArray &folder)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid())
        return;
    const mode_t want = lockFileMode(folder);
    if ((st.st_mode & want) != want)
        ::fchmod(fd, (st.st_mode & 07777) | want);
}

// The user's name, as the user database has it, for a message.
QString userName(uid_t uid)
{
    struct passwd entry {
    }, *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name[0] != '\0')
        return QStringLiteral("the user ") + QString::fromLocal8Bit(found->pw_name);
    return QStringLiteral("the user with the id ") + QString::number(uid);
}

// The lock file exists, and this user may open it neither way.
bool shut(int error)
{
    return error == EACCES || error == EPERM;
}

struct Opened {
    int fd = -1;
    int error = 0;         // errno where fd is -1
    bool creating = false; // there was none, and none could be made
};

// The folder's lock file, made where there is none. flock needs no right to write the file, so a
// lock file that another user made is opened for reading where it cannot be opened for writing;
// only NFS, which locks a byte range in flock's place, needs it open for writing.
Opened openLockFile(const QByteArray &path, const QByteArray &folder)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
            widen(fd, folder);
            return {fd};
        }
        if (errno == EACCES || errno == EPERM || errno == EROFS) {
            fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            return {fd, fd < 0 ? errno : 0};
        }
        if (errno != ENOENT)
            return {-1, errno};
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            ::fchmod(fd, lockFileMode(folder));
            return {fd};
        }
        if (errno != EEXIST)
            return {-1, errno, true};
        // another copy made it meanwhile: open that one
    }
    return {-1, EEXIST};
}
} // namespace

QString ListFileLock::LockPath(const QString &listPath)
{
    return QFileInfo(listPath).absolutePath() + kLockName;
}

void ListFileLock::KeepWindowsGoing()
{
    platform::TurnEventLoopIfDue(QEventLoop::ExcludeUserInputEvents);
}

void ListFileLock::SetWaitNotice(const void *owner, WaitNotice notice)
{
    g_noticeOwner = owner;
    waitNotice() = std::move(notice);
}

void ListFileLock::DropWaitNotice(const void *owner)
{
    // a window that goes after another took its place leaves the other's
    if (owner != g_noticeOwner)
        return;
    g_noticeOwner = nullptr;
    waitNotice() = nullptr;
}

mode_t ListFileLock::SharedBits(const QString &folder)
{
    return folderWriteBits(QFile::encodeName(folder)) & S_IWGRP ? S_IRGRP | S_IWGRP : 0;
}

QString ListFileLock::BusyText()
{
    return QStringLiteral("another copy of ") + mdlModes::g_sProductName
        + QStringLiteral(" has been saving the lists of its folder all the while");
}

QString ListFileLock::FailureText() const
{
    if (m_error == 0)
        return QString();
    const QString cause = QString::fromLocal8Bit(std::strerror(m_error));
    if (m_folderNotWritable)
        return QStringLiteral("the folder \"") + QFileInfo(m_path).absolutePath()
            + QStringLiteral("/\" cannot be written");
    if (m_shut)
        return QStringLiteral("the lock file \"") + m_path + QStringLiteral("\" belongs to ") + userName(m_owner)
            + QStringLiteral(" and cannot be opened: ") + cause;
    return QStringLiteral("the lock file \"") + m_path
        + (m_locking ? QStringLiteral("\" cannot be locked: ") : QStringLiteral("\" cannot be opened: ")) + cause;
}

QString ListFileLock::FreedBy() const
{
    if (!m_shut)
        return QString();
    const QString owner = userName(m_owner);
    QString text = QStringLiteral("A copy of ") + mdlModes::g_sProductName + QStringLiteral(" run by ") + owner
        + QStringLiteral(" opens that file to you when it saves a list in this folder.");
    // removing it takes the right to write the folder, and in a sticky folder owning it or the folder
    const QByteArray folder = QFile::encodeName(QFileInfo(m_path).absolutePath());
    struct stat st {};
    if (::stat(folder.constData(), &st) != 0)
        return text;
    const bool mayRemove = ::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) == 0
        && (!(st.st_mode & S_ISVTX) || st.st_uid == ::geteuid() || m_owner == ::geteuid());
    if (mayRemove)
        text += QStringLiteral(" You can also remove that hidden file, while ") + owner
            + QStringLiteral(" runs no copy of ") + mdlModes::g_sProductName + QLatin1Char('.');
    else if (st.st_mode & S_ISVTX)
        text += QStringLiteral(" This folder lets only ") + owner + QStringLiteral(" or the folder's owner remove it.");
    return text;
}

bool ListFileLock::WaitUntilOpen(const QString &listPath, int waitMs, const std::function<void()> &whileWaiting)
{
    const QByteArray path = QFile::encodeName(LockPath(listPath));
    QElapsedTimer waited;
    waited.start();
    for (int pause = 1;; pause = qMin(pause * 2, 20)) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0)
            ::close(fd);
        if (fd >= 0 || !shut(errno))
            return true;
        if (waited.elapsed() >= waitMs)
            return false;
        if (whileWaiting)
            whileWaiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    }
}

ListFileLock::ListFileLock(const QString &listPath, int waitMs, const std::function<void()> &whileWaiting)
{
    if (t_held > 0) {
        m_busy = true;
        return;
    }
    const QString folderPath = QFileInfo(listPath).absolutePath();
    const QByteArray folder = QFile::encodeName(folderPath);
    m_path = folderPath + kLockName;
    const QByteArray path = QFile::encodeName(m_path);
    QElapsedTimer waited;
    waited.start();
    bool noticed = false;
    const auto endWait = [&noticed](bool got) {
        if (noticed && waitNotice())
            waitNotice()(false, got);
    };
    int pause = 1;
    while (true) {
        // never without the lock: where it cannot be had, nothing is written, and the caller says why
        const Opened opened = openLockFile(path, folder);
        m_fd = opened.fd;
        if (m_fd < 0) {
            m_error = opened.error != 0 ? opened.error : EIO;
            m_folderNotWritable =
                opened.creating && (opened.error == EACCES || opened.error == EPERM || opened.error == EROFS);
            struct stat st {};
            m_shut = !opened.creating && shut(m_error) && ::lstat(path.constData(), &st) == 0;
            m_owner = st.st_uid;
            endWait(false);
            return;
        }
        int locked;
        do
            locked = ::flock(m_fd, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        if (locked != 0 && errno != EWOULDBLOCK) {
            // a file system without locks
            m_error = errno;
            m_locking = true;
            ::close(m_fd);
            m_fd = -1;
            endWait(false);
            return;
        }
        if (locked == 0) {
            // the lock holds only while the file is still the one of that name
            struct stat held {
            }, named{};
            if (::fstat(m_fd, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_dev == named.st_dev
                && held.st_ino == named.st_ino) {
                ++t_held;
                m_repaintOnly.emplace();
                endWait(true);
                return;
            }
        }
        ::close(m_fd);
        m_fd = -1;
        if (waited.elapsed() >= waitMs) {
            m_busy = true;
            endWait(false);
            return;
        }
        if (!noticed && waited.elapsed() >= kNoticeMs && waitNotice()) {
            noticed = true;
            waitNotice()(true, false);
        }
        if (whileWaiting)
            whileWaiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        pause = qMin(pause * 2, 20);
    }
}

ListFileLock::~ListFileLock()
{
    if (m_fd < 0)
        return;
    --t_held;
    // closing the last descriptor of the open file lets go of the lock
    ::close(m_fd);
}
