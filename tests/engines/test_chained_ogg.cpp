// Chained Ogg files (whole Ogg files one behind the other, each link of its own rate and channels)
// through every job that decodes: the length a row shows is what each job writes, cuts are as long
// as their seconds say, each link sounds as it does alone, a seek lands in the link that holds it,
// and chains whose pages mislead last as long as their decoding.
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "engines/JoinEngine.h"
#include "engines/PlayerEngine.h"
#include "engines/burn/CdAudio.h"
#include "engines/ffmpeg/AudioDecoder.h"
#include "support/EditorHarness.h"
#include "support/EngineEvents.h"
#include "support/FfmpegShapes.h"
#include "support/HostileFiles.h"
#include "support/PlayerHarness.h"
#include "support/ProcessReads.h"
#include "support/TestEnv.h"
#include "support/ViewShapes.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

extern "C" {
#include <libavutil/samplefmt.h>
}

using ffmpegshapes::OggEncoding;
using fixtures::EndRecorder;
using fixtures::JobEnd;

namespace {

const QString kTone = QStringLiteral("sine=frequency=440");
// a saw of 50 Hz: neighbouring samples differ, so a frame out of place shows
const QString kSaw = QStringLiteral("aevalsrc=exprs='0.9*(2*mod(50*t,1)-1)'");

// Pages of a fifth of a second, as encoders that close a page every few kilobytes write them (the
// ffmpeg program's muxer closes one a second: a short link's sound would stand on one page).
const QStringList kPages = {QStringLiteral("-page_duration"), QStringLiteral("200000")};

OggEncoding encoding(const char *codec, const QString &source, double seconds, int rate, int channels,
                     const QStringList &muxer = kPages)
{
    OggEncoding e;
    e.codec = codec;
    e.source = source;
    e.seconds = seconds;
    e.rate = rate;
    e.channels = channels;
    e.muxer = muxer;
    return e;
}

// Short pages and that serial number (the ffmpeg program's muxer takes it when it is bit exact).
QStringList serial(int number)
{
    return kPages
        + QStringList{QStringLiteral("-fflags"), QStringLiteral("+bitexact"), QStringLiteral("-serial_offset"),
                      QString::number(number)};
}

// The files one behind the other; empty when one could not be made.
QByteArray chained(const QList<QByteArray> &links)
{
    QByteArray out;
    for (const QByteArray &link : links) {
        if (link.isEmpty())
            return QByteArray();
        out += link;
    }
    return out;
}

QByteArray chainOf(const QList<OggEncoding> &links)
{
    QList<QByteArray> files;
    for (const OggEncoding &e : links)
        files << ffmpegshapes::EncodedOgg(e);
    return chained(files);
}

// The length the items list shows for the file: the converter's.
qint32 rowMs(const QString &path)
{
    std::unique_ptr<ConverterEngine> e(Engines::NewConverterEngine(nullptr));
    return e->OpenFile(path) == 0 ? e->DurationMs() : -1;
}

// The real converter to WAV of that many bits, at the source's rate and channels: the whole file,
// or `length` whole seconds from `start` (-1: to the end), as the splitter asks for a piece.
JobEnd convertToWav(const QString &source, const QString &dest, qint16 bits = 16, qint32 start = -1, qint32 length = -1)
{
    std::unique_ptr<ConverterEngine> e(Engines::NewConverterEngine(nullptr));
    e->SetOutputFormat(DestWav);
    e->SetWavFormat({0, 0, bits});
    EndRecorder rec(*e, &ConverterEngine::Done);
    e->SetSourceFile(source);
    if (start >= 0) {
        e->SetRangeStart(start);
        e->SetRangeLength(length);
    }
    e->SetDestinationFile(dest);
    e->StartConversion();
    return rec.Wait();
}

// Frames of a 16-bit WAV file of that many channels.
qint64 wavFrames(const QString &path, int channels)
{
    return fixtures::WavData(path).size() / (2 * channels);
}

double msOf(qint64 frames, int rate)
{
    return 1000.0 * double(frames) / rate;
}

QVector<float> floats(const QByteArray &bytes)
{
    QVector<float> out(bytes.size() / qsizetype(sizeof(float)));
    std::memcpy(out.data(), bytes.constData(), size_t(out.size()) * sizeof(float));
    return out;
}

// The samples of a 32-bit conversion that stray by more than a step from the float samples a decoder
// gave (as many, interleaved alike); *first, the index of the first.
qsizetype straying(const QByteArray &converted32, const QVector<float> &own, qsizetype *first)
{
    const auto *converted = reinterpret_cast<const qint32 *>(converted32.constData());
    qsizetype differing = 0;
    *first = -1;
    for (qsizetype i = 0; i < qMin(own.size(), converted32.size() / 4); ++i) {
        const double expected = qBound(-2147483648.0, std::nearbyint(double(own[i]) * 2147483648.0), 2147483647.0);
        if (std::abs(double(converted[i]) - expected) > 1 && differing++ == 0)
            *first = i;
    }
    return differing;
}

// The row shows whole milliseconds. A link converted to the file's rate may also end a sample early
// or late (the resampler's rounding), which stays far within one.
constexpr double kRowMs = 1.0;

} // namespace

// ---- what a row shows is what every job writes --------------------------------------------------

// The splitter's pieces of a 3 s file as its window cuts them (start and length in whole seconds,
// -1 to the end): in 2 parts, in 3 parts, and in pieces of 2 seconds.
struct Piece {
    qint32 start, length;
};
const QList<QList<Piece>> kSplits = {{{0, 2}, {2, -1}}, {{0, 1}, {1, 1}, {2, -1}}, {{0, 2}, {2, 2}}};

