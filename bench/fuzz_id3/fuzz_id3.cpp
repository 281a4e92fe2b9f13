// libFuzzer target for the ID3 tag classes: the input is an MP3 file. It is read by cMP3ID3v1 and
// cMP3ID3v2, properties made from the input's last bytes are set, the tags are written, and the file
// is read again. Any crash, sanitizer report, leak or broken promise below aborts.
// Built and run by scripts/fuzz-id3, never by the normal build.
#include "../fuzz/InputCost.h"
#include "tags/ID3Error.h"
#include "tags/ID3Text.h"
#include "tags/cMP3ID3v1.h"
#include "tags/cMP3ID3v2.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

QString g_path;

[[noreturn]] void fail(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "fuzz_id3: %s %s\n", what, detail.toUtf8().constData());
    std::abort();
}

void check(bool ok, const char *what, const QString &detail = QString())
{
    if (!ok)
        fail(what, detail);
}

QByteArray readFile()
{
    QFile f(g_path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Texts made from the input's last bytes: plain letters, ISO-8859-1, other planes and pairs.
class TextSource
{
public:
    TextSource(const uint8_t *data, size_t size)
    {
        const size_t n = size < 32 ? size : 32;
        for (size_t i = 0; i < n; ++i)
            m_state = (m_state ^ data[size - 1 - i]) * 0x100000001B3ull;
    }
    quint32 next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return quint32(m_state >> 16);
    }
    QString text(int maxLength)
    {
        QString out;
        const int length = int(next() % quint32(maxLength + 1));
        for (int i = 0; i < length; ++i) {
            switch (next() % 6) {
            case 0: out += QChar(char16_t(0xA0 + next() % 0x60)); break;
            case 1: out += QChar(char16_t(0x100 + next() % 0xD700)); break;
            case 2: out += QString::fromUcs4(std::u32string(1, char32_t(0x10000 + next() % 0x10000)).data(), 1); break;
            case 3: out += QLatin1Char(' '); break;
            default: out += QChar(char16_t('!' + next() % 94)); break;
            }
        }
        return out;
    }

private:
    quint64 m_state = 0xCBF29CE484222325ull;
};

quint32 syncSafe(const QByteArray &b, qsizetype at)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 7) | (uchar(b.at(at + i)) & 0x7F);
    return v;
}

// The written file must be the original with one span replaced by a version 2.3 tag area: at the
// start, or where the original's first marker stood; or, for a tag behind the audio, the original
// without that tag behind a new area at the start.
void checkOneSpanReplaced(const QByteArray &original, const QByteArray &written)
{
    // the tag moved to the head: the first marker, or one found from the end
    for (const qsizetype marker : {original.indexOf("ID3"), original.lastIndexOf("ID3")}) {
        if (marker > 0 && marker + 10 <= original.size() && written.startsWith(QByteArray("ID3\x03", 4))
            && written.size() >= 10) {
            const bool footer = original.at(marker + 3) == 4 && (original.at(marker + 5) & 0x10);
            const qsizetype oldArea = 10 + qsizetype(syncSafe(original, marker + 6)) + (footer ? 10 : 0);
            const qsizetype area = 10 + qsizetype(syncSafe(written, 6));
            if (marker + oldArea <= original.size()
                && written.mid(area) == original.left(marker) + original.mid(marker + oldArea))
                return;
        }
    }
    QList<qsizetype> places{0};
    if (original.indexOf("ID3") > 0)
        places += original.indexOf("ID3");
    for (const qsizetype at : places) {
        if (written.size() < at + 10 || written.mid(at, 4) != QByteArray("ID3\x03", 4))
            continue;
        const qsizetype area = 10 + qsizetype(syncSafe(written, at + 6));
        if (written.left(at) != original.left(at) || written.size() < at + area)
            continue;
        const QByteArray after = written.mid(at + area);
        if (original.endsWith(after) && at + after.size() <= original.size())
            return;
    }
    fail("the audio around the tag changed");
}

