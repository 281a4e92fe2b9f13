// A measure called off (a Cancel while a list's files are added): the walk over a file that only
// reading all of it measures reads nothing more, nothing it found is kept, and the next measure of
// the file reads it whole and finds its whole length. A walk claims its file: another measure of
// the same file meanwhile waits for it, and goes on at its end (also where the file changed during
// it, whose walk is then not kept) or at its own Cancel.
#include "engines/taggate/FileBytes.h"
#include "engines/taggate/Holding.h"
#include "engines/taggate/MpegSound.h"
#include "engines/taggate/OggChain.h"
#include "engines/taggate/OggPages.h"
#include "engines/taggate/OggWalks.h"
#include "support/FfmpegShapes.h"
#include "support/HostileFiles.h"
#include "support/Mp3Fixture.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Reads counted; at the read numbered `callOffAt` the job is called off, as a Cancel would.
std::atomic<int> g_reads{0};
int g_callOffAt = -1;
std::atomic<bool> *g_flag = nullptr;

ssize_t countingRead(int fd, void *data, size_t count, off_t offset)
{
    if (++g_reads == g_callOffAt && g_flag)
        taggate::CallOff(*g_flag);
    return ::pread(fd, data, count, offset);
}

// A minute of sound whose length only a walk over all of it tells: an Ogg Vorbis file whose last
// page states a position short of its packets, and an MP3 of variable bitrate without a header.
struct Shape {
    const char *name;
    QByteArray bytes;
    // what a walk of the file finds: its length in samples, -1 where it tells none
    std::function<qint64(taggate::FileBytes &, bool walk)> length;
};

qint64 oggLength(taggate::FileBytes &file, bool walk)
{
    const taggate::ogg::Head head = taggate::ogg::WalkHead(file, 0, false);
    bool amid = false;
    const std::vector<taggate::ogg::Link> links = taggate::ogg::FindLinks(file, head, &amid, walk);
    qint64 samples = 0;
    for (const taggate::ogg::Link &link : links) {
        if (link.Length() < 0)
            return -1;
        samples += link.Length();
    }
    return links.empty() ? -1 : samples;
}

qint64 mp3Length(taggate::FileBytes &file, bool walk)
{
    taggate::MpegJunk junk;
    return taggate::MpegSoundLength(file, 0, 0, file.Size(), walk, &junk).samples;
}

QList<Shape> shapes()
{
    ffmpegshapes::OggEncoding e;
    e.codec = "libvorbis";
    e.source = QStringLiteral("aevalsrc=exprs='0.9*(2*mod(50*t,1)-1)'");
    e.seconds = 60;
    e.rate = 44100;
    e.channels = 2;
    e.muxer = {QStringLiteral("-page_duration"), QStringLiteral("200000")};
    const QByteArray ogg = ffmpegshapes::EncodedOgg(e);
    QByteArray odd;
    const QList<QByteArray> pages = hostile::OggPagesOf(ogg);
    if (pages.size() > 2)
        odd =
            hostile::OggWithLastGranule(ogg, qFromLittleEndian<qint64>(pages[pages.size() - 2].constData() + 6) - 1000);

    // variable bitrate, no Info header and no tag: only a walk over every frame tells its length
    const QByteArray vbr =
        fixtures::NoiseMp3({"-ac", "2", "-q:a", "4", "-write_xing", "0", "-id3v2_version", "0"}, 60, 44100);
    return {{"Ogg counted", odd, oggLength}, {"MP3 walked", vbr, mp3Length}};
}

} // namespace

