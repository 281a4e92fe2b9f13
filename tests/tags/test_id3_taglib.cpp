// The real MP3 and ID3 files of the test data, read by our classes and by TagLib side by side, then
// written by ours and read back by TagLib.
#include "TagLibView.h"
#include "TagTestSupport.h"

#include "tags/cMP3ID3v1.h"
#include "tags/cMP3ID3v2.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tagtest;

namespace {

using Frame = TagLibFrame;

unsigned LeadingNumber(const QString &text)
{
    unsigned n = 0;
    for (const QChar c : text.trimmed()) {
        if (!c.isDigit())
            break;
        n = n * 10 + unsigned(c.digitValue());
    }
    return n;
}

QStringList TestFiles()
{
    const QDir dir(QStringLiteral(CORVANE_TESTDATA) + "/mp3-tags");
    QStringList files;
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
        files += dir.filePath(name);
    return files;
}

quint32 SyncSafeValue(const QByteArray &four)
{
    quint32 v = 0;
    for (const char c : four)
        v = (v << 7) | (uchar(c) & 0x7F);
    return v;
}

// Where the first "ID3" marker of the file stands.
qint64 MarkerOf(const QByteArray &bytes)
{
    return bytes.indexOf("ID3");
}

// Frames other than the ones the write test sets, those of one ID together where the first of
// them stood (the frame store keeps them so).
QList<Frame> Untouched(const QList<Frame> &frames, const QString &comment)
{
    static const QStringList set = {"TIT2", "TPE1", "TALB", "TRCK", "TDRC", "TYER", "TDAT", "TDA", "TIME"};
    QList<Frame> kept;
    bool commentSkipped = false;
    for (const Frame &f : frames) {
        if (set.contains(f.id))
            continue;
        if (f.id == "COMM" && !commentSkipped && f.text == comment) {
            commentSkipped = true;
            continue;
        }
        kept += f;
    }
    QStringList order;
    for (const Frame &f : frames)
        if (!order.contains(f.id))
            order += f.id;
    std::stable_sort(kept.begin(), kept.end(),
                     [&](const Frame &a, const Frame &b) { return order.indexOf(a.id) < order.indexOf(b.id); });
    return kept;
}

// Where this reader finds more than TagLib, which stops at the first frame it finds malformed (and
// with an extended header, ten bytes early) or drops text that is not valid UTF-8 as a whole.
bool ReadsMoreThanTagLib(const QString &name)
{
    return name == "broken-tenc.id3" || name == "compressed_id3_frame_invalid.mp3" || name == "extended-header.mp3"
        || name == "excessive_alloc.mp3";
}

} // namespace

TEST(ID3TagLib, EveryTestFileReadsAsTagLibReadsIt)
{
    const QStringList files = TestFiles();
    ASSERT_GE(files.size(), 26);
    for (const QString &path : files) {
        const QString name = QFileInfo(path).fileName();
        SCOPED_TRACE(name.toStdString());
        const TagLibView expected = ViewOf(path);
        cMP3ID3v2 v2;
        ASSERT_FALSE(ErrorOf([&] { v2.SetMP3File(path); }));
        EXPECT_EQ(v2.HasID3v2Tag(), expected.hasV2);
        if (name == "broken-tenc.id3") {
            // a TENC frame too short for its data length indicator: TagLib reads no frame at all,
            // here only that one is dropped
            EXPECT_EQ(expected.title, "");
            EXPECT_EQ(v2.Title(), "Take On Me");
            EXPECT_EQ(v2.Artist(), "A Ha");
            EXPECT_EQ(v2.TagsInFrame("TENC"), 0);
        } else if (name == "compressed_id3_frame_invalid.mp3") {
            // a WOAR frame of no bytes: TagLib stops there, here it is skipped
            EXPECT_EQ(expected.title, "");
            EXPECT_EQ(v2.Title(), "Braveheart Theme (Techno remix");
            EXPECT_EQ(v2.Artist(), "Moby");
            EXPECT_EQ(v2.TagsInFrame("WOAR"), 0);
        } else if (name == "extended-header.mp3") {
            // the last frame (TRCK) ends at the tag's last byte
            EXPECT_EQ(expected.track, 0u);
            EXPECT_EQ(v2.Track(), "03");
        } else if (name == "excessive_alloc.mp3") {
            // a UTF-8 album with one bad byte: TagLib drops it, here that byte alone is replaced
            EXPECT_EQ(expected.album, "");
            EXPECT_EQ(v2.Album(), QString::fromUtf8("Music\uFFFDof the Sun"));
        }
        if (ReadsMoreThanTagLib(name))
            continue;
        EXPECT_EQ(v2.Title(), expected.title);
        EXPECT_EQ(v2.Artist(), expected.artist);
        EXPECT_EQ(v2.Album(), expected.album);
        EXPECT_EQ(LeadingNumber(v2.Year()), expected.year);
        EXPECT_EQ(v2.Comment(), expected.comment);
        EXPECT_EQ(LeadingNumber(v2.Track()), expected.track);

        cMP3ID3v1 v1;
        ASSERT_FALSE(ErrorOf([&] { v1.SetMP3File(path); }));
        EXPECT_EQ(v1.HasID3v1Tag(), expected.hasV1);
        if (expected.hasV1) {
            EXPECT_EQ(v1.Title(), expected.v1Title);
            EXPECT_EQ(v1.Artist(), expected.v1Artist);
            EXPECT_EQ(v1.Album(), expected.v1Album);
            EXPECT_EQ(LeadingNumber(v1.Year()), expected.v1Year);
            EXPECT_EQ(v1.Comment(), expected.v1Comment.trimmed());
            EXPECT_EQ(v1.Track(), expected.v1Track);
            EXPECT_EQ(v1.Genre(), expected.v1Genre);
        }
    }
}

