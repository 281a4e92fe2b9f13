// Ogg files whose granule positions mislead: a stream's one page of sound stating a position its
// packets cannot reach, a last page with no position, a last position that falls below the page
// before. The length a row shows is counted from the packets, as long as what the conversion
// writes, and the file converts.
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "engines/PlayerEngine.h"
#include "engines/ffmpeg/AudioDecoder.h"
#include "support/EngineEvents.h"
#include "support/FfmpegShapes.h"
#include "support/HostileFiles.h"
#include "support/TestEnv.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

using ffmpegshapes::OggEncoding;
using fixtures::EndRecorder;
using fixtures::JobEnd;

namespace {

// a saw: every sample differs from its neighbours
const QString kSaw = QStringLiteral("aevalsrc=exprs='0.9*(2*mod(50*t,1)-1)'");
// pages of a fifth of a second; without it the ffmpeg program's muxer closes one a second
const QStringList kPages = {QStringLiteral("-page_duration"), QStringLiteral("200000")};

QByteArray encoded(const char *codec, double seconds, int rate, const QStringList &muxer = kPages)
{
    OggEncoding e;
    e.codec = codec;
    e.source = kSaw;
    e.seconds = seconds;
    e.rate = rate;
    e.channels = codec == QByteArrayLiteral("libspeex") ? 1 : 2;
    e.muxer = muxer;
    return ffmpegshapes::EncodedOgg(e);
}

// The granule position of the file's page `fromEnd` pages before its last.
qint64 granuleOf(const QByteArray &ogg, int fromEnd)
{
    const QList<QByteArray> pages = hostile::OggPagesOf(ogg);
    return pages.size() > fromEnd ? qFromLittleEndian<qint64>(pages[pages.size() - 1 - fromEnd].constData() + 6) : 0;
}

// The file with the granule position of its last page set to `granule`, the page summed anew.
QByteArray withLastGranule(const QByteArray &ogg, qint64 granule)
{
    QList<QByteArray> pages = hostile::OggPagesOf(ogg);
    if (pages.isEmpty())
        return QByteArray();
    QByteArray &page = pages.last();
    qToLittleEndian<qint64>(granule, page.data() + 6);
    qToLittleEndian<quint32>(0, page.data() + 22);
    qToLittleEndian<quint32>(hostile::OggChecksum(page), page.data() + 22);
    return pages.join();
}

// The converter to 16-bit WAV at the source's rate and channels.
JobEnd convertToWav(const QString &source, const QString &dest)
{
    std::unique_ptr<ConverterEngine> e(Engines::NewConverterEngine(nullptr));
    e->SetOutputFormat(DestWav);
    e->SetWavFormat({0, 0, 16});
    EndRecorder rec(*e, &ConverterEngine::Done);
    e->SetSourceFile(source);
    e->SetDestinationFile(dest);
    e->StartConversion();
    return rec.Wait();
}

} // namespace