TEST(ChainedOgg, EveryJobWritesTheLengthTheRowShows)
{
    const struct {
        const char *name;
        QList<OggEncoding> links; // 3 s together
    } cases[] = {
        {"FLAC 44.1 kHz stereo 2 s + 22.05 kHz mono 1 s",
         {encoding("flac", kTone, 2.0, 44100, 2), encoding("flac", kSaw, 1.0, 22050, 1)}},
        {"FLAC 22.05 kHz mono 1 s + 44.1 kHz stereo 2 s",
         {encoding("flac", kSaw, 1.0, 22050, 1), encoding("flac", kTone, 2.0, 44100, 2)}},
        {"Vorbis 44.1 kHz stereo 1.2 s + 22.05 kHz mono 1 s + 48 kHz stereo 0.8 s",
         {encoding("libvorbis", kTone, 1.2, 44100, 2), encoding("libvorbis", kSaw, 1.0, 22050, 1),
          encoding("libvorbis", kTone, 0.8, 48000, 2)}},
        {"Opus stereo 1.5 s + mono 1.5 s",
         {encoding("libopus", kTone, 1.5, 48000, 2), encoding("libopus", kSaw, 1.5, 48000, 1)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = testenv::NewFolder(QStringLiteral("chainjobs"));
        const QByteArray bytes = chainOf(c.links);
        ASSERT_FALSE(bytes.isEmpty());
        const QString chain = testenv::WriteFile(dir + "chain.ogg", bytes);
        // every job writes the file in its first link's shape
        const int rate = c.links.first().rate;
        const int channels = c.links.first().channels;

        const qint32 row = rowMs(chain);
        EXPECT_NEAR(row, 3000, kRowMs);

        const JobEnd whole = convertToWav(chain, dir + "whole.wav");
        ASSERT_EQ(whole.end, "Done") << whole.text.toStdString();
        const fixtures::AudioShape shape = fixtures::DecodedShape(dir + "whole.wav");
        EXPECT_EQ(shape.rate, rate);
        EXPECT_EQ(shape.channels, channels);
        const qint64 total = wavFrames(dir + "whole.wav", channels);
        EXPECT_NEAR(msOf(total, rate), row, kRowMs);

        // every piece exactly as long as its range, the pieces the whole end to end
        for (const QList<Piece> &split : kSplits) {
            QByteArray pieces;
            for (const Piece &p : split) {
                SCOPED_TRACE(QStringLiteral("piece %1/%2").arg(p.start).arg(p.length).toStdString());
                const QString out = dir + QStringLiteral("piece-%1-%2.wav").arg(p.start).arg(p.length);
                const JobEnd end = convertToWav(chain, out, 16, p.start, p.length);
                ASSERT_EQ(end.end, "Done") << end.text.toStdString();
                const qint64 from = qint64(p.start) * rate;
                const qint64 rest = total - from;
                EXPECT_EQ(wavFrames(out, channels), p.length < 0 ? rest : qMin(qint64(p.length) * rate, rest));
                pieces += fixtures::WavData(out);
            }
            EXPECT_TRUE(pieces == fixtures::WavData(dir + "whole.wav"));
        }

        // the joiner: the chain twice, whole each time
        std::unique_ptr<JoinEngine> joiner(Engines::NewJoinEngine(nullptr));
        joiner->SetOutputFormat(DestWav);
        joiner->SetWavFormat({0, 0, 16});
        ASSERT_TRUE(joiner->AddItem(chain, -1, -1));
        ASSERT_TRUE(joiner->AddItem(chain, -1, -1));
        EndRecorder joined(*joiner, &JoinEngine::Done);
        joiner->SetDestinationFile(dir + "joined.wav");
        joiner->StartJoin();
        const JobEnd joinEnd = joined.Wait();
        ASSERT_EQ(joinEnd.end, "Done") << joinEnd.text.toStdString();
        EXPECT_EQ(wavFrames(dir + "joined.wav", channels), 2 * total);

        // the CD burner's cache: CD audio of the whole
        const std::atomic_bool abort(false);
        const burner::CdAudioResult cd = burner::DecodeToCdAudio(chain, dir + "cache.wav", abort, {});
        ASSERT_TRUE(cd.ok) << cd.error.toStdString();
        EXPECT_NEAR(msOf(cd.dataBytes / burner::CdFrameBytes, burner::CdSampleRate), row, kRowMs);

        // the editor: shown as long as the row, and its untouched whole selection saved to the last sample
        fixtures::Editor ed;
        ASSERT_TRUE(ed.Open(chain));
        EXPECT_EQ(ed.info.rate, rate);
        EXPECT_EQ(ed.info.channels, channels);
        EXPECT_NEAR(msOf(ed.info.total, rate), row, kRowMs);
        EXPECT_EQ(ed.Save(chain, dir + "saved.wav", 0, ed.info.seconds * 1000), "SaveDone");
        EXPECT_EQ(wavFrames(dir + "saved.wav", channels), total);
    }
}

// ---- each link sounds as it does alone ----------------------------------------------------------

// Two links of one shape and other sounds: the conversion holds exactly what each link decodes to
// as a file of its own, one behind the other, and nothing of one in the other at the seam.
TEST(ChainedOgg, AConversionHoldsEachLinksOwnDecodeEndToEnd)
{
    const QString dir = testenv::NewFolder(QStringLiteral("chainseam"));
    const QByteArray saw = ffmpegshapes::EncodedOgg(encoding("libvorbis", kSaw, 1.3, 44100, 2));
    const QByteArray tone = ffmpegshapes::EncodedOgg(encoding("libvorbis", kTone, 1.1, 44100, 2));
    ASSERT_FALSE(saw.isEmpty() || tone.isEmpty());
    const QVector<float> own = floats(fixtures::DecodedBytes(testenv::WriteFile(dir + "saw.ogg", saw))
                                      + fixtures::DecodedBytes(testenv::WriteFile(dir + "tone.ogg", tone)));
    const QString chain = testenv::WriteFile(dir + "chain.ogg", saw + tone);

    // 32-bit samples hold each float sample the decoder gives to within one step
    const JobEnd end = convertToWav(chain, dir + "chain.wav", 32);
    ASSERT_EQ(end.end, "Done") << end.text.toStdString();
    const QByteArray data = fixtures::WavData(dir + "chain.wav");
    ASSERT_EQ(data.size() / 4, own.size());
    qsizetype first = -1;
    EXPECT_EQ(straying(data, own, &first), 0) << "the first at frame " << first / 2 << " of " << own.size() / 2;
}

// Two files of one encoder of one serial, the second beginning with silence about as long as the
// first: over half a megabyte, whose search takes the second's pages past the silence for the
// first's (its row the second's length alone). Decoding meets the second's header amid the sound:
// the conversion holds the two files' own decodes one behind the other, the second's decoded
// afresh, as when it is alone: of Vorbis without the sound of its first packet, of Opus without its
// pre-skip (the encoder's delay).
TEST(ChainedOgg, AMisreadLinkOfOneSerialConvertsAsItsOwnFile)
{
    const QString dir = testenv::NewFolder(QStringLiteral("oneserialseam"));
    const struct {
        const char *codec;
        int rate;
        double first, quiet, then; // seconds
    } cases[] = {
        {"libopus", 48000, 60, 63, 20},
        {"libvorbis", 44100, 10, 10.5, 60},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.codec);
        const QStringList muxer = {"-b:a", "64k", "-fflags", "+bitexact", "-serial_offset", "0"};
        const QString quietThenNoise =
            QStringLiteral("aevalsrc=exprs='if(lt(t,%1),0,0.5*(2*random(1)-1))'").arg(c.quiet);
        const QByteArray first = ffmpegshapes::EncodedOgg(
            encoding(c.codec, QStringLiteral("anoisesrc=color=pink:seed=1"), c.first, c.rate, 1, muxer));
        const QByteArray second =
            ffmpegshapes::EncodedOgg(encoding(c.codec, quietThenNoise, c.quiet + c.then, c.rate, 1, muxer));
        ASSERT_FALSE(first.isEmpty() || second.isEmpty());
        const QString firstPath = testenv::WriteFile(dir + "first.ogg", first);
        const QString secondPath = testenv::WriteFile(dir + "second.ogg", second);
        const QString joined = testenv::WriteFile(dir + "joined.ogg", first + second);
        ASSERT_EQ(rowMs(joined), rowMs(secondPath)) << "the search no longer reads the file as one link";

        const QByteArray firstDecoded = fixtures::DecodedBytes(firstPath);
        const QVector<float> own = floats(firstDecoded + fixtures::DecodedBytes(secondPath));
        const JobEnd end = convertToWav(joined, dir + "joined.wav", 32);
        ASSERT_EQ(end.end, "Done") << end.text.toStdString();
        const QByteArray data = fixtures::WavData(dir + "joined.wav");
        EXPECT_EQ(data.size() / 4 - own.size(), 0) << "samples more than the two files hold";
        qsizetype at = -1;
        EXPECT_EQ(straying(data, own, &at), 0)
            << "the first " << at - firstDecoded.size() / qsizetype(sizeof(float)) << " samples from the seam";
    }
}

// ---- the player seeks in a chain ---------------------------------------------------------------

// Seeks inside the first link and inside the second, whose rate and channels differ from the
// file's. What plays from the target on must be the file's own decode from there to its end, frame
// for frame and as long: no alignment and no tolerance is allowed. A seek goes back to a page at or
// before the target and the player drops what comes before it, so from the target on even a link
// converted to the file's rate goes through the same computation, with the resampler's history
// filled, as when the file is decoded from its start; and the device takes floats as they come.
TEST(ChainedOgg, APlayerSeekLandsInTheLinkThatHoldsItAndPlaysOnThroughTheRest)
{
    const struct {
        const char *name;
        QList<OggEncoding> links;
        QList<qint32> seconds; // where the seeks go
    } cases[] = {
        {"44.1 kHz stereo saw 1.5 s + 22.05 kHz mono tone 2.5 s",
         {encoding("libvorbis", kSaw, 1.5, 44100, 2), encoding("libvorbis", kTone, 2.5, 22050, 1)},
         {1, 2, 3}},
        {"22.05 kHz mono tone 1.5 s + 48 kHz stereo saw 2.5 s",
         {encoding("libvorbis", kTone, 1.5, 22050, 1), encoding("libvorbis", kSaw, 2.5, 48000, 2)},
         {1, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = chainOf(c.links);
        ASSERT_FALSE(bytes.isEmpty());
        const QString chain = testenv::WriteFile(testenv::NewFolder(QStringLiteral("chainseek")) + "chain.ogg", bytes);
        const int rate = c.links.first().rate;
        const int channels = c.links.first().channels;
        const QByteArray decoded = fixtures::DecodedBytes(chain);
        // the device's silence is left out of what it played: the sound must have no silent frame
        ASSERT_EQ(fixtures::Audible(decoded, 4 * channels).size(), decoded.size());
        const QVector<float> file = floats(decoded);
        const qint64 length = file.size() / channels;
        for (const qint32 s : c.seconds) {
            SCOPED_TRACE(QStringLiteral("seek to %1 s").arg(s).toStdString());
            const QVector<float> played = floats(fixtures::Audible(
                fixtures::PlayThroughDisk(chain, [s](PlayerEngine &player) { player.Seek(s); }), 4 * channels));
            const qint64 frames = played.size() / channels;
            const auto same = [&](qint64 p, qint64 f) {
                return std::equal(played.begin() + p * channels, played.begin() + (p + 1) * channels,
                                  file.begin() + f * channels);
            };
            // what the device may have taken of the file's start before the seek reached it
            qint64 before = 0;
            while (before < frames && same(before, before))
                ++before;
            const qint64 target = qint64(s) * rate;
            ASSERT_LT(before, target);
            // where in the file the sound after the seek starts, to say how far off it landed
            const auto startsAt = [&](qint64 f) {
                for (qint64 i = 0; i < 64; ++i)
                    if (before + i >= frames || f + i >= length || !same(before + i, f + i))
                        return false;
                return true;
            };
            qint64 landed = -1;
            for (qint64 d = 0; d <= rate / 2 && landed < 0; ++d)
                landed = startsAt(target - d) ? target - d : startsAt(target + d) ? target + d : -1;
            ASSERT_GE(landed, 0) << "the sound after the seek is no stretch of the file near the target";
            EXPECT_EQ(landed, target);
            EXPECT_EQ(frames - before, length - target);
            // and from there on every frame of every later link, to the file's end
            qint64 differing = 0, first = -1;
            for (qint64 i = 0; before + i < frames && landed + i < length; ++i)
                if (!same(before + i, landed + i) && differing++ == 0)
                    first = i;
            EXPECT_EQ(differing, 0) << "the first one " << first << " frames after where it landed";
            EXPECT_EQ(frames - before, length - landed);
        }
    }
}

// ---- chains whose pages mislead ---------------------------------------------------------------

namespace {

// The file with the granule position of its last page set to `granule`, the page summed anew.
QByteArray withLastGranule(QByteArray ogg, qint64 granule)
{
    qsizetype last = -1;
    for (qsizetype at = 0; at + 27 <= ogg.size() && ogg.mid(at, 4) == "OggS";) {
        last = at;
        const int segments = uchar(ogg.at(at + 26));
        at += 27 + segments;
        for (int i = 0; i < segments; ++i)
            at += uchar(ogg.at(last + 27 + i));
    }
    if (last < 0)
        return QByteArray();
    qToLittleEndian<qint64>(granule, ogg.data() + last + 6);
    qToLittleEndian<quint32>(0, ogg.data() + last + 22);
    qToLittleEndian<quint32>(hostile::OggChecksum(ogg.mid(last)), ogg.data() + last + 22);
    return ogg;
}

} // namespace

// One serial number for every link, serials that come back (A, B, A, B), positions no encoder
// writes, sound that stands on one page, streams begun amid the sound behind a page of it flagged
// as a stream's first: the row shows what the conversion decodes, and for a file of more than half
// a megabyte, which the search reads a few pages of each link of, too.
TEST(ChainedOgg, ChainsWhosePagesMisleadLastAsLongAsTheirDecoding)
{
    const auto noise = [](int seed, int number) {
        const QString pink = QStringLiteral("anoisesrc=color=pink:seed=%1").arg(seed);
        return ffmpegshapes::EncodedOgg(encoding("libvorbis", pink, 15.0, 44100, 2, serial(number)));
    };
    const QByteArray noiseA = noise(1, 7), noiseA2 = noise(2, 7);
    const QByteArray noiseB = hostile::OggWithSerial(noiseA2, 9);
    const QByteArray flacA = ffmpegshapes::EncodedOgg(encoding("flac", kTone, 1.0, 44100, 2, serial(5)));
    const QByteArray flacA2 = ffmpegshapes::EncodedOgg(encoding("flac", kSaw, 1.0, 22050, 1, serial(5)));
    // Speex positions leave out the encoder's delay, which its decoding gives
    const QByteArray speexA = ffmpegshapes::EncodedOgg(encoding("libspeex", kTone, 1.0, 16000, 1, serial(3)));
    const QByteArray speexA2 = ffmpegshapes::EncodedOgg(encoding("libspeex", kSaw, 1.0, 16000, 1, serial(3)));
    const QByteArray toneA = ffmpegshapes::EncodedOgg(encoding("libvorbis", kTone, 0.6, 44100, 2, serial(1)));
    const QByteArray sawB = ffmpegshapes::EncodedOgg(encoding("libvorbis", kSaw, 0.4, 22050, 1, serial(2)));
    const QByteArray tone = ffmpegshapes::EncodedOgg(encoding("libvorbis", kTone, 1.5, 44100, 2));
    const QByteArray saw = ffmpegshapes::EncodedOgg(encoding("libvorbis", kSaw, 1.0, 44100, 2));
    // the ffmpeg program's pages of a second: each link's sound on its one page
    const QByteArray onePageTone = ffmpegshapes::EncodedOgg(encoding("libvorbis", kTone, 0.6, 44100, 2, {}));
    const QByteArray onePageSaw = ffmpegshapes::EncodedOgg(encoding("libvorbis", kSaw, 0.4, 22050, 1, {}));
    const qint64 absurd = qint64(1) << 40; // 289 days at 44.1 kHz
    const struct {
        const char *name;
        QByteArray bytes;
        double seconds;   // what its links hold
        double paddingMs; // decoded beyond that where the end's position cannot be believed (the last
                          // packet's padding, half a long block at most)
    } cases[] = {
        {"one serial, FLAC 44.1 kHz stereo + 22.05 kHz mono", chained({flacA, flacA2}), 2.0, 0},
        {"one serial, four links of noise", chained({noiseA, noiseA2, noiseA, noiseA2}), 60.0, 0},
        {"one serial, Speex", chained({speexA, speexA2}), 2.0, 0},
        {"serials A, B, A, B", chained({toneA, sawB, toneA, sawB}), 2.0, 0},
        {"serials A, B, A, B, four links of noise", chained({noiseA, noiseB, noiseA, noiseB}), 60.0, 0},
        {"an absurd last granule position", withLastGranule(tone, absurd), 1.5, 24},
        {"an absurd granule position in the last link", chained({saw, withLastGranule(tone, absurd)}), 2.5, 24},
        {"an absurd granule position in the first link", chained({withLastGranule(saw, absurd), tone}), 2.5, 24},
        {"links whose sound stands on one page", chained({onePageTone, onePageSaw}), 1.0, 0},
        {"Speex streams begun amid the sound", viewshapes::WithSpeexAmidSound(tone, 2, "Amid"), 1.5, 0},
        {"Speex streams begun near the end",
         viewshapes::WithSpeexBehindPage(tone, hostile::OggPagesOf(tone).size() - 2, 1, "Amid"), 1.5, 0},
    };
    ASSERT_GT(cases[1].bytes.size(), 512 * 1024);
    ASSERT_GT(cases[4].bytes.size(), 512 * 1024);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const QString dir = testenv::NewFolder(QStringLiteral("oddchain"));
        const QString path = testenv::WriteFile(dir + "odd.ogg", c.bytes);
        const qint32 row = rowMs(path);
        const JobEnd end = convertToWav(path, dir + "odd.wav");
        ASSERT_EQ(end.end, "Done") << end.text.toStdString();
        const fixtures::AudioShape shape = fixtures::DecodedShape(dir + "odd.wav");
        const double converted = msOf(wavFrames(dir + "odd.wav", shape.channels), shape.rate);
        EXPECT_NEAR(row, converted, kRowMs);
        EXPECT_GE(converted, c.seconds * 1000 - kRowMs);
        EXPECT_LE(converted, c.seconds * 1000 + c.paddingMs + kRowMs);
    }
}

// ---- links found whatever their serials ---------------------------------------------------------

// Chains past the size that is walked page by page (half a megabyte), each link's sound over more
// than the first block the search walks: files of one encoder with one serial joined, the longer
// link last, and a serial that comes back behind another. The row is as long as the links
// together, the editor's untouched whole selection saves all of it, and the decode is each link's
// own decode one behind the other.
TEST(ChainedOgg, LinksAreFoundWhateverTheirSerialsPastTheWalkedSize)
{
    const auto noise = [](const char *codec, int seed, double seconds, int number, const char *bitrate = "256k") {
        const QString white = QStringLiteral("anoisesrc=color=white:seed=%1").arg(seed);
        // a high bitrate: a few seconds take hundreds of kilobytes
        return encoding(codec, white, seconds, 44100, 2, serial(number) + QStringList{"-b:a", bitrate});
    };
    // the ffmpeg program's own pages, of a second each
    const auto secondPages = [](OggEncoding e) {
        e.muxer = e.muxer.mid(kPages.size());
        return e;
    };
    const struct {
        const char *name;
        QList<OggEncoding> links;
    } cases[] = {
        {"Vorbis, one serial, 5 s + 14 s", {noise("libvorbis", 1, 5, 0), noise("libvorbis", 2, 14, 0)}},
        {"FLAC, one serial, 1 s + 3 s", {noise("flac", 1, 1, 0), noise("flac", 2, 3, 0)}},
        {"Opus, one serial, 6 s + 16 s", {noise("libopus", 1, 6, 0), noise("libopus", 2, 16, 0)}},
        // pages of as many seconds, a quarter as large: the later link's numbers grow four times as fast
        {"Vorbis, one serial, 256 kbit/s 10 s + 64 kbit/s 60 s",
         {secondPages(noise("libvorbis", 1, 10, 0)), secondPages(noise("libvorbis", 2, 60, 0, "64k"))}},
        {"Vorbis, serials A, B, A, 5 s + 3 s + 12 s",
         {noise("libvorbis", 1, 5, 7), noise("libvorbis", 2, 3, 9), noise("libvorbis", 3, 12, 7)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = testenv::NewFolder(QStringLiteral("serials"));
        QList<QByteArray> files;
        QByteArray own; // each link decoded as the file it was
        for (const OggEncoding &e : c.links) {
            files << ffmpegshapes::EncodedOgg(e);
            ASSERT_FALSE(files.last().isEmpty());
            own += fixtures::DecodedBytes(
                testenv::WriteFile(dir + QStringLiteral("link%1.ogg").arg(files.size()), files.last()));
        }
        const QByteArray bytes = chained(files);
        ASSERT_GT(bytes.size(), 512 * 1024);
        ASSERT_GT(files.first().size(), 128 * 1024);
        const QString chain = testenv::WriteFile(dir + "chain.ogg", bytes);
        const std::unique_ptr<ffmpeg::AudioDecoder> decoder = ffmpeg::AudioDecoder::Open(chain);
        ASSERT_TRUE(decoder);
        const qint64 frameBytes = qint64(decoder->Channels()) * av_get_bytes_per_sample(decoder->SampleFormat());
        const qint64 frames = own.size() / frameBytes;

        EXPECT_EQ(decoder->DurationSamples(), frames);
        EXPECT_NEAR(rowMs(chain), msOf(frames, decoder->SampleRate()), kRowMs);
        const QByteArray decoded = fixtures::DecodedBytes(chain);
        EXPECT_EQ(decoded.size() / frameBytes, frames);
        const qint64 second = files.size() > 1 ? fixtures::DecodedBytes(dir + "link1.ogg").size() : 0;
        EXPECT_TRUE(decoded.mid(second, 4096 * frameBytes) == own.mid(second, 4096 * frameBytes))
            << "link 2 does not start as its own decode does";
        qsizetype differing = 0;
        while (differing < qMin(decoded.size(), own.size()) && decoded.at(differing) == own.at(differing))
            ++differing;
        EXPECT_EQ(differing, own.size()) << "the first frame not its link's own: " << differing / frameBytes;

        fixtures::Editor ed;
        ASSERT_TRUE(ed.Open(chain));
        EXPECT_EQ(ed.info.total, frames);
        EXPECT_EQ(ed.Save(chain, dir + "saved.wav", 0, ed.info.seconds * 1000), "SaveDone");
        EXPECT_EQ(wavFrames(dir + "saved.wav", decoder->Channels()), frames);
    }
}

// The editor's untouched whole selection is saved to the end of the sound, however long the file was
// measured: here the first link's last page has no position, which measures it a page short.
TEST(ChainedOgg, TheEditorsWholeSaveWritesAllTheSound)
{
    const QString dir = testenv::NewFolder(QStringLiteral("wholesave"));
    const QByteArray tone = ffmpegshapes::EncodedOgg(encoding("libvorbis", kTone, 1.0, 44100, 2));
    const QByteArray saw = ffmpegshapes::EncodedOgg(encoding("libvorbis", kSaw, 2.0, 44100, 2));
    ASSERT_FALSE(tone.isEmpty() || saw.isEmpty());
    const QString chain = testenv::WriteFile(dir + "chain.ogg", withLastGranule(tone, -1) + saw);
    // float stereo: 8 bytes a frame
    const qint64 decoded = fixtures::DecodedBytes(chain).size() / 8;
    ASSERT_GT(decoded, 3 * 44100 - 1024);
    fixtures::Editor ed;
    ASSERT_TRUE(ed.Open(chain));
    EXPECT_EQ(ed.Save(chain, dir + "saved.wav", 0, ed.info.seconds * 1000), "SaveDone");
    EXPECT_EQ(wavFrames(dir + "saved.wav", 2), decoded);
}

// ---- a seek lands where it was asked -------------------------------------------------------------

namespace {

// Seeks in the file (stereo) to the places `targets` gives for its length: from each target on the
// decoder gives what playing on from the start gives there, sample for sample.
void expectSeeksLand(const QString &path, const std::function<QList<qint64>(qint64)> &targets)
{
    const QByteArray whole = fixtures::DecodedBytes(path);
    // float stereo: 8 bytes a frame
    const qint64 length = whole.size() / 8;
    for (const qint64 target : targets(length)) {
        SCOPED_TRACE(QStringLiteral("seek to %1 of %2").arg(target).arg(length).toStdString());
        const std::unique_ptr<ffmpeg::AudioDecoder> decoder = ffmpeg::AudioDecoder::Open(path);
        ASSERT_TRUE(decoder && decoder->Seek(target));
        // a tenth of a second on from the target, or to the end
        const qint64 span = qMin<qint64>(4410, length - target);
        qint64 first = -1;
        const QByteArray after = fixtures::DecodedFrom(*decoder, &first, target + span);
        ASSERT_GE(first, 0);
        ASSERT_LE(first, target);
        ASSERT_GE(first + after.size() / 8, target + span);
        const QByteArray given = after.mid((target - first) * 8, span * 8);
        const QByteArray played = whole.mid(target * 8, span * 8);
        qsizetype same = 0;
        while (same < played.size() && given.at(same) == played.at(same))
            ++same;
        EXPECT_EQ(same, played.size()) << "the first frame not as in playing on: " << same / 8 << " after the target";
    }
}

} // namespace

// Seeks into Vorbis sound that stands on one page, alone and in link 50 of a chain of such links,
// and to just before a seam (between such links, and between links of many pages): from the
// target on the decoder gives what playing on from the start gives there, sample for sample, on
// across the seam.
TEST(ChainedOgg, ASeekLandsWhereItWasAskedInSoundOnOnePageAndAcrossSeams)
{
    const QString dir = testenv::NewFolder(QStringLiteral("seams"));
    // the ffmpeg program's pages of a second: the sound of each on one page
    const QByteArray saw = ffmpegshapes::EncodedOgg(encoding("libvorbis", kSaw, 0.3, 44100, 2, {}));
    const QByteArray tone = ffmpegshapes::EncodedOgg(encoding("libvorbis", kTone, 0.25, 44100, 2, {}));
    const QByteArray pagedSaw = ffmpegshapes::EncodedOgg(encoding("libvorbis", kSaw, 1.3, 44100, 2));
    const QByteArray pagedTone = ffmpegshapes::EncodedOgg(encoding("libvorbis", kTone, 1.1, 44100, 2));
    ASSERT_FALSE(saw.isEmpty() || tone.isEmpty() || pagedSaw.isEmpty() || pagedTone.isEmpty());
    // float stereo: 8 bytes a frame
    const auto frames = [&](const QByteArray &ogg) {
        return fixtures::DecodedBytes(testenv::WriteFile(dir + "link.ogg", ogg)).size() / 8;
    };
    const qint64 sawFrames = frames(saw), toneFrames = frames(tone), pagedSawFrames = frames(pagedSaw);
    QByteArray links; // 60 of them, saw and tone in turn
    for (int i = 0; i < 30; ++i)
        links += saw + tone;
    const qint64 link50 = 25 * sawFrames + 24 * toneFrames; // its first sample: a tone's
    const struct {
        const char *name;
        QByteArray bytes;
        QList<qint64> targets;
    } cases[] = {
        {"sound on one page", saw, {4410, sawFrames / 2, sawFrames - 300}},
        {"link 50 of a chain of links whose sound stands on one page", links, {link50 + 5000}},
        {"just before a seam of links whose sound stands on one page", links, {link50 + toneFrames - 100}},
        {"just before a seam of links of many pages", pagedSaw + pagedTone, {pagedSawFrames - 100}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectSeeksLand(testenv::WriteFile(dir + "seek.ogg", c.bytes), [&](qint64) { return c.targets; });
    }
}

// A chain's bitrate is what its links' sound takes a second: a cover among a link's comments is
// no sound.
TEST(ChainedOgg, AChainsBitrateLeavesItsLinksCoversOut)
{
    const QByteArray first = hostile::OggWithComments({"TITLE=First"});
    const QByteArray plain = first + hostile::OggWithSerial(hostile::OggWithComments({"TITLE=Second"}), 2);
    const QByteArray covered = first + hostile::OggWithSerial(hostile::OggWithCover(2 << 20, "Second", "Artist"), 2);
    ASSERT_GT(covered.size(), plain.size() + (2 << 20));
    const QString dir = testenv::NewFolder(QStringLiteral("chain-bitrate"));
    const auto bitrate = [&](const QString &name, const QByteArray &bytes) {
        const auto decoder = ffmpeg::AudioDecoder::Open(testenv::WriteFile(dir + name, bytes));
        return decoder ? decoder->BitRate() : -1;
    };
    const qint64 own = bitrate("plain.ogg", plain);
    EXPECT_GT(own, 0);
    EXPECT_LT(own, 320000);
    EXPECT_EQ(bitrate("covered.ogg", covered), own);
}

// A file of one link shows the bitrate its chain shows: what its sound's bytes take a second, of
// every codec, not the figure a Vorbis header states nor one that counts a cover for sound.
TEST(ChainedOgg, AFileOfOneLinkHasTheBitrateOfItsChain)
{
    const QString dir = testenv::NewFolder(QStringLiteral("link-bitrate"));
    const auto decoded = [&](const QString &name, const QByteArray &bytes) {
        return ffmpeg::AudioDecoder::Open(testenv::WriteFile(dir + name, bytes));
    };
    const struct {
        const char *codec;
        int rate;
    } codecs[] = {{"libvorbis", 44100}, {"libopus", 48000}, {"flac", 44100}, {"libspeex", 16000}};
    for (const auto &c : codecs) {
        SCOPED_TRACE(c.codec);
        const QByteArray one = ffmpegshapes::EncodedOgg(encoding(c.codec, kTone, 3.0, c.rate, 1, serial(1)));
        ASSERT_FALSE(one.isEmpty());
        const auto single = decoded("one.ogg", one);
        const auto chain = decoded("two.ogg", one + hostile::OggWithSerial(one, 2));
        ASSERT_TRUE(single && chain);
        EXPECT_NEAR(double(single->BitRate()), double(chain->BitRate()), 0.001 * double(chain->BitRate()));
        qint64 sound = 0;
        for (const QByteArray &page : hostile::OggPagesOf(one))
            sound += qFromLittleEndian<qint64>(page.constData() + 6) != 0 ? page.size() : 0;
        EXPECT_EQ(single->BitRate(), sound * 8 * single->SampleRate() / single->DurationSamples());
    }
    // a cover among a file's comments is no sound
    const QByteArray plain = hostile::OggWithComments({"TITLE=Plain"});
    const QByteArray covered = hostile::OggWithCover(2 << 20, "Covered", "Artist");
    const auto a = decoded("plain.ogg", plain), b = decoded("covered.ogg", covered);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->BitRate(), b->BitRate());
}

// ---- shapes the search and the count once misread -----------------------------------------------

namespace {

// The page with its checksum made anew.
QByteArray resealed(QByteArray page)
{
    qToLittleEndian<quint32>(0, page.data() + 22);
    qToLittleEndian<quint32>(hostile::OggChecksum(page), page.data() + 22);
    return page;
}

qint64 granuleAt(const QByteArray &page)
{
    return qFromLittleEndian<qint64>(page.constData() + 6);
}

// Part of a broadcast as a recorder saves it: the stream's header pages, then its pages of sound
// whose positions fall within (from, to] seconds, numbered and placed as the broadcast has them;
// `ended`, its last page marked as its stream's last, as some recorders mark it.
QByteArray recorded(const QList<QByteArray> &broadcast, int rate, double from, double to, bool ended = false)
{
    QByteArray part, last;
    for (const QByteArray &page : broadcast)
        if (granuleAt(page) == 0 || (granuleAt(page) > qint64(from * rate) && granuleAt(page) <= qint64(to * rate))) {
            part += last;
            last = page;
        }
    return part + (ended ? hostile::OggPageFlagged(last, quint8(last[5]) | 4) : last);
}

// The file with a false page before every tenth page past the head: a page header of its stream
// whose body, never written, would hold the pages behind it, under a checksum that fails.
QByteArray withFalsePages(const QByteArray &ogg)
{
    const QList<QByteArray> pages = hostile::OggPagesOf(ogg);
    QByteArray out;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i >= 2 && i % 10 == 0)
            out += QByteArray("OggS\0\0", 6) + hostile::Le64(quint64(-1)) + pages[i].mid(14, 8) + QByteArray(4, '\0')
                + char(255) + QByteArray(255, char(255));
        out += pages[i];
    }
    return out;
}

// The Opus file's sound paged anew: its first and last `ends` packets a page each, the rest fifty a
// page, each page placed where its last packet ends.
QByteArray onePacketPagesAtEnds(const QByteArray &opus, int ends)
{
    const QList<ffmpegshapes::OggPacket> packets = ffmpegshapes::OggPackets(opus);
    if (packets.size() < 2 + 2 * ends)
        return QByteArray();
    const quint32 serial = packets[0].serial;
    QByteArray out =
        hostile::OggPageOf({packets[0].data}, serial, 0, 2) + hostile::OggPageOf({packets[1].data}, serial, 1);
    quint32 sequence = 2;
    qint64 granule = 0;
    QList<QByteArray> page;
    for (qsizetype i = 2; i < packets.size(); ++i) {
        page += packets[i].data;
        granule += ffmpegshapes::OpusSamples(packets[i].data);
        const bool last = i + 1 == packets.size();
        if (last)
            granule = packets[i].granule; // the encoder's end, within the last packet
        if (i < 2 + ends || i >= packets.size() - ends || page.size() == 50 || last) {
            QByteArray bytes = hostile::OggPageOf(page, serial, sequence++, last ? 4 : 0);
            qToLittleEndian<qint64>(granule, bytes.data() + 6);
            out += resealed(bytes);
            page.clear();
        }
    }
    return out;
}

} // namespace

// Files of one link or of several whose search or count once took the one for the other, or read
// them as FFmpeg's decoder does not: FLAC frames longer than the stream's header says its frames
// are (which the decoder refuses), an Opus stream whose one page of sound states position 0, a
// broadcast recorded in two parts and joined (one serial, each part with the header pages, its
// pages numbered and placed as the broadcast's, a gap between), false pages claiming the pages
// behind them in a file whose packets are counted, links of one serial whose second begins with
// silence (more than half a megabyte: the search reads a few pages of such a file), of 50 to 70 s
// behind a first link of a minute too (whose pages past the silence stand where the first link's
// would go on, a tenth off), a serial that comes back so behind a short link of another, and a
// second link cut out of a longer stream. The row is the samples the conversion writes, and the
// file converts.
TEST(ChainedOgg, EveryShapeOfLinkLastsAsLongAsItsConversion)
{
    const QString pink = QStringLiteral("anoisesrc=color=pink:seed=%1");
    // one encoder's files, of one serial: mono at 64 kbit/s, the ffmpeg program's pages of a second
    const auto noise = [&](const char *codec, int seed, double seconds, int serialNumber = 0) {
        const int rate = qstrcmp(codec, "libopus") == 0 ? 48000 : 44100;
        return ffmpegshapes::EncodedOgg(
            encoding(codec, pink.arg(seed), seconds, rate, 1,
                     {"-b:a", "64k", "-fflags", "+bitexact", "-serial_offset", QString::number(serialNumber)}));
    };
    // a minute of silence (or as many seconds as asked), then noise
    const auto quietFirst = [&](const char *codec, int seed, double seconds, int quiet = 60) {
        const int rate = qstrcmp(codec, "libopus") == 0 ? 48000 : 44100;
        const QString source =
            QStringLiteral("aevalsrc=exprs='if(lt(t,%2),0,0.5*(2*random(%1)-1))'").arg(seed).arg(quiet);
        return ffmpegshapes::EncodedOgg(encoding(codec, source, quiet + seconds, rate, 1,
                                                 {"-b:a", "64k", "-fflags", "+bitexact", "-serial_offset", "0"}));
    };

    // frames of 4,608 samples but the last, under a header whose longest is 4,096
    QList<QByteArray> flac = hostile::OggPagesOf(ffmpegshapes::EncodedOgg(encoding("flac", kTone, 0.8, 44100, 1, {})));
    if (!flac.isEmpty()) {
        qToBigEndian<quint16>(4096, flac[0].data() + 27 + 1 + 19);
        flac[0] = resealed(flac[0]);
    }
    const QByteArray opus = ffmpegshapes::EncodedOgg(encoding("libopus", kTone, 0.3, 48000, 2, {}));
    const QList<QByteArray> broadcast = hostile::OggPagesOf(noise("libvorbis", 3, 120));
    // a file counted (its last position fallen below the page before's), with false pages
    const QByteArray plainOpus = noise("libopus", 4, 80);
    const QList<QByteArray> opusPages = hostile::OggPagesOf(plainOpus);
    const QByteArray fallen =
        opusPages.size() > 2 ? withLastGranule(plainOpus, granuleAt(opusPages[opusPages.size() - 2]) - 1000) : "";
    QList<QByteArray> cut = hostile::OggPagesOf(quietFirst("libvorbis", 5, 50));
    for (QByteArray &page : cut) {
        if (granuleAt(page) > 0) {
            qToLittleEndian<qint64>(granuleAt(page) + 200 * 44100, page.data() + 6);
            page = resealed(page);
        }
    }
    const struct {
        const char *name;
        QByteArray bytes;
        double seconds; // what it holds, at the least
    } cases[] = {
        {"FLAC frames longer than the stream's header allows", flac.join(), 0.05},
        {"Opus, its one page of sound at position 0", withLastGranule(opus, 0), 0.01},
        {"a broadcast recorded from amid it", recorded(broadcast, 44100, 20, 60), 39},
        {"a broadcast recorded in two parts",
         chained({recorded(broadcast, 44100, 20, 60), recorded(broadcast, 44100, 80, 120)}), 79},
        {"... the first part from its start",
         chained({recorded(broadcast, 44100, 0, 40), recorded(broadcast, 44100, 80, 120)}), 79},
        {"false pages among the pages of a file whose packets are counted", withFalsePages(fallen), 78},
        {"Vorbis, one serial, the second link beginning with a minute of silence",
         chained({noise("libvorbis", 1, 20), quietFirst("libvorbis", 2, 50)}), 130},
        {"Opus, one serial, the second link beginning with a minute of silence",
         chained({noise("libopus", 1, 20), quietFirst("libopus", 2, 50)}), 130},
        // its sound past the silence stands where the first link's would go on, a tenth off
        {"Vorbis, one serial, a minute of sound, then a link beginning with 50 s of silence",
         chained({noise("libvorbis", 1, 60), quietFirst("libvorbis", 2, 60, 50)}), 170},
        {"Opus, one serial, a minute of sound, then a link beginning with 70 s of silence",
         chained({noise("libopus", 1, 60), quietFirst("libopus", 2, 60, 70)}), 190},
        {"FLAC, one serial, the second link beginning with a minute of silence",
         chained({noise("flac", 1, 8), quietFirst("flac", 2, 5)}), 73},
        {"serials A, B, A, the last beginning with a minute of silence",
         chained({noise("libvorbis", 1, 20), noise("libvorbis", 6, 2, 7), quietFirst("libvorbis", 2, 50)}), 132},
        {"one serial, the second link cut out of a longer stream", chained({noise("libvorbis", 1, 20), cut.join()}),
         130},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const QString dir = testenv::NewFolder(QStringLiteral("shapes"));
        const QString path = testenv::WriteFile(dir + "shape.ogg", c.bytes);
        const std::unique_ptr<ffmpeg::AudioDecoder> decoder = ffmpeg::AudioDecoder::Open(path);
        ASSERT_TRUE(decoder);
        const JobEnd end = convertToWav(path, dir + "shape.wav");
        ASSERT_EQ(end.end, "Done") << end.text.toStdString();
        const qint64 written = wavFrames(dir + "shape.wav", decoder->Channels());
        EXPECT_EQ(decoder->DurationSamples(), written);
        EXPECT_GE(written, qint64(c.seconds * decoder->SampleRate()));
    }
}

// A broadcast's recording (a live stream's dump: its header pages, then its pages of sound as they
// went by), begun amid it, alone or followed by a later one: a seek lands on the sample asked for,
// in either part, as playing on from the start gives it (the first packet of a part decodes to
// nothing, which FFmpeg's timing of its first page counts).
TEST(ChainedOgg, ASeekInABroadcastsRecordingLandsOnTheSampleAsked)
{
    const QList<QByteArray> broadcast = hostile::OggPagesOf(ffmpegshapes::EncodedOgg(
        encoding("libvorbis", QStringLiteral("anoisesrc=color=pink:seed=3"), 60, 44100, 2, {"-fflags", "+bitexact"})));
    ASSERT_FALSE(broadcast.isEmpty());
    const QString dir = testenv::NewFolder(QStringLiteral("broadcast-seek"));
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"recorded from amid it", recorded(broadcast, 44100, 10, 30)},
        {"recorded in two parts", chained({recorded(broadcast, 44100, 10, 30), recorded(broadcast, 44100, 40, 60)})},
        {"... the first from its start",
         chained({recorded(broadcast, 44100, 0, 20), recorded(broadcast, 44100, 40, 60)})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectSeeksLand(testenv::WriteFile(dir + "recorded.ogg", c.bytes), [](qint64 length) {
            return QList<qint64>{length / 4, length * 3 / 4, length - 20000};
        });
    }
}

// Recordings of a live stream, alone and joined: one stopped before the stream's first page of
// sound then a later one, one begun amid it, two parts from its start or from amid it, the second
// begun a second after the first ends, where it ends, or two seconds before (its recorder marking
// each part's last page as its stream's last, or not). Of a stream oggenc
// encoded (pages of 4 KB, a few beginning with a long block behind a long one and then a short one,
// where FFmpeg times a seek's landing 448 samples late), and of one the ffmpeg program encoded
// (pages of a second, files of over half a megabyte, which the search does not walk whole).
// The file reads as its parts read alone, one behind the other, each part's sound the stream's own
// at its place; the row is what it decodes to; and a seek anywhere lands on the sample asked for.
TEST(ChainedOgg, RecordingsOfALiveStreamReadAsTheirPartsAndSeekToTheSampleAsked)
{
    const QByteArray oggenc = testenv::ReadFile(QStringLiteral(CORVANE_TESTDATA "/ogg-live/noise-and-tones.ogg"));
    const QByteArray ffmpeg = ffmpegshapes::EncodedOgg(encoding(
        "libvorbis", QStringLiteral("aevalsrc=exprs='0.25*(2*random(1)-1)+0.7*sin(2*PI*2000*t)*lt(mod(t,0.29),0.02)'"),
        80, 44100, 2, {"-q:a", "3"}));
    const QString dir = testenv::NewFolder(QStringLiteral("live-recordings"));
    // parts of the stream: its header pages alone (-1), or its pages from and to those seconds
    struct Part {
        double from, to;
    };
    const struct {
        const char *name;
        const QByteArray &stream;
        QList<Part> parts;
        bool ended = false; // the recorder marked each part's last page as its stream's last
    } cases[] = {
        {"oggenc, the stream itself", oggenc, {{0, 16}}},
        {"oggenc, stopped before its sound, then from 6 s", oggenc, {{-1, 0}, {6, 16}}},
        {"oggenc, stopped before its sound, then from its start", oggenc, {{-1, 0}, {0, 16}}},
        {"oggenc, from amid it", oggenc, {{3, 13}}},
        {"oggenc, from its start to 5 s, then from 8 s", oggenc, {{0, 5}, {8, 16}}},
        {"oggenc, from 2 s to 7 s, then from 8 s", oggenc, {{2, 7}, {8, 16}}},
        {"oggenc, from 2 s to 7 s, then from 5 s", oggenc, {{2, 7}, {5, 16}}},
        {"ffmpeg, from 10 s to 40 s, then from 41 s", ffmpeg, {{10, 40}, {41, 80}}},
        {"ffmpeg, from 10 s to 40 s, then from 40 s", ffmpeg, {{10, 40}, {40, 80}}},
        {"ffmpeg, from 10 s to 40 s, then from 38 s", ffmpeg, {{10, 40}, {38, 80}}},
        {"ffmpeg, stopped before its sound, then from 20 s", ffmpeg, {{-1, 0}, {20, 80}}},
        {"ffmpeg, from its start to 30 s, then from 31 s to 70 s", ffmpeg, {{0, 30}, {31, 70}}},
        {"ffmpeg, from its start to 30 s, then from 30 s to 70 s", ffmpeg, {{0, 30}, {30, 70}}},
        {"ffmpeg, from its start to 30 s, then from 28 s to 70 s", ffmpeg, {{0, 30}, {28, 70}}},
        {"ffmpeg, from its start to 30 s, then from 31 s to 70 s, each part's last page its stream's last",
         ffmpeg,
         {{0, 30}, {31, 70}},
         true},
    };
    QByteArray decodedStream; // float stereo: 8 bytes a frame
    const QByteArray *decodedOf = nullptr;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.stream.isEmpty());
        if (decodedOf != &c.stream) {
            decodedStream = fixtures::DecodedBytes(testenv::WriteFile(dir + "stream.ogg", c.stream));
            decodedOf = &c.stream;
        }
        const QList<QByteArray> pages = hostile::OggPagesOf(c.stream);
        QByteArray bytes, parts; // the recordings joined, and what each decodes to alone
        for (const Part &part : c.parts) {
            const QByteArray recording = part.from < 0 ? recorded(pages, 44100, 0, 0, c.ended)
                                                       : recorded(pages, 44100, part.from, part.to, c.ended);
            bytes += recording;
            const QByteArray alone = fixtures::DecodedBytes(testenv::WriteFile(dir + "part.ogg", recording));
            if (part.from < 0)
                continue; // nothing to decode
            const qsizetype at = decodedStream.indexOf(alone.left(64 * 8));
            ASSERT_TRUE(!alone.isEmpty() && at >= 0 && at % 8 == 0);
            EXPECT_TRUE(alone == decodedStream.mid(at, alone.size())) << "a part not as the stream at its place";
            parts += alone;
        }
        const QString path = testenv::WriteFile(dir + "recorded.ogg", bytes);
        const std::unique_ptr<ffmpeg::AudioDecoder> decoder = ffmpeg::AudioDecoder::Open(path);
        ASSERT_TRUE(decoder);
        const QByteArray decoded = fixtures::DecodedBytes(path);
        EXPECT_EQ(decoded.size() / 8, parts.size() / 8);
        EXPECT_TRUE(decoded == parts) << "the file not as its parts one behind the other";
        EXPECT_EQ(decoder->DurationSamples(), decoded.size() / 8);
        // every 0.5 s, or at 30 places
        expectSeeksLand(path, [](qint64 length) {
            QList<qint64> targets;
            for (qint64 target = 4410; target < length - 4410; target += qMax<qint64>(22079, length / 30))
                targets << target;
            return targets;
        });
    }
}

