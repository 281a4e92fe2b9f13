// The editor's own reader costs what a real tag costs, whatever the file holds: a tag of millions
// of frames or values, or of megabytes of text, is left unread (and never written over), in a
// process that stays small.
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
    const QString title = tag.Title().left(40), artist = tag.Artist();
    tag.SetTitle(QStringLiteral("Edited"));
    const std::optional<ID3Error> write = ErrorOf([&] { tag.Update(); });
    std::printf("read=%s\ntitle=%s\nartist=%s\nwrite=%s\npeakKb=%lld\n", read ? "failed" : "ok", qPrintable(title),
                qPrintable(artist), write ? qPrintable(write->Description) : "ok",
                static_cast<long long>(testenv::PeakMemoryKb()));
    return 0;
}
const bool childOpen = testenv::RegisterChild("id3-open", ChildOpen);

QMap<QByteArray, QString> openInChild(const QString &path)
{
    return testenv::RunChildForValues("id3-open", {QStringLiteral("CORVANE_TEST_ID3_FILE=") + path});
}

} // namespace

TEST(ID3v2Bounds, ATagOfMillionsOfPiecesOrMegabytesOfTextIsLeftUnreadAndUnwritten)
{
    const QByteArray artist = Frame("TPE1", Hex("00") + "Artist", 4);
    const QByteArray tiny = Frame("TIT2", QByteArray("\0ab", 3), 4);
    const QByteArray audio = MpegFrames(40);
    struct Case {
        const char *name;
        QByteArray tag;
        bool read;
    };
    const Case cases[] = {
        {"a million frames", Tag(artist + tiny.repeated(1000000), 4), false},
        {"a frame of six million values",
         Tag(artist + Frame("TIT2", '\0' + QByteArray("a\0", 2).repeated(6 << 20), 4), 4), false},
        {"a title of 16 MB", Tag(artist + Frame("TIT2", '\0' + QByteArray((16 << 20) - 20000, 'A'), 4), 4), false},
        // what real tags hold is read and written as ever
        {"thousands of frames", Tag(artist + tiny.repeated(5000), 4), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = NewFile("bounds.mp3", c.tag + audio);
        const auto child = openInChild(path);
        ASSERT_TRUE(child.contains("peakKb")) << "the child did not finish";
        EXPECT_LT(child.value("peakKb").toLongLong(), 100 * 1024);
        EXPECT_EQ(child.value("read"), "ok");
        EXPECT_EQ(child.value("artist"), c.read ? "Artist" : "");
        if (c.read) {
            EXPECT_EQ(child.value("write"), "ok");
            continue;
        }
        EXPECT_EQ(child.value("title"), "");
        EXPECT_EQ(child.value("write"),
                  path
                      + " holds an ID3v2 tag far larger than any real one (more than 50000 "
                        "frames and values, or more than 1 MB of text), which was not read. The "
                        "tag was left as it is.");
        EXPECT_EQ(Read(path), c.tag + audio);
    }
}
