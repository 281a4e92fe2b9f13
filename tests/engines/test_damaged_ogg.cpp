// Ogg files damaged amid their sound: a page whose checksum fails, a page of a serial no stream
// has (as a recorder or a broken muxer leaves one), a page cut short. The sound around the damage
// is read; where a chain's later link cannot be read, the conversion ends saying how far it got.
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "engines/ffmpeg/AudioDecoder.h"
#include "support/AudioFixtures.h"
#include "support/EngineEvents.h"
#include "support/FfmpegShapes.h"
#include "support/HostileFiles.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using fixtures::EndRecorder;
using fixtures::JobEnd;

namespace {

// pages of a fifth of a second: the damage of one page costs little of the sound
const QStringList kPages = {QStringLiteral("-page_duration"), QStringLiteral("200000")};
constexpr double kSeconds = 2.0;

QByteArray encoded(const char *codec, int rate)
{
    ffmpegshapes::OggEncoding e;
    e.codec = codec;
    e.source = QStringLiteral("aevalsrc=exprs='0.9*(2*mod(50*t,1)-1)'");
    e.seconds = kSeconds;
    e.rate = rate;
    e.channels = 1;
    e.muxer = kPages;
    return ffmpegshapes::EncodedOgg(e);
}

// The page summed anew.
QByteArray summed(QByteArray page)
{
    qToLittleEndian<quint32>(0, page.data() + 22);
    qToLittleEndian<quint32>(hostile::OggChecksum(page), page.data() + 22);
    return page;
}

// The index of the stream's first page of sound, whose granule position is past 0.
qsizetype firstSound(const QList<QByteArray> &pages)
{
    qsizetype i = 0;
    while (i < pages.size() && qFromLittleEndian<qint64>(pages[i].constData() + 6) <= 0)
        ++i;
    return i;
}

// The file with its pages as `change` leaves them; it is given the pages and the index of one.
QByteArray changed(const QByteArray &ogg, const std::function<void(QList<QByteArray> &, qsizetype)> &change,
                   const char *place)
{
    QList<QByteArray> pages = hostile::OggPagesOf(ogg);
    const qsizetype sound = firstSound(pages);
    const qsizetype at = QByteArray(place) == "first" ? 0
        : QByteArray(place) == "early"                ? sound + 1
        : QByteArray(place) == "middle"               ? (sound + pages.size()) / 2
                                                      : pages.size() - 1;
    change(pages, at);
    return pages.join();
}

// A byte of the page's body changed, its checksum left as it was.
void badChecksum(QList<QByteArray> &pages, qsizetype at)
{
    QByteArray &page = pages[at];
    page[page.size() - 3] = char(page[page.size() - 3] ^ 0x55);
}

// A page of a serial no stream has before the page, with its checksum right (`flags` 2: it claims
// to begin a stream, of no codec).
std::function<void(QList<QByteArray> &, qsizetype)> stray(quint8 flags)
{
    return [flags](QList<QByteArray> &pages, qsizetype at) {
        QByteArray page = hostile::OggPageOf({QByteArray(100, 'x')}, 0xBADBAD, 5, flags);
        qToLittleEndian<qint64>(qFromLittleEndian<qint64>(pages[at].constData() + 6), page.data() + 6);
        pages.insert(at, summed(page));
    };
}

void cutShort(QList<QByteArray> &pages, qsizetype at)
{
    pages[at].truncate(pages[at].size() / 2);
}

// Behind a page of sound, 63 headers of the stream's own pages that claim the longest body and
// whose checksums fail.
QByteArray falsePagesBehind(const QByteArray &page)
{
    QByteArray header = page.left(27) + QByteArray(255, char(255));
    header[26] = char(255);
    return header.repeated(63);
}

// The file with what `junk` makes of each page of sound but the file's last put behind it.
QByteArray withJunk(const QByteArray &ogg, const std::function<QByteArray(const QByteArray &)> &junk)
{
    QList<QByteArray> pages = hostile::OggPagesOf(ogg);
    for (qsizetype i = pages.size() - 2; i >= 0; --i)
        if (qFromLittleEndian<qint64>(pages[i].constData() + 6) > 0)
            pages.insert(i + 1, junk(pages[i]));
    return pages.join();
}

struct Converted {
    QString path;
    qint64 row = -1;     // the length its row shows, in samples
    qint64 written = -1; // what its conversion to WAV wrote
    JobEnd end;
};

Converted convert(const QByteArray &bytes)
{
    Converted c;
    const QString dir = testenv::NewFolder(QStringLiteral("damaged"));
    const QString path = c.path = testenv::WriteFile(dir + "damaged.ogg", bytes);
    if (const auto decoder = ffmpeg::AudioDecoder::Open(path))
        c.row = decoder->DurationSamples();
    std::unique_ptr<ConverterEngine> e(Engines::NewConverterEngine(nullptr));
    e->SetOutputFormat(DestWav);
    e->SetWavFormat({0, 0, 16});
    EndRecorder rec(*e, &ConverterEngine::Done);
    e->SetSourceFile(path);
    e->SetDestinationFile(dir + "out.wav");
    e->StartConversion();
    c.end = rec.Wait();
    if (QFile::exists(dir + "out.wav"))
        c.written = fixtures::WavData(dir + "out.wav").size() / 2;
    return c;
}

struct Codec {
    const char *name;
    int rate;
};
const Codec kCodecs[] = {{"libvorbis", 44100}, {"libopus", 48000}, {"flac", 44100}, {"libspeex", 16000}};

} // namespace

