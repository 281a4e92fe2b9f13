/*
 * Starts a helper program with pipes for its standard output and error, and for its input where
 * asked, through posix_spawnp or, when a beforeExec hook is set, through fork and execvpe. Every
 * wait goes through pump, which drains the nonblocking pipes into m_output and m_errors (or the
 * sink), checks a stop condition, reaps with WNOHANG and then polls the pipes and the process
 * descriptor. Reaping fills m_reaped and m_status, which ExitCode and EndSignal read; Signal does
 * nothing once reaped. The destructor kills and reaps a child still running before it closes the
 * descriptors.
 */
#include "support/ChildProcess.h"

#include "support/TestEnv.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace testenv {

namespace {

// Strings for exec, made before the child starts (a forked child may not allocate).
struct CStrings {
    // texts own the bytes and pointers point into them, so texts must stay unchanged from get()
    // until exec.
    std::vector<QByteArray> texts;
    std::vector<char *> pointers;
    // Rebuilds the null-ended array that exec and posix_spawn expect; both arrays are built before
    // a fork.
    char **get()
    {
        pointers.clear();
        for (QByteArray &t : texts)
            pointers.push_back(t.data());
        pointers.push_back(nullptr);
        return pointers.data();
    }
};

// Copies environ without the entries that an added "NAME=value" replaces, then appends the added
// ones. For "LANG=C" the prefix is "LANG=", so "LANG=en" is dropped and "LANGUAGE=x" is kept.
CStrings environmentWith(const QStringList &added)
{
    CStrings env;
    QList<QByteArray> names;
    for (const QString &value : added)
        names << QFile::encodeName(value.section(QLatin1Char('='), 0, 0)) + '=';
    for (char **e = environ; *e; ++e) {
        const QByteArray entry(*e);
        bool replaced = false;
        for (const QByteArray &name : names)
            replaced = replaced || entry.startsWith(name);
        if (!replaced)
            env.texts.push_back(entry);
    }
    for (const QString &value : added)
        env.texts.push_back(QFile::encodeName(value));
    return env;
}

// Setting -1 makes a second close a no-op and keeps the fd >= 0 checks elsewhere correct.
void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

ChildProcess::ChildProcess(const QString &program, const QStringList &arguments, const ProgramStart &how)
{
    const QByteArray path = QFile::encodeName(program);
    CStrings argv;
    argv.texts.push_back(path);
    for (const QString &a : arguments)
        argv.texts.push_back(QFile::encodeName(a));
    CStrings envp = environmentWith(how.environment);
    const QByteArray folder = QFile::encodeName(how.folder);

    // Starting at -1 lets closeAll close only the ends that were opened; without inputOpen, in
    // stays unopened.
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    const auto closeAll = [&] {
        for (int *fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1]})
            closeFd(*fd);
    };
    // O_CLOEXEC keeps the parent's ends out of the program after exec; the copies dup2 puts at 0,
    // 1 and 2 do not carry the flag.
    if ((how.inputOpen && ::pipe2(in, O_CLOEXEC) != 0) || ::pipe2(out, O_CLOEXEC) != 0
        || ::pipe2(err, O_CLOEXEC) != 0) {
        m_errors = "no pipe for " + path + ": " + QByteArray(::strerror(errno));
        closeAll();
        return;
    }
    // With errorsToOutput, fd 2 shares the output pipe, so nothing writes to err and its read end
    // sees end-of-file once err[1] is closed below.
    const int errorsTo = how.errorsToOutput ? out[1] : err[1];
    int started = 0;
    if (how.beforeExec) {
        // The pointer arrays are built before the fork because the forked child must not allocate.
        char **args = argv.get(), **env = envp.get();
        m_pid = ::fork();
        if (m_pid == 0) {
            // Any failure in the child ends it with 127 through _exit, so no destructors or atexit
            // handlers of the test run there.
            const int input = how.inputOpen ? in[0] : ::open("/dev/null", O_RDONLY);
            if (input < 0 || ::dup2(input, 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(errorsTo, 2) < 0
                || (!folder.isEmpty() && ::chdir(folder.constData()) != 0))
                ::_exit(127);
            how.beforeExec();
            ::execvpe(args[0], args, env);
            ::_exit(127);
        }
        started = m_pid > 0 ? 0 : errno;
    } else {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (how.inputOpen)
            posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        else
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errorsTo, 2);
        if (!folder.isEmpty())
            posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
        // posix_spawnp returns the error number itself rather than setting errno, and m_pid is not
        // relied on after a failure.
        started = ::posix_spawnp(&m_pid, path.constData(), &actions, nullptr, argv.get(), envp.get());
        posix_spawn_file_actions_destroy(&actions);
        if (started != 0)
            m_pid = -1;
    }
    // Both paths leave the error number in started, so one message serves the fork and the spawn.
    if (m_pid <= 0) {
        closeAll();
        m_pid = -1;
        m_errors = "cannot start " + path + ": " + QByteArray(::strerror(started));
        return;
    }
    // Closing the parent's copies of the child's ends lets the reads see end-of-file once the
    // child closes its own.
    closeFd(in[0]);
    closeFd(out[1]);
    closeFd(err[1]);
    // m_in stays blocking, so Write waits while the pipe is full; only the two read ends are made
    // nonblocking.
    m_in = in[1];
    m_out = out[0];
    m_err = err[0];
    ::fcntl(m_out, F_SETFL, O_NONBLOCK);
    ::fcntl(m_err, F_SETFL, O_NONBLOCK);
    // its end wakes the wait below, where the system has process descriptors
    m_pidfd = int(::syscall(SYS_pidfd_open, m_pid, 0));
}

