// A measure called off (a Cancel while a list's files are added): the walk over a file that only
// reading all of it measures reads nothing more, nothing it found is kept, and the next measure of
// the file reads it whole and finds its whole length.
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
#include <fcntl.h>
#include <functional>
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