quint32 le32(const QByteArray &b, qsizetype at)
{
    return quint32(uchar(b.at(at))) | quint32(uchar(b.at(at + 1))) << 8 | quint32(uchar(b.at(at + 2))) << 16
        | quint32(uchar(b.at(at + 3))) << 24;
}

bool isRiff(const QByteArray &b)
{
    return b.size() >= 12 && b.startsWith("RIFF") && b.mid(8, 4) == "WAVE";
}

// The chunks of a RIFF (ID and data) but its tag chunk, and the bytes behind the RIFF; false when
// the sizes do not add up.
bool riffParts(const QByteArray &b, QList<QByteArray> &chunks, QByteArray &behind)
{
    const qint64 end = 8 + qint64(le32(b, 4));
    if (end > b.size())
        return false;
    qint64 pos = 12;
    while (pos + 8 <= end) {
        const qint64 size = le32(b, pos + 4);
        if (pos + 8 + size > end)
            return false;
        const QByteArray id = b.mid(pos, 4);
        if (id != "id3 " && id != "ID3 ")
            chunks += id + b.mid(pos + 8, size);
        pos += 8 + size + (size & 1);
    }
    if (pos != end && pos != end + 1)
        return false;
    behind = b.mid(end);
    return true;
}

// A RIFF keeps every chunk but its tag chunk, sizes that add up, and what stood behind it.
void checkRiffRewritten(const QByteArray &original, const QByteArray &written)
{
    QList<QByteArray> before, after;
    QByteArray behindBefore, behindAfter;
    check(riffParts(original, before, behindBefore), "a RIFF that does not add up was written");
    check(isRiff(written) && riffParts(written, after, behindAfter), "the written RIFF does not add up");
    check(after == before, "a chunk of the RIFF changed");
    check(behindAfter == behindBefore, "what stood behind the RIFF changed");
}

void fuzzV2(const QByteArray &original, TextSource &src)
{
    cMP3ID3v2 tag;
    try {
        tag.SetMP3File(g_path);
    } catch (const ID3Error &) {
        return;
    }
    // some calls on the store, then the editor's sets
    for (int i = int(src.next() % 4); i > 0; --i) {
        const qint32 count = tag.FrameCount();
        try {
            switch (src.next() % 3) {
            case 0: tag.AddTag(QStringLiteral("TXXX"), src.text(8)); break;
            case 1:
                if (count)
                    tag.RemoveFrame(tag.Frame(qint32(1 + src.next() % quint32(count))));
                break;
            default:
                if (count)
                    tag.RemoveTag(tag.Frame(1), QString(), qint32(1 + src.next() % 3));
                break;
            }
        } catch (const ID3Error &e) {
            check(e.Number == ID3Error::ERR_INVALID_ARGUMENT, "unexpected store error", e.Description);
        }
    }
    const QString title = src.text(40), artist = src.text(20), comment = src.text(60), lyrics = src.text(30);
    const QString year = src.text(5), track = src.text(4), link = src.text(20), other = src.text(10);
    const quint8 genre = quint8(src.next());
    tag.SetArtist(artist);
    tag.SetTitle(title);
    tag.SetYear(year);
    tag.SetComment(comment);
    tag.SetGenre(genre);
    tag.SetOtherGenreName(other);
    tag.SetTrack(track);
    tag.SetLinkTo(link);
    tag.SetLyrics(lyrics);
    try {
        tag.Update();
    } catch (const ID3Error &e) {
        check(e.Number == ID3Error::ERR_NOT_VALID_MP3 || e.Number == ID3Error::ERR_INVALID_ARGUMENT
                  || e.Number == ID3Error::ERR_TAG_NOT_READ_WHOLE || e.Number == ID3Error::ERR_RIFF_NOT_READ_WHOLE,
              "unexpected write error", e.Description);
        check(readFile() == original, "a failed write changed the file");
        return;
    }

    const QByteArray written = readFile();
    if (isRiff(original))
        checkRiffRewritten(original, written);
    else
        checkOneSpanReplaced(original, written);
    cMP3ID3v2 again;
    again.SetMP3File(g_path);
    check(again.HasID3v2Tag() && again.TagVersion() == 3, "no version 2.3 tag after writing");
    check(again.Title() == title, "title", again.Title());
    check(again.Artist() == artist, "artist", again.Artist());
    check(again.Comment() == comment, "comment", again.Comment());
    check(again.Lyrics() == lyrics, "lyrics", again.Lyrics());
    check(again.Year() == year, "year", again.Year());
    check(again.Track() == track, "track", again.Track());
    check(again.LinkTo() == QString::fromLatin1(ID3Text::ToLatin1(link)), "link", again.LinkTo());
    check(again.Genre() == genre, "genre");
    check(again.OtherGenreName() == (other.isEmpty() ? again.GenreName(genre) : other), "other genre",
          again.OtherGenreName());
    check(again.FrameCount() == tag.FrameCount(), "frame count");
    for (qint32 i = 1; i <= tag.FrameCount(); ++i)
        check(again.TagsInFrame(tag.Frame(i)) == tag.TagsInFrame(tag.Frame(i)), "frame values", tag.Frame(i));

    // a second write of the same store fits in place
    again.Update();
    check(readFile().size() == written.size(), "a second write changed the size");
}

