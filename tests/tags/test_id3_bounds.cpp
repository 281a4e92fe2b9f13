// The editor's own reader costs what a real tag costs, whatever the file holds: a tag of millions
// of frames or values, of megabytes of text, of pictures past any real cover, of frames past the
// size any tag may have, or of compressed frames that inflate to megabytes is left unread (and
// never written over), in a process that stays small, and the message names the limit the tag
// met. Padding costs nothing: a tag of a few frames and hundreds of megabytes of padding is read
// and written in place in a process as small.
#include "RiffTestSupport.h"
#include "TagLibView.h"
#include "TagTestSupport.h"

#include "support/TestEnv.h"
#include "support/ThreadSanitizer.h"
#include "tags/cMP3ID3v2.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>

#include <taglib/id3v2tag.h>
#include <taglib/wavfile.h>

#include <cstdio>

using namespace tagtest;

namespace {

// The child: reads the file named in its environment, then tries a write of the title named there
// (none: a write with nothing changed); prints what it saw and its peak memory, one "name=value"
// line each.
int ChildOpen()
{
    const QString path = qEnvironmentVariable("CORVANE_TEST_ID3_FILE");
    const QString newTitle = qEnvironmentVariable("CORVANE_TEST_ID3_TITLE");
    cMP3ID3v2 tag;
    const std::optional<ID3Error> read = ErrorOf([&] { tag.SetMP3File(path); });
    const QString title = tag.Title(), artist = tag.Artist();
    if (!newTitle.isEmpty())
        tag.SetTitle(newTitle);
    const std::optional<ID3Error> write = ErrorOf([&] { tag.Update(); });
    std::printf("read=%s\ntitle=%s\ntitleLength=%lld\nartist=%s\nwrite=%s\npeakKb=%lld\n", read ? "failed" : "ok",
                qPrintable(title.left(40)), static_cast<long long>(title.size()), qPrintable(artist),
                write ? qPrintable(write->Description) : "ok", static_cast<long long>(testenv::PeakMemoryKb()));
    return 0;
}
const bool childOpen = testenv::RegisterChild("id3-open", ChildOpen);

QMap<QByteArray, QString> openInChild(const QString &path, const QString &newTitle = QStringLiteral("Edited"))
{
    return testenv::RunChildForValues(
        "id3-open",
        {QStringLiteral("CORVANE_TEST_ID3_FILE=") + path, QStringLiteral("CORVANE_TEST_ID3_TITLE=") + newTitle});
}

// What a tag met, as the message names it.
const char *const kPieces = "more than 50000 frames and values";
const char *const kText = "more than 1 MB of text";
const char *const kBinary = "more than 16 MB of pictures and other binary values";
const char *const kInflated = "compressed frames that inflate to more than 4 MB";
const char *const kTagBytes = "more than 24 MB of frames";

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
        // the frame that takes the frames past 24 MB is not read, whatever it is
        {"frames of 25 MB", Tag(artist + Frame("PRIV", QByteArray("owner\0", 6) + QByteArray(25 << 20, 'p'), 4), 4),
         kTagBytes},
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
        if (testenv::kMemoryBoundsHold) {
            EXPECT_LT(child.value("peakKb").toLongLong(), 100 * 1024);
        }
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

namespace {

// The tag's header, what stands before its frames, the frames, and padding in a hole of the file
// (so that it costs no disk until written), then the audio; in a WAVE file, the tag is its "id3 "
// chunk. Removed when it goes.
class PaddedFile
{
public:
    PaddedFile(int version, quint8 flags, const QByteArray &frames, qint64 padding, bool riff)
        : m_path(testenv::NewFolder(QStringLiteral("padded")) + (riff ? "padded.wav" : "padded.mp3"))
    {
        const QByteArray tag = QByteArray("ID3") + char(version) + '\0' + char(flags)
            + SyncSafe(quint32(frames.size() + padding)) + frames;
        QByteArray head = tag, tail = MpegFrames(40);
        if (riff) {
            const qint64 chunk = tag.size() + padding;
            tail = (chunk % 2 ? QByteArray(1, '\0') : QByteArray()) + WrappedChunk(kRiff, "data", tail);
            const QByteArray fmt = WrappedChunk(kRiff, "fmt ", Mp3Format());
            head = "RIFF" + LittleEndian(quint32(4 + fmt.size() + 8 + chunk + tail.size())) + "WAVE" + fmt + "id3 "
                + LittleEndian(quint32(chunk)) + tag;
        }
        m_offset = head.size() - tag.size();
        m_tail = tail;
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size() || !file.resize(head.size() + padding)
            || !file.seek(head.size() + padding) || file.write(tail) != tail.size())
            m_path.clear();
    }
    ~PaddedFile()
    {
        if (!m_path.isEmpty())
            QFile::remove(m_path);
    }
    const QString &Path() const { return m_path; }
    // where the tag begins
    qint64 Offset() const { return m_offset; }
    qint64 Size() const { return QFileInfo(m_path).size(); }
    QByteArray Head(qint64 bytes) const
    {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.read(bytes) : QByteArray();
    }
    // a byte of the file
    char At(qint64 offset) const
    {
        QFile file(m_path);
        const QByteArray byte = file.open(QIODevice::ReadOnly) && file.seek(offset) ? file.read(1) : QByteArray();
        return byte.size() == 1 ? byte.at(0) : '?';
    }
    void Put(qint64 offset, char byte) const
    {
        QFile file(m_path);
        if (file.open(QIODevice::ReadWrite) && file.seek(offset))
            file.write(&byte, 1);
    }
    // whether what follows the tag is as it was made
    bool TailKept() const
    {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) && file.seek(file.size() - m_tail.size()) && file.readAll() == m_tail;
    }
    QByteArray Digest() const
    {
        QFile file(m_path);
        QCryptographicHash hash(QCryptographicHash::Sha1);
        return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
    }

private:
    QString m_path;
    qint64 m_offset = 0;
    QByteArray m_tail;
};