TEST(CalledOff, AWalkCalledOffReadsNothingMoreKeepsNothingAndTheNextIsWhole)
{
    const QString dir = testenv::NewFolder(QStringLiteral("called-off"));
    for (const Shape &shape : shapes()) {
        SCOPED_TRACE(shape.name);
        ASSERT_GT(shape.bytes.size(), 8 * taggate::FileBytes::kBlock);
        const QString path = testenv::WriteFile(dir + shape.name, shape.bytes);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        taggate::ogg::ForgetWalks();
        taggate::ForgetMpegWalks();

        // called off at its fourth read: it reads no more
        std::atomic<bool> calledOff{false};
        g_reads = 0;
        g_callOffAt = 4;
        g_flag = &calledOff;
        {
            const taggate::HoldingJob job(&calledOff);
            taggate::FileBytes file(fd, countingRead);
            shape.length(file, true);
            EXPECT_TRUE(taggate::CalledOff());
            EXPECT_EQ(g_reads.load(), 4);
        }
        g_flag = nullptr;
        EXPECT_FALSE(taggate::CalledOff()); // the job's end ends it on this thread

        // nothing it found stands for the file: a look that may not walk finds nothing kept
        {
            taggate::FileBytes file(fd);
            EXPECT_EQ(shape.length(file, false), -1);
        }
        // the next walk reads the file through, and the one after takes what it found
        g_reads = 0;
        g_callOffAt = -1;
        qint64 whole = -1;
        {
            taggate::FileBytes file(fd, countingRead);
            whole = shape.length(file, true);
        }
        EXPECT_GT(qint64(g_reads.load()) * taggate::FileBytes::kBlock, shape.bytes.size() / 2);
        EXPECT_GT(whole, 59 * 44100);
        EXPECT_LT(whole, 61 * 44100);
        taggate::FileBytes file(fd);
        EXPECT_EQ(shape.length(file, false), whole);
        ::close(fd);
    }
}

// ---- a walk's claim ------------------------------------------------------------------------------

namespace {

// Reads counted; at the read numbered `at`, `act` runs first, on the walking thread.
std::atomic<int> g_hookedReads{0};
int g_actAt = -1;
std::function<void()> g_act;

ssize_t hookedRead(int fd, void *data, size_t count, off_t offset)
{
    if (++g_hookedReads == g_actAt && g_act)
        g_act();
    return ::pread(fd, data, count, offset);
}

// What the shape's walk finds of the file at `path`, opened here, in a job given `calledOff`.
qint64 walkedAs(const Shape &shape, const QString &path, std::atomic<bool> *calledOff, bool walk = true,
                taggate::FileBytes::ReadCall read = nullptr)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -2;
    qint64 length = -1;
    {
        const taggate::HoldingJob job(calledOff);
        taggate::FileBytes file(fd, read);
        length = shape.length(file, walk);
    }
    ::close(fd);
    return length;
}

void forgetWalks()
{
    taggate::ogg::ForgetWalks();
    taggate::ForgetMpegWalks();
}

// Waits a bounded time for `flag`.
bool waitFor(const std::atomic<bool> &flag)
{
    for (int i = 0; i < 20000 && !flag; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag;
}

// A walk of `path` on a thread of its own that stops two reads before its end (where the walk
// over every page or frame reads, after the looks before it) until `goOn`, then runs `change` and
// reads on; `inWalk` turns true when it stops.
struct HeldWalk {
    std::atomic<bool> inWalk{false}, goOn{false}, calledOff{false};
    std::future<qint64> length;

    HeldWalk(const Shape &shape, const QString &path, int reads, std::function<void()> change)
    {
        g_hookedReads = 0;
        g_actAt = reads - 2;
        g_act = [this, change] {
            inWalk = true;
            waitFor(goOn);
            if (change)
                change();
        };
        length = std::async(std::launch::async,
                            [this, &shape, path] { return walkedAs(shape, path, &calledOff, true, hookedRead); });
        EXPECT_TRUE(waitFor(inWalk));
    }
    ~HeldWalk()
    {
        goOn = true;
        if (length.valid())
            length.wait();
        g_act = nullptr;
        g_actAt = -1;
    }
};

} // namespace

