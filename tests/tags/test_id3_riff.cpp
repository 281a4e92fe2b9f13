// An MP3 stream wrapped in RIFF/WAVE keeps its tag in a chunk: the tag is read from there and
// written back into it, with the chunk and RIFF sizes right, as TagLib, FFmpeg and a walk over the
// chunks find them.
#include "FfprobeView.h"
#include "RiffTestSupport.h"
#include "TagTestSupport.h"

#include "engines/taglib/FileTags.h"
#include "tags/cMP3ID3v2.h"

#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

#include <taglib/id3v2tag.h>
#include <taglib/wavfile.h>

using namespace tagtest;

namespace {

quint32 LittleEndianAt(const QByteArray &bytes, qint64 at)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | uchar(bytes.at(at + i));
    return value;
}

// A chunk, with the pad byte an odd size asks for unless it is left out.
QByteArray Chunk(const QByteArray &id, const QByteArray &data, bool pad = true)
{
    return id + LittleEndian(quint32(data.size())) + data
        + (data.size() % 2 && pad ? QByteArray(1, '\0') : QByteArray());
}

QByteArray Riff(const QByteArray &chunks)
{
    return "RIFF" + LittleEndian(quint32(4 + chunks.size())) + "WAVE" + chunks;
}

// The chunks of a RIFF, walked by their sizes; empty when a size leads past the RIFF's end or the
// RIFF's past the file's end (ignoring `trailing` bytes behind it).
QList<RiffChunk> Chunks(const QByteArray &bytes, qint64 trailing = 0)
{
    if (!bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE"
        || 8 + qint64(LittleEndianAt(bytes, 4)) + trailing != bytes.size())
        return {};
    const qint64 end = bytes.size() - trailing;
    QList<RiffChunk> chunks;
    qint64 pos = 12;
    while (pos + 8 <= end) {
        const RiffChunk chunk{bytes.mid(pos, 4), pos, LittleEndianAt(bytes, pos + 4)};
        if (pos + 8 + qint64(chunk.size) > end)
            return {};
        chunks += chunk;
        pos += 8 + chunk.size + (chunk.size & 1);
    }
    return pos == end || pos == end + 1 ? chunks : QList<RiffChunk>();
}

QString TagLibTitle(const QString &path)
{
    TagLib::RIFF::WAV::File file(QFile::encodeName(path).constData(), false);
    if (!file.isValid() || !file.hasID3v2Tag())
        return QStringLiteral("(no tag)");
    return QString::fromStdWString(file.ID3v2Tag()->title().toWString());
}

} // namespace