// Recordings of a live Opus stream joined, the first from the stream's start and the second begun a
// second after the first ends, two seconds before or where it ends (its recorder marking each
// part's last page as its stream's last, or not): the file decodes to each part's sound as it
// decodes alone, one behind the other, the row is that long, and a seek lands on the sample asked
// for (Opus decoded from a place before it comes within a hair of playing on).
TEST(ChainedOgg, OpusRecordingsOfALiveStreamFromItsStartReadAsTheirParts)
{
    const QByteArray stream = ffmpegshapes::EncodedOgg(
        encoding("libopus", QStringLiteral("anoisesrc=color=pink:seed=5"), 60, 48000, 2, {"-b:a", "160k"}));
    const QList<QByteArray> pages = hostile::OggPagesOf(stream);
    const QString dir = testenv::NewFolder(QStringLiteral("opus-live"));
    const struct {
        const char *name;
        double from;
        bool ended;
    } cases[] = {
        {"the second a second after", 21, false},
        {"the second two seconds before", 18, false},
        {"the second where the first ends, each part's last page its stream's last", 20, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray first = recorded(pages, 48000, 0, 20, c.ended),
                         second = recorded(pages, 48000, c.from, 50, c.ended);
        const QByteArray parts = fixtures::DecodedBytes(testenv::WriteFile(dir + "first.opus", first))
            + fixtures::DecodedBytes(testenv::WriteFile(dir + "second.opus", second));
        ASSERT_GT(first.size() + second.size(), 512 * 1024); // past what is read whole anyway
        const QString path = testenv::WriteFile(dir + "recorded.opus", first + second);
        const QByteArray decoded = fixtures::DecodedBytes(path);
        EXPECT_TRUE(decoded == parts) << decoded.size() / 8 << " samples against " << parts.size() / 8;
        const std::unique_ptr<ffmpeg::AudioDecoder> decoder = ffmpeg::AudioDecoder::Open(path);
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->DurationSamples(), decoded.size() / 8);
        // float stereo: 8 bytes a frame
        for (const qint64 target : {qint64(10 * 48000), qint64(20 * 48000) + 4800, decoded.size() / 8 - 48000}) {
            SCOPED_TRACE(target);
            const std::unique_ptr<ffmpeg::AudioDecoder> seeking = ffmpeg::AudioDecoder::Open(path);
            ASSERT_TRUE(seeking && seeking->Seek(target));
            qint64 at = -1;
            const QByteArray after = fixtures::DecodedFrom(*seeking, &at, target + 4800);
            ASSERT_TRUE(at >= 0 && at <= target && at + after.size() / 8 >= target + 4800);
            const QByteArray given = after.mid((target - at) * 8, 4800 * 8), played = decoded.mid(target * 8, 4800 * 8);
            float off = 0;
            for (qsizetype i = 0; i < played.size(); i += 4)
                off = qMax(off,
                           std::fabs(qFromLittleEndian<float>(given.constData() + i)
                                     - qFromLittleEndian<float>(played.constData() + i)));
            EXPECT_LT(off, 1e-3f) << "not the sound at the sample asked for";
        }
    }
}

