/*
 * Gives the tag classes plain POSIX file access. Every read and write, along with temp-file
 * creation and rename, goes through one process-wide table of function pointers that tests can
 * swap. File owns one descriptor and records its kind, size, permissions and owner when it is
 * adopted. A rewrite creates a copy beside the target with CreateTempBeside, taking the original
 * File's mode and owner. The caller writes and syncs that copy, then ReplaceWith renames it over
 * the target and flushes the folder.
 */
#include "tags/ID3FileIO.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ID3FileIO {

namespace {

int realCreateTemp(char *pathTemplate)
{
    // The template's trailing XXXXXX is replaced in place. O_CLOEXEC keeps the descriptor out of
    // child processes.
    return ::mkostemp(pathTemplate, O_CLOEXEC);
}

const SystemCalls kRealCalls = {realCreateTemp, ::pwrite, ::rename, ::pread};
// One table serves the whole process; RestoreCalls copies kRealCalls back over whatever a test
// installed.
SystemCalls g_calls = kRealCalls;

QByteArray nativePath(const QString &path)
{
    // A path with no encoded form comes back empty, and Open reports that as ENOENT.
    return QFile::encodeName(path);
}

} // namespace

SystemCalls &Calls()
{
    return g_calls;
}
void RestoreCalls()
{
    g_calls = kRealCalls;
}

File::~File()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int File::Open(const QString &path, int flags)
{
    Close();
    const QByteArray native = nativePath(path);
    if (native.isEmpty())
        return ENOENT;
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait. The 0666 mode only matters
    // with O_CREAT and is reduced by the umask.
    const int fd = ::open(native.constData(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return errno;
    // only pipes and devices needed the non-blocking open; files read and write as usual
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return Adopt(fd);
}

// Ownership passes on entry: if fstat fails, fd is closed here, so the caller must not close it
// again.
int File::Adopt(int fd)
{
    Close();
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return e;
    }
    m_fd = fd;
    m_regular = S_ISREG(st.st_mode);
    m_directory = S_ISDIR(st.st_mode);
    // Non-regular files count as size 0; the mode keeps the permission and setuid, setgid and
    // sticky bits, the part that fchmod takes.
    m_size = m_regular ? qint64(st.st_size) : 0;
    m_mode = st.st_mode & 07777;
    m_owner = st.st_uid;
    m_group = st.st_gid;
    return 0;
}

int File::ReadAt(qint64 offset, qint64 count, QByteArray &out)
{
    out.clear();
    return AppendAt(offset, count, out);
}

// out is grown by count up front, then filled by repeated reads until count is reached or a read
// returns 0 at end of file, and finally cut to what arrived. For example, with held 10 and count
// 100, if the file gives 40 bytes and then 0, out ends at 50 bytes and the call returns 0.
int File::AppendAt(qint64 offset, qint64 count, QByteArray &out)
{
    if (m_fd < 0)
        return EBADF;
    if (offset < 0 || count < 0)
        return EINVAL;
    const qsizetype held = out.size();
    out.resize(held + count);
    qint64 done = 0;
    while (done < count) {
        const ssize_t n = g_calls.ReadAt(m_fd, out.data() + held + done, size_t(count - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int e = errno;
            out.truncate(held);
            return e;
        }
        if (n == 0)
            break;
        done += n;
    }
    out.truncate(held + done);
    return 0;
}

int File::ReadExactly(qint64 offset, qint64 count, QByteArray &out)
{
    if (const int e = ReadAt(offset, count, out))
        return e;
    // A short read leaves the bytes that were read in out, but still returns EIO.
    return out.size() == count ? 0 : EIO;
}

int File::WriteAt(qint64 offset, const char *data, qint64 count)
{
    if (m_fd < 0)
        return EBADF;
    qint64 done = 0;
    while (done < count) {
        // A partial write continues from where it stopped. A write that takes 0 bytes is reported
        // as ENOSPC, so the loop cannot spin.
        const ssize_t n = g_calls.WriteAt(m_fd, data + done, size_t(count - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC;
        done += n;
    }
    // m_size follows the furthest byte written; for example, size 100 with 50 bytes written at 80
    // becomes 130.
    if (offset + count > m_size)
        m_size = offset + count;
    return 0;
}

int File::Truncate(qint64 length)
{
    if (m_fd < 0)
        return EBADF;
    if (::ftruncate(m_fd, off_t(length)) != 0)
        return errno;
    m_size = length;
    return 0;
}

int File::Sync()
{
    if (m_fd < 0)
        return EBADF;
    return ::fsync(m_fd) == 0 ? 0 : errno;
}

int File::Close()
{
    if (m_fd < 0)
        return 0;
    const int rc = ::close(m_fd);
    // The descriptor is forgotten even when close fails, so it is never closed twice.
    m_fd = -1;
    return rc == 0 ? 0 : errno;
}

QString ResolvedPath(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // A path that cannot be resolved, for example a file that does not exist yet, is returned
    // unchanged.
    return canonical.isEmpty() ? path : canonical;
}

int CreateTempBeside(const QString &target, const File &original, File &temp, QString &tempPath)
{
    const QFileInfo info(target);
    // hidden, and named after the file (within the length a name may have)
    QByteArray tmpl =
        nativePath(info.path() + QStringLiteral("/.") + info.fileName().left(64) + QStringLiteral(".id3-XXXXXX"));
    const int fd = g_calls.CreateTemp(tmpl.data());
    // errno is read after the table's call, so a swapped CreateTemp must set errno when it fails.
    if (fd < 0)
        return errno;
    tempPath = QFile::decodeName(tmpl);
    // the copy takes the original's owner (when we may) and permissions
    if (::fchown(fd, original.Owner(), original.Group()) != 0)
        (void)::fchown(fd, uid_t(-1), original.Group());
    int e = ::fchmod(fd, original.Mode()) == 0 ? 0 : errno;
    if (!e)
        e = temp.Adopt(fd);
    else
        ::close(fd);
    // On any failure the half-made file is removed and tempPath is emptied, so the caller has
    // nothing to clean up.
    if (e) {
        ::unlink(tmpl.constData());
        tempPath.clear();
    }
    return e;
}

int ReplaceWith(const QString &tempPath, const QString &target)
{
    const QByteArray from = nativePath(tempPath), to = nativePath(target);
    // Because both paths are in one folder, rename swaps in the new file atomically.
    if (g_calls.Rename(from.constData(), to.constData()) != 0)
        return errno;
    const QByteArray folder = nativePath(QFileInfo(target).path());
    // Syncing the folder makes the new directory entry survive a crash. If the folder cannot be
    // opened, that step is skipped and the call still succeeds.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}

} // namespace ID3FileIO
