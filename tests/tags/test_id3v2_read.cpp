#include "TagTestSupport.h"

#include "tags/cMP3ID3v2.h"

#include <gtest/gtest.h>

using namespace tagtest;

namespace {

cMP3ID3v2 ReadBytes(const QByteArray &bytes)
{
    cMP3ID3v2 tag;
    tag.SetMP3File(NewFile("read.mp3", bytes));
    return tag;
}

QStringList FrameIds(const cMP3ID3v2 &tag)
{
    QStringList ids;
    for (qint32 i = 1; i <= tag.FrameCount(); ++i)
        ids += tag.Frame(i);
    return ids;
}

const QByteArray kSong = Hex("00") + "Song";

} // namespace

TEST(ID3v2Read, ReadsATitleFrame)
{
    // size 0x1F: a 15-byte frame and 16 zero bytes of padding
    const QByteArray bytes =
        Hex("49 44 33 03 00 00 00 00 00 1F") + Frame("TIT2", kSong) + QByteArray(16, '\0') + Audio(100);
    const cMP3ID3v2 tag = ReadBytes(bytes);
    EXPECT_TRUE(tag.HasID3v2Tag());
    EXPECT_EQ(tag.ID3v2TagVersion(), 3);
    EXPECT_EQ(tag.TagVersion(), 3);
    EXPECT_EQ(tag.FrameCount(), 1);
    EXPECT_EQ(tag.Frame(1), "TIT2");
    EXPECT_EQ(tag.TagsInFrame("TIT2"), 1);
    EXPECT_EQ(tag.TagsInFrame("tit2"), 1);
    EXPECT_EQ(tag.Title(), "Song");

    // the frame ends exactly at the tag's last byte
    const cMP3ID3v2 tight = ReadBytes(Hex("49 44 33 03 00 00 00 00 00 0F") + Frame("TIT2", kSong) + Audio(100));
    EXPECT_EQ(tight.Title(), "Song");
}

TEST(ID3v2Read, FramesThatDoNotFitTheTagOrTheFileEndTheLoop)
{
    // a frame that claims more than the tag holds, one that claims more than the file holds
    const QByteArray big = Frame("TPE1", kSong).left(4) + BigEndian(0x7FFFFFF0, 4) + Hex("00 00") + kSong;
    const cMP3ID3v2 tag = ReadBytes(Tag(Frame("TIT2", kSong) + big, 3, 10) + Audio(50));
    EXPECT_EQ(FrameIds(tag), QStringList{"TIT2"});
    EXPECT_EQ(tag.Artist(), "");

    // the tag says 200 MB, the file ends after the first frame
    const cMP3ID3v2 cut = ReadBytes(QByteArray("ID3\x03\x00\x00", 6) + SyncSafe(200 << 20) + Frame("TIT2", kSong)
                                    + Frame("TALB", kSong).left(12));
    EXPECT_EQ(FrameIds(cut), QStringList{"TIT2"});
}

TEST(ID3v2Read, AVersion24FrameSizeIsSyncSafe)
{
    const QByteArray data = Hex("00") + QByteArray(299, 'x');
    const QByteArray frame = "TIT2" + Hex("00 00 02 2C 00 00") + data;
    const cMP3ID3v2 tag = ReadBytes(Tag(frame + Frame("TPE1", kSong, 4), 4) + Audio(10));
    EXPECT_EQ(tag.Title(), QString(299, QLatin1Char('x')));
    EXPECT_EQ(tag.Artist(), "Song");

    // a plain number where a syncsafe one belongs (as some writers do) is taken when only it
    // leads to the next frame
    const QByteArray plain = "TIT2" + BigEndian(300, 4) + Hex("00 00") + data;
    const cMP3ID3v2 itunes = ReadBytes(Tag(plain + Frame("TPE1", kSong, 4), 4) + Audio(10));
    EXPECT_EQ(itunes.Title(), QString(299, QLatin1Char('x')));
    EXPECT_EQ(itunes.Artist(), "Song");

    // but a syncsafe size that ends at the padding holds, whatever the plain one would reach
    QByteArray padding(400, '\0');
    const QByteArray stray = Frame("TPE1", kSong, 4);
    padding.replace(556 - 300, stray.size(), stray);
    const cMP3ID3v2 padded = ReadBytes(Tag(frame + padding, 4) + Audio(10));
    EXPECT_EQ(padded.Title(), QString(299, QLatin1Char('x')));
    EXPECT_EQ(padded.Artist(), "");
}

