#include "engines/OutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engines {

namespace {

QByteArray local(const QString &path)
{
    return QFile::encodeName(path);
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
    return true;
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