// Pages of a serial no stream has, with and without the flag of a stream's first page, early amid
// the sound, in its middle, before its last page and after every third page, and false pages of
// its own serial: the row and the conversion hold the whole sound, as the file without them does.
TEST(DamagedOgg, APageOfNoStreamAmidTheSoundIsPassedOver)
{
    for (const Codec &codec : kCodecs) {
        SCOPED_TRACE(codec.name);
        const QByteArray plain = encoded(codec.name, codec.rate);
        ASSERT_FALSE(plain.isEmpty());
        const Converted whole = convert(plain);
        ASSERT_EQ(whole.end.end, "Done");
        ASSERT_GT(whole.written, qint64((kSeconds - 0.1) * codec.rate));
        QByteArray everyThird, falsePages;
        {
            QList<QByteArray> pages = hostile::OggPagesOf(plain);
            for (qsizetype i = pages.size() - 1; i > firstSound(pages); --i)
                if (i % 3 == 0)
                    stray(0)(pages, i);
            everyThird = pages.join();
        }
        falsePages = withJunk(plain, falsePagesBehind);
        const struct {
            const char *name;
            QByteArray bytes;
        } cases[] = {
            {"early", changed(plain, stray(0), "early")},
            {"middle", changed(plain, stray(0), "middle")},
            {"before the last page", changed(plain, stray(0), "last")},
            {"flagged first, early", changed(plain, stray(2), "early")},
            {"flagged first, middle", changed(plain, stray(2), "middle")},
            {"flagged first, before the last page", changed(plain, stray(2), "last")},
            {"after every third page", everyThird},
            {"false pages of its own serial behind every page", falsePages},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            const Converted got = convert(c.bytes);
            EXPECT_EQ(got.end.end, "Done") << got.end.text.toStdString();
            EXPECT_EQ(got.written, whole.written);
            EXPECT_EQ(got.row, whole.row);
        }
    }
}

// A page whose checksum fails, amid the sound or the last, or one cut short: FFmpeg passes over it,
// and the sound around it is converted, a page or two short of the whole.
TEST(DamagedOgg, ADamagedPageCostsItsOwnSoundAlone)
{
    for (const Codec &codec : kCodecs) {
        SCOPED_TRACE(codec.name);
        const QByteArray plain = encoded(codec.name, codec.rate);
        ASSERT_FALSE(plain.isEmpty());
        const Converted whole = convert(plain);
        ASSERT_EQ(whole.end.end, "Done");
        const struct {
            const char *name;
            QByteArray bytes;
        } cases[] = {
            {"a checksum failing, middle", changed(plain, badChecksum, "middle")},
            {"a checksum failing, last page", changed(plain, badChecksum, "last")},
            {"a page cut short, middle", changed(plain, cutShort, "middle")},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            const Converted got = convert(c.bytes);
            EXPECT_EQ(got.end.end, "Done") << got.end.text.toStdString();
            // two pages at the most: the damaged one, and a packet it began on the next
            EXPECT_GE(got.written, whole.written - qint64(0.45 * codec.rate));
            EXPECT_LE(got.written, whole.written);
        }
        // no header to decode by: refused, with a word of why
        const Converted headless = convert(changed(plain, badChecksum, "first"));
        EXPECT_EQ(headless.end.end, "Error");
        EXPECT_FALSE(headless.end.text.isEmpty());
    }
}

