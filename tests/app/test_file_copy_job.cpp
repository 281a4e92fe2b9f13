// The copy job that runs off the window's thread: a whole copy over an older target with its
// progress and one end, a source that cannot be read, Abort, and a job destroyed mid-copy; none
// leaves a partial file behind. A source that is no regular file, and a start that gets no thread,
// end the job with an error.
#include "app/FileCopyJob.h"
#include "support/PipeWatchdog.h"
#include "support/TestEnv.h"
#include "support/ThreadStarts.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <algorithm>
#include <sys/stat.h>

namespace {

struct Ends {
    QStringList seen;
    QList<qint32> progress;
    explicit Ends(FileCopyJob &job)
    {
        QObject::connect(&job, &FileCopyJob::Progress, [this](qint32 p) { progress << p; });
        QObject::connect(&job, &FileCopyJob::Done, [this] { seen << QStringLiteral("done"); });
        QObject::connect(&job, &FileCopyJob::Error, [this](const QString &t) { seen << QStringLiteral("error ") + t; });
        QObject::connect(&job, &FileCopyJob::Aborted, [this] { seen << QStringLiteral("aborted"); });
    }
    bool wait(FileCopyJob &job)
    {
        return QTest::qWaitFor([&job] { return !job.IsRunning(); }, 20000);
    }
};

QByteArray pattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// What the folder holds besides the named files: a temporary file left by a copy.
QStringList leftovers(const QString &folder, const QStringList &known)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &k : known)
        names.removeAll(k);
    return names;
}

} // namespace

TEST(FileCopyJob, CopiesOverTheOldTargetWithRisingProgressAndOneEnd)
{
    const QString dir = testenv::NewFolder(QStringLiteral("copy"));
    const QByteArray bytes = pattern(3 * 1024 * 1024 + 17);
    testenv::WriteFile(dir + "song.wav", bytes);
    testenv::WriteFile(dir + "out.wav", "old");
    FileCopyJob job;
    job.BufferSize = 256 * 1024;
    Ends ends(job);
    ASSERT_TRUE(job.Start(dir + "song.wav", dir + "out.wav"));
    EXPECT_TRUE(job.IsRunning());
    EXPECT_FALSE(job.Start(dir + "song.wav", dir + "other.wav"));
    ASSERT_TRUE(ends.wait(job));
    QTest::qWait(20);
    EXPECT_EQ(ends.seen, QStringList{"done"});
    EXPECT_TRUE(testenv::ReadFile(dir + "out.wav") == bytes);
    ASSERT_FALSE(ends.progress.isEmpty());
    EXPECT_EQ(ends.progress.last(), 100);
    EXPECT_TRUE(std::is_sorted(ends.progress.begin(), ends.progress.end()));
    EXPECT_GT(ends.progress.size(), 5);
    EXPECT_TRUE(leftovers(dir, {"song.wav", "out.wav"}).isEmpty());

    // an empty file copies too; a source that cannot be read is the file system's error
    testenv::WriteFile(dir + "empty.wav", "");
    ASSERT_TRUE(job.Start(dir + "empty.wav", dir + "empty copy.wav"));
    ASSERT_TRUE(ends.wait(job));
    EXPECT_TRUE(QFileInfo(dir + "empty copy.wav").isFile());
    ASSERT_TRUE(job.Start(dir + "missing.wav", dir + "never.wav"));
    ASSERT_TRUE(ends.wait(job));
    QTest::qWait(20);
    ASSERT_EQ(ends.seen.size(), 3);
    EXPECT_TRUE(ends.seen.last().startsWith("error ") && ends.seen.last().size() > 6) << ends.seen.last().toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir + "never.wav"));
}

TEST(FileCopyJob, AbortLeavesTheTargetAsItWas)
{
    const QString dir = testenv::NewFolder(QStringLiteral("abort"));
    testenv::WriteFile(dir + "song.wav", pattern(100000));
    testenv::WriteFile(dir + "out.wav", "old");
    FileCopyJob job;
    Ends ends(job);
    {
        // the copy's thread waits before its first step until the Abort is in
        fixtures::HoldThreadStarts hold;
        ASSERT_TRUE(job.Start(dir + "song.wav", dir + "out.wav"));
        ASSERT_TRUE(QTest::qWaitFor([&hold] { return hold.Waiting() == 1; }, 5000));
        job.Abort();
    }
    ASSERT_TRUE(ends.wait(job));
    QTest::qWait(20);
    EXPECT_EQ(ends.seen, QStringList{"aborted"});
    EXPECT_EQ(testenv::ReadFile(dir + "out.wav"), "old");
    EXPECT_TRUE(leftovers(dir, {"song.wav", "out.wav"}).isEmpty());
    // Abort with nothing running is harmless
    job.Abort();
    EXPECT_FALSE(job.IsRunning());
}