// The title and artist TagLib reads in the file.
QPair<QString, QString> TagLibTitleAndArtist(const QString &path, bool riff)
{
    if (!riff) {
        const TagLibView view = ViewOf(path);
        return {view.title, view.artist};
    }
    TagLib::RIFF::WAV::File file(QFile::encodeName(path).constData(), false);
    if (!file.isValid() || !file.hasID3v2Tag())
        return {};
    return {Q(file.ID3v2Tag()->title()), Q(file.ID3v2Tag()->artist())};
}

} // namespace

// What reading and writing a tag costs follows its frames, not its padding: a tag of three frames
// and 200 MB of padding is read in a process far smaller than the padding; a changed title is
// written in place, the file keeping its size and the frames the editor does not understand their
// bytes; an Apply with nothing changed leaves the file as it was. So in every layout the reader
// takes: a whole tag unsynchronised, an extended header, version 2.4, a WAVE file's chunk.
TEST(ID3v2Bounds, PaddingCostsNothingToReadOrWrite)
{
    constexpr qint64 kPadding = 200 << 20;
    constexpr qint64 kPeakKb = 64 * 1024;
    // an FF that unsynchronisation follows with a zero byte
    const QByteArray priv("owner\0\xFF\x01", 8);
    const struct {
        const char *name;
        int version;
        quint8 flags;
        QByteArray before; // an extended header
        bool riff = false;
    } cases[] = {
        {"version 2.3", 3, 0, {}},
        {"version 2.3 unsynchronised, with an extended header", 3, 0xC0, Hex("00 00 00 06 00 00 00 00 00 00")},
        {"version 2.4 with an extended header", 4, 0x40, Hex("00 00 00 06 01 00")},
        {"version 2.3 in a WAVE file", 3, 0, {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray frames = c.before + Frame("TIT2", Hex("00") + "Song", c.version)
            + Frame("TPE1", Hex("00") + "Artist", c.version) + Frame("PRIV", priv, c.version);
        if (c.flags & 0x80)
            frames = Unsynchronised(frames);
        const PaddedFile file(c.version, c.flags, frames, kPadding, c.riff);
        ASSERT_FALSE(file.Path().isEmpty());
        const qint64 size = file.Size();
        // (TagLib, which reads the padding whole, looks at the tags every other reader reads alike)
        const bool plain = c.version == 3 && !c.flags;

        // with nothing changed, an Apply writes the very bytes the tag holds
        if (plain) {
            const QByteArray before = file.Digest();
            const auto unchanged = openInChild(file.Path(), QString());
            EXPECT_EQ(unchanged.value("write"), "ok");
            if (testenv::kMemoryBoundsHold) {
                EXPECT_LT(unchanged.value("peakKb").toLongLong(), kPeakKb);
            }
            EXPECT_EQ(file.Digest(), before);
        }

        // a write zeros the old area up to its last byte, which a stray byte holds here
        const qint64 areaEnd = file.Offset() + 10 + frames.size() + kPadding;
        file.Put(areaEnd - 1, 'x');
        const auto child = openInChild(file.Path());
        ASSERT_TRUE(child.contains("peakKb")) << "the child did not finish";
        if (testenv::kMemoryBoundsHold) {
            EXPECT_LT(child.value("peakKb").toLongLong(), kPeakKb);
        }
        EXPECT_EQ(file.At(areaEnd - 1), '\0');
        EXPECT_EQ(child.value("read"), "ok");
        EXPECT_EQ(child.value("title"), "Song");
        EXPECT_EQ(child.value("artist"), "Artist");
        EXPECT_EQ(child.value("write"), "ok");
        // written in place: the padding is still there, after the frames as version 2.3 holds them
        EXPECT_EQ(file.Size(), size);
        EXPECT_TRUE(file.TailKept());
        const QByteArray head = file.Head(file.Offset() + 4096).mid(file.Offset());
        EXPECT_EQ(head.mid(6, 4), SyncSafe(quint32(frames.size() + kPadding)));
        const QList<QByteArray> written = WholeFrames23(head);
        EXPECT_EQ(written,
                  (QList<QByteArray>{Frame("TPE1", Hex("00") + "Artist"), Frame("PRIV", priv),
                                     Frame("TIT2", Hex("00") + "Edited")}));
        if (plain) {
            EXPECT_EQ(TagLibTitleAndArtist(file.Path(), c.riff), (QPair<QString, QString>("Edited", "Artist")));
        }
    }
}
