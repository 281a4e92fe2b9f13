/*
 * Tests cMP3ID3v1 against 128-byte blocks built here and appended to Audio bytes in files made by
 * NewFile. SetMP3File fills the fields from the file's last block or resets them. The Set calls
 * followed by Update write the tag, and Read checks the result byte by byte. One object is reused
 * across files to show that each SetMP3File replaces the earlier state. Errors are caught through
 * ErrorOf with their number, description and source.
 */
#include "TagTestSupport.h"

#include "tags/cMP3ID3v1.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>

using namespace tagtest;

namespace {

// A 128-byte block from raw field bytes; each field is cut or filled with zeros to its width.
QByteArray Block(const QByteArray &title, const QByteArray &artist, const QByteArray &album, const QByteArray &year,
                 const QByteArray &comment30, quint8 genre, const QByteArray &id = "TAG")
{
    // Each field is cut to its width before the zero fill, so the fill is never negative; 3
    // identifier bytes, 30+30+30+4+30 and the genre byte give 128.
    const auto field = [](QByteArray b, int w) {
        b = b.left(w);
        return b + QByteArray(w - b.size(), '\0');
    };
    return id + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) + field(comment30, 30)
        + char(genre);
}

// Builds the 30-byte comment that carries a track: "Nice" becomes 4 letters, 24 zeros, a zero
// byte, then 7.
QByteArray Comment11(const QByteArray &comment, quint8 track)
{
    QByteArray c = comment.left(28);
    return c + QByteArray(28 - c.size(), '\0') + '\0' + char(track);
}

} // namespace

TEST(ID3v1, ReadsTheFieldsOfTheLastBlock)
{
    const QString path =
        NewFile("song.mp3",
                Audio(500) + Block("Hello", "  Intro  ", QByteArray("AB\0CD", 5), "1999", Comment11("Nice", 7), 17));
    cMP3ID3v1 tag;
    tag.SetMP3File(path);
    EXPECT_TRUE(tag.HasID3v1Tag());
    EXPECT_EQ(tag.Title(), "Hello");
    // The artist was stored as "  Intro  ", so reading trims the surrounding spaces.
    EXPECT_EQ(tag.Artist(), "Intro");
    EXPECT_EQ(tag.Album(), "ABCD"); // a NUL anywhere is dropped, the rest kept
    EXPECT_EQ(tag.Year(), "1999");
    EXPECT_EQ(tag.Comment(), "Nice");
    EXPECT_EQ(tag.Track(), 7);
    EXPECT_EQ(tag.Genre(), 17);
    EXPECT_EQ(tag.GenreName(tag.Genre()), "Rock");
    EXPECT_EQ(tag.MP3File(), path);
}

TEST(ID3v1, FilesWithoutATagResetEveryField)
{
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // A block that is the whole file is not taken as a tag, and the identifier must match case for
    // case, so "tag" and "TAg" blocks count as no tag.
    const Case cases[] = {
        {"tag only, 128 bytes", Block("Song", "", "", "", "", 3)},
        {"lower case identifier", Audio(300) + Block("Song", "", "", "", "", 3, "tag")},
        {"mixed case identifier", Audio(300) + Block("Song", "", "", "", "", 3, "TAg")},
        {"no tag at all", Audio(300)},
        {"empty file", QByteArray()},
    };
    cMP3ID3v1 tag;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Loading a tagged file first gives every field a value, so the checks below show a reset
        // and not a new object's defaults.
        tag.SetMP3File(NewFile("with.mp3", Audio(300) + Block("Old", "Old", "Old", "1980", Comment11("x", 4), 9)));
        ASSERT_TRUE(tag.HasID3v1Tag());
        tag.SetMP3File(NewFile("a.mp3", c.bytes));
        EXPECT_FALSE(tag.HasID3v1Tag());
        EXPECT_EQ(tag.Title(), "");
        EXPECT_EQ(tag.Artist(), "");
        EXPECT_EQ(tag.Album(), "");
        EXPECT_EQ(tag.Year(), "");
        EXPECT_EQ(tag.Comment(), "");
        EXPECT_EQ(tag.Track(), 0);
        // A reset sets the genre to 255, unlike the 0 of an object that never read a file.
        EXPECT_EQ(tag.Genre(), 255);
    }
}