// A large tag is read in pieces: a frame across their edges, an FF whose zero byte (in a tag
// unsynchronised as a whole) begins the next piece, a version 2.4 size whose check looks past what
// has been read are all read as from one piece.
TEST(ID3v2Read, FramesAcrossThePiecesOfALargeTagReadWhole)
{
    // FF and zero bytes in turn, so that a piece ends between the two
    const QByteArray priv = QByteArray("owner\0", 6) + QByteArray(100000, char(0xFF));
    const QByteArray frames = Frame("TIT2", kSong) + Frame("PRIV", priv) + Frame("TPE1", kSong);
    const QString path = NewFile("unsynchronised.mp3", Tag(Unsynchronised(frames), 3, 0, 0x80) + Audio(10));
    cMP3ID3v2 tag;
    tag.SetMP3File(path);
    EXPECT_EQ(FrameIds(tag), (QStringList{"TIT2", "PRIV", "TPE1"}));
    EXPECT_EQ(tag.Artist(), "Song");
    tag.SetTitle("Edited");
    tag.Update();
    EXPECT_EQ(WholeFrames23(Read(path)),
              (QList<QByteArray>{Frame("PRIV", priv), Frame("TPE1", kSong), Frame("TIT2", Hex("00") + "Edited")}));

    // a plain size (00 01 7F 7F) where a syncsafe one belongs, leading past the first piece
    const QByteArray text = Hex("00") + QByteArray(98174, 'x');
    const cMP3ID3v2 itunes =
        ReadBytes(Tag("TIT2" + BigEndian(98175, 4) + Hex("00 00") + text + Frame("TPE1", kSong, 4), 4) + Audio(10));
    EXPECT_EQ(itunes.Title().size(), 98174); // (a syncsafe reading gives 32,766)
    EXPECT_EQ(itunes.Artist(), "Song");
}

