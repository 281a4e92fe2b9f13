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
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engines {

namespace {

QByteArray local(const QString &path)
{
    return QFile::encodeName(path);
}

constexpr QLatin1String kPartEnd(".part");

qint64 nowNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The NAME of a hidden ".NAME.<random>.part" file, or nothing.
QString partOf(const QString &entry)
{
    if (!entry.startsWith(QLatin1Char('.')) || !entry.endsWith(kPartEnd))
        return QString();
    const QString inner = entry.mid(1, entry.size() - 1 - kPartEnd.size());
    const qsizetype dot = inner.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot + 1 == inner.size())
        return QString();
    for (const QChar c : QStringView(inner).mid(dot + 1))
        if (!c.isDigit() && !(c >= u'a' && c <= u'z'))
            return QString();
    return inner.left(dot);
}

// A hidden name beside the destination that does not exist yet.
QString hiddenName(const QFileInfo &destination)
{
    const QString random = QString::number(QRandomGenerator::global()->generate64(), 36);
    return destination.path() + QLatin1String("/.") + destination.fileName() + QLatin1Char('.') + random
        + QLatin1String(".part");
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
    if (m_fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT)) {
        for (int attempt = 0; attempt < 16 && m_fd < 0; ++attempt) {
            const QString name = hiddenName(info);
            m_fd = ::open(local(name).constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (m_fd >= 0)
                m_namedTemp = name;
            else if (errno != EEXIST)
                break;
        }
    }
    if (m_fd < 0) {
        m_cause = QString::fromLocal8Bit(std::strerror(errno));
        *error = QStringLiteral("The destination file \"%1\" cannot be written.").arg(destination);
        return false;
    }
    // held while it is written: no sweep takes its hidden name for one a killed write left
    ::flock(m_fd, LOCK_SH | LOCK_NB);
    return true;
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
    if (!m_namedTemp.isEmpty()) {
        if (std::rename(local(m_namedTemp).constData(), dest.constData()) != 0)
            return fail();
        m_namedTemp.clear();
    } else if (replacing || !linkTo(m_destination)) {
        // rename() replaces in one step, so the unnamed file gets a hidden name first.
        QString named;
        for (int attempt = 0; attempt < 16 && named.isEmpty(); ++attempt) {
            const QString candidate = hiddenName(QFileInfo(m_destination));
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
    ::close(m_fd);
    m_fd = -1;
    if (mayHaveLeft)
        RemoveStaleParts(
            QFileInfo(m_destination).path(),
            [name = QFileInfo(m_destination).fileName()](const QString &of) { return of == name; }, m_startNs);
    return true;
}

int OutputFile::RemoveStaleParts(const QString &folder, const std::function<bool(const QString &)> &isDestination,
                                 std::optional<qint64> olderThanNs)
{
    DIR *dir = ::opendir(local(folder).constData());
    if (!dir)
        return 0;
    const int dirFd = ::dirfd(dir);
    int removed = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.' || (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN))
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        const QString of = partOf(name);
        if (of.isEmpty() || !isDestination(of))
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat held {
        }, named{};
        bool stale = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode)
            && (!olderThanNs || qint64(held.st_mtim.tv_sec) * 1000000000 + held.st_mtim.tv_nsec < *olderThanNs);
        // a writer's lock says it lives; a file system without locks leaves the caller's rule alone
        if (stale && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
            stale = errno != EWOULDBLOCK && errno != EINTR;
        if (stale && ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev
            && named.st_ino == held.st_ino && ::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
        ::close(fd);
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
    if (::fstat(fd, &reopened) != 0)
        return fail();
    if (reopened.st_dev != written.st_dev || reopened.st_ino != written.st_ino) {
        errno = ENOENT; // someone put another file under its name
        return fail();
    }
    return true;
}

void OutputFile::Discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_namedTemp.isEmpty())
        ::unlink(local(m_namedTemp).constData());
    m_namedTemp.clear();
}

} // namespace engines