TEST(ID3v1, ANewObjectHoldsEmptyFieldsAndGenreZero)
{
    cMP3ID3v1 tag;
    EXPECT_FALSE(tag.HasID3v1Tag());
    EXPECT_EQ(tag.Genre(), 0);
    EXPECT_EQ(tag.Track(), 0);
    EXPECT_EQ(tag.Title(), "");
}

TEST(ID3v1, AppendsANewTagAndRewritesItInPlace)
{
    const QByteArray audio = Audio(1000);
    const QString path = NewFile("a.mp3", audio);
    cMP3ID3v1 tag;
    tag.SetMP3File(path);
    tag.SetTitle("Hello");
    tag.SetArtist(QString(31, QLatin1Char('A')) + "B");
    tag.SetAlbum("Album");
    tag.SetYear("19999");
    tag.SetComment(QString(28, QLatin1Char('c')) + "XY");
    tag.SetTrack(0);
    tag.SetGenre(255);
    tag.Update();

    QByteArray bytes = Read(path);
    // The file had no tag, so 128 bytes are appended to the 1000 audio bytes.
    ASSERT_EQ(bytes.size(), 1128);
    EXPECT_EQ(bytes.left(1000), audio);
    // Written text is filled with spaces, not zeros. The 32-character artist is cut to 30, "19999"
    // is cut to "1999", and the 30-character comment is cut to 28 so that the zero and track 0
    // follow. Genre 255 is written as FF.
    const QByteArray expected = "TAG" + QByteArray("Hello") + QByteArray(25, ' ') + QByteArray(30, 'A') + "Album"
        + QByteArray(25, ' ') + "1999" + QByteArray(28, 'c') + '\0' + '\0' + char(0xFF);
    EXPECT_EQ(bytes.mid(1000), expected);

    tag.Update();
    EXPECT_EQ(Read(path), bytes); // the same 128 bytes again, the length stays 1128

    tag.SetMP3File(path);
    EXPECT_EQ(tag.Title(), "Hello");
    tag.SetTrack(12);
    tag.SetComment("Short");
    tag.Update();
    bytes = Read(path);
    ASSERT_EQ(bytes.size(), 1128);
    // Offset 97 is 3+30+30+30+4, where the comment starts: "Short" plus 23 spaces, the zero, track
    // 12, then the unchanged genre.
    EXPECT_EQ(bytes.mid(1000 + 97, 31), "Short" + QByteArray(23, ' ') + '\0' + char(12) + char(0xFF));
}

TEST(ID3v1, TextWithoutASingleByteFormIsWrittenAsQuestionMarks)
{
    const QString path = NewFile("a.mp3", Audio(400));
    cMP3ID3v1 tag;
    tag.SetMP3File(path);
    tag.SetTitle(QString::fromUtf8("Caf\u00e9 \u65e5\U0001F600!"));
    tag.Update();
    tag.SetMP3File(path);
    EXPECT_EQ(tag.Title(), QString::fromUtf8("Caf\u00e9 ?\?!"));
}

TEST(ID3v1, AVersion10CommentKeepsItsLastTwoBytesUntilChanged)
{
    const QByteArray comment30 = "This comment fills all thirty";
    ASSERT_EQ(comment30.size(), 29);
    const QByteArray full = comment30 + "!";
    const QString path = NewFile("a.mp3", Audio(300) + Block("T", "A", "B", "2001", full, 12));
    cMP3ID3v1 tag;
    tag.SetMP3File(path);
    // Without a zero at byte 28 no track is read, yet only the first 28 bytes are returned as the
    // comment.
    EXPECT_EQ(tag.Comment(), "This comment fills all thirt");
    EXPECT_EQ(tag.Track(), 0); // not a letter of the comment read as a track

    tag.SetTitle("New");
    tag.Update();
    QByteArray bytes = Read(path);
    // A write after changing only the title keeps all 30 stored comment bytes, including the two
    // that Comment() leaves out.
    EXPECT_EQ(bytes.mid(300 + 97, 30), full);

    tag.SetMP3File(path);
    tag.SetComment("Changed");
    tag.Update();
    bytes = Read(path);
    // Once the comment is set, its last two bytes become the zero and track 0.
    EXPECT_EQ(bytes.mid(300 + 97, 30), "Changed" + QByteArray(21, ' ') + '\0' + '\0');
}

