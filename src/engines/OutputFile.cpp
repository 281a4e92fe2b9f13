#include "engines/OutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace engines {

namespace {

QByteArray local(const QString &path)
{
    return QFile::encodeName(path);
}

constexpr QLatin1String kPartEnd(".part");
// A hidden file is made under this end, locked, and only then renamed to its ".part" name: no
// sweep ever sees a part of a live writer unlocked. One a kill left at that step goes when it is
// kOpeningAgeNs old.
constexpr QLatin1String kOpeningEnd(".opening");
constexpr qint64 kOpeningAgeNs = qint64(10) * 60 * 1000000000;
// The hidden names a replacement tries first, ".NAME.0.part" to ".NAME.f.part": the next
// replacement of NAME finds what a kill left there by name, without reading the folder.
constexpr int kSlots = 16;

qint64 nowNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

qint64 mtimeNs(const struct stat &st)
{
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// The NAME of a hidden ".NAME.<random><end>" file, or nothing.
QString hiddenOf(const QString &entry, QLatin1String end)
{
    if (!entry.startsWith(QLatin1Char('.')) || !entry.endsWith(end))
        return QString();
    const QString inner = entry.mid(1, entry.size() - 1 - end.size());
    const qsizetype dot = inner.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot + 1 == inner.size())
        return QString();
    for (const QChar c : QStringView(inner).mid(dot + 1))
        if (!c.isDigit() && !(c >= u'a' && c <= u'z'))
            return QString();
    return inner.left(dot);
}

// ".NAME.<random><end>"
QString hiddenEntry(const QString &name, const QString &random, QLatin1String end)
{
    return QLatin1Char('.') + name + QLatin1Char('.') + random + end;
}

QString hiddenPath(const QFileInfo &destination, const QString &random, QLatin1String end)
{
    return destination.path() + QLatin1Char('/') + hiddenEntry(destination.fileName(), random, end);
}

QString randomText()
{
    return QString::number(QRandomGenerator::global()->generate64(), 36);
}

// The files this process is writing. A sweep passes them over without opening them: where flock
// is a lock of the process (NFS), this process's own lock would not stop it, and its close would
// drop the writer's.
std::mutex g_writingMutex;
std::set<std::pair<dev_t, ino_t>> g_writing;
// The folders whose every entry a replacement of this process has looked at once.
std::set<QString> g_foldersRead;

bool beingWritten(const struct stat &st)
{
    const std::lock_guard<std::mutex> lock(g_writingMutex);
    return g_writing.count({st.st_dev, st.st_ino}) != 0;
}

// Removes the hidden file of that name in the folder when it is stale: a regular file that no copy
// is writing (its lock is free when asked with a descriptor open for writing, as NFS wants for
// an exclusive lock) and, where given, last written before olderThanNs. Where the lock cannot be
// asked, the file stays: a live writer's is never taken.
bool removeIfStale(int dirFd, const char *entry, std::optional<qint64> olderThanNs)
{
    struct stat named {};
    if (::fstatat(dirFd, entry, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)
        || (olderThanNs && mtimeNs(named) >= *olderThanNs) || beingWritten(named))
        return false;
    int fd = ::openat(dirFd, entry, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        fd = ::openat(dirFd, entry, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK); // flock may not need more
    if (fd < 0)
        return false;
    struct stat held {
    }, still{};
    int locked = -1;
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_dev == named.st_dev && held.st_ino == named.st_ino
        && (!olderThanNs || mtimeNs(held) < *olderThanNs)) {
        do
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
    }
    // the name must still be the file locked: one put there meanwhile is another's
    const bool removed = locked == 0 && ::fstatat(dirFd, entry, &still, AT_SYMLINK_NOFOLLOW) == 0
        && still.st_dev == held.st_dev && still.st_ino == held.st_ino && ::unlinkat(dirFd, entry, 0) == 0;
    ::close(fd);
    return removed;
}

} // namespace

OutputFile::~OutputFile()
{
    Discard();
}

