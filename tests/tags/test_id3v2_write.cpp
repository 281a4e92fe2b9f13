/*
 * Tests that write ID3v2 tags through cMP3ID3v2 and then check the file's raw bytes and what a
 * fresh read returns. Each test builds a file with NewFile, loads it with Open, changes fields,
 * calls Update, and inspects the result with Read, FrameData and a second Open. The cases cover
 * the 2048-byte area a new tag gets and when that area grows, in-place writes, frame encodings,
 * conversion from 2.4 to 2.3, comment and genre rules, markers that are not a usable tag, where
 * the tag sits in the file, and how a link and its permissions survive a rewrite.
 */
#include "TagTestSupport.h"

#include "tags/cMP3ID3v2.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tagtest;

namespace {

// Text-frame data: encoding byte 00 (ISO-8859-1), then the text, with no terminator.
const QByteArray kSong = Hex("00") + "Song";

// Reads the file, empties the store, applies the change and writes it back.
cMP3ID3v2 Open(const QString &path)
{
    cMP3ID3v2 tag;
    // The tests rely on the returned object holding the file's current tag, since
    // Open(path).Title() is used to read back what Update wrote.
    tag.SetMP3File(path);
    return tag;
}

// The data of the first frame with this ID in a version 2.3 tag at the start of bytes.
QByteArray FrameData(const QByteArray &bytes, const QByteArray &id)
{
    // One past the tag area. The header's four size bytes are syncsafe, seven bits each; for
    // example 00 00 0F 76 gives 15*128 + 118 = 2038, so the area ends at 2048.
    const qint64 end = 10
        + ((bytes.at(6) & 0x7F) << 21 | (bytes.at(7) & 0x7F) << 14 | (bytes.at(8) & 0x7F) << 7 | (bytes.at(9) & 0x7F));
    qint64 pos = 10;
    // Stops when a full 10-byte frame header no longer fits, or at a zero byte, which marks the
    // start of padding.
    while (pos + 10 <= end && bytes.at(pos) != '\0') {
        // A version 2.3 frame size is a plain big-endian 32-bit number, not syncsafe. The uchar
        // casts keep bytes of 0x80 and above from sign-extending.
        const quint32 size = quint32(uchar(bytes.at(pos + 4))) << 24 | quint32(uchar(bytes.at(pos + 5))) << 16
            | quint32(uchar(bytes.at(pos + 6))) << 8 | uchar(bytes.at(pos + 7));
        if (bytes.mid(pos, 4) == id)
            return bytes.mid(pos + 10, size);
        // Skips the 10-byte frame header and the frame's data; the flags are never looked at.
        pos += 10 + size;
    }
    // A marker that no real frame data in these tests equals, so a missing frame shows up plainly
    // in the failed EXPECT_EQ.
    return QByteArray("<none>");
}

} // namespace

// The image is 10 header bytes, a 15-byte TIT2 frame and four zero bytes, 29 in all. The rest of
// the 2048 bytes is zeros, and the audio follows unchanged.
TEST(ID3v2Write, ANewTagTakesA2048ByteArea)
{
    const QByteArray audio = Audio(3000);
    const QString path = NewFile("a.mp3", audio);
    cMP3ID3v2 tag = Open(path);
    tag.AddTag("TIT2", "Song");
    tag.Update();

    const QByteArray bytes = Read(path);
    ASSERT_EQ(bytes.size(), 2048 + 3000);
    const QByteArray image =
        Hex("49 44 33 03 00 00 00 00 0F 76 54 49 54 32 00 00 00 05 00 00 00") + "Song" + Hex("00 00 00 00");
    ASSERT_EQ(image.size(), 29);
    EXPECT_EQ(bytes.left(29), image);
    EXPECT_EQ(bytes.mid(29, 2048 - 29), QByteArray(2048 - 29, '\0'));
    EXPECT_EQ(bytes.mid(2048), audio);

    // an image of 2047 bytes still fits the 2048-byte area and is written in place
    tag = Open(path);
    // 2022 characters give a frame of 10 + 1 + 2022 = 2033 bytes. With the header and four zero
    // bytes the image is 2047 bytes, one short of the area.
    tag.SetTitle(QString(2022, QLatin1Char('t')));
    tag.Update();
    QByteArray again = Read(path);
    ASSERT_EQ(again.size(), 2048 + 3000);
    EXPECT_EQ(again.mid(6, 4), Hex("00 00 0F 76"));
    // Bytes 2043 to 2047 are the four zero bytes plus the one byte of padding left over.
    EXPECT_EQ(again.mid(2043, 5), Hex("00 00 00 00 00"));
    EXPECT_EQ(again.mid(2048), audio);

    // one of 2048 bytes does not: the area grows to 4096
    tag.SetTitle(QString(2023, QLatin1Char('t')));
    // The same object is updated again without reopening. One more character makes the image 2048
    // bytes, which no longer fits, so the area doubles.
    tag.Update();
    again = Read(path);
    ASSERT_EQ(again.size(), 4096 + 3000);
    // 0x1F*128 + 0x76 = 4086, that is 4096 minus the header.
    EXPECT_EQ(again.mid(6, 4), Hex("00 00 1F 76"));
    EXPECT_EQ(again.mid(4096), audio);
    EXPECT_EQ(Open(path).Title(), QString(2023, QLatin1Char('t')));
}