TEST(RiffWrapped, TheTagIsWrittenIntoItsChunkWithTheSizesRight)
{
    const QByteArray audio = MpegFrames(40);
    const QByteArray tag = Tag(Frame("TIT2", Hex("00") + "Song") + Frame("TPE1", Hex("00") + "Band"), 3, 16);
    const QByteArray format = Chunk("fmt ", Mp3Format());
    const QByteArray v1 = QByteArray("TAG") + QByteArray(125, ' ');
    struct Case {
        const char *name;
        QByteArray bytes;
        qint64 trailing; // bytes behind the RIFF
        bool tagged;
    };
    const Case cases[] = {
        {"a tag chunk at the end", Riff(format + Chunk("data", audio) + Chunk("id3 ", tag)), 0, true},
        {"a tag chunk before the audio", Riff(format + Chunk("ID3 ", tag) + Chunk("data", audio)), 0, true},
        {"a tag chunk of an odd size, with its pad byte",
         Riff(format + Chunk("id3 ", tag + "x") + Chunk("data", audio)), 0, true},
        {"a tag chunk at the end, an ID3v1 tag behind the RIFF",
         Riff(format + Chunk("data", audio) + Chunk("id3 ", tag)) + v1, 128, true},
        {"no tag chunk", Riff(format + Chunk("data", audio)), 0, false},
        {"no tag chunk, the last one of an odd size without its pad byte",
         Riff(format + Chunk("data", audio + "x", false)), 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = NewFile("wrapped.mp3", c.bytes);
        ASSERT_FALSE(Chunks(c.bytes, c.trailing).isEmpty());
        cMP3ID3v2 id3;
        id3.SetMP3File(path);
        EXPECT_EQ(id3.HasID3v2Tag(), c.tagged);
        EXPECT_EQ(id3.Title(), c.tagged ? "Song" : "");
        EXPECT_EQ(TagLibTitle(path), c.tagged ? "Song" : "(no tag)");

        // a short title fits the chunk, a long one outgrows it
        for (const QString &title : {QStringLiteral("Edited"), QStringLiteral("Long ").repeated(1000)}) {
            id3.SetTitle(title);
            ASSERT_FALSE(ErrorOf([&] { id3.Update(); }));
            const QByteArray bytes = Read(path);
            const QList<RiffChunk> chunks = Chunks(bytes, c.trailing);
            ASSERT_FALSE(chunks.isEmpty()) << "the sizes do not add up";
            QStringList ids;
            QByteArray data, tagData;
            for (const RiffChunk &chunk : chunks) {
                ids << QString::fromLatin1(chunk.id);
                if (chunk.id == "data")
                    data = bytes.mid(chunk.at + 8, chunk.size);
                if (chunk.id.toLower() == "id3 ")
                    tagData = bytes.mid(chunk.at + 8, chunk.size);
            }
            EXPECT_EQ(ids.count("id3 ") + ids.count("ID3 "), 1) << ids.join(',').toStdString();
            EXPECT_TRUE(data.startsWith(audio));
            EXPECT_TRUE(tagData.startsWith("ID3\x03"));
            if (c.trailing) {
                EXPECT_TRUE(bytes.endsWith(v1));
            }
            EXPECT_EQ(TagLibTitle(path), title);
            const FfprobeView ffmpeg = FfprobeOf(path);
            ASSERT_TRUE(ffmpeg.ran);
            EXPECT_EQ(ffmpeg.tags.value("title"), title);
            EXPECT_EQ(ffmpeg.warnings, "");
            cMP3ID3v2 again;
            again.SetMP3File(path);
            EXPECT_EQ(again.Title(), title);
            EXPECT_EQ(again.Artist(), c.tagged ? "Band" : "");
        }
    }
}

// A RIFF whose sizes do not add up gives no place the sizes could be put right in: a write is
// refused and the file stays as it was.
TEST(RiffWrapped, ARiffWhoseSizesDoNotAddUpIsLeftAsItIs)
{
    const QByteArray tag = Tag(Frame("TIT2", Hex("00") + "Song"), 3, 16);
    const QByteArray chunks = Chunk("fmt ", Mp3Format()) + Chunk("data", MpegFrames(10)) + Chunk("id3 ", tag);
    QByteArray longer = Riff(chunks);
    longer.replace(4, 4, LittleEndian(quint32(4 + chunks.size() + 100)));
    QByteArray overrun = Riff(chunks);
    overrun.replace(overrun.indexOf("data") + 4, 4, LittleEndian(0x00100000));
    for (const QByteArray &bytes : {longer, overrun}) {
        const QString path = NewFile("wrapped.mp3", bytes);
        cMP3ID3v2 id3;
        id3.SetMP3File(path);
        const std::optional<ID3Error> refused = ErrorOf([&] { id3.CheckWritable(); });
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->Number, ID3Error::ERR_RIFF_NOT_READ_WHOLE);
        EXPECT_EQ(refused->Description,
                  path + " is a RIFF file whose chunks cannot all be read. The file was left as it is.");
        id3.SetTitle("Edited");
        const std::optional<ID3Error> error = ErrorOf([&] { id3.Update(); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Number, ID3Error::ERR_RIFF_NOT_READ_WHOLE);
        EXPECT_EQ(Read(path), bytes);
    }
}

// The same for a stream in RIFX, RF64 or BW64: the tag stays in its chunk (it is never taken for
// a tag behind the audio), and the chunk's and the wrapper's sizes (ds64's for RF64 and BW64) grow
// with it.
TEST(RiffWrapped, OtherWrappersKeepTheTagInItsChunkWithTheirSizesRight)
{
    const QByteArray audio = MpegFrames(40);
    const QByteArray tag = Tag(Frame("TIT2", Hex("00") + "Song") + Frame("TPE1", Hex("00") + "Band"), 3, 16);
    for (const Wrapper &w : {kRifx, kRf64, kBw64}) {
        const QByteArray fmt = WrappedChunk(w, "fmt ", Mp3Format(w)), data = WrappedChunk(w, "data", audio);
        struct Case {
            const char *name;
            QByteArray bytes;
            bool tagged;
        };
        QList<Case> cases{
            {"a tag chunk at the end", Wrapped(w, fmt + data + WrappedChunk(w, "id3 ", tag)), true},
            {"a tag chunk before the audio", Wrapped(w, fmt + WrappedChunk(w, "ID3 ", tag) + data), true},
            {"no tag chunk", Wrapped(w, fmt + data), false},
        };
        if (w.wide)
            cases +=
                Case{"the sound's size in ds64", Wrapped(w, fmt + data + WrappedChunk(w, "id3 ", tag), true), true};
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(w.magic) + ", " + c.name);
            ASSERT_FALSE(WrappedChunks(w, c.bytes).isEmpty());
            const QString path = NewFile("wrapped.mp3", c.bytes);
            const QString taglibBefore = TagLibTitle(path);
            cMP3ID3v2 id3;
            id3.SetMP3File(path);
            EXPECT_EQ(id3.HasID3v2Tag(), c.tagged);
            EXPECT_EQ(id3.Title(), c.tagged ? "Song" : "");
            // what adding the file to a list, its properties and a conversion read of it
            EXPECT_EQ(filetags::ReadFileTags(path).title, c.tagged ? "Song" : "");
            EXPECT_EQ(filetags::ReadFileTags(path).artist, c.tagged ? "Band" : "");
            for (const QString &title : {QStringLiteral("Edited"), QStringLiteral("Long ").repeated(1000)}) {
                id3.SetTitle(title);
                ASSERT_FALSE(ErrorOf([&] { id3.Update(); }));
                const QByteArray bytes = Read(path);
                EXPECT_TRUE(bytes.startsWith(w.magic)) << "a tag went in front of the wrapper";
                const QList<RiffChunk> chunks = WrappedChunks(w, bytes);
                ASSERT_FALSE(chunks.isEmpty()) << "the sizes do not add up";
                int tagChunks = 0;
                for (const RiffChunk &chunk : chunks) {
                    if (chunk.id.toLower() == "id3 ") {
                        ++tagChunks;
                        EXPECT_TRUE(bytes.mid(chunk.at + 8, 4).startsWith("ID3\x03"));
                    }
                    if (chunk.id == "data") {
                        EXPECT_EQ(bytes.mid(chunk.at + 8, audio.size()), audio);
                    }
                }
                EXPECT_EQ(tagChunks, 1);
                cMP3ID3v2 again;
                again.SetMP3File(path);
                EXPECT_EQ(again.Title(), title);
                EXPECT_EQ(filetags::ReadFileTags(path).title, title.trimmed()); // the list trims its texts
                EXPECT_EQ(again.Artist(), c.tagged ? "Band" : "");
                // where TagLib read the tag (it takes no big-endian sizes, and none past 4 GB), it
                // reads the new one
                if (taglibBefore == "Song") {
                    EXPECT_EQ(TagLibTitle(path), title);
                }
                // FFmpeg reads no MPEG audio in RIFX
                if (!w.bigEndian) {
                    const FfprobeView ffmpeg = FfprobeOf(path);
                    ASSERT_TRUE(ffmpeg.ran);
                    EXPECT_EQ(ffmpeg.tags.value("title"), title);
                }
            }
        }
    }
}