// A file of one link is read at its head and at its end, however long: the search for later links
// of its serial reads the head's block, the first block of its sound, its last pages, and a page at
// each of four looks between (a later link's start shows at a look a step on of up to twice
// the stretch known). A file whose first and last pages hold a packet each, and the pages between
// many, is looked into where its pages grow, and read a block or two there.
TEST(ChainedOgg, AFileOfOneLinkIsReadAtItsHeadAndItsEndOnly)
{
    const QString dir = testenv::NewFolder(QStringLiteral("onelink"));
    const QString pink = QStringLiteral("anoisesrc=color=pink:seed=1");
    const QByteArray opus = ffmpegshapes::EncodedOgg(encoding("libopus", pink, 240, 48000, 2, {"-b:a", "128k"}));
    const struct {
        const char *codec;
        double seconds;
        QByteArray bytes;
        int blocks; // read at the most
    } cases[] = {
        {"libvorbis", 60, ffmpegshapes::EncodedOgg(encoding("libvorbis", pink, 60, 44100, 2, {"-b:a", "128k"})), 3},
        {"libvorbis", 240, ffmpegshapes::EncodedOgg(encoding("libvorbis", pink, 240, 44100, 2, {"-b:a", "128k"})), 3},
        {"libopus", 60, ffmpegshapes::EncodedOgg(encoding("libopus", pink, 60, 48000, 2, {"-b:a", "128k"})), 3},
        {"libopus", 240, opus, 3},
        {"flac", 60, ffmpegshapes::EncodedOgg(encoding("flac", pink, 60, 44100, 2, {})), 3},
        {"flac", 240, ffmpegshapes::EncodedOgg(encoding("flac", pink, 240, 44100, 2, {})), 3},
        {"libopus, a packet a page in the first and last 300 pages", 240, onePacketPagesAtEnds(opus, 300), 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1, %2 s").arg(c.codec).arg(c.seconds).toStdString());
        ASSERT_GT(c.bytes.size(), 512 * 1024);
        const QString path = testenv::WriteFile(dir + "one.ogg", c.bytes);
        std::unique_ptr<ConverterEngine> e(Engines::NewConverterEngine(nullptr));
        // the look at the process's own count reads a few bytes, taken off what is counted
        qint64 before = testenv::BytesRead();
        const qint64 look = testenv::BytesRead() - before;
        before = testenv::BytesRead();
        ASSERT_EQ(e->OpenFile(path), 0);
        EXPECT_EQ(e->DurationMs(), qint32(c.seconds * 1000));
        e->ReadTags(path);
        e->CloseFile();
        qint64 pageBytes = 0; // a look reads on to the next page's header: a page at the most
        for (const QByteArray &page : hostile::OggPagesOf(c.bytes))
            pageBytes = qMax<qint64>(pageBytes, page.size());
        EXPECT_LE(testenv::BytesRead() - before - look, c.blocks * 65536 + 4 * qMax<qint64>(pageBytes, 8192));
    }
}

// ---- links of one serial as real encoders page them ----------------------------------------------

namespace {

// An encoder's sound as the ffmpeg program writes it told to close a page at every packet: the
// stream's header packets, then its packets of sound, each with the granule position it ends at.
struct Sound {
    QList<QByteArray> headers;
    QList<QByteArray> packets;
    QList<qint64> ends;
    bool vorbis = false;
    qint64 preskip = 0; // an Opus stream's
};

// Mono at 48 kHz, the granule rate of every codec here.
constexpr int kRate = 48000;

Sound soundOf(const char *codec, const QString &source, double seconds, const QStringList &options = {})
{
    Sound s;
    const QList<ffmpegshapes::OggPacket> packets = ffmpegshapes::OggPackets(ffmpegshapes::EncodedOgg(
        encoding(codec, source, seconds, kRate, 1, options + QStringList{"-page_duration", "1"})));
    if (packets.isEmpty() || packets[0].data.size() < 12)
        return s;
    const QByteArray &id = packets[0].data;
    s.vorbis = id.startsWith("\x01vorbis");
    const bool opus = id.startsWith("OpusHead");
    s.preskip = opus ? qFromLittleEndian<quint16>(id.constData() + 10) : 0;
    // FLAC's first packet counts the header packets behind it
    const qsizetype headers = s.vorbis ? 3 : opus ? 2 : 1 + qFromBigEndian<quint16>(id.constData() + 7);
    for (qsizetype i = 0; i < packets.size(); ++i) {
        if (i < headers) {
            s.headers += packets[i].data;
        } else {
            s.packets += packets[i].data;
            s.ends += packets[i].granule;
        }
    }
    return s;
}

QByteArray lacingOf(const QByteArray &packet)
{
    return QByteArray(packet.size() / 255, '\xFF') + char(packet.size() % 255);
}

QByteArray pageOf(quint8 flags, qint64 granule, quint32 serial, quint32 sequence, const QByteArray &lacing,
                  const QByteArray &body)
{
    return resealed(QByteArray("OggS\0", 5) + char(flags) + hostile::Le64(quint64(granule)) + hostile::Le32(serial)
                    + hostile::Le32(sequence) + hostile::Le32(0) + char(lacing.size()) + lacing + body);
}

// How an encoder closes its pages of sound (or at 255 segments, amid a packet): once they cover a
// second (the ffmpeg program's muxer, opusenc), or behind a packet once their body passes 4 KB and
// they end four packets (libogg, for oggenc and flac).
// Or (Growing) a page of one packet first, then more and more, 64 on the last.
enum class Paging { Time, Size, Growing };

// Its sound from `from` to `to` seconds as a file of its own, paged anew under `serial`; *samples
// is what it decodes to.
QByteArray linkOf(const Sound &s, double from, double to, quint32 serial, Paging paging, qint64 *samples)
{
    // the packets whose sound lies within; positions rebased as an encoder starting there counts
    // them (a Vorbis stream's first packet decodes to nothing)
    const qint64 offset = s.preskip;
    qsizetype i = 0, j = 0;
    while (i < s.packets.size() && (i == 0 ? 0 : s.ends[i - 1]) < qint64(from * kRate) + offset)
        ++i;
    for (j = i; j < s.packets.size() && s.ends[j] <= qint64(to * kRate) + offset;)
        ++j;
    if (j - i < 2 || s.headers.isEmpty())
        return QByteArray();
    const qint64 base = s.vorbis ? s.ends[i] : i == 0 ? 0 : s.ends[i - 1];
    *samples = s.ends[j - 1] - base - s.preskip;

    QByteArray out = pageOf(2, 0, serial, 0, lacingOf(s.headers[0]), s.headers[0]);
    QByteArray lacing, body;
    for (qsizetype h = 1; h < s.headers.size(); ++h) {
        lacing += lacingOf(s.headers[h]);
        body += s.headers[h];
    }
    quint32 sequence = 1;
    if (!lacing.isEmpty())
        out += pageOf(0, 0, serial, sequence++, lacing, body);
    lacing.clear();
    body.clear();
    qint64 granule = -1, pageStart = 0;
    int ended = 0; // packets ended on the page
    bool continued = false;
    const auto flush = [&](bool last) {
        out += pageOf((continued ? 1 : 0) | (last ? 4 : 0), granule, serial, sequence++, lacing, body);
        continued = uchar(lacing.back()) == 255;
        pageStart = granule >= 0 ? granule : pageStart;
        lacing.clear();
        body.clear();
        granule = -1;
        ended = 0;
    };
    for (qsizetype k = i; k < j; ++k) {
        const QByteArray &packet = s.packets[k];
        qsizetype at = 0;
        for (const char l : lacingOf(packet)) {
            if (lacing.size() == 255)
                flush(false);
            lacing += l;
            body += packet.mid(at, uchar(l));
            at += uchar(l);
            if (uchar(l) < 255) {
                granule = s.ends[k] - base;
                ++ended;
            }
        }
        const bool full = paging == Paging::Time ? granule - pageStart >= kRate
            : paging == Paging::Size             ? body.size() > 4096 && ended >= 4
                                                 : ended >= 1 + 63 * (k - i) / (j - i);
        if (k + 1 < j && full)
            flush(false);
    }
    flush(true);
    return out;
}

// Part of a live stream as a recorder dumps it: the stream's header pages, then its pages from the
// first whose position passes `from` seconds to the last within `to`, numbered and placed as the
// stream has them, the last flagged as the stream's.
QByteArray dumpOf(const QByteArray &stream, double from, double to)
{
    const QList<QByteArray> pages = hostile::OggPagesOf(stream);
    QByteArray out;
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const qint64 granule = granuleAt(pages[i]);
        if (granule == 0)
            out += pages[i];
        else if (first < 0 && granule > qint64(from * kRate))
            first = i;
        if (granule > 0 && granule <= qint64(to * kRate))
            last = i;
    }
    if (first < 0 || last <= first)
        return QByteArray();
    for (qsizetype i = first; i <= last; ++i)
        out += hostile::OggPageFlagged(pages[i], i == last ? 4 : uchar(pages[i].at(5)) & 1);
    return out;
}

} // namespace