TEST(ID3TagLib, WrittenTagsReadBackInTagLibWithTheOtherFramesAndTheAudioUnchanged)
{
    const QString title = QString::fromUtf8("Neuer Titel \u00e9");
    const QString artist = QString::fromUtf8("K\u00fcnstler \u2603");
    for (const QString &source : TestFiles()) {
        const QString name = QFileInfo(source).fileName();
        SCOPED_TRACE(name.toStdString());
        const QByteArray original = Read(source);
        const QString path = NewFile(name, original);
        const TagLibView before = ViewOf(path);

        cMP3ID3v2 tag;
        tag.SetMP3File(path);
        tag.SetTitle(title);
        tag.SetArtist(artist);
        tag.SetAlbum("Album");
        tag.SetYear("2021");
        tag.SetComment("A comment");
        tag.SetTrack("7/9");
        ASSERT_FALSE(ErrorOf([&] { tag.Update(); }));

        const TagLibView after = ViewOf(path);
        ASSERT_TRUE(after.hasV2);
        EXPECT_EQ(after.title, title);
        EXPECT_EQ(after.artist, artist);
        EXPECT_EQ(after.album, "Album");
        EXPECT_EQ(after.year, 2021u);
        EXPECT_EQ(after.comment, "A comment");
        EXPECT_EQ(after.track, 7u);
        if (!ReadsMoreThanTagLib(name)) {
            EXPECT_EQ(Untouched(after.frames, "A comment"), Untouched(before.frames, before.comment));
        }

        // a tag whose area lies inside the file is replaced where it stands, the bytes before and
        // after it kept; in front of any other file the new tag goes before every byte
        const QByteArray written = Read(path);
        // (TagLib counts a second tag right after the first as part of it: the sizes come from
        // the headers here)
        const qint64 marker = MarkerOf(original);
        const qint64 oldArea = marker < 0 ? 0 : 10 + qint64(SyncSafeValue(original.mid(marker + 6, 4)));
        const bool replaced = before.hasV2 && marker + oldArea <= original.size();
        const qint64 at = replaced ? marker : 0;
        const qint64 rest = replaced ? marker + oldArea : 0;
        const qint64 area = 10 + qint64(SyncSafeValue(written.mid(at + 6, 4)));
        EXPECT_TRUE(area == oldArea || area % 2048 == 0) << area; // in place, or grown
        EXPECT_EQ(written.left(at), original.left(at));
        EXPECT_EQ(written.mid(at + area), original.mid(rest));

        // and the ID3v1 tag, on a copy of its own
        const QString v1Path = NewFile(name, original);
        cMP3ID3v1 v1;
        v1.SetMP3File(v1Path);
        v1.SetTitle(title);
        v1.SetArtist("Artist");
        v1.SetYear("1987");
        v1.SetGenre(13);
        v1.SetTrack(5);
        if (original.size() <= 128) {
            EXPECT_TRUE(ErrorOf([&] { v1.Update(); }));
            continue;
        }
        ASSERT_FALSE(ErrorOf([&] { v1.Update(); }));
        const TagLibView v1After = ViewOf(v1Path);
        ASSERT_TRUE(v1After.hasV1);
        EXPECT_EQ(v1After.v1Title, title);
        EXPECT_EQ(v1After.v1Artist, "Artist");
        EXPECT_EQ(v1After.v1Year, 1987u);
        EXPECT_EQ(v1After.v1Genre, 13u);
        EXPECT_EQ(v1After.v1Track, 5u);
        const QByteArray v1Bytes = Read(v1Path);
        const qint64 kept = before.hasV1 ? original.size() - 128 : original.size();
        EXPECT_EQ(v1Bytes.size(), kept + 128);
        EXPECT_EQ(v1Bytes.left(kept), original.left(kept));
    }
}