TEST(FileCopyJob, WhatIsNoRegularFileEndsInAnErrorAtOnce)
{
    const QString dir = testenv::NewFolder(QStringLiteral("special"));
    // nobody ever writes the pipe: a copy that waited for a writer would wait for ever
    const QString pipe = dir + "live.mp3";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QDir().mkpath(dir + "folder.mp3");
    fixtures::PipeWatchdog watchdog(pipe, 5000);
    const struct {
        QString source, error;
    } cases[] = {
        {pipe, "error This is a FIFO (a named pipe), not a file."},
        {dir + "folder.mp3", "error This is a folder, not a file."},
        // a device would end at once (/dev/null) or never (/dev/zero)
        {"/dev/null", "error This is a device, not a file."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        FileCopyJob job;
        Ends ends(job);
        ASSERT_TRUE(job.Start(c.source, dir + "out.wav"));
        ASSERT_TRUE(ends.wait(job));
        QTest::qWait(20);
        EXPECT_EQ(ends.seen, QStringList{c.error});
        EXPECT_FALSE(QFileInfo::exists(dir + "out.wav"));
        EXPECT_FALSE(watchdog.Fired());
    }

    // an Abort right after the start, and the job's end, do not wait for a writer either
    {
        FileCopyJob job;
        ASSERT_TRUE(job.Start(pipe, dir + "out.wav"));
        job.Abort();
    }
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_TRUE(leftovers(dir, {"live.mp3"}).isEmpty());
}

TEST(FileCopyJob, AStartWithoutAThreadEndsInAnError)
{
    const QString dir = testenv::NewFolder(QStringLiteral("nothread"));
    testenv::WriteFile(dir + "song.wav", "song");
    testenv::WriteFile(dir + "old.mp3", "old");
    FileCopyJob job;
    Ends ends(job);
    {
        fixtures::RefuseThreadStarts refuse;
        ASSERT_TRUE(job.Start(dir + "song.wav", dir + "out.wav"));
        EXPECT_TRUE(job.IsRunning());
        EXPECT_FALSE(job.StartErase(dir));
        ASSERT_TRUE(ends.wait(job));
        ASSERT_TRUE(job.StartErase(dir));
        ASSERT_TRUE(ends.wait(job));
    }
    QTest::qWait(20);
    EXPECT_EQ(ends.seen,
              QStringList({"error The file cannot be copied: the system has no thread to spare.",
                           "error The folder cannot be emptied: the system has no thread to spare."}));
    EXPECT_FALSE(QFileInfo::exists(dir + "out.wav"));
    EXPECT_TRUE(QFileInfo::exists(dir + "old.mp3"));

    // with threads to be had again, the same job works
    ASSERT_TRUE(job.Start(dir + "song.wav", dir + "out.wav"));
    ASSERT_TRUE(ends.wait(job));
    QTest::qWait(20);
    EXPECT_EQ(ends.seen.last(), "done");
    EXPECT_EQ(testenv::ReadFile(dir + "out.wav"), "song");
}

// An erase deletes the files of its folder, hidden ones only when asked to, and nothing outside it:
// a link among them goes, not the file it leads to, and a folder that is itself a link is left alone.
TEST(FileCopyJob, AnEraseNeverReachesOutOfItsFolder)
{
    const QString outside = testenv::NewFolder(QStringLiteral("outside"));
    testenv::WriteFile(outside + "mine.mp3", "mine");
    testenv::WriteFile(outside + ".mine.mp3", "mine");
    const QString linked = testenv::NewFolder(QStringLiteral("parent")) + "datacdtmp";
    ASSERT_TRUE(QFile::link(outside.chopped(1), linked));

    const struct {
        FileCopyJob::Erase what;
        QStringList kept;
    } cases[] = {
        {FileCopyJob::Erase::Plain, {".copy.mp3.x1.part", ".link.mp3", "sub"}},
        {FileCopyJob::Erase::WithHidden, {"sub"}},
    };
    for (const auto &c : cases) {
        const QString dir = testenv::NewFolder(QStringLiteral("erase"));
        testenv::WriteFile(dir + "copy.mp3", "copy");
        testenv::WriteFile(dir + ".copy.mp3.x1.part", "part");
        testenv::WriteFile(dir + "sub/kept.mp3", "kept");
        testenv::WriteFile(dir + "sub/.kept.mp3", "kept");
        ASSERT_TRUE(QFile::link(outside + "mine.mp3", dir + "link.mp3"));
        ASSERT_TRUE(QFile::link(outside + ".mine.mp3", dir + ".link.mp3"));
        for (const QString &folder : {dir, linked + "/", linked}) {
            SCOPED_TRACE(folder.toStdString());
            FileCopyJob job;
            ASSERT_TRUE(job.StartErase(folder, c.what));
            ASSERT_TRUE(QTest::qWaitFor([&job] { return !job.IsRunning(); }, 20000));
        }
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), c.kept);
        EXPECT_EQ(QDir(dir + "sub").entryList(QDir::Files | QDir::Hidden), QStringList({".kept.mp3", "kept.mp3"}));
    }
    EXPECT_EQ(testenv::ReadFile(outside + "mine.mp3"), "mine");
    EXPECT_EQ(testenv::ReadFile(outside + ".mine.mp3"), "mine");
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
}

TEST(FileCopyJob, ADestroyedJobStopsItsCopyAndLeavesNoPartialFile)
{
    const QString dir = testenv::NewFolder(QStringLiteral("destroy"));
    {
        QFile big(dir + "big.wav");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(qint64(64) * 1024 * 1024));
    }
    {
        FileCopyJob job;
        ASSERT_TRUE(job.Start(dir + "big.wav", dir + "out.wav"));
    }
    // the copy either ended whole before the job went, or left nothing
    const QFileInfo out(dir + "out.wav");
    EXPECT_TRUE(!out.exists() || out.size() == qint64(64) * 1024 * 1024);
    EXPECT_TRUE(leftovers(dir, {"big.wav", "out.wav"}).isEmpty());
}