void fuzzV1(TextSource &src)
{
    cMP3ID3v1 tag;
    try {
        tag.SetMP3File(g_path);
    } catch (const ID3Error &) {
        return;
    }
    const QByteArray before = readFile();
    const QString title = src.text(35), comment = src.text(35);
    tag.SetTitle(title);
    tag.SetComment(comment);
    tag.SetGenre(quint8(src.next()));
    try {
        tag.Update();
    } catch (const ID3Error &e) {
        // a file of 128 bytes or less is no MP3 file, and a WAVE file keeps no ID3v1 tag
        const bool wave = before.size() > 128 && before.mid(8, 4) == "WAVE"
            && QList<QByteArray>{"RIFF", "RIFX", "RF64", "BW64"}.contains(before.left(4));
        check(e.Number == (wave ? ID3Error::ERR_NO_ID3V1_IN_RIFF : ID3Error::ERR_NOT_VALID_MP3), "unexpected v1 error",
              e.Description);
        check((wave || before.size() <= 128) && readFile() == before, "a refused v1 write changed the file");
        return;
    }
    const QByteArray after = readFile();
    const qsizetype kept = before.mid(before.size() - 128, 3) == "TAG" ? before.size() - 128 : before.size();
    check(after.size() == kept + 128 && after.left(kept) == before.left(kept), "v1 write touched the audio");
    cMP3ID3v1 again;
    again.SetMP3File(g_path);
    // cut to the field, without the spaces around it
    const auto stored = [](const QString &text, int width) {
        QByteArray b = ID3Text::ToLatin1(text).left(width);
        while (b.startsWith(' '))
            b.remove(0, 1);
        while (b.endsWith(' '))
            b.chop(1);
        return QString::fromLatin1(b);
    };
    check(again.HasID3v1Tag(), "no v1 tag after writing");
    check(again.Title() == stored(title, 30), "v1 title", again.Title());
    check(again.Comment() == stored(comment, 28), "v1 comment", again.Comment());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    const QByteArray base = qEnvironmentVariableIsSet("FUZZ_ID3_DIR")
        ? qgetenv("FUZZ_ID3_DIR")
        : QByteArray(QDir("/dev/shm").exists() ? "/dev/shm" : "/tmp");
    QByteArray folder = base + "/fuzz-id3-XXXXXX";
    if (!::mkdtemp(folder.data()))
        fail("no temporary folder");
    g_path = QString::fromLocal8Bit(folder) + QStringLiteral("/input.mp3");
    inputcost::Watch("reading and writing a tag");
    std::atexit([] { QDir(QFileInfo(g_path).path()).removeRecursively(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    inputcost::Begin(size);
    const QByteArray original(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QFile f(g_path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(original) != original.size())
            fail("cannot write the input file");
    }
    TextSource src(data, size);
    fuzzV2(original, src);

    QFile f(g_path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(original) != original.size())
        fail("cannot write the input file");
    f.close();
    fuzzV1(src);
    inputcost::End();
    return 0;
}
