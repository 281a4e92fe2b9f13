#pragma once
// Helper programs of the tests (the ffmpeg program for a fixture, a child copy of the test binary),
// started with posix_spawn rather than QProcess: Qt 6.4 starts its children with CLONE_VM and
// CLONE_VFORK, after which ThreadSanitizer has lost what the main thread's locks ordered, and the
// test's own threads get reports of races that are none.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <sys/types.h>

namespace testenv {

// How a helper program starts.
struct ProgramStart {
    // "NAME=value", added to this process's environment (a name it has takes the new value)
    QStringList environment;
    // its working folder; this process's where empty
    QString folder;
    // its standard error into its standard output
    bool errorsToOutput = false;
    // its standard input open until CloseInput (a child that runs until it closes); else empty
    bool inputOpen = false;
    // What it does of itself between the fork and the program (a change of user, a mount
    // namespace): async-signal-safe calls only, and _exit(code) where it fails. Set, the child is
    // forked rather than spawned (the sanitizer follows a fork as well).
    std::function<void()> beforeExec;
};

// One helper program while it runs, and how it ended. Its output is read as the waits below run;
// one still running at the end of this object is killed.
class ChildProcess
{
public:
    ChildProcess(const QString &program, const QStringList &arguments, const ProgramStart &how = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // false where it could not be started (the reason in Errors())
    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // Reads its output until it has ended, ms at most (-1: no limit); whether it has ended.
    bool WaitForFinished(int ms = 60000);
    // Reads its output until `text` is in it; false where it ended or ms passed first.
    bool WaitForOutput(const QByteArray &text, int ms = 60000);
    // The same, until `seen` holds of the whole output so far.
    bool WaitForOutput(const std::function<bool(const QByteArray &output)> &seen, int ms = 60000);
    // Reads what it wrote so far, without waiting; whether it still runs.
    bool Running();
    void Signal(int signal);
    // SIGKILL, then waits for its end.
    void Kill();
    // Writes to its standard input (where ProgramStart::inputOpen kept it open); whether all went.
    bool Write(const QByteArray &bytes);
    // Closes its standard input (where ProgramStart::inputOpen kept it open).
    void CloseInput();

    bool Finished() const { return m_reaped; }
    // its exit status; -1 where it has not ended or a signal ended it
    int ExitCode() const;
    // the signal that ended it; 0 where it has not ended or exited
    int EndSignal() const;
    // it ended with status 0
    bool Ok() const { return ExitCode() == 0; }
    QByteArray Output() const { return m_output; }
    QByteArray Errors() const { return m_errors; }
    // Its output is handed to `sink` as it comes instead of being kept (a decode of some megabytes).
    void SetOutputSink(std::function<void(const QByteArray &)> sink) { m_sink = std::move(sink); }

private:
    // reads and reaps until done() holds, it has ended, or ms passed
    void pump(const std::function<bool()> &done, int ms);
    void readAvailable(int &fd, QByteArray &into, bool output);
    bool reap(int options);

    pid_t m_pid = -1;
    int m_in = -1, m_out = -1, m_err = -1, m_pidfd = -1;
    bool m_reaped = false;
    int m_status = 0;
    QByteArray m_output, m_errors;
    std::function<void(const QByteArray &)> m_sink;
};

// A helper program run to its end (killed after ms): how it ended and what it wrote.
struct ProgramRun {
    bool finished = false; // within the time
    int exitCode = -1;     // -1 where a signal ended it
    int signal = 0;
    QByteArray output, errors;
    bool Ok() const { return finished && exitCode == 0; }
};
ProgramRun RunProgram(const QString &program, const QStringList &arguments, const ProgramStart &how = {},
                      int ms = 120000);

// A child copy of this test binary running the helper entry `name` (see RegisterChild), with the
// environment values given ("NAME=value") added; it runs on beside the test.
std::unique_ptr<ChildProcess> StartChild(const char *name, const QStringList &environment = {},
                                         const ProgramStart &how = {});

} // namespace testenv