// Two files of other serials joined: damage in the second link costs what it costs in a file of its
// own; where its first page is damaged, the first link is converted and the conversion ends
// "damaged or cut short" with how far it got, never refused as a file that cannot be decoded.
TEST(DamagedOgg, AChainWhoseLaterLinkCannotBeReadSaysHowFarItGot)
{
    for (const Codec &codec : kCodecs) {
        SCOPED_TRACE(codec.name);
        const QByteArray plain = encoded(codec.name, codec.rate);
        ASSERT_FALSE(plain.isEmpty());
        const QByteArray first = hostile::OggWithSerial(plain, 111), second = hostile::OggWithSerial(plain, 222);
        const Converted whole = convert(first + second);
        ASSERT_EQ(whole.end.end, "Done");
        ASSERT_GT(whole.written, qint64(2 * (kSeconds - 0.1) * codec.rate));

        const Converted middle = convert(first + changed(second, badChecksum, "middle"));
        EXPECT_EQ(middle.end.end, "Done") << middle.end.text.toStdString();
        EXPECT_GE(middle.written, whole.written - qint64(0.45 * codec.rate));

        const Converted headless = convert(first + changed(second, badChecksum, "first"));
        if (codec.rate == 16000) {
            // a short Speex file is counted packet by packet, on the pages FFmpeg reads: the row is
            // the first link's, all of which is converted
            EXPECT_EQ(headless.end.end, "Done") << headless.end.text.toStdString();
            EXPECT_EQ(headless.row, whole.written / 2);
            EXPECT_EQ(headless.written, whole.written / 2);
            continue;
        }
        EXPECT_EQ(headless.end.end, "Error");
        EXPECT_EQ(headless.end.code, 4);
        EXPECT_EQ(headless.end.text,
                  QStringLiteral("\"%1\" is damaged or cut short: it ends at %2 of %3 seconds.")
                      .arg(headless.path)
                      .arg(double(whole.written / 2) / codec.rate, 0, 'f', 1)
                      .arg(double(headless.row) / codec.rate, 0, 'f', 1));
        // the first link is written all the same
        EXPECT_EQ(headless.written, whole.written / 2);
    }
}

// Files of more than a few blocks, which are searched rather than walked page by page: junk behind
// every page of sound (false pages of the stream's own serial, stray bytes) leaves the links as
// they are. Each converts whole, and its row is what is converted: one link, two of other
// serials, and two of one serial.
TEST(DamagedOgg, JunkBehindEveryPageOfALongFileLeavesItsLinks)
{
    for (const Codec &codec : kCodecs) {
        SCOPED_TRACE(codec.name);
        ffmpegshapes::OggEncoding e;
        e.codec = codec.name;
        e.source = QStringLiteral("aevalsrc=exprs='0.9*sin(2*PI*(300+200*sin(t))*t)'");
        e.seconds = 24;
        e.rate = codec.rate;
        e.channels = 1;
        e.muxer = kPages;
        const QByteArray plain = ffmpegshapes::EncodedOgg(e);
        ASSERT_FALSE(plain.isEmpty());
        const Converted whole = convert(plain);
        ASSERT_EQ(whole.end.end, "Done");
        const QByteArray one = hostile::OggWithSerial(plain, 111), other = hostile::OggWithSerial(plain, 222);
        const auto stray = [](const QByteArray &) { return QByteArray(10000, char(0xA5)); };
        const struct {
            const char *name;
            QByteArray bytes;
            int links;
        } cases[] = {
            {"false pages, one link", withJunk(plain, falsePagesBehind), 1},
            {"false pages, two serials", withJunk(one + other, falsePagesBehind), 2},
            {"false pages, one serial twice", withJunk(one + one, falsePagesBehind), 2},
            {"stray bytes, one link", withJunk(plain, stray), 1},
            {"stray bytes, two serials", withJunk(one + other, stray), 2},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_GT(c.bytes.size(), 1 << 20);
            const Converted got = convert(c.bytes);
            EXPECT_EQ(got.end.end, "Done") << got.end.text.toStdString();
            EXPECT_EQ(got.written, c.links * whole.written);
            EXPECT_EQ(got.row, got.written);
        }
    }
}
