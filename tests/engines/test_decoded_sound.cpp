// What the shared decoder gives every job (conversion, split, join, the CD burner's cache, the
// player, the editor): sound of more channels folded into fewer at its own loudness (also where an
// output or the player's device takes fewer), and a seek that lands where it was asked, with
// playing on from the start as the reference.
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "engines/burn/CdAudio.h"
#include "engines/ffmpeg/AudioDecoder.h"
#include "engines/OutputFile.h"
#include "support/ChildProcess.h"
#include "support/EngineEvents.h"
#include "support/FfmpegShapes.h"
#include "support/HostileFiles.h"
#include "support/PlayerHarness.h"
#include "support/ProcessReads.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

using fixtures::EndRecorder;
using fixtures::JobEnd;

namespace {

// The ffmpeg program run with these arguments; whether it made `out`.
bool ffmpegMakes(const QStringList &args, const QString &out)
{
    return testenv::RunProgram(QStringLiteral("ffmpeg"),
                               QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                                           QStringLiteral("error"), QStringLiteral("-y")}
                                   + args + QStringList{out})
               .Ok()
        && QFile::exists(out);
}

// `seconds` of a lavfi source at `rate` encoded by the ffmpeg program with these arguments into `out`.
QString encoded(const QString &source, double seconds, int rate, const QStringList &codec, const QString &out)
{
    const QString input = source + (source.contains(QLatin1Char('=')) ? QLatin1Char(':') : QLatin1Char('='))
        + QStringLiteral("duration=%1:sample_rate=%2").arg(seconds).arg(rate);
    return ffmpegMakes(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), input} + codec,
                       out)
        ? out
        : QString();
}

// Sound as the decoder gives it, from where it stands: the index of its first sample, and every
// sample as a double, interleaved.
struct Sound {
    qint64 first = 0;
    int channels = 0;
    std::vector<double> samples;
    bool contiguous = true; // each frame began where the one before ended

    qint64 Frames() const { return channels ? qint64(samples.size()) / channels : 0; }
    double At(qint64 frame, int channel) const { return samples[size_t(frame * channels + channel)]; }
};

double sampleOf(const AVFrame *f, int channel, int i)
{
    const auto format = AVSampleFormat(f->format);
    const bool planar = av_sample_fmt_is_planar(format);
    const uint8_t *p = f->extended_data[planar ? channel : 0];
    const size_t at = planar ? size_t(i) : size_t(i) * size_t(f->ch_layout.nb_channels) + size_t(channel);
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8: return (p[at] - 128) / 128.0;
    case AV_SAMPLE_FMT_S16: return reinterpret_cast<const qint16 *>(p)[at] / 32768.0;
    case AV_SAMPLE_FMT_S32: return reinterpret_cast<const qint32 *>(p)[at] / 2147483648.0;
    case AV_SAMPLE_FMT_FLT: return reinterpret_cast<const float *>(p)[at];
    case AV_SAMPLE_FMT_DBL: return reinterpret_cast<const double *>(p)[at];
    default: return NAN;
    }
}

// What the decoder gives next, to its end or to the frame that holds the sample before `until`.
Sound drain(ffmpeg::AudioDecoder &dec, qint64 until = -1)
{
    Sound s;
    s.channels = dec.Channels();
    AVFrame *frame = av_frame_alloc();
    qint64 first = 0, next = 0;
    bool any = false;
    while ((until < 0 || !any || s.first + s.Frames() < until) && dec.Next(frame, &first) > 0) {
        if (!any)
            s.first = first;
        else if (first != next)
            s.contiguous = false;
        any = true;
        next = first + frame->nb_samples;
        for (int i = 0; i < frame->nb_samples; ++i)
            for (int c = 0; c < s.channels; ++c)
                s.samples.push_back(sampleOf(frame, c, i));
        av_frame_unref(frame);
    }
    av_frame_free(&frame);
    return s;
}

// How far, in dB below the sound, what a seek gave stands off playing on from the start (`file`)
// over `n` samples from `from`.
double dbOff(const Sound &after, const Sound &file, qint64 from, qint64 n)
{
    double off = 0, loud = 0;
    for (qint64 i = from; i < from + n; ++i)
        for (int ch = 0; ch < file.channels; ++ch) {
            const double d = after.At(i - after.first, ch) - file.At(i, ch);
            off += d * d;
            loud += file.At(i, ch) * file.At(i, ch);
        }
    return 10 * std::log10(off / loud);
}

} // namespace

// ---- a part with more channels is folded at its own loudness --------------------------------------

namespace {

// A second of a tone at 0.9 of full scale, in every channel alike.
QString toneFile(const QString &codec, int rate, int channels, int hz, const QString &path)
{
    const QString one = QStringLiteral("0.9*sin(2*PI*%1*t)").arg(hz);
    const QString source = QStringLiteral("aevalsrc=exprs='%1'").arg(QStringList(channels, one).join(QLatin1Char('|')));
    return encoded(source, 1.0, rate, {"-ac", QString::number(channels), "-c:a", codec}, path);
}

QVector<qint16> pcm16(const QByteArray &bytes)
{
    QVector<qint16> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.constData(), size_t(out.size()) * 2);
    return out;
}

double peakOf(const QVector<qint16> &samples)
{
    int peak = 0;
    for (const qint16 v : samples)
        peak = qMax(peak, std::abs(int(v)));
    return peak / 32768.0;
}

double peakOf(const std::vector<double> &samples)
{
    double peak = 0;
    for (const double v : samples)
        peak = qMax(peak, std::abs(v));
    return peak;
}

