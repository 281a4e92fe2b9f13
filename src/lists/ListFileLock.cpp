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
} // namespace

QString ListFileLock::LockPath(const QString &listPath)
{
    return QFileInfo(listPath).absolutePath() + QStringLiteral("/.lists.lock");
}

ListFileLock::ListFileLock(const QString &listPath, int waitMs, const std::function<void()> &whileWaiting)
{
    if (t_held > 0) {
        m_busy = true;
        return;
    }
    const QByteArray path = QFile::encodeName(LockPath(listPath));
    QElapsedTimer waited;
    waited.start();
    int pause = 1;
    while (true) {
        // Where no lock file can be made (a folder that cannot be written) nothing can be saved
        // either, and the save says so itself.
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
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