bool OutputFile::Create(const QString &destination, QString *error)
{
    Discard();
    const QFileInfo info(destination);
    if (destination.isEmpty() || info.fileName().isEmpty()) {
        *error = QStringLiteral("No destination file was given.");
        return false;
    }
    if (!info.dir().exists()) {
        *error = QStringLiteral("The destination folder \"%1\" does not exist.").arg(info.path());
        return false;
    }
    m_destination = destination;
    m_startNs = nowNs();
    // 0666: the umask decides, as for any new file the user makes.
    m_fd = ::open(local(info.path()).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (m_fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT))
        createNamed(info);
    if (m_fd < 0) {
        m_cause = QString::fromLocal8Bit(std::strerror(errno));
        *error = QStringLiteral("The destination file \"%1\" cannot be written.").arg(destination);
        return false;
    }
    // held while it is written: no sweep takes its hidden name for one a killed write left (a
    // named one locked itself before it took that name)
    if (m_namedTemp.isEmpty())
        ::flock(m_fd, LOCK_SH | LOCK_NB);
    if (struct stat st{}; ::fstat(m_fd, &st) == 0) {
        m_writing = {st.st_dev, st.st_ino};
        const std::lock_guard<std::mutex> lock(g_writingMutex);
        g_writing.insert(*m_writing);
    }
    return true;
}

void OutputFile::createNamed(const QFileInfo &destination)
{
    for (int attempt = 0; attempt < 16 && m_fd < 0; ++attempt) {
        const QString random = randomText();
        const QByteArray opening = local(hiddenPath(destination, random, kOpeningEnd));
        const int fd = ::open(opening.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return;
        }
        ::flock(fd, LOCK_SH | LOCK_NB);
        const QString part = hiddenPath(destination, random, kPartEnd);
        const QByteArray named = local(part);
        // where the file system cannot refuse to replace, a part of the same 64 random bits is
        // not worth a look
        if (::renameat2(AT_FDCWD, opening.constData(), AT_FDCWD, named.constData(), RENAME_NOREPLACE) == 0
            || (errno == EINVAL && std::rename(opening.constData(), named.constData()) == 0)) {
            m_fd = fd;
            m_namedTemp = part;
            return;
        }
        const int error = errno;
        ::unlink(opening.constData());
        ::close(fd);
        errno = error;
        if (error != EEXIST)
            return;
    }
}