// The root mean square of the middle half: a steady tone's, whatever silence an encoder adds.
double loudnessOf(const std::vector<double> &samples)
{
    const size_t from = samples.size() / 4, to = samples.size() * 3 / 4;
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += samples[i] * samples[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

} // namespace

// Two files joined end to end, a mono one and one of L = R at 0.9 of full scale, or the other way
// round: every job writes the file in its first part's shape. Stereo folded to mono is (L + R) / 2,
// as FFmpeg's own downmix gives it, mono spread to stereo as ever (0.707 of it in each channel):
// the conversion holds the second part as it sounds alone so shaped, as loud and no louder, no
// sample at full scale, and the CD burner's cache is as loud.
TEST(DecodedSound, APartWithMoreChannelsIsFoldedAtItsOwnLoudness)
{
    const struct {
        const char *name;
        const char *codec;
        int rate;
        int first, second; // channels of each part
        const char *extension;
    } cases[] = {
        {"MP3 files joined, mono then stereo", "libmp3lame", 44100, 1, 2, "mp3"},
        {"MP3 files joined, stereo then mono", "libmp3lame", 44100, 2, 1, "mp3"},
        {"Vorbis chain, mono then stereo", "libvorbis", 44100, 1, 2, "ogg"},
        {"Vorbis chain, stereo then mono", "libvorbis", 44100, 2, 1, "ogg"},
        {"Opus chain, mono then stereo", "libopus", 48000, 1, 2, "ogg"},
        {"Opus chain, stereo then mono", "libopus", 48000, 2, 1, "ogg"},
    };
    for (const auto &c : cases)
        [&] {
            SCOPED_TRACE(c.name);
            const QString dir = testenv::NewFolder(QStringLiteral("fold"));
            const QString ext = QString::fromLatin1(c.extension);
            const QString first = toneFile(c.codec, c.rate, c.first, 331, dir + "first." + ext);
            const QString second = toneFile(c.codec, c.rate, c.second, 441, dir + "second." + ext);
            ASSERT_FALSE(first.isEmpty() || second.isEmpty());
            const QString joined =
                testenv::WriteFile(dir + "joined." + ext, testenv::ReadFile(first) + testenv::ReadFile(second));

            // each part as it decodes alone, the second in the shape of the first
            const auto firstAlone = ffmpeg::AudioDecoder::Open(first);
            const auto secondAlone = ffmpeg::AudioDecoder::Open(second);
            ASSERT_TRUE(firstAlone && secondAlone);
            const Sound head = drain(*firstAlone);
            const Sound own = drain(*secondAlone);
            std::vector<double> tail;
            for (qint64 i = 0; i < own.Frames(); ++i)
                for (int ch = 0; ch < c.first; ++ch)
                    tail.push_back(c.second == 2 ? (own.At(i, 0) + own.At(i, 1)) / 2 : own.At(i, 0) * M_SQRT1_2);
            const double peak = qMax(peakOf(head.samples), peakOf(tail));

            std::unique_ptr<ConverterEngine> e(Engines::NewConverterEngine(nullptr));
            e->SetOutputFormat(DestWav);
            e->SetWavFormat({0, 0, 16});
            EndRecorder rec(*e, &ConverterEngine::Done);
            e->SetSourceFile(joined);
            e->SetDestinationFile(dir + "joined.wav");
            e->StartConversion();
            const JobEnd end = rec.Wait();
            ASSERT_EQ(end.end, "Done") << end.text.toStdString();
            const QVector<qint16> converted = pcm16(fixtures::WavData(dir + "joined.wav"));
            EXPECT_NEAR(peakOf(converted), peak, 0.01);
            EXPECT_LT(peakOf(converted), 32767 / 32768.0);

            // Where the second part stands in the conversion (the decoder of joined MP3 files runs on
            // over the first one's padding and the second one's delay): the place behind the first
            // that matches its sound from a quarter of a second on best, within the rounding to 16 bits.
            const qint64 frames = converted.size() / c.first;
            const qint64 from = c.rate / 4, span = c.rate / 2;
            ASSERT_GT(own.Frames(), from + span);
            const auto strays = [&](qint64 at, double enough) {
                double worst = 0;
                for (qint64 i = from; i < from + span && worst <= enough; ++i)
                    for (int ch = 0; ch < c.first; ++ch)
                        worst = qMax(
                            worst,
                            std::abs(converted[(at + i) * c.first + ch] / 32768.0 - tail[size_t(i * c.first + ch)]));
                return worst;
            };
            double best = 2;
            for (qint64 at = head.Frames(); at + from + span <= frames; ++at)
                best = qMin(best, strays(at, best));
            EXPECT_LE(best, 1.5 / 32768) << "the second part strays from its own sound by that much";

            // the CD burner's cache: CD audio, spread to stereo where the file is mono
            const std::atomic_bool abort(false);
            const burner::CdAudioResult cd = burner::DecodeToCdAudio(joined, dir + "cache.wav", abort, {});
            ASSERT_TRUE(cd.ok) << cd.error.toStdString();
            QByteArray cache(int(cd.dataBytes), '\0');
            ASSERT_EQ(::pread(cd.cache->Fd(), cache.data(), size_t(cache.size()), off_t(cd.dataOffset)), cache.size());
            EXPECT_NEAR(peakOf(pcm16(cache)), peak * (c.first == 1 ? M_SQRT1_2 : 1), 0.01);
        }();
}

// A stereo file of L = R at 0.9 of full scale written as mono: (L + R) / 2 in every output, whatever
// sample format its encoder takes (16-bit samples for WAV, floats for MP3 and WMA).
TEST(DecodedSound, AStereoFileWrittenAsMonoIsFoldedAtItsOwnLoudness)
{
    const QString dir = testenv::NewFolder(QStringLiteral("mono"));
    const QString source = toneFile("libvorbis", 44100, 2, 441, dir + "stereo.ogg");
    ASSERT_FALSE(source.isEmpty());
    const auto sourceDecoder = ffmpeg::AudioDecoder::Open(source);
    ASSERT_TRUE(sourceDecoder);
    const Sound stereo = drain(*sourceDecoder);
    std::vector<double> folded;
    for (qint64 i = 0; i < stereo.Frames(); ++i)
        folded.push_back((stereo.At(i, 0) + stereo.At(i, 1)) / 2);
    Mp3DestinationFormat mp3;
    mp3.Bitrate = 128;
    mp3.Mode = 3;
    const struct {
        const char *name;
        std::function<void(ConverterEngine &)> set;
        const char *extension;
    } cases[] = {
        {"WAV",
         [](ConverterEngine &e) {
             e.SetOutputFormat(DestWav);
             e.SetWavFormat({0, 1, 16});
         },
         "wav"},
        {"MP3",
         [&](ConverterEngine &e) {
             e.SetOutputFormat(DestMp3);
             e.SetMp3Format(mp3);
         },
         "mp3"},
        {"WMA",
         [](ConverterEngine &e) {
             e.SetOutputFormat(DestWma);
             e.SetWmaFormat({0, 13}); // 64 kBit/s, 44100 Hz, Mono
         },
         "wma"},
        {"ACM MPEG Layer-3",
         [](ConverterEngine &e) {
             e.SetOutputFormat(DestAcm);
             e.SetAcmFormat(QStringLiteral("MPEG Layer-3"), QStringLiteral("64 kBit/s, 44100 Hz, Mono"));
         },
         "wav"},
    };
    for (const auto &c : cases)
        [&] {
            SCOPED_TRACE(c.name);
            const QString out = dir + QStringLiteral("mono-%1.%2").arg(c.name, c.extension);
            std::unique_ptr<ConverterEngine> e(Engines::NewConverterEngine(nullptr));
            c.set(*e);
            EndRecorder rec(*e, &ConverterEngine::Done);
            e->SetSourceFile(source);
            e->SetDestinationFile(out);
            e->StartConversion();
            const JobEnd end = rec.Wait();
            ASSERT_EQ(end.end, "Done") << end.text.toStdString();
            const auto written = ffmpeg::AudioDecoder::Open(out);
            ASSERT_TRUE(written);
            EXPECT_EQ(written->Channels(), 1);
            // as loud as the fold, within what the lossy codecs change of a tone (LAME gives it back
            // 5 % softer), far from full scale; 0.707 (L + R) would be 19 % louder, and clip
            const Sound mono = drain(*written);
            EXPECT_NEAR(loudnessOf(mono.samples) / loudnessOf(folded), 1.0, 0.07);
            EXPECT_LT(peakOf(mono.samples), 0.97);
        }();
}

// A loud stereo MP3 whose left channel passes full scale, written as mono 16-bit WAV: each sample is
// (L + R) / 2 of its decoded channels, as the ffmpeg program's own fold gives it; a channel clipped to
// full scale before the fold would take thousands of steps off the loudest.
TEST(DecodedSound, ALoudFileIsFoldedBeforeItIsClipped)
{
    const QString dir = testenv::NewFolder(QStringLiteral("loud"));
    const QString mp3 = encoded(QStringLiteral("aevalsrc=exprs='1.4*sin(2*PI*331*t)|0.3*sin(2*PI*441*t)'"), 1.0, 44100,
                                {"-ac", "2", "-c:a", "libmp3lame", "-b:a", "192k"}, dir + "loud.mp3");
    ASSERT_FALSE(mp3.isEmpty());
    const auto decoder = ffmpeg::AudioDecoder::Open(mp3);
    ASSERT_TRUE(decoder);
    const Sound stereo = drain(*decoder);
    double left = 0;
    for (qint64 i = 0; i < stereo.Frames(); ++i)
        left = qMax(left, std::abs(stereo.At(i, 0)));
    EXPECT_GT(left, 1.2) << "the decoder keeps the left channel past full scale for the fold";

    std::unique_ptr<ConverterEngine> e(Engines::NewConverterEngine(nullptr));
    e->SetOutputFormat(DestWav);
    e->SetWavFormat({0, 1, 16});
    EndRecorder rec(*e, &ConverterEngine::Done);
    e->SetSourceFile(mp3);
    e->SetDestinationFile(dir + "mono.wav");
    e->StartConversion();
    const JobEnd end = rec.Wait();
    ASSERT_EQ(end.end, "Done") << end.text.toStdString();
    const QVector<qint16> mono = pcm16(fixtures::WavData(dir + "mono.wav"));
    ASSERT_TRUE(ffmpegMakes({"-i", mp3, "-ac", "1", "-c:a", "pcm_s16le"}, dir + "ffmpeg.wav"));
    const QVector<qint16> theirs = pcm16(fixtures::WavData(dir + "ffmpeg.wav"));
    ASSERT_EQ(mono.size(), stereo.Frames());
    ASSERT_EQ(theirs.size(), mono.size());
    double fromFold = 0, fromTheirs = 0;
    for (qint64 i = 0; i < stereo.Frames(); ++i) {
        fromFold = qMax(fromFold, std::abs(mono[i] - (stereo.At(i, 0) + stereo.At(i, 1)) / 2 * 32768));
        fromTheirs = qMax(fromTheirs, std::abs(double(mono[i] - theirs[i])));
    }
    EXPECT_LE(fromFold, 2.0) << "steps from (L + R) / 2";
    EXPECT_LE(fromTheirs, 2.0) << "steps from the ffmpeg program's fold";
}

// The player's device plays stereo at most: a file of six channels alike at 0.9 of full scale,
// which decodes to floats, is folded to it as loud as one of them, not summed over full scale.
TEST(DecodedSound, ThePlayerFoldsMoreChannelsThanItsDevicePlaysAtTheirOwnLoudness)
{
    const QString path =
        toneFile("libvorbis", 44100, 6, 441, testenv::NewFolder(QStringLiteral("surround")) + "surround.ogg");
    ASSERT_FALSE(path.isEmpty());
    const auto decoder = ffmpeg::AudioDecoder::Open(path);
    ASSERT_TRUE(decoder);
    const Sound own = drain(*decoder);
    const QByteArray played = fixtures::Audible(fixtures::PlayThroughDisk(path), 2 * sizeof(float));
    ASSERT_FALSE(played.isEmpty());
    std::vector<double> samples(size_t(played.size()) / sizeof(float));
    for (size_t i = 0; i < samples.size(); ++i) {
        float v = 0;
        std::memcpy(&v, played.constData() + i * sizeof(float), sizeof v);
        samples[i] = v;
    }
    double front = 0; // the front left channel's peak
    for (qint64 i = 0; i < own.Frames(); ++i)
        front = qMax(front, std::abs(own.At(i, 0)));
    EXPECT_NEAR(peakOf(samples), front, 0.02);
}

// ---- a seek lands where it was asked --------------------------------------------------------------

namespace {

// The real converter into an ACM WAV of that tag and format, as the program writes one.
QString acmWav(const QString &source, const QString &tag, const QString &format, const QString &out)
{
    if (source.isEmpty())
        return QString();
    std::unique_ptr<ConverterEngine> e(Engines::NewConverterEngine(nullptr));
    e->SetOutputFormat(DestAcm);
    e->SetAcmFormat(tag, format);
    EndRecorder rec(*e, &ConverterEngine::Done);
    e->SetSourceFile(source);
    e->SetDestinationFile(out);
    e->StartConversion();
    return rec.Wait().end == QLatin1String("Done") ? out : QString();
}

const QString kNoise = QStringLiteral("anoisesrc=color=pink:seed=7:amplitude=0.5");

using MakeFile = std::function<QString(const QString &folder)>; // the file made there; empty when it could not be

// Seconds of noise at `rate`, encoded by the ffmpeg program with these arguments.
MakeFile byFfmpeg(int rate, const QStringList &args, const QString &name, double seconds = 4.0)
{
    return [=](const QString &folder) { return encoded(kNoise, seconds, rate, args, folder + name); };
}

// The same noise, of that many channels, converted by the program into an ACM WAV of that tag and format.
MakeFile byConverter(int rate, int channels, const QString &tag, const QString &format)
{
    return [=](const QString &folder) {
        const QString source = byFfmpeg(rate, {"-ac", QString::number(channels), "-c:a", "pcm_s16le"},
                                        QStringLiteral("source.wav"))(folder);
        return source.isEmpty() ? QString() : acmWav(source, tag, format, folder + QStringLiteral("acm.wav"));
    };
}

// Samples a float decoder gives after a seek may differ from playing on in rounding, far below
// the step of a 16-bit sample.
constexpr double kSame = 1.0 / (1 << 20);

struct SeekCase {
    const char *name;
    MakeFile make;
    QList<double> seconds = {0.5, 2.5, -0.3}; // where the seeks go (before the end where negative)
};

const QList<SeekCase> &seekCases()
{
    static const QList<SeekCase> cases = {
        {"PCM WAV", byFfmpeg(22050, {"-ac", "2", "-c:a", "pcm_s16le"}, "pcm.wav")},
        {"PCM WAV whose header states another byte rate",
         [](const QString &f) {
             QByteArray wav = testenv::ReadFile(byFfmpeg(22050, {"-ac", "2", "-c:a", "pcm_s16le"}, "pcm.wav")(f));
             if (wav.size() < 44)
                 return QString();
             qToLittleEndian<quint32>(50000, wav.data() + 28);
             return testenv::WriteFile(f + QStringLiteral("lying.wav"), wav);
         }},
        {"IMA ADPCM WAV, mono", byConverter(22050, 1, "IMA ADPCM", "22050 Hz, 4 Bit, Mono")},
        {"IMA ADPCM WAV, stereo", byConverter(44100, 2, "IMA ADPCM", "44100 Hz, 4 Bit, Stereo")},
        // the ffmpeg program writes a byte rate of 16 bits a sample
        {"IMA ADPCM WAV whose header states another byte rate", byFfmpeg(22050, {"-c:a", "adpcm_ima_wav"}, "ima.wav")},
        {"Microsoft ADPCM WAV", byConverter(11025, 2, "Microsoft ADPCM", "11025 Hz, 4 Bit, Stereo")},
        {"GSM 6.10 WAV", byConverter(8000, 1, "GSM 6.10", "8000 Hz, Mono")},
        {"MPEG Layer-3 WAV", byConverter(44100, 2, "MPEG Layer-3", "64 kBit/s, 44100 Hz, Stereo")},
        {"MP3 with an Info header", byFfmpeg(44100, {"-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k"}, "info.mp3")},
        {"MP3 of variable bitrate with a Xing header", byFfmpeg(22050, {"-c:a", "libmp3lame", "-q:a", "4"}, "vbr.mp3")},
        {"MP3 of 24 kbit/s at 16 kHz", byFfmpeg(16000, {"-c:a", "libmp3lame", "-b:a", "24k"}, "low.mp3")},
        // MPEG-2 and MPEG-2.5, frames of 576 samples, each with an Info header
        {"MP3 of 22.05 kHz mono with an Info header",
         byFfmpeg(22050, {"-ac", "1", "-c:a", "libmp3lame", "-b:a", "32k"}, "mono22.mp3")},
        {"MP3 of 11.025 kHz stereo with an Info header",
         byFfmpeg(11025, {"-ac", "2", "-c:a", "libmp3lame", "-q:a", "9"}, "stereo11.mp3")},
        // the second file's tag and Info header amid the frames, and seeks into either file
        {"MP3 files joined end to end",
         [](const QString &f) {
             const QByteArray first = testenv::ReadFile(
                 byFfmpeg(44100, {"-ac", "2", "-c:a", "libmp3lame", "-b:a", "320k"}, "a.mp3", 2.0)(f));
             const QByteArray second =
                 testenv::ReadFile(byFfmpeg(44100, {"-ac", "2", "-c:a", "libmp3lame", "-q:a", "5"}, "b.mp3", 2.0)(f));
             return first.isEmpty() || second.isEmpty() ? QString()
                                                        : testenv::WriteFile(f + "joined.mp3", first + second);
         },
         {0.5, 2.5, 3.0, -0.3}},
        {"WMA 2", byFfmpeg(44100, {"-ac", "2", "-c:a", "wmav2", "-b:a", "128k"}, "wma2.wma")},
        {"WMA 1 at 22.05 kHz", byFfmpeg(22050, {"-c:a", "wmav1", "-b:a", "32k"}, "wma1.wma")},
        {"Speex", byFfmpeg(16000, {"-c:a", "libspeex"}, "speex.ogg")},
        {"Speex of two frames a packet at 8 kHz",
         byFfmpeg(8000, {"-c:a", "libspeex", "-frames_per_packet", "2"}, "speex.ogg")},
        // 7.6 s on each page of 255 segments, the last packet of the first running on to the second
        {"Speex whose packets run on over pages",
         byFfmpeg(32000,
                  {"-c:a", "libspeex", "-frames_per_packet", "3", "-cbr_quality", "10", "-page_duration", "100000000"},
                  "speex.ogg", 17.0),
         {12.5, 15.6}},
        {"Vorbis", byFfmpeg(44100, {"-c:a", "libvorbis"}, "vorbis.ogg")},
        {"Opus", byFfmpeg(48000, {"-c:a", "libopus"}, "opus.ogg")},
        {"FLAC in Ogg", byFfmpeg(44100, {"-c:a", "flac"}, "flac.ogg")},
    };
    return cases;
}

} // namespace

// After Seek(target) the decoder's first sample index is at or before the target (the player drops
// what comes before it), and from the target on each sample is the one playing on from the start
// gives at that index, exactly: the decoder goes back far enough for its codec to settle, and at
// the file's very start (the player's slider taken back) it plays the start as it first did.
TEST(DecodedSound, ASeekLandsWhereItWasAskedOnEveryKind)
{
    for (const SeekCase &c : seekCases())
        [&] {
            SCOPED_TRACE(c.name);
            const QString path = c.make(testenv::NewFolder(QStringLiteral("seek")));
            ASSERT_FALSE(path.isEmpty());
            const auto whole = ffmpeg::AudioDecoder::Open(path);
            ASSERT_TRUE(whole);
            const int rate = whole->SampleRate();
            const Sound file = drain(*whole);
            ASSERT_TRUE(file.contiguous);
            ASSERT_EQ(file.first, 0);
            const qint64 length = file.Frames();
            QList<qint64> targets{0, 100, 600};
            for (const double s : c.seconds)
                targets << std::llround((s < 0 ? length / double(rate) + s : s) * rate);
            for (const qint64 target : targets) {
                SCOPED_TRACE(QStringLiteral("seek to %1 of %2").arg(target).arg(length).toStdString());
                const auto dec = ffmpeg::AudioDecoder::Open(path);
                ASSERT_TRUE(dec);
                ASSERT_TRUE(dec->Seek(target));
                // a quarter of a second from the target, or to the end
                const qint64 span = qMin<qint64>(rate / 4, length - target);
                const Sound after = drain(*dec, target + span);
                ASSERT_TRUE(after.contiguous);
                ASSERT_LE(after.first, target);
                ASSERT_GE(after.first + after.Frames(), target + span);
                const auto strays = [&](qint64 shift, qint64 n) {
                    double worst = 0;
                    for (qint64 i = target; i < target + n; ++i)
                        for (int ch = 0; ch < file.channels; ++ch)
                            if (i + shift >= 0 && i + shift < length)
                                worst = qMax(worst, std::abs(after.At(i - after.first, ch) - file.At(i + shift, ch)));
                            else
                                worst = 2;
                    return worst;
                };
                const double worst = strays(0, span);
                if (worst > kSame) {
                    // where in the file the sound given for the target is, to say how far off it is
                    qint64 best = 0;
                    double bestWorst = 2;
                    for (qint64 d = -rate * 4; d <= rate * 4; ++d)
                        if (const double w = strays(d, qMin<qint64>(span, 64)); w < bestWorst) {
                            bestWorst = w;
                            best = d;
                        }
                    ADD_FAILURE() << "a sample strays by " << worst << "; the sound is that of " << best
                                  << " samples on (straying by " << bestWorst << ")";
                }
            }
        }();
}

namespace {

// The loudest of the tones of a tone-per-second fixture in a stretch of one channel.
int toneOf(const Sound &s, qint64 from, qint64 n, int rate, const QList<int> &tones)
{
    int best = -1;
    double bestPower = -1;
    for (const int hz : tones) {
        // Goertzel's filter at the tone
        const double k = 2 * std::cos(2 * M_PI * hz / rate);
        double a = 0, b = 0;
        for (qint64 i = from; i < from + n && i < s.Frames(); ++i) {
            const double c = s.At(i, 0) + k * a - b;
            b = a;
            a = c;
        }
        if (const double power = a * a + b * b - k * a * b; power > bestPower) {
            bestPower = power;
            best = hz;
        }
    }
    return best;
}

} // namespace

// A Speex stream's decoder takes its sound from the frames before (the pitch it predicts from, its
// filters): after a seek the player hears the stream's own sound, each tenth of a second the tone
// a decoding from the start gives there, from the target on.
TEST(DecodedSound, ASeekInSpeexGivesTheStreamsOwnSound)
{
    for (const int rate : {8000, 16000, 32000}) {
        SCOPED_TRACE(rate);
        const QString dir = testenv::NewFolder(QStringLiteral("speex-tones"));
        // 20 s of one tone a second, 200 Hz, 300 Hz, ...
        const QString path = encoded(QStringLiteral("aevalsrc=exprs='0.5*sin(2*PI*(200+100*floor(t))*t)'"), 20.0, rate,
                                     {"-c:a", "libspeex"}, dir + "tones.ogg");
        ASSERT_FALSE(path.isEmpty());
        QList<int> tones;
        for (int t = 0; t < 20; ++t)
            tones << 200 + 100 * t;
        const auto whole = ffmpeg::AudioDecoder::Open(path);
        ASSERT_TRUE(whole);
        const Sound file = drain(*whole);
        ASSERT_EQ(file.first, 0);
        const qint64 window = rate / 10;
        for (const double at : {0.3, 0.5}) {
            const qint64 target = qint64(at * double(file.Frames()));
            SCOPED_TRACE(at);
            const auto dec = ffmpeg::AudioDecoder::Open(path);
            ASSERT_TRUE(dec);
            ASSERT_TRUE(dec->Seek(target));
            const Sound after = drain(*dec, target + 4 * rate);
            ASSERT_LE(after.first, target);
            int wrong = 0;
            for (qint64 w = target; w + window <= qMin(after.first + after.Frames(), target + 4 * rate); w += window)
                wrong += toneOf(after, w - after.first, window, rate, tones) != toneOf(file, w, window, rate, tones);
            EXPECT_EQ(wrong, 0) << "tenths of a second of another tone than the stream's own there";
        }
    }
}

// ---- a seek after a rewind -------------------------------------------------------------------------

// A seek to the start (which decodes the file again from its first byte) keeps what the reader
// learnt of the file's places: a seek on from there reads no more than one made from the middle, on
// every kind whose seeks read their way through the packets or search the pages.
TEST(DecodedSound, ASeekAfterARewindReadsNoMoreThanAnyOther)
{
    constexpr double kSeconds = 120;
    const QList<std::pair<const char *, MakeFile>> cases = {
        {"MP3 CBR with an Info header, 44.1 kHz",
         byFfmpeg(44100, {"-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k"}, "cbr.mp3", kSeconds)},
        {"MP3 CBR without a header, 22.05 kHz",
         byFfmpeg(22050, {"-c:a", "libmp3lame", "-b:a", "32k", "-write_xing", "0"}, "cbr22.mp3", kSeconds)},
        {"MP3 VBR with a Xing header, 22.05 kHz",
         byFfmpeg(22050, {"-c:a", "libmp3lame", "-q:a", "4"}, "vbr22.mp3", kSeconds)},
        {"MP3 VBR without a header, 44.1 kHz",
         byFfmpeg(44100, {"-c:a", "libmp3lame", "-q:a", "4", "-write_xing", "0"}, "vbr.mp3", kSeconds)},
        {"FLAC in Ogg", byFfmpeg(44100, {"-c:a", "flac"}, "flac.ogg", kSeconds)},
    };
    for (const auto &[name, make] : cases) {
        SCOPED_TRACE(name);
        const QString path = make(testenv::NewFolder(QStringLiteral("rewind")));
        ASSERT_FALSE(path.isEmpty());
        const auto dec = ffmpeg::AudioDecoder::Open(path);
        ASSERT_TRUE(dec);
        const qint64 length = dec->DurationSamples();
        ASSERT_GT(length, 0);
        const auto at = [&](double part) { return qint64(part * double(length)); };
        // what a seek to 90 % and its first frame read after a seek to `from`, the decoder having
        // been there before
        const auto readTo90After = [&](double from) {
            EXPECT_TRUE(dec->Seek(at(0.9)));
            drain(*dec, at(0.9) + 1);
            EXPECT_TRUE(dec->Seek(at(from)));
            drain(*dec, at(from) + 1);
            const qint64 before = testenv::BytesRead();
            EXPECT_TRUE(dec->Seek(at(0.9)));
            const Sound s = drain(*dec, at(0.9) + 1);
            EXPECT_LE(s.first, at(0.9));
            return testenv::BytesRead() - before;
        };
        const qint64 afterMiddle = readTo90After(0.5);
        const qint64 afterStart = readTo90After(0.0);
        EXPECT_LE(afterStart, 3 * afterMiddle);
    }
}

// ---- a seek in Speex ------------------------------------------------------------------------------

// A Speex stream whose positions stand on its packets' frames, as every encoder writes them (its
// last page aside: an encoder may leave its padding out, or count a last packet of fewer frames,
// which decodes to none), is measured by its positions and sought by them: its row is what
// decoding it gives, its add reads a part of it, and a seek decodes from the page a few seconds
// before the place, from where on the sound is within -30 dB of playing on from the start (its
// decoder takes its sound from the frames before, which a seek cannot give it).
TEST(DecodedSound, ASpeexSeekDecodesFromAFewSecondsBeforeThePlace)
{
    // tones that change every second, over pink noise
    const QString sound = QStringLiteral("aevalsrc=exprs='0.5*sin(2*PI*440*t)'");
    const auto speex = [&](int rate, int channels, double seconds, const QStringList &args) {
        ffmpegshapes::OggEncoding e;
        e.codec = "libspeex";
        e.source = sound;
        e.seconds = seconds;
        e.rate = rate;
        e.channels = channels;
        e.muxer = QStringList{"-cbr_quality", "10", "-page_duration", "100000"} + args;
        return ffmpegshapes::EncodedOgg(e);
    };
    const QByteArray plain = speex(16000, 1, 120, {});
    struct Case {
        const char *name;
        QByteArray bytes;
        bool chain = false; // its first link's end is searched for too
    };
    const QList<Case> cases = {
        {"16 kHz, a frame a packet", plain},
        {"... its last position short of its last packet's frames",
         hostile::OggWithLastGranule(
             plain, qFromLittleEndian<qint64>(hostile::OggPagesOf(plain).last().constData() + 6) - 160)},
        {"32 kHz, 3 frames a packet, which run on over pages of 255, the last of fewer frames",
         speex(32000, 1, 120.01, {"-frames_per_packet", "3", "-page_duration", "100000000"})},
        {"8 kHz stereo, 2 frames a packet", speex(8000, 2, 180.01, {"-frames_per_packet", "2"})},
        {"two links of a minute, the second of another serial",
         speex(16000, 1, 60, {}) + hostile::OggWithSerial(speex(16000, 1, 60.01, {}), 77), true},
    };
    for (const auto &[name, bytes, chain] : cases) {
        SCOPED_TRACE(name);
        ASSERT_GT(bytes.size(), 512 * 1024);
        const QString path = testenv::WriteFile(testenv::NewFolder(QStringLiteral("speex-seek")) + "speex.ogg", bytes);
        qint64 read = testenv::BytesRead();
        const auto whole = ffmpeg::AudioDecoder::Open(path);
        read = testenv::BytesRead() - read;
        ASSERT_TRUE(whole);
        if (!chain) {
            // a count reads it whole; the look for a later link reads a few pages, which in a
            // file of pages of 255 packets are a good part of it
            EXPECT_LT(read, bytes.size() * 3 / 4);
        }
        const int rate = whole->SampleRate();
        const qint64 row = whole->DurationSamples();
        const Sound file = drain(*whole);
        ASSERT_EQ(file.first, 0);
        EXPECT_EQ(row, file.Frames());
        for (const double part : {0.1, 0.5, 0.9}) {
            const qint64 target = qint64(part * double(file.Frames()));
            SCOPED_TRACE(part);
            const auto dec = ffmpeg::AudioDecoder::Open(path);
            ASSERT_TRUE(dec);
            ASSERT_TRUE(dec->Seek(target));
            const Sound after = drain(*dec, target + rate);
            ASSERT_TRUE(after.contiguous);
            ASSERT_LE(after.first, target);
            ASSERT_GE(after.first + after.Frames(), target + rate);
            EXPECT_GE(after.first, target - 20 * rate) << "decoded from too far before";
            EXPECT_LT(dbOff(after, file, target, rate), -30.0) << "dB below the sound, off playing on from the start";
        }
    }
}

namespace {

// The Ogg page with its granule position set, summed anew.
QByteArray withGranule(QByteArray page, qint64 granule)
{
    qToLittleEndian<qint64>(granule, page.data() + 6);
    qToLittleEndian<quint32>(0, page.data() + 22);
    qToLittleEndian<quint32>(hostile::OggChecksum(page), page.data() + 22);
    return page;
}

// `seconds` of 8 kHz Speex, the packets of a few seconds encoded once over and over, a second of
// them to a page, each page's position where its packets end, or as `lie` changes it (given the
// page's index among the pages of sound, their count and the true position).
QByteArray longSpeex(int seconds, const std::function<qint64(int, int, qint64)> &lie, quint32 serial = 1)
{
    ffmpegshapes::OggEncoding e;
    e.codec = "libspeex";
    e.source = QStringLiteral("aevalsrc=exprs='0.4*sin(2*PI*(300+200*mod(floor(t*3),5))*t)+0.1*sin(2*PI*1234*t)'");
    e.seconds = 7;
    e.rate = 8000;
    const QList<ffmpegshapes::OggPacket> packets = ffmpegshapes::OggPackets(ffmpegshapes::EncodedOgg(e));
    if (packets.size() < 100)
        return QByteArray();
    // the encoder's last packet may hold fewer frames: left out
    const QList<ffmpegshapes::OggPacket> sound = packets.mid(2, packets.size() - 3);
    const qint64 frame = qFromLittleEndian<qint32>(packets[0].data.constData() + 56);
    const int perPage = int(8000 / frame), pages = seconds;
    QByteArray file =
        hostile::OggPageOf({packets[0].data}, serial, 0, 2) + hostile::OggPageOf({packets[1].data}, serial, 1);
    qint64 packet = 0;
    for (int p = 0; p < pages; ++p) {
        QList<QByteArray> on;
        for (int i = 0; i < perPage; ++i)
            on += sound[qsizetype(packet++ % sound.size())].data;
        const QByteArray page = hostile::OggPageOf(on, serial, quint32(p + 2), p + 1 == pages ? 4 : 0);
        file += withGranule(page, lie(p, pages, packet * frame));
    }
    return file;
}

} // namespace

// A Speex stream whose positions lie (its last page's hours on, every one from the middle on an
// hour on, one page amid it hours on or back) is counted packet by packet, and a seek decodes from
// the page a few seconds before the place the count found, as in a stream of true positions: a few
// seconds of sound decoded, not all of it from the start, and the sound there the stream's own.
TEST(DecodedSound, ASpeexSeekWherePositionsLieDecodesAFewSecondsBeforeThePlace)
{
    constexpr int kSeconds = 600, kRate = 8000;
    const qint64 hour = 3600 * kRate;
    const QByteArray honest = longSpeex(kSeconds, [](int, int, qint64 g) { return g; });
    ASSERT_FALSE(honest.isEmpty());
    const QString dir = testenv::NewFolder(QStringLiteral("speex-lies"));
    const auto whole = ffmpeg::AudioDecoder::Open(testenv::WriteFile(dir + "honest.ogg", honest));
    ASSERT_TRUE(whole);
    const Sound file = drain(*whole);
    ASSERT_EQ(file.first, 0);
    ASSERT_EQ(file.Frames(), qint64(kSeconds) * kRate);
    const QByteArray minute = longSpeex(
        60, [](int, int, qint64 g) { return g; }, 7);
    // (a page amid the file may lie where the look at it on its add does not meet it: a seek that
    // decodes from that page places its sound by the pages behind it)
    const double spiked = (kSeconds / 3 + 6.5) / kSeconds;
    const struct {
        const char *name;
        std::function<qint64(int, int, qint64)> lie;
        QList<double> parts;
    } lies[] = {
        {"its last page ten hours on",
         [&](int p, int n, qint64 g) { return p + 1 == n ? g + 10 * hour : g; },
         {0.5, 0.95}},
        {"every page from the middle on an hour on",
         [&](int p, int n, qint64 g) { return p >= n / 2 ? g + hour : g; },
         {0.5, 0.95}},
        {"one page amid it ten hours on",
         [&](int p, int n, qint64 g) { return p == n / 3 ? g + 10 * hour : g; },
         {0.5, 0.95, spiked}},
        {"one page amid it a minute back",
         [&](int p, int n, qint64 g) { return p == n / 3 ? g - 60 * kRate : g; },
         {spiked}},
    };
    for (const auto &[name, lie, parts] : lies) {
        const QByteArray lying = longSpeex(kSeconds, lie);
        for (const bool chained : {false, true}) {
            SCOPED_TRACE(std::string(name) + (chained ? ", the second link behind a minute" : ""));
            const qint64 before = chained ? 60 * kRate : 0;
            const QString path = testenv::WriteFile(dir + "lying.ogg", chained ? minute + lying : lying);
            const auto opened = ffmpeg::AudioDecoder::Open(path);
            ASSERT_TRUE(opened);
            EXPECT_EQ(opened->DurationSamples(), before + file.Frames());
            for (const double part : parts) {
                SCOPED_TRACE(part);
                const qint64 target = qint64(part * double(file.Frames()));
                const auto dec = ffmpeg::AudioDecoder::Open(path);
                ASSERT_TRUE(dec);
                ASSERT_TRUE(dec->Seek(before + target));
                const Sound after = drain(*dec, before + target + kRate);
                ASSERT_TRUE(after.contiguous);
                ASSERT_LE(after.first, before + target);
                ASSERT_GE(after.first + after.Frames(), before + target + kRate);
                // what the seek decodes before the place: a run-up of a few seconds and a page or two
                EXPECT_LE(before + target - after.first, 10 * kRate);
                double off = 0, loud = 0;
                for (qint64 i = target; i < target + kRate; ++i) {
                    const double d = after.At(before + i - after.first, 0) - file.At(i, 0);
                    off += d * d;
                    loud += file.At(i, 0) * file.At(i, 0);
                }
                EXPECT_LT(10 * std::log10(off / loud), -30.0) << "dB below the sound, off playing on from the start";
            }
        }
    }
}

// ---- an MP3 whose rate changes where two files were joined ------------------------------------------

// FFmpeg's MPEG audio decoder gives the first frame after a change of rate the old rate: taken at
// its word, that frame would be stretched into a hole at the seam (a low rate, then a high one) or
// squeezed into a cut (a high rate, then a low one). Each frame is decoded at its own header's
// rate: the decoding gives as many samples as the frames hold, which the row counts.
TEST(DecodedSound, AnMp3WhoseRateChangesAtAJoinDecodesEachFrameAtItsOwnRate)
{
    const auto tone = [](int rate, const char *bitrate, const QString &path) {
        return testenv::ReadFile(
            encoded(QStringLiteral("sine=frequency=440"), 2.0, rate, {"-c:a", "libmp3lame", "-b:a", bitrate}, path));
    };
    const QString dir = testenv::NewFolder(QStringLiteral("rate-join"));
    const QByteArray at12 = tone(12000, "32k", dir + "12.mp3"), at48 = tone(48000, "128k", dir + "48.mp3"),
                     at8 = tone(8000, "16k", dir + "8.mp3");
    ASSERT_FALSE(at12.isEmpty() || at48.isEmpty() || at8.isEmpty());
    for (const auto &[name, bytes] : QList<std::pair<const char *, QByteArray>>{{"12 kHz, then 48 kHz", at12 + at48},
                                                                                {"48 kHz, then 8 kHz", at48 + at8}}) {
        SCOPED_TRACE(name);
        const auto dec = ffmpeg::AudioDecoder::Open(testenv::WriteFile(dir + "joined.mp3", bytes));
        ASSERT_TRUE(dec);
        const qint64 row = dec->DurationSamples();
        const Sound sound = drain(*dec);
        EXPECT_TRUE(sound.contiguous);
        EXPECT_NEAR(sound.Frames(), row, dec->SampleRate() / 1000);
    }
}

// A seek past the place where the rate changes lands where it was asked, as playing on from the
// start gives that place: FFmpeg's reader times the first frames after a change of rate by the
// frame before it, and its positions past the seam stand off by what those frames' lengths differ.
TEST(DecodedSound, ASeekPastARateChangeInAnMp3JoinLandsOnTheSampleAsked)
{
    const QString dir = testenv::NewFolder(QStringLiteral("rate-seek"));
    // a sweep, which no two places of hold alike
    const auto part = [&](int rate, const char *bitrate, const QString &codec, const QString &name) {
        return testenv::ReadFile(encoded(QStringLiteral("aevalsrc=exprs='0.5*sin(2*PI*(150+100*t)*t)'"), 2.0, rate,
                                         {"-c:a", codec, "-b:a", bitrate}, dir + name));
    };
    const QString mp3 = QStringLiteral("libmp3lame");
    const QByteArray at8 = part(8000, "24k", mp3, "8.mp3"), at11 = part(11025, "32k", mp3, "11.mp3"),
                     at12 = part(12000, "32k", mp3, "12.mp3"), at22 = part(22050, "64k", mp3, "22.mp3"),
                     at44 = part(44100, "128k", mp3, "44.mp3"), at48 = part(48000, "128k", mp3, "48.mp3");
    ASSERT_FALSE(at8.isEmpty() || at11.isEmpty() || at12.isEmpty() || at22.isEmpty() || at44.isEmpty()
                 || at48.isEmpty());
    // the header of an 8 kHz frame, and bytes that are no frame: a sync amid junk, which the walk
    // takes back
    QByteArray falseFrame("\xFF\xE3\x18\xC4", 4);
    for (int i = 0; i < 200; ++i)
        falseFrame += char((i * 37 + 11) % 251);
    struct Join {
        const char *name;
        QByteArray first, second;
    };
    const QList<Join> joins = {
        {"12 kHz, then 48 kHz", at12, at48},
        {"48 kHz, then 8 kHz", at48, at8},
        {"8 kHz, then 48 kHz", at8, at48},
        {"44.1 kHz, then 11.025 kHz", at44, at11},
        {"44.1 kHz, then 48 kHz", at44, at48},
        {"MPEG-1 44.1 kHz, then MPEG-2 22.05 kHz", at44, at22},
        // a stretch the view leaves out moves the places after it
        {"48 kHz, then a tag of a 100 KB picture and 8 kHz", at48,
         hostile::Id3Tag(hostile::Id3Frame("APIC", QByteArray("\0image/jpeg\0\3\0", 14) + hostile::CoverBytes(100000)))
             + at8},
        {"44.1 kHz, then an 8 kHz header amid junk and 44.1 kHz", at44 + falseFrame, at44},
    };
    for (const Join &join : joins) {
        SCOPED_TRACE(join.name);
        const QString path = testenv::WriteFile(dir + "joined.mp3", join.first + join.second);
        const auto whole = ffmpeg::AudioDecoder::Open(path);
        ASSERT_TRUE(whole);
        const int rate = whole->SampleRate();
        const Sound file = drain(*whole);
        ASSERT_EQ(file.first, 0);
        // where the second part begins: the first's length
        const auto first = ffmpeg::AudioDecoder::Open(testenv::WriteFile(dir + "first.mp3", join.first));
        ASSERT_TRUE(first);
        const qint64 seam = first->DurationSamples() * rate / first->SampleRate();
        const qint64 window = rate / 4;
        ASSERT_GT(file.Frames(), seam + rate + window);
        const auto landsRight = [&](ffmpeg::AudioDecoder &dec, qint64 target) {
            SCOPED_TRACE(target - seam);
            ASSERT_TRUE(dec.Seek(target));
            const Sound after = drain(dec, target + window);
            ASSERT_TRUE(after.contiguous);
            ASSERT_LE(after.first, target);
            ASSERT_GE(after.first + after.Frames(), target + window);
            // a sample off, a sweep stands off by about as much as the sound
            EXPECT_LT(dbOff(after, file, target, window), -30.0) << "dB below the sound, off playing on from the start";
        };
        const QList<qint64> targets = {seam + rate / 50, seam + rate / 3, seam + rate, file.Frames() - 2 * window};
        for (const qint64 target : targets) {
            const auto dec = ffmpeg::AudioDecoder::Open(path);
            ASSERT_TRUE(dec);
            landsRight(*dec, target);
        }
        // the player's seeks, one after another on one decoder, back and forth over the seam
        const auto dec = ffmpeg::AudioDecoder::Open(path);
        ASSERT_TRUE(dec);
        for (const qint64 target :
             {targets[2], seam / 2, targets[1], targets[3], targets[0], seam - rate / 10, targets[2]})
            landsRight(*dec, target);
    }
}