// The old area is 10 header bytes, three frames and 100 bytes of padding. Removing TALB shrinks
// the image, so it is written into the same area.
TEST(ID3v2Write, InPlaceZerosTheRestOfTheOldArea)
{
    const QByteArray frames =
        Frame("TIT2", kSong) + Frame("TALB", Hex("00") + QByteArray(500, 'a')) + Frame("TPE1", Hex("00") + "Band");
    const QByteArray audio = Audio(700);
    const QString path = NewFile("a.mp3", Tag(frames, 3, 100) + audio);
    const qint64 area = 10 + frames.size() + 100;
    cMP3ID3v2 tag = Open(path);
    tag.RemoveFrame("TALB");
    tag.Update();

    const QByteArray bytes = Read(path);
    ASSERT_EQ(bytes.size(), area + audio.size());
    // Byte 10 onward is compared with a fresh image. Only the size field differs, because the old
    // one is kept.
    const QByteArray image = Tag(Frame("TIT2", kSong) + Frame("TPE1", Hex("00") + "Band") + QByteArray(4, '\0'));
    EXPECT_EQ(bytes.left(6), image.left(6));
    EXPECT_EQ(bytes.mid(6, 4), SyncSafe(quint32(area - 10))); // the old size stays
    EXPECT_EQ(bytes.mid(10, image.size() - 10), image.mid(10));
    // Everything from the end of the new image to the end of the old area must be zeroed, so no
    // stale TALB bytes remain.
    EXPECT_EQ(bytes.mid(image.size(), area - image.size()), QByteArray(area - image.size(), '\0'));
    EXPECT_EQ(bytes.mid(area), audio);
    tag = Open(path);
    EXPECT_EQ(tag.Album(), "");
    EXPECT_EQ(tag.Artist(), "Band");

    // size bytes 00 00 01 48: an area of 210 bytes, written in place
    const QString sized = NewFile("b.mp3",
                                  QByteArray("ID3\x03\x00\x00", 6) + Hex("00 00 01 48") + Frame("TIT2", kSong)
                                      + QByteArray(200 - 15, '\0') + audio);
    // 10 header bytes, a 15-byte TIT2 frame and 185 zeros make exactly the 210 bytes that the size
    // field 00 00 01 48 (1*128 + 72 = 200) declares.
    tag = Open(sized);
    tag.SetArtist("x");
    tag.Update();
    EXPECT_EQ(Read(sized).size(), 210 + audio.size());
    EXPECT_EQ(Read(sized).mid(6, 4), Hex("00 00 01 48"));
    EXPECT_EQ(Read(sized).mid(210), audio);
}

