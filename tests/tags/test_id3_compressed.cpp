// Compressed frames: read inflated whatever flags stand beside the compression, within one limit
// for the whole tag; kept byte for byte in a version 2.3 tag, written inflated when a version 2.4
// tag becomes a version 2.3 one, and read before and after by TagLib and by FFmpeg.
#include "FfprobeView.h"
#include "TagLibView.h"
#include "TagTestSupport.h"

#include "tags/cMP3ID3v2.h"

#include <gtest/gtest.h>

using namespace tagtest;

namespace {

QByteArray Latin1(const QByteArray &text)
{
    return QByteArray(1, '\0') + text;
}

// Reads the file and writes its tag back with nothing changed.
void WriteUnchanged(const QString &path)
{
    cMP3ID3v2 tag;
    tag.SetMP3File(path);
    ASSERT_FALSE(ErrorOf([&] { tag.Update(); }));
}

} // namespace

TEST(CompressedFrames, AreReadInflatedWhateverFlagsStandBeside)
{
    const QByteArray title = Latin1("A title long enough to be worth compressing, compressing, compressing");
    // stored as it is, so that its FF is unsynchronised
    const QByteArray unsynchronised = Latin1("Caf\xFF title");
    struct Case {
        const char *name;
        QByteArray tag;
        QByteArray title, comment;
    };
    const Case cases[] = {
        {"version 2.3", Tag(Compressed23("TIT2", title), 3), title, ""},
        {"version 2.3, grouped", Tag(Compressed23("TIT2", title, 0x00A0, "\x05"), 3), title, ""},
        {"version 2.3, a comment", Tag(Compressed23("COMM", Latin1("eng") + Latin1("Nice")), 3), "", "Nice"},
        {"version 2.4, with its data length", Tag(Compressed24("TIT2", title), 4), title, ""},
        {"version 2.4, unsynchronised",
         Tag(Frame("TIT2", SyncSafe(12) + Unsynchronised(Zlib(unsynchronised, 0)), 4, 0x000B), 4), unsynchronised, ""},
        {"version 2.4, unsynchronised as a whole",
         Tag(Frame("TIT2", SyncSafe(12) + Unsynchronised(Zlib(unsynchronised, 0)), 4, 0x0009), 4, 0, 0x80),
         unsynchronised, ""},
        {"version 2.4, grouped", Tag(Compressed24("TIT2", title, 0x0049, "\x05"), 4), title, ""},
        {"version 2.4, without its data length", Tag(Frame("TIT2", Zlib(title), 4, 0x0008), 4), title, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cMP3ID3v2 tag;
        tag.SetMP3File(NewFile("read.mp3", c.tag + MpegFrames(4)));
        EXPECT_EQ(tag.Title(), QString::fromLatin1(c.title.mid(1)));
        EXPECT_EQ(tag.Comment(), QString::fromLatin1(c.comment));
    }
}

// Version 2.4 frames compressed as FFmpeg reads them become frames like any other in the version
// 2.3 tag written (FFmpeg does not inflate version 2.3 frames): re-encoded, joined, with nothing
// in front of their data. FFmpeg and TagLib read the same before and after.
TEST(CompressedFrames, AVersion24FrameIsWrittenInflatedForEveryReader)
{
    const QByteArray bjork = QString::fromUtf8("Bj\u00f6rk's song").toUtf8();
    const QByteArray people = Hex("03") + "producer" + Hex("00") + "Person A";
    struct Case {
        const char *name;
        QByteArray frame;   // version 2.4, compressed, with a data length indicator
        QByteArray written; // the frame of the version 2.3 tag
    };
    const Case cases[] = {
        {"a single-byte title", Compressed24("TIT2", Latin1("Full title")), Frame("TIT2", Latin1("Full title"))},
        {"a title in UTF-8, unsynchronised", Compressed24("TIT2", Hex("03") + bjork, 0x000B),
         Frame("TIT2", Hex("01") + Utf16(QString::fromUtf8(bjork)))},
        {"involved people", Compressed24("TIPL", people),
         Frame("IPLS", Latin1("producer") + Hex("00") + "Person A" + Hex("00") + "guitar" + Hex("00") + "Person B")},
    };
    const QByteArray artist = Frame("TPE1", Latin1("Band"), 4);
    const QByteArray musicians = Frame("TMCL", Latin1("guitar") + Hex("00") + "Person B", 4);
    const QByteArray audio = MpegFrames(40);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = NewFile("v24.mp3", Tag(c.frame + artist + musicians, 4, 64) + audio);
        const TagLibView taglibBefore = ViewOf(path);
        const FfprobeView ffmpegBefore = FfprobeOf(path);
        ASSERT_TRUE(ffmpegBefore.ran);

        WriteUnchanged(path);
        const QByteArray bytes = Read(path);
        EXPECT_EQ(WholeFrames23(bytes).value(0), c.written);
        EXPECT_TRUE(bytes.endsWith(audio));
        const TagLibView taglibAfter = ViewOf(path);
        EXPECT_EQ(taglibAfter.title, taglibBefore.title);
        EXPECT_EQ(taglibAfter.artist, "Band");
        const FfprobeView ffmpegAfter = FfprobeOf(path);
        EXPECT_EQ(ffmpegAfter.warnings, "");
        // (FFmpeg shows the lists of involved people of version 2.4 only)
        QMap<QString, QString> expected = ffmpegBefore.tags;
        expected.remove("TIPL");
        expected.remove("TMCL");
        EXPECT_EQ(ffmpegAfter.tags, expected);
    }
}

