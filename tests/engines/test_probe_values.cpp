// The decoder's quick probe tells exactly what a full FFmpeg probe (its default options) tells,
// over the input kinds the program reads: a faster probe must change no value a row shows. An MP3
// file is as long as its sound decodes, where FFmpeg counts its encoder's delay and padding in, or
// guesses from the first frame's bitrate; a VBR one without a header has the bitrate of all its
// frames, and an Ogg file the bitrate of its pages of sound, not its header's nominal one.
#include "engines/ffmpeg/AudioDecoder.h"
#include "support/AudioFixtures.h"
#include "support/EngineEvents.h"
#include "support/ChildProcess.h"
#include "support/HostileFiles.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

struct Facts {
    int rate = 0, channels = 0;
    qint64 bitRate = 0, samples = -1;
    bool operator==(const Facts &o) const
    {
        return rate == o.rate && channels == o.channels && bitRate == o.bitRate && samples == o.samples;
    }
};

std::ostream &operator<<(std::ostream &os, const Facts &f)
{
    return os << f.rate << " Hz, " << f.channels << " ch, " << f.bitRate << " bit/s, " << f.samples << " samples";
}

// What FFmpeg tells with its default options, in the decoder's own terms.
Facts fullProbe(const QString &path)
{
    Facts f;
    AVFormatContext *fmt = nullptr;
    if (avformat_open_input(&fmt, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return f;
    if (avformat_find_stream_info(fmt, nullptr) >= 0) {
        const int i = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (i >= 0) {
            const AVStream *st = fmt->streams[i];
            f.rate = st->codecpar->sample_rate;
            f.channels = st->codecpar->ch_layout.nb_channels;
            f.bitRate = st->codecpar->bit_rate > 0 ? st->codecpar->bit_rate : fmt->bit_rate;
            if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
                f.samples = av_rescale_q(st->duration, st->time_base, AVRational{1, f.rate});
            else if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
                f.samples = av_rescale(fmt->duration, f.rate, AV_TIME_BASE);
        }
    }
    avformat_close_input(&fmt);
    return f;
}

Facts quickProbe(const QString &path)
{
    Facts f;
    const auto dec = ffmpeg::AudioDecoder::Open(path);
    if (!dec)
        return f;
    f.rate = dec->SampleRate();
    f.channels = dec->Channels();
    f.bitRate = dec->BitRate();
    f.samples = dec->DurationSamples();
    return f;
}

} // namespace

TEST(ProbeValues, TheQuickProbeTellsWhatTheFullProbeTells)
{
    const QString dir = testenv::NewFolder("probe");
    const QString source = fixtures::WriteWav(dir + "source.wav", 44100, 2, 16, 25.0);
    const struct {
        const char *name;
        QStringList codec;
    } kinds[] = {
        {"s16.wav", {"-c:a", "pcm_s16le"}},
        {"u8-mono.wav", {"-c:a", "pcm_u8", "-ac", "1", "-ar", "22050"}},
        {"f32.wav", {"-c:a", "pcm_f32le"}},
        {"ima.wav", {"-c:a", "adpcm_ima_wav"}},
        {"ms.wav", {"-c:a", "adpcm_ms"}},
        {"gsm.wav", {"-c:a", "libgsm_ms", "-ar", "8000", "-ac", "1"}},
        {"alaw.wav", {"-c:a", "pcm_alaw", "-ar", "8000", "-ac", "1"}},
        {"mp3-in.wav", {"-c:a", "libmp3lame", "-b:a", "64k"}},
        {"cbr.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}},
        {"vbr-no-xing.mp3", {"-c:a", "libmp3lame", "-q:a", "4", "-write_xing", "0"}},
        {"vorbis.ogg", {"-c:a", "libvorbis"}},
        {"wma2.wma", {"-c:a", "wmav2", "-b:a", "96k"}},
        {"u8.voc", {"-c:a", "pcm_u8", "-ac", "1", "-ar", "11025"}},
    };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.name);
        const QString path = dir + k.name;
        const testenv::ProgramRun ffmpeg = testenv::RunProgram(
            "ffmpeg", QStringList{"-nostdin", "-v", "error", "-y", "-i", source} + k.codec + QStringList{path});
        ASSERT_TRUE(ffmpeg.Ok()) << ffmpeg.errors.toStdString();
        Facts full = fullProbe(path);
        ASSERT_GT(full.rate, 0);
        if (path.endsWith(".mp3"))
            full.samples = fixtures::DecodedSamples(path);
        const Facts quick = quickProbe(path);
        if (path.endsWith(".ogg")) {
            // its header states a nominal figure; the row shows what its pages of sound take a
            // second (those of its header packets, of position 0, left out)
            qint64 sound = 0;
            for (const QByteArray &page : hostile::OggPagesOf(testenv::ReadFile(path)))
                sound += qFromLittleEndian<qint64>(page.constData() + 6) != 0 ? page.size() : 0;
            EXPECT_EQ(quick.bitRate, av_rescale(sound * 8, full.rate, full.samples));
            EXPECT_LT(quick.bitRate, full.bitRate * 3 / 4);
            full.bitRate = quick.bitRate;
        }
        if (k.codec.contains("-write_xing")) {
            // FFmpeg takes the first frame's bitrate for the file's; walked, it is what the
            // frames take a second (the file's bytes but a tag of a few dozen)
            const double average = double(QFileInfo(path).size()) * 8 * full.rate / double(full.samples);
            EXPECT_NEAR(double(quick.bitRate), average, average * 0.01);
            full.bitRate = quick.bitRate;
        }
        EXPECT_EQ(quick, full);
    }
}
