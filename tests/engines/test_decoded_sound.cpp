// What the shared decoder gives every job (conversion, split, join, the CD burner's cache, the
// player, the editor): sound of another shape folded at its own loudness, and a seek that lands
// where it was asked, with playing on from the start as the reference.
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "engines/burn/CdAudio.h"
#include "engines/ffmpeg/AudioDecoder.h"
#include "support/EngineEvents.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QProcess>
#include <QtEndian>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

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
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                             QStringLiteral("-y")}
                     + args + QStringList{out});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0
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

} // namespace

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
// gives at that index, exactly: the decoder goes back far enough for its codec to settle.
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
            for (const double s : c.seconds) {
                const qint64 target = std::llround((s < 0 ? length / double(rate) + s : s) * rate);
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
