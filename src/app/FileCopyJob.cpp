/*
 * Runs one file copy or one folder erase on a std::thread, so the owner's thread is not held up.
 * The worker reports only through post and postProgress, which queue lambdas onto this object's
 * thread. Each launch raises m_run, so reports left over from an earlier run are dropped.
 * m_running stays true from launch until the end is delivered. The worker polls the atomic m_stop,
 * which Abort and the destructor set. The destructor then joins the thread.
 */
#include "app/FileCopyJob.h"

#include "engines/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSaveFile>

#include <system_error>
#include <unistd.h>
#include <vector>

FileCopyJob::FileCopyJob(QObject *parent) : QObject(parent)
{
}

FileCopyJob::~FileCopyJob()
{
    m_stop = true;
    join();
}

bool FileCopyJob::Start(const QString &source, const QString &target)
{
    // For example, a BufferSize of 1000 becomes a 4096-byte buffer, and 32000 stays 32000.
    const qint64 buffer = qMax<qint64>(BufferSize, 4096);
    return launch([this, source, target, buffer](quint64 run) { copy(source, target, buffer, run); },
                  QStringLiteral("The file cannot be copied: the system has no thread to spare."));
}

bool FileCopyJob::StartErase(const QString &folder, Erase what)
{
    return launch(
        [this, folder, what](quint64 run) {
            // Passing &m_stop lets Abort cut the erase short between files. A stop set by the time
            // the erase returns is reported as Aborted, even if every file was removed.
            EraseFolder(folder, &m_stop, what);
            post(run, m_stop ? End::Aborted : End::Done);
        },
        QStringLiteral("The folder cannot be emptied: the system has no thread to spare."));
}

bool FileCopyJob::launch(std::function<void(quint64)> work, const QString &noThread)
{
    // Returns false only while a job is running. It returns true even when no thread could be
    // made, because that failure arrives later as Error.
    if (m_running)
        return false;
    // the thread of the job before has signalled its end and is leaving
    join();
    // m_stop is cleared only after the join, so a thread still finishing still sees its own stop.
    m_stop = false;
    m_running = true;
    // A new run number makes every post still queued from an earlier run fail its check in post.
    ++m_run;
    try {
        m_thread = std::thread(std::move(work), m_run);
    } catch (const std::system_error &) {
        // the caller is often a slot, which an exception must not leave: the job ends as a failed one
        post(m_run, End::Error, noThread);
    }
    return true;
}

void FileCopyJob::EraseFolder(const QString &folder, const std::atomic<bool> *stop, Erase what)
{
    QString path = folder;
    // Trailing slashes are trimmed so that isSymLink tests the link itself. For example, "a/b//"
    // becomes "a/b", while a lone "/" is kept.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // the files a link leads to are somebody else's
    if (QFileInfo(path).isSymLink())
        return;
    const QDir dir(path);
    if (!dir.exists())
        return;
    // Only plain files directly inside the folder are listed, so subfolders and their contents
    // stay.
    const QDir::Filters files =
        QDir::Files | QDir::NoDotAndDotDot | (what == Erase::WithHidden ? QDir::Hidden : QDir::Filters());
    for (const QString &name : dir.entryList(files)) {
        // stop may be null, and then the loop runs to the end.
        if (stop && *stop)
            return;
        // A file that cannot be removed is passed over without a report.
        QFile::remove(dir.filePath(name));
    }
}

void FileCopyJob::Abort()
{
    if (m_running)
        m_stop = true;
}

void FileCopyJob::join()
{
    // The joinable check skips the join when no thread was started or it was already joined.
    if (m_thread.joinable())
        m_thread.join();
}

void FileCopyJob::copy(const QString &source, const QString &target, qint64 buffer, quint64 run)
{
    // opened without blocking: a named pipe that nobody writes would hold the thread past any Abort
    QString why;
    // A negative descriptor means the open failed, with the reason left in why.
    const int fd = engines::OpenRegularFile(source, &why);
    if (fd < 0)
        return post(run, End::Error, why);
    QFile in;
    // With AutoCloseHandle, the QFile closes fd once it is open. Only a failed open leaves fd for
    // the explicit close.
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return post(run, End::Error, in.errorString());
    }
    // The data goes to a temporary file that only commit moves onto target. cancelWriting discards
    // it.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return post(run, End::Error, out.errorString());

    const qint64 size = in.size();
    std::vector<char> block(size_t(buffer), 0);
    qint64 copied = 0;
    // Starting at -1 makes the first percent computed always differ, so it is always posted.
    qint32 shown = -1;
    for (;;) {
        // checked after every read too, so that a stop is seen even when the source has just ended
        if (m_stop) {
            out.cancelWriting();
            return post(run, End::Aborted);
        }
        const qint64 read = in.read(block.data(), buffer);
        if (read < 0) {
            out.cancelWriting();
            return post(run, End::Error, in.errorString());
        }
        if (read == 0)
            break;
        if (out.write(block.data(), read) != read) {
            out.cancelWriting();
            return post(run, End::Error, out.errorString());
        }
        copied += read;
        if (size > 0) {
            // For example, with size 1000 and 250 bytes copied, the percent is 25. If the source
            // grew past its measured size, the value is capped at 100. An empty source posts no
            // progress at all.
            const qint32 percent = qint32(qMin<qint64>(100, copied * 100 / size));
            if (percent != shown) {
                shown = percent;
                postProgress(run, percent);
            }
        }
    }
    if (m_stop) {
        out.cancelWriting();
        return post(run, End::Aborted);
    }
    // A failed commit leaves target as it was.
    if (!out.commit())
        return post(run, End::Error, out.errorString());
    post(run, End::Done);
}

void FileCopyJob::post(quint64 run, End end, const QString &text)
{
    QMetaObject::invokeMethod(
        this,
        [this, run, end, text] {
            // This drops a post from an earlier run, and any post after the run's end was
            // delivered. So at most one end signal reaches the owner per run.
            if (run != m_run || !m_running)
                return;
            m_running = false;
            switch (end) {
            case End::Done: emit Done(); break;
            case End::Error: emit Error(text); break;
            case End::Aborted: emit Aborted(); break;
            }
        },
        Qt::QueuedConnection);
}

void FileCopyJob::postProgress(quint64 run, qint32 percent)
{
    QMetaObject::invokeMethod(
        this,
        [this, run, percent] {
            // Progress queued before the end but handled after it is dropped.
            if (run == m_run && m_running)
                emit Progress(percent);
        },
        Qt::QueuedConnection);
}