TEST(ID3v1, UpdateRefusesFilesWithoutRoomForAudioAndATag)
{
    // Files of 0, 1 or 128 bytes have no room for audio before a 128-byte tag; each must come back
    // unchanged.
    for (int size : {0, 1, 128}) {
        SCOPED_TRACE(size);
        const QByteArray bytes = Audio(size);
        const QString path = NewFile("small.mp3", bytes);
        cMP3ID3v1 tag;
        tag.SetMP3File(path);
        tag.SetTitle("x");
        const auto error = ErrorOf([&] { tag.Update(); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Number, -2147217407);
        EXPECT_EQ(error->Description, path + " is not a valid MP3 file.");
        EXPECT_TRUE(error->Source.endsWith(".cMP3ID3v1"));
        EXPECT_EQ(Read(path), bytes);
    }
}

TEST(ID3v1, UpdateOnAMissingPathLeavesAnEmptyFileAndRaises)
{
    const QString path = testenv::NewFolder("tags") + "missing.mp3";
    cMP3ID3v1 tag;
    const auto readError = ErrorOf([&] { tag.SetMP3File(path); });
    ASSERT_TRUE(readError);
    EXPECT_EQ(readError->Number, ENOENT);
    EXPECT_EQ(readError->Description, "No such file or directory");
    // The failed open still resets the fields, as genre 255 shows.
    EXPECT_EQ(tag.Genre(), 255);

    const auto error = ErrorOf([&] { tag.Update(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number, -2147217407);
    // The failed Update leaves an empty file at the path and raises the same number as a file that
    // is too small.
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

TEST(ID3v1, AFolderIsNoFile)
{
    const QString folder = testenv::NewFolder("tags");
    cMP3ID3v1 tag;
    const auto readError = ErrorOf([&] { tag.SetMP3File(folder); });
    ASSERT_TRUE(readError);
    EXPECT_EQ(readError->Number, EISDIR);
    const auto writeError = ErrorOf([&] { tag.Update(); });
    ASSERT_TRUE(writeError);
    EXPECT_EQ(writeError->Number, EISDIR);
}

TEST(ID3v1, AFullDiskLeavesTheFileAsItWas)
{
    const QByteArray audio = Audio(1000);
    const QString path = NewFile("a.mp3", audio);
    cMP3ID3v1 tag;
    tag.SetMP3File(path);
    tag.SetTitle("x");
    FailingFileSystem disk;
    disk.FullAfter(40); // 40 bytes of the new tag fit
    const auto error = ErrorOf([&] { tag.Update(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number, ENOSPC);
    // No partly written tag stays behind; the file holds just the 1000 audio bytes.
    EXPECT_EQ(Read(path), audio);
}

TEST(ID3v1, GenreNames)
{
    cMP3ID3v1 tag;
    EXPECT_EQ(tag.GenreName(0), "Blues");
    EXPECT_EQ(tag.GenreName(17), "Rock");
    EXPECT_EQ(tag.GenreName(25), "Euro - Techno");
    EXPECT_EQ(tag.GenreName(78), "Rock 'n'Roll");
    EXPECT_EQ(tag.GenreName(109), "Pr0n Groove");
    EXPECT_EQ(tag.GenreName(122), "Drum Solo");
    EXPECT_EQ(tag.GenreName(123), "");
    EXPECT_EQ(tag.GenreName(124), "Euro - House");
    EXPECT_EQ(tag.GenreName(147), "Synth Pop");
    EXPECT_EQ(tag.GenreName(148), "");
    EXPECT_EQ(tag.GenreName(255), "");
    int named = 0;
    for (int n = 0; n < 256; ++n)
        named += tag.GenreName(quint8(n)).isEmpty() ? 0 : 1;
    // Numbers 0 to 147 are 148 values, and 123 has no name, which leaves 147 names; nothing from
    // 148 to 255 has one.
    EXPECT_EQ(named, 147);
}