// A RIFF of more chunks than any real file has is read for its tag, but never written: the
// message says so.
TEST(RiffWrapped, ARiffOfTooManyChunksIsReadButNotWritten)
{
    const QByteArray tag = Tag(Frame("TIT2", Hex("00") + "Song"), 3, 16);
    const QByteArray head = Chunk("fmt ", Mp3Format()) + Chunk("id3 ", tag) + Chunk("data", MpegFrames(10));
    for (const int junk : {5000, 10000}) {
        SCOPED_TRACE(junk);
        const QByteArray bytes = Riff(head + QByteArray("JUNK\0\0\0\0", 8).repeated(junk));
        const QString path = NewFile("wrapped.mp3", bytes);
        cMP3ID3v2 id3;
        id3.SetMP3File(path);
        EXPECT_EQ(id3.Title(), "Song");
        id3.SetTitle("Edited");
        const std::optional<ID3Error> error = ErrorOf([&] { id3.Update(); });
        if (junk + 3 <= 10000) {
            // thousands of chunks, as a few real files have: written as any other
            ASSERT_FALSE(error);
            EXPECT_FALSE(Chunks(Read(path)).isEmpty());
            cMP3ID3v2 again;
            again.SetMP3File(path);
            EXPECT_EQ(again.Title(), "Edited");
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Number, ID3Error::ERR_RIFF_NOT_READ_WHOLE);
        EXPECT_EQ(error->Description,
                  path
                      + " is a RIFF file of more than 10000 chunks, more than any real file "
                        "has. The file was left as it is.");
        EXPECT_EQ(Read(path), bytes);
    }
}

namespace {

qint64 g_bytesRead = 0;

ssize_t countingRead(int fd, void *data, size_t count, off_t offset)
{
    const ssize_t n = ::pread(fd, data, count, offset);
    if (n > 0)
        g_bytesRead += n;
    return n;
}

} // namespace

// A file without a tag is read from its head and from the stretch before its end where a tag
// behind the audio can be, not through megabytes of audio; a tag there is still found.
TEST(TrailingTag, ATaglessFileIsReadOnlyWhereATagCanBe)
{
    const QByteArray audio = MpegFrames(10ll * 1024 * 1024 / 417);
    const QByteArray v1 = QByteArray("TAG") + QByteArray(125, ' ');
    const QByteArray tag = Tag(Frame("TIT2", Hex("00") + "Song"), 3, 16);
    struct Case {
        const char *name;
        QByteArray bytes;
        bool tagged;
    };
    const Case cases[] = {
        {"no tag", audio, false},
        {"an ID3v1 tag only", audio + v1, false},
        {"a tag behind the audio", audio + tag, true},
        {"a tag behind the audio, before an ID3v1 tag", audio + tag + v1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = NewFile("long.mp3", c.bytes);
        g_bytesRead = 0;
        ID3FileIO::Calls().ReadAt = countingRead;
        cMP3ID3v2 id3;
        const std::optional<ID3Error> error = ErrorOf([&] { id3.SetMP3File(path); });
        ID3FileIO::RestoreCalls();
        ASSERT_FALSE(error);
        EXPECT_EQ(id3.Title(), c.tagged ? "Song" : "");
        EXPECT_LT(g_bytesRead, 1024 * 1024);
    }
}