TEST(MisleadingOgg, TheRowIsWhatTheConversionWritesAndTheFileConverts)
{
    const struct {
        const char *codec;
        int rate;
    } codecs[] = {{"libvorbis", 44100}, {"libopus", 48000}, {"flac", 44100}, {"libspeex", 16000}};
    for (const auto &codec : codecs) {
        SCOPED_TRACE(codec.codec);
        const QByteArray plain = encoded(codec.codec, 1.5, codec.rate);
        // 0.3 s on the one page the muxer closes a second after the start
        const QByteArray onePage = encoded(codec.codec, 0.3, codec.rate, {});
        ASSERT_FALSE(plain.isEmpty() || onePage.isEmpty());
        const QList<QByteArray> pages = hostile::OggPagesOf(onePage);
        ASSERT_EQ(
            std::count_if(pages.begin(), pages.end(),
                          [](const QByteArray &page) { return qFromLittleEndian<qint64>(page.constData() + 6) > 0; }),
            1);
        const QByteArray impossible = withLastGranule(onePage, granuleOf(onePage, 0) * 1000);
        const QByteArray unstated = withLastGranule(plain, -1);
        const QByteArray fallen = withLastGranule(plain, granuleOf(plain, 1) - 1000);
        const auto second = [](const QByteArray &link) { return hostile::OggWithSerial(link, 4242); };
        const struct {
            const char *name;
            QByteArray bytes;
            double seconds; // what its links hold, at the least
        } cases[] = {
            {"one page of sound, a position 1000 times what it holds", impossible, 0.3},
            {"... as link 2", plain + second(impossible), 1.8},
            {"a last page without a position", unstated, 1.5},
            {"... in link 1 of 2", unstated + second(plain), 3.0},
            {"... in link 2 of 2", plain + second(unstated), 3.0},
            {"a last position fallen below the page before", fallen, 1.5},
            {"... in link 1 of 2", fallen + second(plain), 3.0},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            const QString dir = testenv::NewFolder(QStringLiteral("misleading"));
            const QString path = testenv::WriteFile(dir + "odd.ogg", c.bytes);
            const auto decoder = ffmpeg::AudioDecoder::Open(path);
            ASSERT_TRUE(decoder);
            const qint64 row = decoder->DurationSamples();
            const JobEnd end = convertToWav(path, dir + "odd.wav");
            ASSERT_EQ(end.end, "Done") << end.text.toStdString();
            const fixtures::AudioShape shape = fixtures::DecodedShape(dir + "odd.wav");
            ASSERT_EQ(shape.rate, codec.rate);
            const qint64 written = fixtures::WavData(dir + "odd.wav").size() / (2 * shape.channels);
            EXPECT_EQ(row, written);
            // no length the positions made up; nothing of the sound lost but, of Opus, a last page
            // (a fifth of a second) that FFmpeg's reader cannot time and drops
            EXPECT_GE(written, qint64((c.seconds - 0.25) * codec.rate));
            EXPECT_LE(written, qint64((c.seconds + 0.05) * codec.rate));
        }
    }
}

// A file whose length neither its positions nor its packets tell (an empty packet among the sound
// of a stream whose last position falls): a look from the window's thread (a row's select, an
// item's properties) leaves its length unknown rather than decode it there; a list's worker and
// the conversion decode it, and agree.
TEST(MisleadingOgg, ALookFromTheWindowsThreadDecodesNothing)
{
    QList<ffmpegshapes::OggPacket> packets = ffmpegshapes::OggPackets(encoded("libvorbis", 1.5, 44100));
    ASSERT_GT(packets.size(), 10);
    ffmpegshapes::OggPacket empty = packets[8];
    empty.data.clear();
    packets.insert(9, empty);
    const QByteArray bytes = ffmpegshapes::OggOf(packets);
    const QString dir = testenv::NewFolder(QStringLiteral("uncounted"));
    const QString path = testenv::WriteFile(dir + "odd.ogg", withLastGranule(bytes, granuleOf(bytes, 1) - 1000));

    const auto look = ffmpeg::AudioDecoder::Open(path, nullptr, ffmpeg::AudioDecoder::Uncounted::Unknown);
    ASSERT_TRUE(look);
    EXPECT_EQ(look->DurationSamples(), -1);
    std::unique_ptr<PlayerEngine> player(Engines::NewPlayerEngine(nullptr));
    ASSERT_EQ(player->OpenFile(path), 0);
    EXPECT_EQ(player->LengthSeconds(), 0.0);
    std::unique_ptr<ConverterEngine> window(Engines::NewConverterEngine(nullptr));
    ASSERT_EQ(window->OpenFile(path), 0);
    EXPECT_EQ(window->DurationMs(), 0);

    // a worker's converter, as the list's measuring makes one
    qint32 workerMs = -1;
    std::thread worker([&] {
        const std::unique_ptr<ConverterEngine> own(window->NewProbeInstance());
        if (own && own->OpenFile(path) == 0)
            workerMs = own->DurationMs();
    });
    worker.join();
    const JobEnd end = convertToWav(path, dir + "odd.wav");
    ASSERT_EQ(end.end, "Done") << end.text.toStdString();
    const qint64 written = fixtures::WavData(dir + "odd.wav").size() / 4;
    EXPECT_NEAR(workerMs, 1000.0 * double(written) / 44100, 1.0);
    EXPECT_GT(written, 44100);
}