TEST(ID3v2Read, FindsTheMarkerBeforeTheFirstAudioSync)
{
    const QByteArray tag = Tag(Frame("TIT2", kSong), 3, 20);
    const QByteArray noSync(5000, 'a');
    struct Case {
        const char *name;
        QByteArray bytes;
        bool found;
    };
    const Case cases[] = {
        {"marker across the first window's edge", noSync.left(4094) + tag + Audio(100), true},
        {"1000 bytes of other data first", noSync.left(1000) + tag + Audio(100), true},
        {"a sync in the first window, the marker later", Audio(4096) + noSync.left(300) + tag + Audio(100), false},
        {"a sync and a marker in one window", noSync.left(100) + Hex("FF FB") + noSync.left(100) + tag + Audio(10),
         true},
        {"no marker at all", noSync + noSync, false},
        {"an empty file", QByteArray(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const cMP3ID3v2 read = ReadBytes(c.bytes);
        EXPECT_EQ(read.HasID3v2Tag(), c.found);
        EXPECT_EQ(read.Title(), c.found ? "Song" : "");
        EXPECT_EQ(read.ID3v2TagVersion(), c.found ? 3 : 0);
    }
}

TEST(ID3v2Read, AnUnknownVersionIsATagWithoutFrames)
{
    const cMP3ID3v2 tag = ReadBytes(Tag(Frame("TIT2", kSong), 5) + Audio(10));
    EXPECT_TRUE(tag.HasID3v2Tag());
    EXPECT_EQ(tag.ID3v2TagVersion(), 5);
    EXPECT_EQ(tag.FrameCount(), 0);
}

TEST(ID3v2Read, GenreRule)
{
    struct Case {
        const char *value;
        int genre;
        const char *other;
    };
    const Case cases[] = {
        {"(12)", 12, "Other"},     {"(17)Rock", 17, "Rock"}, {"(17)X", 17, "X"}, {"Rock", 255, "Rock"},
        {"(300)x", 255, "(300)x"}, {"(RX)", 255, "(RX)"},    {"(255)", 255, ""}, {"()", 255, "()"},
        {"x(3)", 3, "Dance"},      {")(2)", 255, ")(2)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const cMP3ID3v2 tag = ReadBytes(Tag(Frame("TCON", Hex("00") + c.value)) + Audio(10));
        EXPECT_EQ(tag.Genre(), c.genre);
        EXPECT_EQ(tag.OtherGenreName(), c.other);
    }
}

TEST(ID3v2Read, TextIsDecodedByItsEncodingByte)
{
    const QString japanese = QString::fromUtf8("\u65e5\u672c");
    const QByteArray utf16le = Hex("01 FF FE E5 65 2C 67");
    const QByteArray utf16be = Hex("01 FE FF 65 E5 67 2C 00 00");
    const QByteArray frames24 = Frame("TIT2", Hex("03") + QString::fromUtf8("Caf\u00e9").toUtf8(), 4)
        + Frame("TPE1", Hex("02 65 E5 67 2C"), 4) + Frame("TALB", utf16le, 4) + Frame("TCOM", Hex("00 41 00 42"), 4);
    const cMP3ID3v2 v24 = ReadBytes(Tag(frames24, 4) + Audio(10));
    EXPECT_EQ(v24.Title(), QString::fromUtf8("Caf\u00e9"));
    EXPECT_EQ(v24.Artist(), japanese);
    EXPECT_EQ(v24.Album(), japanese);
    EXPECT_EQ(v24.Composer(), "A/B"); // a list of values, joined as version 2.3 holds them

    const cMP3ID3v2 v23 =
        ReadBytes(Tag(Frame("TIT2", utf16be) + Frame("TPE1", Hex("00") + "\xC9t\xE9"), 3) + Audio(10));
    EXPECT_EQ(v23.Title(), japanese);
    EXPECT_EQ(v23.Artist(), QString::fromUtf8("\u00c9t\u00e9")); // ISO-8859-1
}

TEST(ID3v2Read, CommentsLyricsAndLinksAreReadByTheirStructure)
{
    const QByteArray frames = Frame("COMM", Hex("00") + "eng" + "iTunNORM" + Hex("00") + " 0000 1234")
        + Frame("COMM", Hex("00") + "eng" + Hex("00") + "The comment")
        + Frame("COMM", Hex("00") + "deu" + Hex("00") + "Second")
        + Frame("USLT", Hex("01") + "eng" + Hex("FF FE 00 00") + Hex("FF FE 4C 00 61 00"))
        + Frame("WXXX", Hex("00") + "home" + Hex("00") + "http://example.org")
        + Frame("WOAR", "http://artist.example" + Hex("00")) + Frame("PCNT", Hex("00 00 01 02"));
    const cMP3ID3v2 tag = ReadBytes(Tag(frames) + Audio(10));
    EXPECT_EQ(tag.Comment(), "The comment");
    EXPECT_EQ(tag.TagsInFrame("COMM"), 3);
    EXPECT_EQ(tag.Lyrics(), "La");
    EXPECT_EQ(tag.LinkTo(), "http://example.org");
    EXPECT_EQ(tag.ArtistURL(), "http://artist.example");
    EXPECT_EQ(tag.PlayCounter(), "258");

    // the two comments of the same program: the first without a description is shown, and the
    // store keeps both
    const QByteArray own = Hex("00 00 6E 74 00");
    const cMP3ID3v2 two = ReadBytes(Tag(Frame("COMM", own + "a") + Frame("COMM", own + "b")) + Audio(10));
    EXPECT_EQ(two.Comment(), "a");
    EXPECT_EQ(two.TagsInFrame("COMM"), 2);

    // lyrics as this program once wrote them (no language) read as those of other programs do
    for (const QByteArray &data : {Hex("00 00") + "words", Hex("00") + "XXX" + Hex("00") + "words"})
        EXPECT_EQ(ReadBytes(Tag(Frame("USLT", data)) + Audio(10)).Lyrics(), "words");
}

TEST(ID3v2Read, TheYearComesFromTyerOrAVersion24RecordingTime)
{
    EXPECT_EQ(ReadBytes(Tag(Frame("TYER", Hex("00") + "1999")) + Audio(10)).Year(), "1999");
    EXPECT_EQ(ReadBytes(Tag(Frame("TDRC", Hex("00") + "2005-09-05", 4), 4) + Audio(10)).Year(), "2005");
}

TEST(ID3v2Read, Version22FramesTakeTheirVersion23Ids)
{
    const QByteArray frames = Frame22("TT2", kSong) + Frame22("TP1", Hex("00") + "Band")
        + Frame22("TCM", Hex("00") + "Bach") + Frame22("CRM", Hex("00") + "owner") + Frame22("TYE", Hex("00") + "1970")
        + Frame22("PIC", Hex("00") + "PNG" + Hex("03 00") + "\x89PNG");
    const cMP3ID3v2 tag = ReadBytes(Tag(frames, 2) + Audio(10));
    EXPECT_EQ(tag.ID3v2TagVersion(), 2);
    EXPECT_EQ(tag.Title(), "Song");
    EXPECT_EQ(tag.Artist(), "Band");
    EXPECT_EQ(tag.Composer(), "Bach");
    EXPECT_EQ(tag.Year(), "1970");
    // an encrypted meta frame has no version 2.3 form and is dropped
    EXPECT_EQ(FrameIds(tag), (QStringList{"TIT2", "TPE1", "TCOM", "TYER", "APIC"}));

    // the same IDs filled up with a zero byte in a version 2.3 or 2.4 tag, as some encoders wrote them
    for (const int version : {3, 4}) {
        SCOPED_TRACE(version);
        const cMP3ID3v2 padded = ReadBytes(Tag(Frame(QByteArray("TT2\0", 4), kSong, version)
                                                   + Frame(QByteArray("TP1\0", 4), Hex("00") + "Band", version),
                                               version)
                                           + Audio(10));
        EXPECT_EQ(padded.Title(), "Song");
        EXPECT_EQ(padded.Artist(), "Band");
        EXPECT_EQ(FrameIds(padded), (QStringList{"TIT2", "TPE1"}));
    }
}

TEST(ID3v2Read, ExtendedHeaderAndUnsynchronisation)
{
    // version 2.3: the extended header's size does not count its own four bytes
    const QByteArray ext23 = Hex("00 00 00 06 00 00 00 00 00 00");
    EXPECT_EQ(ReadBytes(Tag(ext23 + Frame("TIT2", kSong), 3, 0, 0x40) + Audio(10)).Title(), "Song");
    // version 2.4: it does
    const QByteArray ext24 = Hex("00 00 00 06 01 00");
    EXPECT_EQ(ReadBytes(Tag(ext24 + Frame("TIT2", kSong, 4), 4, 0, 0x40) + Audio(10)).Title(), "Song");

    // a version 2.3 tag unsynchronised as a whole: FF 00 stands for FF
    const QByteArray text = Hex("01 FF 00 FE 53 00");
    const QByteArray frame = "TIT2" + BigEndian(5, 4) + Hex("00 00") + text; // size before unsynchronising
    EXPECT_EQ(ReadBytes(Tag(frame, 3, 0, 0x80) + Audio(10)).Title(), "S");
    // a version 2.4 frame unsynchronised on its own, with a data length indicator
    const QByteArray data24 = SyncSafe(5) + text;
    EXPECT_EQ(ReadBytes(Tag(Frame("TIT2", data24, 4, 0x0003), 4) + Audio(10)).Title(), "S");
}

TEST(ID3v2Read, AnExtendedHeaderFlagWithoutAnExtendedHeaderHidesNoFrame)
{
    // as some encoders write it: the flag set, the frames right after the tag header
    const QByteArray priv = QByteArray("owner\0\x01\x02", 8);
    for (const int version : {3, 4}) {
        SCOPED_TRACE(version);
        const QByteArray frames = Frame("TIT2", kSong, version) + Frame("TALB", Hex("00") + "Album", version)
            + Frame("TRCK", Hex("00") + "7", version) + Frame("PRIV", priv, version);
        const cMP3ID3v2 tag = ReadBytes(Tag(frames, version, 20, 0x40) + MpegFrames(3));
        EXPECT_EQ(tag.Title(), "Song");
        EXPECT_EQ(tag.Album(), "Album");
        EXPECT_EQ(tag.Track(), "7");
        EXPECT_EQ(FrameIds(tag), (QStringList{"TIT2", "TALB", "TRCK", "PRIV"}));
    }
}

TEST(ID3v2Read, ReadingAnotherFileLeavesNothingBehind)
{
    cMP3ID3v2 tag;
    tag.SetMP3File(NewFile("a.mp3", Tag(Frame("USLT", Hex("00 00") + "words") + Frame("TIT2", kSong)) + Audio(10)));
    EXPECT_EQ(tag.Lyrics(), "words");
    tag.SetMP3File(NewFile("b.mp3", Tag(Frame("TALB", kSong)) + Audio(10)));
    EXPECT_EQ(tag.Lyrics(), "");
    EXPECT_EQ(tag.Title(), "");
    EXPECT_EQ(tag.Genre(), 255);
    EXPECT_EQ(FrameIds(tag), QStringList{"TALB"});

    // an open failure empties the store too
    const auto error = ErrorOf([&] { tag.SetMP3File(testenv::NewFolder("tags") + "missing.mp3"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number, ENOENT);
    EXPECT_TRUE(error->Source.endsWith(".cMP3ID3v2"));
    EXPECT_FALSE(tag.HasID3v2Tag());
    EXPECT_EQ(tag.FrameCount(), 0);
}

TEST(ID3v2Store, AddRemoveAndCount)
{
    cMP3ID3v2 tag = ReadBytes(Audio(100));
    tag.AddTag("TCOM", "a");
    tag.AddTag("tcom", "b"); // keys without regard to case
    EXPECT_EQ(tag.TagsInFrame("TCOM"), 2);
    EXPECT_EQ(FrameIds(tag), QStringList{"TCOM"});
    tag.RemoveTag("TCOM", "", 1);
    EXPECT_EQ(tag.TagsInFrame("TCOM"), 1);
    tag.RemoveTag("TCOM", "", 1);
    EXPECT_EQ(tag.TagsInFrame("TCOM"), 0);
    EXPECT_EQ(tag.FrameCount(), 0);

    tag.AddTag("TIT2", "x");
    for (const auto &call : std::initializer_list<std::function<void()>>{
             [&] { tag.RemoveFrame("TOPE"); }, [&] { tag.RemoveTag("TIT2", "", 2); },
             [&] { tag.RemoveTag("TOPE", "", 1); }, [&] { (void)tag.Frame(2); }, [&] { (void)tag.Frame(0); }}) {
        const auto error = ErrorOf(call);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Number, 5);
    }
    EXPECT_EQ(FrameIds(tag), QStringList{"TIT2"});
    tag.RemoveFrame("tit2");
    EXPECT_EQ(tag.FrameCount(), 0);
}

// Each ID is found where it stands after frames left the store before it, and an ID read under its
// writer's own spelling stays apart from the standard one.
TEST(ID3v2Store, LookupsFollowTheStoreThroughRemovals)
{
    cMP3ID3v2 tag = ReadBytes(
        Tag(Frame("TIT2", kSong) + Frame("TiT2", kSong) + Frame("TALB", kSong) + Frame("TCOM", kSong)) + Audio(10));
    EXPECT_EQ(FrameIds(tag), (QStringList{"TIT2", "TiT2", "TALB", "TCOM"}));
    tag.RemoveFrame("talb");
    tag.AddTag("tcom", "b");
    EXPECT_EQ(tag.TagsInFrame("TCOM"), 2);
    EXPECT_EQ(FrameIds(tag), (QStringList{"TIT2", "TiT2", "TCOM"}));
    tag.RemoveFrame("TIT2");
    EXPECT_EQ(FrameIds(tag), (QStringList{"TiT2", "TCOM"}));
    EXPECT_EQ(tag.TagsInFrame("TIT2"), 0);
    EXPECT_EQ(tag.TagsInFrame("TiT2"), 1);
    tag.SetTitle("New");
    tag.RemoveTag("TCOM", "", 1);
    tag.AddTag("TCOM", "c");
    EXPECT_EQ(FrameIds(tag), (QStringList{"TiT2", "TCOM", "TIT2"}));
    EXPECT_EQ(tag.TagsInFrame("TCOM"), 2);
    EXPECT_EQ(tag.TagsInFrame("tit2"), 1);

    // an ID of a writer's own spelling names its frame before and after a write, which puts it last
    const QByteArray comment = Hex("00") + "eng" + Hex("00") + "Hi";
    const QString path = NewFile("own.mp3", Tag(Frame("cOMM", comment) + Frame("COMM", comment)) + Audio(10));
    cMP3ID3v2 own;
    own.SetMP3File(path);
    own.AddTag("COMM", "engX\0second");
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(own.TagsInFrame("cOMM"), 1);
        EXPECT_EQ(own.TagsInFrame("COMM"), 2);
        EXPECT_EQ(own.TagsInFrame("comm"), 2);
        own.Update();
        own.SetMP3File(path);
    }
}

TEST(ID3v2Store, NothingButTagsInFrameWorksBeforeTheFirstRead)
{
    cMP3ID3v2 tag;
    EXPECT_EQ(tag.TagsInFrame("TIT2"), 0);
    EXPECT_EQ(tag.Genre(), 0);
    for (const auto &call :
         std::initializer_list<std::function<void()>>{[&] { (void)tag.FrameCount(); }, [&] { tag.SetTitle("x"); },
                                                      [&] { tag.AddTag("TIT2", "x"); }, [&] { tag.Update(); }}) {
        const auto error = ErrorOf(call);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Number, 91);
    }
    EXPECT_EQ(tag.Title(), "");
}

TEST(ID3v2Store, PropertySetsReplaceTheirFramesAndMoveThemLast)
{
    cMP3ID3v2 tag = ReadBytes(Tag(Frame("TIT2", kSong) + Frame("TALB", kSong) + Frame("TIT2", kSong)) + Audio(10));
    EXPECT_EQ(tag.TagsInFrame("TIT2"), 2);
    tag.SetTitle("New");
    EXPECT_EQ(tag.Title(), "New");
    EXPECT_EQ(tag.TagsInFrame("TIT2"), 1);
    EXPECT_EQ(FrameIds(tag), (QStringList{"TALB", "TIT2"}));
    // AddTag and the removals leave the properties alone
    tag.RemoveFrame("TIT2");
    EXPECT_EQ(tag.Title(), "New");
}
