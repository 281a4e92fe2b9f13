#include "lists/ListFileLock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
// Locks this process holds: flock shuts out a second open of the same file in this process too,
// so a save started while another waits further up the stack could never get it.
thread_local int t_held = 0;

const QLatin1String kLockName("/.lists.lock");

// A lock file made here is open to every user who can write the folder, whatever the umask left
// of its mode: readable by all, and writable where the folder is.
mode_t lockFileMode(const QByteArray &folder)
{
    struct stat st {};
    const mode_t writable = ::stat(folder.constData(), &st) == 0 ? st.st_mode & (S_IWGRP | S_IWOTH) : 0;
    return S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH | writable;
}

// The folder's lock file, made where there is none. flock needs no right to write the file, so a
// lock file that another user made is opened for reading where it cannot be opened for writing;
// only NFS, which locks a byte range in flock's place, needs it open for writing. -1 where there
// is none and none can be made (a folder that cannot be written).
int openLockFile(const QByteArray &path, const QByteArray &folder)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0)
            return fd;
        if (errno == EACCES || errno == EPERM || errno == EROFS)
            return ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (errno != ENOENT)
            return -1;
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            ::fchmod(fd, lockFileMode(folder));
            return fd;
        }
        if (errno != EEXIST)
            return -1;
        // another copy made it meanwhile: open that one
    }
    return -1;
}
} // namespace

QString ListFileLock::LockPath(const QString &listPath)
{
    return QFileInfo(listPath).absolutePath() + kLockName;
}

ListFileLock::ListFileLock(const QString &listPath, int waitMs, const std::function<void()> &whileWaiting)
{
    if (t_held > 0) {
        m_busy = true;
        return;
    }
    const QString folderPath = QFileInfo(listPath).absolutePath();
    const QByteArray folder = QFile::encodeName(folderPath);
    const QByteArray path = QFile::encodeName(folderPath + kLockName);
    QElapsedTimer waited;
    waited.start();
    int pause = 1;
    while (true) {
        // Where no lock file can be made (a folder that cannot be written) nothing can be saved
        // either, and the save says so itself.
        m_fd = openLockFile(path, folder);
        if (m_fd < 0)
            return;
        int locked;
        do
            locked = ::flock(m_fd, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        if (locked != 0 && errno != EWOULDBLOCK) {
            // a file system without locks: the saves' own look at the file is all there is
            ::close(m_fd);
            m_fd = -1;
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
                return;
            }
        }
        ::close(m_fd);
        m_fd = -1;
        if (waited.elapsed() >= waitMs) {
            m_busy = true;
            return;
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