// A frame whose data do not inflate and an encrypted one show nothing, and the store still holds
// them: a version 2.3 tag keeps them byte for byte, the frames that inflated too, and a version 2.4
// tag gives them their version 2.3 form, compressed as they were. What the compressed frames of one
// tag inflate to is bounded together: past the bound, the tag is left unread, as TagLib leaves it,
// and a write is refused.
TEST(CompressedFrames, InflateWithinOneLimitForTheWholeTag)
{
    const QByteArray title = Latin1(QByteArray(512 << 10, 'T')), artist = Latin1("Artist");
    const QByteArray notZlib("not zlib data at all");
    const QByteArray encrypted = Zlib(Latin1("secret"));
    const QByteArray track = Frame("TRCK", Latin1("7"));

    struct Case {
        const char *name;
        QByteArray tag;
        QList<QByteArray> written; // the frames of the version 2.3 tag written back
    };
    const QList<QByteArray> frames23 = {Compressed23("TIT2", title), Compressed23("TPE1", artist),
                                        Frame("TALB", BigEndian(12, 4) + notZlib, 3, 0x0080),
                                        Compressed23("TCOP", Latin1("secret"), 0x00C0, "\x80"), track};
    const Case cases[] = {
        {"version 2.3", Tag(frames23.join(), 3), frames23},
        {"version 2.4",
         Tag(Compressed24("TIT2", title) + Compressed24("TPE1", artist)
                 + Frame("TALB", SyncSafe(12) + notZlib, 4, 0x0009)
                 + Frame("TCOP", "\x80" + SyncSafe(7) + encrypted, 4, 0x000D) + Frame("TRCK", Latin1("7"), 4),
             4),
         {Frame("TIT2", title), Frame("TPE1", artist), frames23.at(2),
          Frame("TCOP", BigEndian(7, 4) + "\x80" + encrypted, 3, 0x00C0), track}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = NewFile("limit.mp3", c.tag + MpegFrames(4));
        cMP3ID3v2 tag;
        tag.SetMP3File(path);
        EXPECT_EQ(tag.Title().size(), title.size() - 1);
        EXPECT_EQ(tag.Artist(), "Artist");
        EXPECT_EQ(tag.Album(), "");
        EXPECT_EQ(tag.Copyright(), "");
        EXPECT_EQ(tag.Track(), "7");
        for (const char *id : {"TIT2", "TPE1", "TALB", "TCOP"})
            EXPECT_TRUE(tag.HoldsField(id)) << id;

        ASSERT_FALSE(ErrorOf([&] { tag.Update(); }));
        EXPECT_EQ(WholeFrames23(Read(path)), c.written);
    }

    // private data of 3 and 2 MB, compressed: each inflates within the bound, together past it
    const QByteArray over =
        Tag(Frame("TIT2", Latin1("Song")) + Compressed23("PRIV", "one" + Hex("00") + QByteArray(3 << 20, 'P'))
                + Compressed23("PRIV", "two" + Hex("00") + QByteArray(2 << 20, 'P')) + track,
            3)
        + MpegFrames(4);
    const QString path = NewFile("over.mp3", over);
    cMP3ID3v2 tag;
    tag.SetMP3File(path);
    EXPECT_EQ(tag.Title(), "");
    EXPECT_EQ(tag.Track(), "");
    tag.SetTitle("Edited");
    const std::optional<ID3Error> error = ErrorOf([&] { tag.Update(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number, ID3Error::ERR_TAG_NOT_READ_WHOLE);
    EXPECT_EQ(error->Description,
              path
                  + " holds an ID3v2 tag far larger than any real one (compressed frames that inflate to more "
                    "than 4 MB), which was not read. The tag was left as it is.");
    EXPECT_EQ(Read(path), over);
}