// Checks the exact bytes of several frame kinds.
TEST(ID3v2Write, ImageBytes)
{
    const QString path = NewFile("a.mp3", Audio(100));
    cMP3ID3v2 tag = Open(path);
    // Updating with no frames still writes a 2048-byte tag area: the header followed by zeros.
    tag.Update();
    EXPECT_EQ(Read(path).left(14), Hex("49 44 33 03 00 00 00 00 0F 76 00 00 00 00")); // the empty store

    tag = Open(path);
    tag.SetComment("Hi");
    // These two IDs are dropped. The check below finds "ID3" nowhere after the tag's own marker.
    tag.AddTag("ID3x", "skipped");
    tag.AddTag("TXID3", "skipped");
    tag.SetLinkTo("http://a");
    tag.SetLyrics("La la");
    tag.SetArtistURL("http://artist");
    tag.SetAudioURL("");
    tag.SetPlayCounter("300");
    tag.AddTag("TCOM", QString(65535, QLatin1Char('c')));
    tag.Update();
    const QByteArray bytes = Read(path);
    // After the encoding byte come the three language bytes 00 6E 74, the empty description's
    // terminator, and then "Hi".
    EXPECT_EQ(FrameData(bytes, "COMM"), Hex("00 00 6E 74 00 48 69"));
    EXPECT_EQ(bytes.indexOf("ID3", 3), -1);
    // WXXX data: encoding byte, empty description terminator, then the URL.
    EXPECT_EQ(FrameData(bytes, "WXXX"), Hex("00 00") + "http://a");
    EXPECT_EQ(FrameData(bytes, "USLT"), Hex("00") + "XXX" + Hex("00") + "La la"); // language, empty description
    EXPECT_EQ(FrameData(bytes, "WOAR"), "http://artist");                         // no encoding byte
    EXPECT_EQ(FrameData(bytes, "WOAF"), Hex("00"));                               // never a frame of no bytes
    // 300 is 0x12C, written as four big-endian bytes.
    EXPECT_EQ(FrameData(bytes, "PCNT"), Hex("00 00 01 2C"));
    const qint64 tcom = bytes.indexOf("TCOM");
    // 65535 characters plus the encoding byte make 65536 bytes, a size field of 00 01 00 00,
    // followed by two zero flag bytes.
    EXPECT_EQ(bytes.mid(tcom + 4, 6), Hex("00 01 00 00 00 00"));

    tag = Open(path);
    EXPECT_EQ(tag.Comment(), "Hi");
    EXPECT_EQ(tag.LinkTo(), "http://a");
    EXPECT_EQ(tag.Lyrics(), "La la");
    EXPECT_EQ(tag.ArtistURL(), "http://artist");
    EXPECT_EQ(tag.PlayCounter(), "300");
    EXPECT_EQ(tag.Composer().size(), 65535);
}

TEST(ID3v2Write, TextWithoutASingleByteFormIsWrittenAsUtf16)
{
    const QString path = NewFile("a.mp3", Audio(100));
    // None of these characters exist in ISO-8859-1, so text frames must switch to UTF-16.
    const QString text = QString::fromUtf8("\u65e5\u672c \U0001F600 \u00e9");
    cMP3ID3v2 tag = Open(path);
    tag.SetTitle(text);
    tag.SetComment(text);
    tag.SetLyrics(text);
    tag.SetLinkTo(text);
    tag.SetArtist(QString::fromUtf8("Caf\u00e9"));
    tag.Update();
    const QByteArray bytes = Read(path);
    // Encoding 01 is UTF-16 with a byte order mark. FF FE marks little-endian, so U+65E5 is stored
    // as E5 65.
    EXPECT_EQ(FrameData(bytes, "TIT2").left(5), Hex("01 FF FE E5 65"));
    EXPECT_EQ(FrameData(bytes, "TPE1"), Hex("00 43 61 66 E9")); // ISO-8859-1 where it will do

    tag = Open(path);
    EXPECT_EQ(tag.Title(), text);
    EXPECT_EQ(tag.Comment(), text);
    EXPECT_EQ(tag.Lyrics(), text);
    // Each character outside ISO-8859-1 becomes one '?', including the emoji, which counts as a
    // single character here.
    EXPECT_EQ(tag.LinkTo(), QString::fromUtf8("?? ? \u00e9")); // a link is single-byte text
    EXPECT_EQ(tag.Artist(), QString::fromUtf8("Caf\u00e9"));
}

