// The harness's helper programs (the ffmpeg program, child copies of a test binary): how they ended,
// what they wrote, and threads that run after one, which the thread sanitizer must see as they are.
#include "support/ChildProcess.h"
#include "support/TestEnv.h"

#include <QDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using testenv::ProgramStart;
using testenv::RunProgram;

TEST(HelperPrograms, TellHowTheyEndedAndWhatTheyWrote)
{
    const QString folder = testenv::NewFolder("helper");
    ProgramStart merged, placed, masked;
    merged.errorsToOutput = true;
    placed.environment = QStringList{"CORVANE_TEST_A=one", "CORVANE_TEST_B=two=2"};
    placed.folder = folder;
    masked.beforeExec = [] { ::umask(027); };
    const struct {
        const char *name;
        QString script;
        ProgramStart how;
        int exitCode, signal;
        QByteArray output, errors;
    } cases[] = {
        {"an exit status", "echo out; echo err >&2; exit 3", {}, 3, 0, "out\n", "err\n"},
        {"ended by a signal", "echo before; kill -TERM $$", {}, -1, SIGTERM, "before\n", ""},
        {"errors into the output", "echo out; echo err >&2", merged, 0, 0, "out\nerr\n", ""},
        {"its environment and folder", "echo \"$CORVANE_TEST_A $CORVANE_TEST_B\"; pwd", placed, 0, 0,
         "one two=2\n" + QDir(folder).canonicalPath().toUtf8() + '\n', ""},
        {"a step of its own before the program", "echo \"$(umask)\"", masked, 0, 0, "0027\n", ""},
        {"an empty standard input", "cat; echo done", {}, 0, 0, "done\n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const testenv::ProgramRun run = RunProgram("sh", {"-c", c.script}, c.how, 30000);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.signal, c.signal);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.errors, c.errors);
    }
    const testenv::ProgramRun missing = RunProgram("corvane-test-no-such-program", {});
    EXPECT_FALSE(missing.Ok());
    EXPECT_TRUE(missing.errors.startsWith("cannot start corvane-test-no-such-program: "))
        << missing.errors.toStdString();
}

// One that runs on: its output as it comes, its input held open until closed, and a stop after the
// time given; one still running at the end of its object is killed.
TEST(HelperPrograms, OneThatRunsOnIsReadWhileItRunsAndKilledAtTheEnd)
{
    ProgramStart how;
    how.inputOpen = true;
    testenv::ChildProcess reader("sh", {"-c", "echo ready; cat; echo closed"}, how);
    ASSERT_TRUE(reader.WaitForOutput("ready\n", 30000));
    EXPECT_FALSE(reader.WaitForFinished(100));
    EXPECT_TRUE(reader.Running());
    reader.CloseInput();
    ASSERT_TRUE(reader.WaitForFinished(30000));
    EXPECT_EQ(reader.Output(), "ready\nclosed\n");
    EXPECT_TRUE(reader.Ok());

    pid_t pid = 0;
    {
        testenv::ChildProcess sleeper("sleep", {"60"});
        ASSERT_TRUE(sleeper.Started());
        pid = sleeper.Pid();
        EXPECT_FALSE(sleeper.WaitForOutput("never", 50));
    }
    EXPECT_NE(::kill(pid, 0), 0); // killed and reaped: no such process
    const testenv::ProgramRun stopped = RunProgram("sleep", {"60"}, {}, 50);
    EXPECT_FALSE(stopped.finished);
    EXPECT_FALSE(stopped.Ok());
}

// Threads that share a counter under a mutex, after a helper program in each round: under the
// thread sanitizer a start that lost the main thread's locks is reported as a race (and fails the
// test); elsewhere the count is all there is to see.
TEST(HelperPrograms, ThreadsAfterOneKeepTheirLocks)
{
    std::mutex lock;
    int counter = 0;
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(RunProgram("true", {}).Ok());
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 100; ++i) {
                    const std::lock_guard<std::mutex> hold(lock);
                    ++counter;
                }
            });
        {
            const std::lock_guard<std::mutex> hold(lock);
            ++counter;
        }
        for (std::thread &t : threads)
            t.join();
    }
    EXPECT_EQ(counter, 5 * 401);
}

} // namespace