bool OutputFile::linkTo(const QString &path)
{
    // Linking an unnamed file by its descriptor needs no privilege through /proc; AT_EMPTY_PATH
    // is the way where /proc is missing (it needs CAP_DAC_READ_SEARCH).
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, local(path).constData(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    return ::linkat(m_fd, "", AT_FDCWD, local(path).constData(), AT_EMPTY_PATH) == 0;
}

bool OutputFile::Commit(QString *error, unsigned addMode)
{
    const auto fail = [&] {
        m_cause = QString::fromLocal8Bit(std::strerror(errno));
        *error = QStringLiteral("The destination file \"%1\" cannot be written.").arg(m_destination);
        Discard();
        return false;
    };
    if (m_fd < 0)
        return fail();
    const QByteArray dest = local(m_destination);
    struct stat old {};
    const bool replacing = ::stat(dest.constData(), &old) == 0;
    if (replacing) {
        // The replaced file's mode stays; its contents must be on disk before the old ones go.
        ::fchmod(m_fd, (old.st_mode & 07777) | addMode);
        if (::fsync(m_fd) != 0)
            return fail();
    } else if (struct stat made{}; addMode != 0 && ::fstat(m_fd, &made) == 0 && (made.st_mode & addMode) != addMode) {
        ::fchmod(m_fd, (made.st_mode & 07777) | addMode);
    }
    // where a kill could have left a hidden name of this one: at a replacement, or where the file
    // system has no unnamed files; a new file's own write leaves the folder unread
    const bool mayHaveLeft = replacing || !m_namedTemp.isEmpty();
    const QFileInfo info(m_destination);
    if (!m_namedTemp.isEmpty()) {
        if (std::rename(local(m_namedTemp).constData(), dest.constData()) != 0)
            return fail();
        m_namedTemp.clear();
    } else if (replacing || !linkTo(m_destination)) {
        // rename() replaces in one step, so the unnamed file gets a hidden name first: a numbered
        // one where one is free, that the next replacement finds by name
        QString named;
        for (int attempt = 0; attempt < kSlots + 16 && named.isEmpty(); ++attempt) {
            const QString candidate =
                hiddenPath(info, attempt < kSlots ? QString::number(attempt, 36) : randomText(), kPartEnd);
            if (linkTo(candidate))
                named = candidate;
            else if (errno != EEXIST)
                break;
        }
        if (named.isEmpty())
            return fail();
        if (std::rename(local(named).constData(), dest.constData()) != 0) {
            ::unlink(local(named).constData());
            return fail();
        }
    }
    closeWritten();
    if (mayHaveLeft)
        removeStaleOf(info);
    return true;
}

void OutputFile::removeStaleOf(const QFileInfo &destination) const
{
    const QString folder = destination.absolutePath();
    const QString name = destination.fileName();
    bool read;
    {
        const std::lock_guard<std::mutex> lock(g_writingMutex);
        // a long run of folders in one session: they are read again, once each
        if (g_foldersRead.size() > 4096)
            g_foldersRead.clear();
        read = !g_foldersRead.insert(folder).second;
    }
    if (!read) {
        // the first time, the whole folder: also the hidden names not numbered, that writes killed
        // where the file system has no unnamed files left (or older copies gave)
        RemoveStaleParts(
            folder, [&name](const QString &of) { return of == name; }, m_startNs);
        return;
    }
    const int dirFd = ::open(local(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    for (int slot = 0; slot < kSlots; ++slot)
        removeIfStale(dirFd, local(hiddenEntry(name, QString::number(slot, 36), kPartEnd)).constData(), m_startNs);
    ::close(dirFd);
}

int OutputFile::RemoveStaleParts(const QString &folder, const std::function<bool(const QString &)> &isDestination,
                                 std::optional<qint64> olderThanNs)
{
    DIR *dir = ::opendir(local(folder).constData());
    if (!dir)
        return 0;
    const int dirFd = ::dirfd(dir);
    const qint64 openingBefore = nowNs() - kOpeningAgeNs;
    int removed = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.' || (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN))
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        QString of = hiddenOf(name, kPartEnd);
        std::optional<qint64> before = olderThanNs;
        if (of.isEmpty()) {
            // one left between its making and its lock: only once no writer can still be there
            of = hiddenOf(name, kOpeningEnd);
            before = olderThanNs ? qMin(*olderThanNs, openingBefore) : openingBefore;
        }
        if (!of.isEmpty() && isDestination(of) && removeIfStale(dirFd, entry->d_name, before))
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

bool OutputFile::EndWriting()
{
    if (m_fd < 0 || m_namedTemp.isEmpty())
        return m_fd >= 0;
    const auto fail = [this] {
        m_cause = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    };
    struct stat written {
    }, reopened{};
    if (::fsync(m_fd) != 0 || ::fstat(m_fd, &written) != 0)
        return fail();
    const int fd = ::open(local(m_namedTemp).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return fail();
    ::flock(fd, LOCK_SH | LOCK_NB); // still held by its user
    ::close(m_fd);
    m_fd = fd;
    // where flock is a lock of the process (NFS), the close let go of it
    ::flock(fd, LOCK_SH | LOCK_NB);
    if (::fstat(fd, &reopened) != 0)
        return fail();
    if (reopened.st_dev != written.st_dev || reopened.st_ino != written.st_ino) {
        errno = ENOENT; // someone put another file under its name
        return fail();
    }
    return true;
}

void OutputFile::closeWritten()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (m_writing) {
        const std::lock_guard<std::mutex> lock(g_writingMutex);
        g_writing.erase(*m_writing);
    }
    m_writing.reset();
}

void OutputFile::Discard()
{
    closeWritten();
    if (!m_namedTemp.isEmpty())
        ::unlink(local(m_namedTemp).constData());
    m_namedTemp.clear();
}

} // namespace engines