// A three-letter ID must be refused by Update.
TEST(ID3v2Write, AnIdShorterThanFourCharactersFailsBeforeTheFileIsOpened)
{
    const QString path = NewFile("a.mp3", Audio(100));
    cMP3ID3v2 tag = Open(path);
    tag.AddTag("TIT", "x");
    QFile::remove(path); // an open would now fail with "no such file"
    // ErrorOf returns the error that Update raises, or nothing if it raises none.
    const auto error = ErrorOf([&] { tag.Update(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number, 5);
    EXPECT_TRUE(error->Source.endsWith(".cMP3ID3v2"));
    // The file is still absent, which shows that Update neither created nor opened it before
    // refusing the ID.
    EXPECT_FALSE(QFile::exists(path));
}

// Frames that the tag never changes (a picture, a five-byte counter, a flagged UTF-16 frame,
// private data) must come back byte for byte after a title change.
TEST(ID3v2Write, FramesNoSetReplacedKeepTheirBytes)
{
    const QByteArray picture =
        Hex("00") + "image/png" + Hex("00 03 00") + QByteArray("\x89PNG\r\n\x1a\n\0\0\xFF\xFF", 12);
    const QByteArray utf16 = Hex("01 FF FE 53 00 E9 00");
    const QByteArray frames = Frame("APIC", picture) + Frame("PCNT", Hex("00 00 00 00 07"))
        + Frame("TPE2", utf16, 3, 0x8000) + Frame("TIT2", kSong) + Frame("PRIV", QByteArray("own\0\x01\x02", 6));
    const QByteArray audio = Audio(900);
    const QString path = NewFile("a.mp3", Tag(frames, 3, 30) + audio);
    cMP3ID3v2 tag = Open(path);
    tag.SetTitle("Song Two");
    tag.Update();

    const QByteArray bytes = Read(path);
    EXPECT_EQ(FrameData(bytes, "APIC"), picture);
    EXPECT_EQ(FrameData(bytes, "PCNT"), Hex("00 00 00 00 07"));
    EXPECT_EQ(FrameData(bytes, "TPE2"), utf16);
    EXPECT_EQ(bytes.mid(bytes.indexOf("TPE2") + 8, 2), Hex("80 00")); // its flags too
    EXPECT_EQ(FrameData(bytes, "PRIV"), QByteArray("own\0\x01\x02", 6));
    EXPECT_TRUE(bytes.endsWith(audio));
    EXPECT_EQ(Open(path).Title(), "Song Two");
}

// Frames from a 2.4 tag are rewritten as 2.3 frames when the tag is updated.
TEST(ID3v2Write, Version24FramesBecomeVersion23Frames)
{
    const QByteArray frames = Frame("TPE1", Hex("03") + QString::fromUtf8("Bj\u00f6rk").toUtf8(), 4, 0x4000)
        + Frame("TALB", SyncSafe(4) + Hex("00 41 FF 00 42"), 4, 0x0003) // data length indicator, unsynchronised
        + Frame("COMM", Hex("03") + "eng" + Hex("00") + QString::fromUtf8("\u00e9t\u00e9").toUtf8(), 4)
        + Frame("TDRC", Hex("00") + "2004-05-06", 4);
    const QString path = NewFile("a.mp3", Tag(frames, 4, 10) + Audio(300));
    cMP3ID3v2 tag = Open(path);
    EXPECT_EQ(tag.Year(), "2004");
    tag.SetTitle("Title");
    tag.Update();

    const QByteArray bytes = Read(path);
    EXPECT_EQ(bytes.at(3), 3);
    // UTF-8 text is re-encoded as UTF-16 with a byte order mark, since 2.3 has no UTF-8 encoding.
    EXPECT_EQ(FrameData(bytes, "TPE1"), Hex("01 FF FE 42 00 6A 00 F6 00 72 00 6B 00"));
    EXPECT_EQ(bytes.mid(bytes.indexOf("TPE1") + 8, 2), Hex("80 00")); // tag alter preservation, 2.3 place
    EXPECT_EQ(FrameData(bytes, "TALB"), Hex("00 41 FF 42"));
    EXPECT_EQ(bytes.mid(bytes.indexOf("TALB") + 8, 2), Hex("00 00"));
    // every UTF-16 string has its byte order mark, the empty description too
    EXPECT_EQ(FrameData(bytes, "COMM"), Hex("01") + "eng" + Hex("FF FE 00 00 FF FE E9 00 74 00 E9 00"));
    tag = Open(path);
    EXPECT_EQ(tag.Artist(), QString::fromUtf8("Bj\u00f6rk"));
    // The byte FF in ISO-8859-1 is ÿ.
    EXPECT_EQ(tag.Album(), QString::fromUtf8("A\u00ffB"));
    EXPECT_EQ(tag.Comment(), QString::fromUtf8("\u00e9t\u00e9"));
    EXPECT_EQ(tag.Year(), "2004");

    // a year set replaces the recording time as well
    tag.SetYear("1999");
    tag.Update();
    tag = Open(path);
    EXPECT_EQ(tag.Year(), "1999");
    // The 2.4 recording time frame is removed instead of being kept beside the new year.
    EXPECT_EQ(tag.TagsInFrame("TDRC"), 0);
}

// Three comments: one with the description "iTunNORM", one "eng" comment without a description,
// and one "deu" comment without a description.
TEST(ID3v2Write, ACommentSetReplacesOnlyTheCommentItShows)
{
    const QByteArray frames = Frame("COMM", Hex("00") + "eng" + "iTunNORM" + Hex("00") + " 0000")
        + Frame("COMM", Hex("00") + "eng" + Hex("00") + "old") + Frame("COMM", Hex("00") + "deu" + Hex("00") + "alt");
    const QString path = NewFile("a.mp3", Tag(frames) + Audio(300));
    cMP3ID3v2 tag = Open(path);
    tag.SetComment("ntNew"); // read back as set, the two letters included
    EXPECT_EQ(tag.Comment(), "ntNew");
    tag.Update();
    tag = Open(path);
    EXPECT_EQ(tag.Comment(), "ntNew");
    // Still three comments: only the "eng" one without a description was replaced, as the missing
    // "old" confirms.
    EXPECT_EQ(tag.TagsInFrame("COMM"), 3);
    const QByteArray bytes = Read(path);
    EXPECT_NE(bytes.indexOf("iTunNORM"), -1);
    EXPECT_NE(bytes.indexOf("alt"), -1);
    EXPECT_EQ(bytes.indexOf("old"), -1);

    // without a comment of its own kind the set adds one
    const QString other =
        NewFile("b.mp3", Tag(Frame("COMM", Hex("00") + "eng" + "desc" + Hex("00") + "x")) + Audio(300));
    tag = Open(other);
    EXPECT_EQ(tag.Comment(), "");
    tag.SetComment("mine");
    tag.Update();
    tag = Open(other);
    EXPECT_EQ(tag.Comment(), "mine");
    EXPECT_EQ(tag.TagsInFrame("COMM"), 2);
}

// Setting the genre number keeps the existing name ("(17)Rock"), and setting the name keeps the
// number.
TEST(ID3v2Write, GenreSetsWriteNumberAndName)
{
    const QString path = NewFile("a.mp3", Tag(Frame("TCON", Hex("00") + "Rock")) + Audio(300));
    cMP3ID3v2 tag = Open(path);
    tag.SetGenre(17);
    tag.Update();
    EXPECT_EQ(FrameData(Read(path), "TCON"), Hex("00") + "(17)Rock");
    tag.SetOtherGenreName("Pop");
    tag.Update();
    EXPECT_EQ(FrameData(Read(path), "TCON"), Hex("00") + "(17)Pop");
    tag = Open(path);
    EXPECT_EQ(tag.Genre(), 17);
    EXPECT_EQ(tag.OtherGenreName(), "Pop");
}

TEST(ID3v2Write, MarkersThatAreNoSoundTagKeepEveryByte)
{
    const QByteArray audio = Audio(2000);
    const QByteArray frame = Frame("TIT2", kSong);
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // In order: an unknown major version, a syncsafe size byte with its top bit set, and a
    // declared area of 127*16384 + 15 bytes, far longer than the file.
    const Case cases[] = {
        {"version 5", Tag(frame, 5) + audio},
        {"a size byte with its high bit set", QByteArray("ID3\x03\x00\x00", 6) + Hex("00 00 80 0F") + frame + audio},
        {"an area past the end of the file", QByteArray("ID3\x03\x00\x00", 6) + Hex("00 7F 00 0F") + frame + audio},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = NewFile("a.mp3", c.bytes);
        cMP3ID3v2 tag = Open(path);
        tag.SetTitle("New");
        tag.Update();
        const QByteArray bytes = Read(path);
        // None of these is taken as a tag: a new 2048-byte tag goes in front and every old byte
        // follows unchanged.
        ASSERT_EQ(bytes.size(), 2048 + c.bytes.size());
        EXPECT_EQ(bytes.mid(2048), c.bytes);
        EXPECT_EQ(Open(path).Title(), "New");
    }
}

// The old tag here is only 45 bytes; a 100-character title needs 140, so it is replaced by a
// 2048-byte area at offset 1000.
TEST(ID3v2Write, ASoundTagAfterOtherBytesIsReplacedWhereItStands)
{
    const QByteArray before(1000, 'g');
    const QByteArray audio = Audio(1500);
    const QByteArray old = Tag(Frame("TIT2", kSong) + Frame("TPE1", kSong), 3, 5);
    const QString path = NewFile("a.mp3", before + old + audio);
    cMP3ID3v2 tag = Open(path);
    tag.SetTitle(QString(100, QLatin1Char('x')));
    tag.Update();
    const QByteArray bytes = Read(path);
    ASSERT_EQ(bytes.size(), 1000 + 2048 + 1500);
    EXPECT_EQ(bytes.left(1000), before);
    EXPECT_EQ(bytes.mid(1000, 4), Hex("49 44 33 03"));
    EXPECT_EQ(bytes.mid(1000 + 2048), audio);
    tag = Open(path);
    EXPECT_EQ(tag.Artist(), "Song");
    EXPECT_EQ(tag.Title(), QString(100, QLatin1Char('x')));
}

TEST(ID3v2Write, ATagBehindTheAudioMovesToTheHeadOfTheFile)
{
    const QByteArray old = Tag(Frame("TIT2", kSong) + Frame("PRIV", QByteArray("me\0\x07", 4)), 3, 40);
    // A 128-byte block starting with "TAG" placed after the ID3v2 tag.
    const QByteArray v1 = "TAG" + QByteArray(125, ' ');
    struct Case {
        const char *name;
        QByteArray audio;
        QByteArray behind;
    };
    // The audio kinds and lengths are named by each case's own text.
    const Case cases[] = {
        {"MPEG-2 audio: the search runs to the end of the file", MpegFrames(60, true), QByteArray()},
        {"and an ID3v1 tag behind the tag", MpegFrames(60, true), v1},
        {"MPEG-1 audio in the search's first window", MpegFrames(3), QByteArray()},
        {"a single frame", MpegFrames(1, true), QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = NewFile("a.mp3", c.audio + old + c.behind);
        cMP3ID3v2 tag = Open(path);
        ASSERT_EQ(tag.Title(), "Song");
        tag.SetArtist("Band");
        tag.Update();
        const QByteArray bytes = Read(path);
        // The tag that was behind the audio is gone from the end, and a 2048-byte tag with its
        // frames, PRIV included, now heads the file.
        ASSERT_EQ(bytes.size(), 2048 + c.audio.size() + c.behind.size());
        EXPECT_EQ(bytes.left(4), Hex("49 44 33 03"));
        EXPECT_EQ(bytes.mid(2048), c.audio + c.behind);
        tag = Open(path);
        EXPECT_EQ(tag.Title(), "Song");
        EXPECT_EQ(tag.Artist(), "Band");
        EXPECT_EQ(tag.TagsInFrame("PRIV"), 1);
    }

    // a tag at the head is the one written, in place; a second one behind the audio stays as it is
    const QByteArray head = Tag(Frame("TIT2", kSong), 3, 100);
    const QByteArray behind = MpegFrames(60, true) + Tag(Frame("TIT2", Hex("00") + "Tail"), 3, 100);
    const QString path = NewFile("a.mp3", head + behind);
    cMP3ID3v2 tag = Open(path);
    tag.SetArtist("Band");
    tag.Update();
    const QByteArray bytes = Read(path);
    ASSERT_EQ(bytes.size(), head.size() + behind.size());
    // The second tag, behind the audio, is left untouched byte for byte.
    EXPECT_EQ(bytes.mid(head.size()), behind);
    tag = Open(path);
    EXPECT_EQ(tag.Title(), "Song");
    EXPECT_EQ(tag.Artist(), "Band");
}

// The file has no tag, so Update adds a 2048-byte area. This runs through a symbolic link.
TEST(ID3v2Write, GrowingKeepsPermissionsAndLinks)
{
    const QString folder = testenv::NewFolder("tags");
    const QString path = testenv::WriteFile(folder + "real.mp3", Audio(500));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    const QString link = folder + "link.mp3";
    ASSERT_TRUE(QFile::link(path, link));
    cMP3ID3v2 tag = Open(link);
    tag.SetTitle("Linked");
    tag.Update();
    // The link is still a link, and the target file received the new title.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Open(path).Title(), "Linked");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // ReadOwner, WriteOwner and ReadGroup equal mode 0640, which must survive the rewrite.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Only the two original names remain, so the rewrite left no other entry behind in the folder.
    EXPECT_EQ(FolderEntries(folder), (QStringList{"link.mp3", "real.mp3"}));
}
