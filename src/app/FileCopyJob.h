#pragma once
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

// Copies one file at a time on a thread of its own, so that the window that starts it keeps
// answering while a large file is copied. It reads and writes through a buffer of BufferSize
// bytes into a temporary file beside the target, which replaces the target only when the whole
// copy has succeeded: an aborted or failed copy leaves the target as it was. The same thread also
// empties a folder, whose files may be as large.
//
// Progress and the end (exactly one of Done, Error and Aborted per start, also for a start that
// gets no thread) arrive as queued signals on the thread the job lives in. Abort stops the running
// job; the destructor stops it and waits for its thread. Only a regular file is copied: a named
// pipe or a device would hold the thread, and so its owner, for ever.
class FileCopyJob : public QObject
{
    Q_OBJECT
public:
    explicit FileCopyJob(QObject *parent = nullptr);
    ~FileCopyJob() override;

    // Which files of a folder an erase deletes.
    enum class Erase {
        Plain,      // hidden files stay: a running copy's converter may be writing one
        WithHidden, // what a copy that has ended left
    };

    // Starts copying source to target; false (and no signal) while a job runs.
    bool Start(const QString &source, const QString &target);
    // Starts deleting the files of folder as EraseFolder does; ends with Done, Aborted when
    // stopped first, or Error when it gets no thread. False (and no signal) while a job runs.
    bool StartErase(const QString &folder, Erase what = Erase::Plain);
    // Stops the running job, which then ends with Aborted; harmless when none runs.
    void Abort();
    // A job was started and its end has not been signalled yet.
    bool IsRunning() const { return m_running; }

    // Deletes the files of folder (sub-folders stay, and hidden files unless asked for) until stop
    // is set; a file that cannot be deleted stays and the rest go on. A link among them goes, not
    // what it leads to; a folder that is itself a link is left alone.
    static void EraseFolder(const QString &folder, const std::atomic<bool> *stop = nullptr, Erase what = Erase::Plain);

    // The most a copy holds in memory at once.
    qint64 BufferSize = 1024 * 1024;

signals:
    // Share of the source copied so far, 0 to 100; only when it changes.
    void Progress(qint32 percent);
    void Done();
    // Why the copy failed: the file system's own text.
    void Error(const QString &text);
    void Aborted();

private:
    enum class End { Done, Error, Aborted };
    // Runs work(run) on a fresh thread as the new job; without a thread the job ends with the
    // error noThread.
    bool launch(std::function<void(quint64)> work, const QString &noThread);
    // The copy itself, on the worker thread.
    void copy(const QString &source, const QString &target, qint64 buffer, quint64 run);
    // Hands an event over to the job's thread; a late one of an earlier copy is dropped there.
    void post(quint64 run, End end, const QString &text = QString());
    void postProgress(quint64 run, qint32 percent);
    void join();

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    quint64 m_run = 0; // the copy the events belong to
    bool m_running = false;
};
