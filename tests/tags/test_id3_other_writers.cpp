// Tags laid out as other programs write them: read by our class, written back unchanged and with
// one field edited, and read before and after by TagLib and by FFmpeg.
#include "FfprobeView.h"
#include "TagLibView.h"
#include "TagTestSupport.h"

#include "tags/cMP3ID3v1.h"
#include "tags/cMP3ID3v2.h"

#include <gtest/gtest.h>

using namespace tagtest;

namespace {

QStringList Ids(const QList<QPair<QByteArray, QByteArray>> &frames)
{
    QStringList ids;
    for (const auto &f : frames)
        ids += QString::fromLatin1(f.first);
    return ids;
}

QList<TagLibFrame> Without(QList<TagLibFrame> frames, const QString &id)
{
    frames.removeIf([&](const TagLibFrame &f) { return f.id == id; });
    return frames;
}

QByteArray ChapterTimes()
{
    return Hex("00 00 00 00 00 00 03 E8 FF FF FF FF FF FF FF FF");
}

struct Layout {
    const char *name;
    QByteArray tag;
    // what our reader shows
    QString title, artist, album, year, comment, encodedBy;
    // the frame IDs the written tag holds, in order
    QStringList written;
    // TagLib reads the original tag whole (it stops at a frame ID of the writer's own)
    bool taglibReadsAll;
};

// A frame whose ID is its writer's own, of 11 bytes, and one whose ID differs from a standard
// one in case only.
QByteArray DateFrame()
{
    return Frame("Date", Hex("00") + "2010-01-02");
}
QByteArray OddCaseTitle()
{
    return Frame("TiT2", Hex("00") + "Not the title");
}
QByteArray StandardFrames()
{
    return Frame("TPE1", Hex("00") + "Band") + Frame("TALB", Hex("00") + "Album") + Frame("TPE2", Hex("00") + "Various")
        + Frame("TIT2", Hex("00") + "Song") + Frame("TRCK", Hex("00") + "4/12") + Frame("TPOS", Hex("00") + "1/2")
        + Frame("TYER", Hex("00") + "2010") + Frame("TLEN", Hex("00") + "1000") + Frame("TCON", Hex("00") + "(17)");
}

// TagLib's frames without the date parts it joins into TDRC itself.
QList<TagLibFrame> Dated(QList<TagLibFrame> frames)
{
    frames.removeIf([](const TagLibFrame &f) { return f.id == "TDAT" || f.id == "TIME"; });
    return frames;
}

} // namespace