// Two names of one file measured at once, its times or bytes changed by another program during the
// first walk: the second measure waits for that walk, then walks the file as it now is; the first
// walk, of a file that changed under it, is not kept.
TEST(CalledOff, AFileThatChangesDuringItsWalkLetsTheWalkWaitingForItGoOnAndIsWalkedAgain)
{
    const QString dir = testenv::NewFolder(QStringLiteral("claim-change"));
    struct Change {
        const char *name;
        std::function<void(const QString &, const QByteArray &)> apply;
        bool bytesStay; // the second measure reads the file as it was, and what it finds is kept
    };
    const QList<Change> changes = {
        {"its times set again",
         [](const QString &path, const QByteArray &) {
             const timespec earlier[2] = {{0, UTIME_NOW}, {::time(nullptr) - 3600, 123456789}};
             EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), earlier, 0), 0);
         },
         true},
        {"its mode set again",
         [](const QString &path, const QByteArray &) {
             EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
         },
         true},
        {"its second half cut off in place",
         [](const QString &path, const QByteArray &bytes) {
             EXPECT_EQ(::truncate(QFile::encodeName(path).constData(), bytes.size() / 2), 0);
         },
         false},
    };
    for (const Shape &shape : shapes()) {
        for (const Change &change : changes) {
            SCOPED_TRACE(std::string(shape.name) + ", " + change.name);
            const QString path = testenv::WriteFile(dir + shape.name, shape.bytes);
            const QString other = dir + shape.name + " (another name)";
            ::unlink(QFile::encodeName(other).constData());
            ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
            // the reads of a whole walk, to stop one in the middle
            forgetWalks();
            g_hookedReads = 0;
            ASSERT_GT(walkedAs(shape, path, nullptr, true, hookedRead), 0);
            const int reads = g_hookedReads;
            ASSERT_GT(reads, 8);
            forgetWalks();

            std::atomic<bool> secondOff{false};
            std::future<qint64> second;
            {
                HeldWalk first(shape, path, reads, [&] { change.apply(path, shape.bytes); });
                // the second looks while the first is under way, under the stamp both start from
                second = std::async(std::launch::async, [&] { return walkedAs(shape, other, &secondOff); });
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (second.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
                ADD_FAILURE() << "the second measure waits on after the first walk ended";
                taggate::CallOff(secondOff);
            }
            const qint64 secondLength = second.get();
            // what is kept now is the file as it is, as a walk of it afresh finds it
            const qint64 kept = walkedAs(shape, path, nullptr, false);
            forgetWalks();
            const qint64 fresh = walkedAs(shape, path, nullptr);
            if (change.bytesStay) {
                EXPECT_EQ(secondLength, fresh);
                EXPECT_EQ(kept, fresh);
            } else {
                // the second measure's read ends where the file now does: nothing, or the file as
                // it now is, is kept
                EXPECT_TRUE(kept == -1 || kept == fresh) << kept << " kept of " << fresh;
            }
            ::unlink(QFile::encodeName(other).constData());
        }
    }
}

// A Cancel of the measure that waits for another's walk of the same file ends its wait at once;
// the walk it waited for goes on, and what it found is kept.
TEST(CalledOff, ACancelEndsAWaitForAnotherMeasuresWalk)
{
    const QString dir = testenv::NewFolder(QStringLiteral("claim-cancel"));
    for (const Shape &shape : shapes()) {
        SCOPED_TRACE(shape.name);
        const QString path = testenv::WriteFile(dir + shape.name, shape.bytes);
        forgetWalks();
        g_hookedReads = 0;
        const qint64 whole = walkedAs(shape, path, nullptr, true, hookedRead);
        const int reads = g_hookedReads;
        ASSERT_GT(reads, 8);
        forgetWalks();
        {
            HeldWalk first(shape, path, reads, nullptr);
            std::atomic<bool> secondOff{false};
            std::future<qint64> second =
                std::async(std::launch::async, [&] { return walkedAs(shape, path, &secondOff); });
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(second.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
                << "the second measure waits for the first walk";
            taggate::CallOff(secondOff);
            ASSERT_EQ(second.wait_for(std::chrono::seconds(30)), std::future_status::ready)
                << "the Cancel does not end the wait";
            second.get(); // called off: what it tells stands for nothing, and is not kept
        }
        EXPECT_EQ(walkedAs(shape, path, nullptr, false), whole);
    }
}
