/*
 * Checks a user's path before and after opening it, turning stat results and errno values into
 * texts for the user. OpenRegularFile checks the path, opens it without blocking, checks the open
 * descriptor's type again, and only then clears O_NONBLOCK.
 */
#include "engines/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engines {

namespace {

QString problemOf(const struct stat &st)
{
    if (S_ISREG(st.st_mode))
        return {};
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("This is a folder, not a file.");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("This is a FIFO (a named pipe), not a file.");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return QStringLiteral("This is a device, not a file.");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("This is a socket, not a file.");
    return QStringLiteral("This is not a regular file.");
}

QString missingOrUnreadable(int error)
{
    // ENOTDIR counts as missing: a path through a file, such as a.mp3/b, names nothing.
    if (error == ENOENT || error == ENOTDIR)
        return QStringLiteral("The file does not exist.");
    if (error == ELOOP)
        return QStringLiteral("The file is a link that leads nowhere.");
    return QStringLiteral("The file cannot be read: %1").arg(QString::fromLocal8Bit(strerror(error)));
}

} // namespace

QString RegularFileProblem(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("The file does not exist.");
    struct stat st {};
    // stat follows links, so a link to a regular file passes here as that file.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return missingOrUnreadable(errno);
    return problemOf(st);
}

int OpenRegularFile(const QString &path, QString *reason)
{
    // Look before opening: opening a device can have effects of its own.
    QString why = RegularFileProblem(path);
    if (!why.isEmpty()) {
        if (reason)
            *reason = why;
        return -1;
    }
    // O_NONBLOCK: a FIFO put there since the look must not block the open.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (reason)
            *reason = missingOrUnreadable(errno);
        return -1;
    }
    struct stat st {};
    // The open descriptor's own type decides: a FIFO or device swapped in between the look and the
    // open is caught here.
    why = ::fstat(fd, &st) == 0 ? problemOf(st) : missingOrUnreadable(errno);
    // Blocking reads come back only once the file is known to be regular.
    if (why.isEmpty() && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        why = missingOrUnreadable(errno);
    if (!why.isEmpty()) {
        ::close(fd);
        if (reason)
            *reason = why;
        return -1;
    }
    return fd;
}

} // namespace engines