// Files of one encoder joined end to end, all of one serial, as real encoders page them: pages cut
// by time (Vorbis and Opus as the ffmpeg program's muxer and opusenc write them, FLAC as the muxer
// writes it) and by size (Vorbis as oggenc writes it); a first link of 10 to 180 s, a second of
// other sound from half as long to six times as long, or beginning with silence from half as long
// as the first to twice as long; serials A, B, A; and two dumps of one live stream, from its start
// and from amid it. The row is the links' sound together (every neighbouring shape in the table, so
// that a rule that loses one shows), and the dumps convert whole to what the row shows. A chain whose
// middle link's pages grow from one packet to 64 is measured without reading it whole.
TEST(ChainedOgg, LinksOfOneSerialAreFoundAsRealEncodersPageThem)
{
    // Sound that changes as music does, its pages' sizes with it: noise, and a tone a second and a
    // half of every seven; the other sound, other noise and another tone two seconds of every five,
    // after two minutes of silence.
    const QString noise =
        QStringLiteral("aevalsrc=exprs='if(lt(mod(t,7),1.5),0.3*sin(2*PI*440*t),0.5*(2*random(1)-1))'");
    const QString quietThenOther =
        QStringLiteral("aevalsrc=exprs='if(lt(t,120),0,if(lt(mod(t,5),2),0.3*sin(2*PI*660*t),0.4*(2*random(2)-1)))'");
    const struct {
        const char *name, *codec;
        Paging paging;
        QStringList options;
    } styles[] = {
        {"Vorbis, pages of a second", "libvorbis", Paging::Time, {"-q:a", "3"}},
        {"Vorbis, pages of 4 KB", "libvorbis", Paging::Size, {"-q:a", "3"}},
        {"Opus, pages of a second", "libopus", Paging::Time, {"-b:a", "96k"}},
        {"FLAC, pages of a second", "flac", Paging::Time, {}},
        {"FLAC, pages of four frames", "flac", Paging::Size, {}},
    };
    // a link: of the sound (a) or of the silence then the other sound (s), from and to seconds, its
    // serial
    struct Part {
        bool noise;
        double from, to;
        quint32 serial = 5;
    };
    const auto a = [](double from, double to, quint32 serial = 5) { return Part{true, from, to, serial}; };
    // the other sound, after that many seconds of silence
    const auto s = [](double quiet, double seconds, quint32 serial = 5) {
        return Part{false, 120 - quiet, 120 + seconds, serial};
    };
    const struct {
        const char *name;
        QList<Part> links;
    } shapes[] = {
        {"10 s, then 60 s of other sound", {a(0, 10), s(0, 60)}},
        {"30 s, then 180 s of other sound", {a(0, 30), s(0, 180)}},
        {"60 s, then 120 s of other sound", {a(0, 60), s(0, 120)}},
        {"180 s, then 90 s of other sound", {a(0, 180), s(0, 90)}},
        {"10 s, then 60 s of the same sound from its start", {a(0, 10), a(0, 60)}},
        {"30 s, then 180 s of the same sound from its start", {a(0, 30), a(0, 180)}},
        {"60 s, then 120 s of the same sound from amid it", {a(0, 60), a(60, 180)}},
        {"120 s, then 60 s of the same sound from its start", {a(0, 120), a(0, 60)}},
        {"10 s, then 5 s of silence and 20 s", {a(0, 10), s(5, 20)}},
        {"10 s, then 20 s of silence and 20 s", {a(0, 10), s(20, 20)}},
        {"60 s, then 30 s of silence and 20 s", {a(0, 60), s(30, 20)}},
        {"60 s, then 90 s of silence and 20 s", {a(0, 60), s(90, 20)}},
        {"60 s, then 120 s of silence and 20 s", {a(0, 60), s(120, 20)}},
        {"180 s, then 90 s of silence and 60 s", {a(0, 180), s(90, 60)}},
        {"serials A, B, A: 20 s, 5 s, 60 s", {a(0, 20, 7), a(20, 25, 9), s(0, 60, 7)}},
    };
    const QString dir = testenv::NewFolder(QStringLiteral("encoders"));
    for (const auto &style : styles) {
        SCOPED_TRACE(style.name);
        const Sound noiseSound = soundOf(style.codec, noise, 180, style.options);
        const Sound quietSound = soundOf(style.codec, quietThenOther, 300, style.options);
        ASSERT_FALSE(noiseSound.packets.isEmpty() || quietSound.packets.isEmpty());
        for (const auto &shape : shapes) {
            SCOPED_TRACE(shape.name);
            QByteArray bytes;
            qint64 samples = 0;
            for (const Part &part : shape.links) {
                qint64 own = 0;
                const QByteArray link =
                    linkOf(part.noise ? noiseSound : quietSound, part.from, part.to, part.serial, style.paging, &own);
                ASSERT_FALSE(link.isEmpty());
                bytes += link;
                samples += own;
            }
            const QString path = testenv::WriteFile(dir + "chain.ogg", bytes);
            EXPECT_NEAR(rowMs(path), msOf(samples, kRate), kRowMs * shape.links.size());
        }
        // three links, the middle one's pages growing: each look meets larger pages than those met
        // before it, and the search finds its way on all the same, not reading the file whole
        if (style.paging == Paging::Time) {
            qint64 own[3] = {};
            // the last link ends as an encoder's file does, its last position cutting off what the
            // encoder padded its sound with (one that ends where its packets end reads as a
            // recording cut short, which is read page by page)
            QByteArray last = linkOf(noiseSound, 60, 180, 3, Paging::Time, &own[2]);
            if (qstrcmp(style.codec, "flac") != 0) {
                QByteArray page = hostile::OggPagesOf(last).last();
                last.chop(page.size());
                qToLittleEndian<qint64>(granuleAt(page) - 100, page.data() + 6);
                last += resealed(page);
                own[2] -= 100;
            }
            const QByteArray bytes = linkOf(noiseSound, 0, 60, 1, Paging::Time, &own[0])
                + linkOf(quietSound, 120, 300, 2, Paging::Growing, &own[1]) + last;
            const QString path = testenv::WriteFile(dir + "growing.ogg", bytes);
            const qint64 before = testenv::BytesRead();
            EXPECT_NEAR(rowMs(path), msOf(own[0] + own[1] + own[2], kRate), 3 * kRowMs) << "pages growing";
            EXPECT_LT(testenv::BytesRead() - before, bytes.size() * 3 / 4) << "pages growing";
        }
        // a live stream of the noise, dumped twice
        qint64 ignored = 0;
        const QByteArray stream = linkOf(noiseSound, 0, 180, 5, style.paging, &ignored);
        const struct {
            double from, to, thenFrom, thenTo;
        } dumps[] = {{0, 40, 60, 100}, {20, 60, 80, 120}};
        for (const auto &d : dumps) {
            SCOPED_TRACE(QStringLiteral("dumps %1-%2 s and %3-%4 s")
                             .arg(d.from)
                             .arg(d.to)
                             .arg(d.thenFrom)
                             .arg(d.thenTo)
                             .toStdString());
            const QByteArray bytes = dumpOf(stream, d.from, d.to) + dumpOf(stream, d.thenFrom, d.thenTo);
            const QString path = testenv::WriteFile(dir + "dumps.ogg", bytes);
            const JobEnd end = convertToWav(path, dir + "dumps.wav");
            EXPECT_EQ(end.end, "Done") << end.text.toStdString();
            const qint64 written = wavFrames(dir + "dumps.wav", 1);
            EXPECT_NEAR(rowMs(path), msOf(written, kRate), kRowMs);
            EXPECT_GE(written, qint64((d.to - d.from + d.thenTo - d.thenFrom - 2) * kRate));
        }
    }
}