// An unreaped child is killed and waited for first, so no process outlives the object.
ChildProcess::~ChildProcess()
{
    if (m_pid > 0 && !m_reaped)
        Kill();
    closeFd(m_in);
    closeFd(m_out);
    closeFd(m_err);
    closeFd(m_pidfd);
}

// Returns whether the child has ended, retrying on EINTR; with WNOHANG, 0 from waitpid means it
// still runs. ECHILD also counts as ended.
bool ChildProcess::reap(int options)
{
    if (m_pid <= 0 || m_reaped)
        return m_reaped;
    pid_t got;
    do
        got = ::waitpid(m_pid, &m_status, options);
    while (got < 0 && errno == EINTR);
    m_reaped = got == m_pid || (got < 0 && errno == ECHILD);
    return m_reaped;
}

// Reads 64 KiB at a time until EAGAIN, which leaves fd open, or until end-of-file or an error,
// which closes fd and sets it to -1. Output goes to the sink when one is set.
void ChildProcess::readAvailable(int &fd, QByteArray &into, bool output)
{
    char buffer[65536];
    while (fd >= 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            if (output && m_sink)
                m_sink(QByteArray(buffer, int(n)));
            else
                into.append(buffer, int(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n == 0 || errno != EAGAIN)
                closeFd(fd);
            return;
        }
    }
}

// Each round reads, checks done, reaps, then polls for the time left. With ms = 500 and 480
// elapsed, left is 20, and poll waits 20 ms, or 10 ms without a process descriptor. A negative ms
// fixes left at 1000, so only done or the end stops it.
void ChildProcess::pump(const std::function<bool()> &done, int ms)
{
    if (m_pid <= 0)
        return;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        readAvailable(m_out, m_output, true);
        readAvailable(m_err, m_errors, false);
        if (done())
            return;
        if (reap(WNOHANG)) {
            // what it wrote before its end (a program it left behind may hold the pipes open)
            readAvailable(m_out, m_output, true);
            readAvailable(m_err, m_errors, false);
            return;
        }
        const qint64 left = ms < 0 ? 1000 : ms - clock.elapsed();
        if (left <= 0)
            return;
        pollfd fds[3];
        nfds_t count = 0;
        for (const int fd : {m_out, m_err, m_pidfd})
            if (fd >= 0)
                fds[count++] = {fd, POLLIN, 0};
        // without a process descriptor its end is looked for every few milliseconds
        ::poll(fds, count, int(qMin<qint64>(left, m_pidfd >= 0 ? 1000 : 10)));
    }
}

// done never holds here, so only the child's end or the time limit stops the wait.
bool ChildProcess::WaitForFinished(int ms)
{
    pump([] { return false; }, ms);
    return m_reaped;
}

bool ChildProcess::WaitForOutput(const QByteArray &text, int ms)
{
    return WaitForOutput([&text](const QByteArray &output) { return output.contains(text); }, ms);
}

// seen is checked again after pump, so the result holds whether pump stopped on it, on the end or
// on time. With a sink set, m_output does not grow.
bool ChildProcess::WaitForOutput(const std::function<bool(const QByteArray &output)> &seen, int ms)
{
    pump([this, &seen] { return seen(m_output); }, ms);
    return seen(m_output);
}

// done holds at once, so pump reads one round and returns without reaping; the reap here decides.
bool ChildProcess::Running()
{
    pump([] { return true; }, 0);
    return m_pid > 0 && !reap(WNOHANG);
}

// Once reaped, the pid may belong to another process, so no signal is sent.
void ChildProcess::Signal(int signal)
{
    if (m_pid > 0 && !m_reaped)
        ::kill(m_pid, signal);
}

// Waits with no limit, which the destructor relies on to reap.
void ChildProcess::Kill()
{
    Signal(SIGKILL);
    WaitForFinished(-1);
}

// Loops over partial writes. It is false when a write fails or m_in is closed before everything
// went; empty bytes give true.
bool ChildProcess::Write(const QByteArray &bytes)
{
    qint64 done = 0;
    while (m_in >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(m_in, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return done == bytes.size();
}

void ChildProcess::CloseInput()
{
    closeFd(m_in);
}

int ChildProcess::ExitCode() const
{
    return m_reaped && WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
}

int ChildProcess::EndSignal() const
{
    return m_reaped && WIFSIGNALED(m_status) ? WTERMSIG(m_status) : 0;
}

// A child that did not start gives finished false, and Kill does nothing because its pid is -1;
// the reason is in errors.
ProgramRun RunProgram(const QString &program, const QStringList &arguments, const ProgramStart &how, int ms)
{
    ChildProcess child(program, arguments, how);
    ProgramRun run;
    run.finished = child.WaitForFinished(ms);
    if (!run.finished)
        child.Kill();
    run.exitCode = run.finished ? child.ExitCode() : -1;
    run.signal = child.EndSignal();
    run.output = child.Output();
    run.errors = child.Errors();
    return run;
}

} // namespace testenv