// Each layout through a read, a write with nothing changed and a write with a new title: our
// reader shows its fields, the written tag holds every frame, and TagLib and FFmpeg read the same
// before and after.
TEST(OtherWriters, LayoutsKeepEveryFrameThroughAReadAndAWrite)
{
    const QByteArray audio = MpegFrames(40);
    const QByteArray picture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(292, '\x5A');
    const QString longTitle =
        QStringLiteral("A chapter title long enough to need a size of more than seven bits: ").repeated(3);
    const Layout layouts[] = {
        {"a frame with an ID of its own before the others",
         Tag(DateFrame() + StandardFrames() + OddCaseTitle(), 3, 64),
         "Song",
         "Band",
         "Album",
         "2010",
         "",
         "",
         {"TPE1", "TALB", "TPE2", "TIT2", "TRCK", "TPOS", "TYER", "TLEN", "TCON", "Date", "TiT2"},
         false},
        {"version 2.2 frame IDs in a version 2.3 tag",
         Tag(Frame(QByteArray("TT2\0", 4), Hex("00") + "Song") + Frame(QByteArray("TP1\0", 4), Hex("00") + "Band")
                 + Frame(QByteArray("TAL\0", 4), Hex("00") + "Album")
                 + Frame(QByteArray("COM\0", 4), Hex("00") + "eng" + Hex("00") + "Nice")
                 + Frame(QByteArray("TEN\0", 4), Hex("00") + "Encoder")
                 + Frame(QByteArray("TYE\0", 4), Hex("00") + "1999"),
             3, 64),
         "Song",
         "Band",
         "Album",
         "1999",
         "Nice",
         "Encoder",
         {"TIT2", "TPE1", "TALB", "COMM", "TENC", "TYER"},
         true},
        {"several values and a recording time of version 2.4",
         Tag(Frame("TIT2", Hex("00") + "Song", 4) + Frame("TPE1", Hex("03") + "Bj\xC3\xB6rk" + Hex("00") + "Band", 4)
                 + Frame("TALB", Hex("00") + "Album", 4)
                 + Frame("TCON", Hex("00") + "Rock" + Hex("00") + "Blues" + Hex("00"), 4)
                 + Frame("TDRC", Hex("00") + "2011-09-27T10:20", 4)
                 + Frame("TXXX", Hex("00") + "MOOD" + Hex("00") + "calm" + Hex("00") + "quiet", 4),
             4, 64),
         "Song",
         QString::fromUtf8("Bj\u00f6rk/Band"),
         "Album",
         "2011",
         "",
         "",
         {"TIT2", "TPE1", "TALB", "TCON", "TYER", "TDAT", "TIME", "TXXX"},
         true},
        {"chapters of version 2.4 with frames of 128 bytes and more",
         Tag(Frame("TIT2", Hex("00") + "Song", 4)
                 + Frame("CTOC",
                         QByteArray("toc\0", 4) + Hex("03 02") + QByteArray("ch1\0ch2\0", 8)
                             + Frame("TIT2", Hex("00") + "Contents", 4),
                         4)
                 + Frame("CHAP",
                         QByteArray("ch1\0", 4) + ChapterTimes() + Frame("TIT2", Hex("00") + longTitle.toLatin1(), 4)
                             + Frame("APIC", Hex("00") + "image/png" + Hex("00 03 00") + picture, 4),
                         4)
                 + Frame("CHAP",
                         QByteArray("ch2\0", 4) + ChapterTimes()
                             + Frame("TIT2", Hex("01") + Utf16(QString::fromUtf8("\u65e5\u672c")), 4),
                         4),
             4, 64),
         "Song",
         "",
         "",
         "",
         "",
         "",
         {"TIT2", "CTOC", "CHAP"},
         true},
    };
    for (const Layout &l : layouts) {
        SCOPED_TRACE(l.name);
        const QString path = NewFile("other.mp3", l.tag + audio);
        const TagLibView taglibBefore = ViewOf(path);
        const FfprobeView ffmpegBefore = FfprobeOf(path);
        ASSERT_TRUE(ffmpegBefore.ran);

        cMP3ID3v2 tag;
        tag.SetMP3File(path);
        EXPECT_EQ(tag.Title(), l.title);
        EXPECT_EQ(tag.Artist(), l.artist);
        EXPECT_EQ(tag.Album(), l.album);
        EXPECT_EQ(tag.Year(), l.year);
        EXPECT_EQ(tag.Comment(), l.comment);
        EXPECT_EQ(tag.EncodedBy(), l.encodedBy);
        ASSERT_FALSE(ErrorOf([&] { tag.Update(); }));

        const QByteArray written = Read(path);
        const auto frames = Frames23(written);
        QStringList ids = Ids(frames);
        ids.removeDuplicates();
        EXPECT_EQ(ids, l.written);
        EXPECT_TRUE(written.endsWith(audio));
        if (l.written.contains("Date")) {
            // nothing to convert: every frame keeps its bytes, those of IDs of their own go last
            EXPECT_EQ(written.mid(10, l.tag.size() - 74), StandardFrames() + DateFrame() + OddCaseTitle());
        }
        const TagLibView taglibAfter = ViewOf(path);
        const FfprobeView ffmpegAfter = FfprobeOf(path);
        if (l.taglibReadsAll) {
            EXPECT_EQ(Dated(taglibAfter.frames), Dated(taglibBefore.frames));
        }
        EXPECT_EQ(taglibAfter.title, l.title);
        EXPECT_EQ(taglibAfter.artist, l.artist);
        EXPECT_EQ(taglibAfter.album, l.album);
        EXPECT_EQ(taglibAfter.year, l.year.toUInt());
        EXPECT_EQ(taglibAfter.comment, l.comment);
        // (FFmpeg reads the frames of a chapter as version 2.3 frames, so it misses the long
        // title in the version 2.4 original)
        const QStringList chapterTitles = {longTitle, QString::fromUtf8("\u65e5\u672c")};
        EXPECT_EQ(ffmpegAfter.chapterTitles, l.written.contains("CHAP") ? chapterTitles : QStringList());
        EXPECT_EQ(ffmpegAfter.warnings, "");
        for (auto it = ffmpegBefore.tags.begin(); it != ffmpegBefore.tags.end(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            // FFmpeg takes the first of several values, and gives a version 2.3 date and time
            // with a blank in place of the "T"
            if (it.key() == "date")
                EXPECT_EQ(ffmpegAfter.tags.value(it.key()).replace(' ', 'T'), it.value());
            else if (l.written.contains("TDAT"))
                EXPECT_TRUE(ffmpegAfter.tags.value(it.key()).startsWith(it.value()));
            else
                EXPECT_EQ(ffmpegAfter.tags.value(it.key()), it.value());
        }

        // one field edited: that frame alone changes
        tag.SetMP3File(path);
        tag.SetTitle(QStringLiteral("Edited"));
        ASSERT_FALSE(ErrorOf([&] { tag.Update(); }));
        const TagLibView taglibEdited = ViewOf(path);
        EXPECT_EQ(taglibEdited.title, "Edited");
        EXPECT_EQ(Without(Dated(taglibEdited.frames), "TIT2"), Without(Dated(taglibAfter.frames), "TIT2"));
        const FfprobeView ffmpegEdited = FfprobeOf(path);
        EXPECT_EQ(ffmpegEdited.tags.value("title"), "Edited");
        EXPECT_EQ(ffmpegEdited.chapterTitles, ffmpegAfter.chapterTitles);
        EXPECT_TRUE(Read(path).endsWith(audio));
    }
}

// Comments and lyrics in other scripts, set here or brought from a version 2.4 tag in UTF-8, are
// read back by FFmpeg (which drops a UTF-16 frame whose strings lack their byte order marks) and by
// TagLib.
TEST(OtherWriters, NonLatinCommentsAndLyricsReachEveryReader)
{
    const QString comment = QString::fromUtf8("\u65e5\u672c\u8a9e \u00e9t\u00e9");
    const QString lyrics = QString::fromUtf8("\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac\nline two");
    const QByteArray audio = MpegFrames(40);
    struct Case {
        const char *name;
        QByteArray bytes;
        bool set; // set here, or kept from the file
    };
    const Case cases[] = {
        {"set here", Tag(Frame("TIT2", Hex("00") + "Song")) + audio, true},
        {"from a version 2.4 tag in UTF-8",
         Tag(Frame("TIT2", Hex("00") + "Song", 4) + Frame("COMM", Hex("03") + "eng" + Hex("00") + comment.toUtf8(), 4)
                 + Frame("USLT", Hex("03") + "XXX" + Hex("00") + lyrics.toUtf8(), 4),
             4)
             + audio,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = NewFile("a.mp3", c.bytes);
        cMP3ID3v2 tag;
        tag.SetMP3File(path);
        if (c.set) {
            tag.SetComment(comment);
            tag.SetLyrics(lyrics);
        } else {
            tag.SetTitle("Edited");
        }
        ASSERT_FALSE(ErrorOf([&] { tag.Update(); }));
        const FfprobeView ffmpeg = FfprobeOf(path);
        ASSERT_TRUE(ffmpeg.ran);
        EXPECT_EQ(ffmpeg.warnings, "");
        EXPECT_EQ(ffmpeg.tags.value("comment"), comment);
        EXPECT_EQ(ffmpeg.tags.value("lyrics-XXX").replace("\r\n", "\n"), lyrics);
        const TagLibView taglib = ViewOf(path);
        EXPECT_EQ(taglib.comment, comment);
        EXPECT_EQ(taglib.lyrics, lyrics);
    }
}

namespace {

// An APE tag of one item, footer only or with its header.
QByteArray ApeTag(bool withHeader)
{
    const QByteArray item = LittleEndian(5) + LittleEndian(0) + QByteArray("Title\0", 6) + "Hello";
    const auto block = [&](bool header) {
        return QByteArray("APETAGEX") + LittleEndian(2000) + LittleEndian(quint32(item.size() + 32)) + LittleEndian(1)
            + LittleEndian(withHeader ? (header ? 0xA0000000u : 0x80000000u) : 0u) + QByteArray(8, '\0');
    };
    return (withHeader ? block(true) : QByteArray()) + item + block(false);
}

QByteArray Lyrics3v2()
{
    const QByteArray body = QByteArray("LYRICSBEGIN") + "IND0000210" + "LYR00005Hello";
    return body + QByteArray::number(body.size()).rightJustified(6, '0') + "LYRICS200";
}

QByteArray Lyrics3v1()
{
    return QByteArray("LYRICSBEGIN") + "Hello lyrics" + "LYRICSEND";
}

QByteArray Id3v1(const QByteArray &title)
{
    return QByteArray("TAG") + title + QByteArray(30 - title.size(), ' ') + QByteArray(92, ' ') + Hex("00 03 11");
}

// A version 2.4 tag with a footer in place of its padding.
QByteArray TagWithFooter(const QByteArray &frames)
{
    return QByteArray("ID3\x04\x00\x10", 6) + SyncSafe(quint32(frames.size())) + frames
        + QByteArray("3DI\x04\x00\x10", 6) + SyncSafe(quint32(frames.size()));
}

} // namespace

// A tag behind MPEG-1 audio, found from the end of the file in front of the blocks other taggers
// put there: read, and moved to the head of the file by a write, the audio and those blocks kept.
TEST(OtherWriters, ATagBehindTheAudioIsFoundFromTheEndAndMovesToTheHead)
{
    const QByteArray audio = MpegFrames(40);
    const QByteArray tag23 = Tag(Frame("TIT2", Hex("00") + "Song") + Frame("TPE1", Hex("00") + "Band"), 3, 16);
    const QByteArray tag24 = TagWithFooter(Frame("TIT2", Hex("00") + "Song", 4) + Frame("TPE1", Hex("00") + "Band", 4));
    struct Case {
        const char *name;
        QByteArray tag, after;
    };
    const Case cases[] = {
        {"at the end", tag23, {}},
        {"before an ID3v1 tag", tag23, Id3v1("Old")},
        {"before an APE tag and an ID3v1 tag", tag23, ApeTag(true) + Id3v1("Old")},
        {"before an APE tag without a header", tag23, ApeTag(false)},
        {"before a Lyrics3 block and an ID3v1 tag", tag23, Lyrics3v2() + Id3v1("Old")},
        {"before a Lyrics3 block of the first kind", tag23, Lyrics3v1() + Id3v1("Old")},
        {"with a footer, before an ID3v1 tag", tag24, Id3v1("Old")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = NewFile("a.mp3", audio + c.tag + c.after);
        cMP3ID3v2 tag;
        tag.SetMP3File(path);
        EXPECT_TRUE(tag.HasID3v2Tag());
        EXPECT_EQ(tag.Title(), "Song");
        EXPECT_EQ(tag.Artist(), "Band");
        tag.SetTitle("Edited");
        ASSERT_FALSE(ErrorOf([&] { tag.Update(); }));

        const QByteArray written = Read(path);
        ASSERT_TRUE(written.startsWith("ID3"));
        const qint64 area = 10
            + (qint64(written.at(6)) << 21 | qint64(written.at(7)) << 14 | qint64(written.at(8)) << 7 | written.at(9));
        EXPECT_EQ(written.mid(area), audio + c.after); // one tag, at the head
        const TagLibView taglib = ViewOf(path);
        EXPECT_EQ(taglib.title, "Edited");
        EXPECT_EQ(taglib.artist, "Band");
        if (c.after.endsWith(Id3v1("Old"))) {
            EXPECT_EQ(taglib.v1Title, "Old");
        }
        tag.SetMP3File(path);
        EXPECT_EQ(tag.Title(), "Edited");
    }
}

// Frames that end at bytes which are neither a frame nor padding: what was read is shown, and a
// write, which would lose the rest, is refused and leaves the file as it was.
TEST(OtherWriters, ATagThatCannotBeReadWholeIsNotOverwritten)
{
    const QByteArray bytes =
        Tag(Frame("TIT2", Hex("00") + "Song") + Hex("54 50 45 31 00 00 10 00 00 00") + "Band", 3, 32) + MpegFrames(4);
    const QString path = NewFile("a.mp3", bytes);
    cMP3ID3v2 tag;
    tag.SetMP3File(path);
    EXPECT_EQ(tag.Title(), "Song");
    tag.SetTitle("Edited");
    const std::optional<ID3Error> error = ErrorOf([&] { tag.Update(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number, ID3Error::ERR_TAG_NOT_READ_WHOLE);
    EXPECT_EQ(Read(path), bytes);
}
