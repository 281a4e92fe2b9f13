// The editor's own reader costs what a real tag costs, whatever the file holds: a tag of millions
// of frames or values, of megabytes of text, of pictures past any real cover, or of compressed
// frames that inflate to megabytes is left unread (and never written over), in a process that
// stays small, and the message names the limit the tag met.
#include "TagTestSupport.h"

#include "support/TestEnv.h"
#include "tags/cMP3ID3v2.h"

#include <QMap>
#include <gtest/gtest.h>

#include <cstdio>

using namespace tagtest;

namespace {

// The child: reads the file named in its environment, then tries a write; prints what it saw and
// its peak memory, one "name=value" line each.
int ChildOpen()
{
    const QString path = qEnvironmentVariable("CORVANE_TEST_ID3_FILE");
    cMP3ID3v2 tag;
    const std::optional<ID3Error> read = ErrorOf([&] { tag.SetMP3File(path); });
    const QString title = tag.Title(), artist = tag.Artist();
    tag.SetTitle(QStringLiteral("Edited"));
    const std::optional<ID3Error> write = ErrorOf([&] { tag.Update(); });
    std::printf("read=%s\ntitle=%s\ntitleLength=%lld\nartist=%s\nwrite=%s\npeakKb=%lld\n", read ? "failed" : "ok",
                qPrintable(title.left(40)), static_cast<long long>(title.size()), qPrintable(artist),
                write ? qPrintable(write->Description) : "ok", static_cast<long long>(testenv::PeakMemoryKb()));
    return 0;
}
const bool childOpen = testenv::RegisterChild("id3-open", ChildOpen);

QMap<QByteArray, QString> openInChild(const QString &path)
{
    return testenv::RunChildForValues("id3-open", {QStringLiteral("CORVANE_TEST_ID3_FILE=") + path});
}

// What a tag met, as the message names it.
const char *const kPieces = "more than 50000 frames and values";
const char *const kText = "more than 1 MB of text";
const char *const kBinary = "more than 16 MB of pictures and other binary values";
const char *const kInflated = "compressed frames that inflate to more than 4 MB";

// A picture frame: single-byte description, JPEG, front cover.
QByteArray Picture(const QByteArray &bytes)
{
    return Hex("00") + "image/jpeg" + Hex("00 03") + "Cover" + Hex("00") + bytes;
}

} // namespace

TEST(ID3v2Bounds, ATagOverALimitIsLeftUnreadAndUnwrittenWhateverFramesStandBefore)
{
    const QByteArray artist = Frame("TPE1", Hex("00") + "Artist", 4);
    const QByteArray tiny = Frame("TIT2", QByteArray("\0ab", 3), 4);
    const QByteArray audio = MpegFrames(40);
    // values split at every zero byte of single-byte text, at every aligned pair of UTF-16
    const QByteArray values = QByteArray("a\0", 2).repeated(300000);
    const QByteArray wideText = QByteArray("A\0", 2).repeated(110000);
    struct Case {
        const char *name;
        QByteArray tag;
        const char *limit; // nullptr: read, and written as ever
        qint64 titleLength = 0;
    };
    const Case cases[] = {
        {"a million frames", Tag(artist + tiny.repeated(1000000), 4), kPieces},
        // frames other readers stop at count as any other
        {"a million frames behind one of size 0", Tag(Frame("TXXX", "", 4) + artist + tiny.repeated(1000000), 4),
         kPieces},
        {"a million frames behind one under an ID of its writer's own",
         Tag(Frame("Txxx", Hex("00") + "own", 4) + artist + tiny.repeated(1000000), 4), kPieces},
        {"a version 2.4 title of 300,000 values", Tag(artist + Frame("TIT2", '\0' + values, 4), 4), kPieces},
        {"a version 2.3 title of 300,000 values",
         Tag(Frame("TPE1", Hex("00") + "Artist") + Frame("TIT2", '\0' + values)), kPieces},
        {"a frame of six million values",
         Tag(artist + Frame("TIT2", '\0' + QByteArray("a\0", 2).repeated(6 << 20), 4), 4), kText},
        {"a title of 16 MB", Tag(artist + Frame("TIT2", '\0' + QByteArray((16 << 20) - 20000, 'A'), 4), 4), kText},
        {"a picture of 17 MB", Tag(artist + Frame("APIC", Picture(QByteArray(17 << 20, 'p')), 4), 4), kBinary},
        {"a compressed picture of 5 MB",
         Tag(Frame("TPE1", Hex("00") + "Artist") + Compressed23("APIC", Picture(QByteArray(5 << 20, 'p')))), kInflated},
        // what real tags hold is read and written as ever
        {"thousands of frames", Tag(artist + tiny.repeated(5000), 4), nullptr, 2},
        {"a UTF-16 title of 110,000 characters",
         Tag(Frame("TPE1", Hex("00") + "Artist") + Frame("TIT2", Hex("01 FF FE") + wideText)), nullptr, 110000},
        {"a UTF-16 title of 110,000 characters in version 2.4",
         Tag(artist + Frame("TIT2", Hex("01 FF FE") + wideText, 4), 4), nullptr, 110000},
        {"a cover of 8 MB", Tag(artist + Frame("APIC", Picture(QByteArray(8 << 20, 'p')), 4), 4), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = NewFile("bounds.mp3", c.tag + audio);
        const auto child = openInChild(path);
        ASSERT_TRUE(child.contains("peakKb")) << "the child did not finish";
        EXPECT_LT(child.value("peakKb").toLongLong(), 100 * 1024);
        EXPECT_EQ(child.value("read"), "ok");
        EXPECT_EQ(child.value("artist"), c.limit ? "" : "Artist");
        EXPECT_EQ(child.value("titleLength").toLongLong(), c.titleLength);
        if (!c.limit) {
            EXPECT_EQ(child.value("write"), "ok");
            continue;
        }
        EXPECT_EQ(child.value("write"),
                  path + " holds an ID3v2 tag far larger than any real one (" + c.limit
                      + "), which was not read. The tag was left as it is.");
        EXPECT_EQ(Read(path), c.tag + audio);
    }
}
