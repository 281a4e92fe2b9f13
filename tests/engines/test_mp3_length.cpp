// An MP3 file is as long as its sound decodes, also where its first frame cannot speak for the
// rest (files joined end to end, variable bitrate without a header): measured by its frames off the
// window's thread, and left unknown on it rather than guessed.
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "engines/ffmpeg/AudioDecoder.h"
#include "support/EngineEvents.h"
#include "support/Mp3Fixture.h"
#include "support/ProcessReads.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <unistd.h>

namespace {

// A frame of MPEG-1 layer III, the longest the files hold.
constexpr qint64 kFrame = 1152;

struct Measured {
    qint64 samples = -1;
    qint32 ms = 0;
    qint64 bitRate = 0;
};

// What a worker of the list's measurer gets: the decoder's length, and the converter's.
Measured onAWorker(const QString &path)
{
    Measured m;
    std::thread worker([&] {
        if (const auto dec = ffmpeg::AudioDecoder::Open(path)) {
            m.samples = dec->DurationSamples();
            m.bitRate = dec->BitRate();
        }
        const std::unique_ptr<ConverterEngine> e(Engines::NewConverterEngine(nullptr));
        if (e->OpenFile(path) == 0)
            m.ms = e->DurationMs();
    });
    worker.join();
    return m;
}

// The bits a second of the file's frames, each as long as its own header says.
double framesBitRate(const QByteArray &bytes)
{
    static constexpr int kRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    double seconds = 0, bits = 0;
    for (const auto &[at, length] : fixtures::Mp3Frames(bytes)) {
        const int version = b[at + 1] >> 3 & 3;
        seconds += (version == 3 ? 1152.0 : 576.0) / kRates[version][b[at + 2] >> 2 & 3];
        bits += 8.0 * length;
    }
    return seconds > 0 ? bits / seconds : 0;
}

} // namespace

// Each shape's row (the converter on a worker), the decoder's length and the decoded samples agree
// within a frame, and its bitrate is the whole file's; a look from the window's thread knows the
// same length or none.
TEST(Mp3Length, AFileMeasuredByItsFramesIsAsLongAsItsSoundDecodes)
{
    const QString dir = testenv::NewFolder(QStringLiteral("mp3length"));
    QList<fixtures::Mp3Shape> shapes = fixtures::MisleadingMp3s();
    // and files whose first frame speaks for them, known on the window's thread too
    const QByteArray plain = fixtures::NoiseMp3({"-ac", "2", "-b:a", "128k", "-write_xing", "0"}, 2.0);
    const QByteArray vbr = fixtures::NoiseMp3({"-ac", "2", "-q:a", "3"}, 2.0);
    shapes += {{QStringLiteral("CBR without a header"), plain}, {QStringLiteral("VBR with an Info header"), vbr}};
    for (int i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE(shapes[i].name.toStdString());
        ASSERT_FALSE(shapes[i].bytes.isEmpty());
        const QString path = testenv::WriteFile(dir + QStringLiteral("%1.mp3").arg(i), shapes[i].bytes);
        const qint64 decoded = fixtures::DecodedSamples(path);
        const int rate = fixtures::DecodedShape(path).rate;
        ASSERT_GT(decoded, 0);
        const Measured row = onAWorker(path);
        EXPECT_NEAR(row.samples, decoded, kFrame);
        EXPECT_NEAR(row.ms, decoded * 1000 / rate, kFrame * 1000 / rate + 1);
        // the bitrate, what the file's frames take a second, not the first frame's
        const double bitRate = framesBitRate(shapes[i].bytes);
        EXPECT_NEAR(double(row.bitRate), bitRate, bitRate * 0.05);

        const auto look = ffmpeg::AudioDecoder::Open(path, nullptr, ffmpeg::AudioDecoder::Uncounted::Unknown);
        ASSERT_TRUE(look);
        // (the worker's walk is kept, and taken)
        if (i >= shapes.size() - 2 || look->DurationSamples() >= 0) {
            EXPECT_NEAR(look->DurationSamples(), decoded, kFrame);
        }
    }
}

namespace {

struct Converted {
    QString end, text;
    qint64 samples = -1; // the samples of one channel written
};

// The file converted to WAV of its own shape, as a conversion job does it.
Converted toWav(const QString &source, const QString &dest)
{
    const std::unique_ptr<ConverterEngine> e(Engines::NewConverterEngine(nullptr));
    e->SetOutputFormat(DestWav);
    e->SetWavFormat({0, 0, 16});
    fixtures::EndRecorder rec(*e, &ConverterEngine::Done);
    e->SetSourceFile(source);
    e->SetDestinationFile(dest);
    e->StartConversion();
    const fixtures::JobEnd end = rec.Wait();
    const int channels = fixtures::DecodedShape(dest).channels;
    return {end.end, end.text, channels > 0 ? fixtures::WavData(dest).size() / (2 * channels) : -1};
}

} // namespace

// Frames beside junk: the conversion writes at least what FFmpeg decodes of the file (a long
// stretch may cost it a frame), and the row is what the conversion writes, within a frame.
TEST(Mp3Length, FramesBesideJunkConvertAtLeastAsFFmpegDecodesThem)
{
    const QString dir = testenv::NewFolder(QStringLiteral("mp3junk"));
    const QList<fixtures::Mp3Shape> shapes = fixtures::JunkMp3s();
    for (int i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE(shapes[i].name.toStdString());
        ASSERT_FALSE(shapes[i].bytes.isEmpty());
        const QString path = testenv::WriteFile(dir + QStringLiteral("%1.mp3").arg(i), shapes[i].bytes);
        const qint64 ffmpeg = fixtures::FfmpegDecodedSamples(path);
        ASSERT_GT(ffmpeg, 0);
        const Converted wav = toWav(path, dir + QStringLiteral("%1.wav").arg(i));
        EXPECT_EQ(wav.end, QStringLiteral("Done")) << wav.text.toStdString();
        EXPECT_GE(wav.samples, ffmpeg - kFrame);
        EXPECT_NEAR(onAWorker(path).samples, wav.samples, kFrame);
    }
}

// A header frame counts where FFmpeg takes it for one, at the head of the frames only, with the
// encoder's delay and padding cut as FFmpeg cuts them, never below what it decodes: the row is
// FFmpeg's decode, and so is the conversion. One at the head that promises more than the file
// holds still says so.
TEST(Mp3Length, AHeaderFrameCountsWhereFFmpegTakesIt)
{
    const QString dir = testenv::NewFolder(QStringLiteral("mp3header"));
    const QList<fixtures::Mp3Shape> shapes = fixtures::HeaderMp3s();
    for (int i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE(shapes[i].name.toStdString());
        ASSERT_FALSE(shapes[i].bytes.isEmpty());
        const QString path = testenv::WriteFile(dir + QStringLiteral("%1.mp3").arg(i), shapes[i].bytes);
        const qint64 ffmpeg = fixtures::FfmpegDecodedSamples(path);
        ASSERT_GT(ffmpeg, 0);
        EXPECT_EQ(onAWorker(path).samples, ffmpeg);
        const Converted wav = toWav(path, dir + QStringLiteral("%1.wav").arg(i));
        EXPECT_EQ(wav.end, QStringLiteral("Done")) << wav.text.toStdString();
        EXPECT_EQ(wav.samples, ffmpeg);
    }

    QByteArray promising = fixtures::NoiseMp3({"-ac", "1", "-b:a", "64k", "-id3v2_version", "0"}, 0.5, 44100, 21);
    const int tag = promising.indexOf("Info");
    ASSERT_GT(tag, 0);
    qToBigEndian(quint32(72000), promising.data() + tag + 8);
    const QString path = testenv::WriteFile(dir + QStringLiteral("promising.mp3"), promising);
    EXPECT_GT(onAWorker(path).samples, 71000 * kFrame);
    EXPECT_EQ(toWav(path, dir + QStringLiteral("promising.wav")).end, QStringLiteral("Error"));
}

// A file walked once is not walked again for another open of it, by another name (a hard link),
// or for a look from the window's thread, which then knows its length; a file rewritten is.
TEST(Mp3Length, AFileIsWalkedOnceWhateverOpensItAndByWhateverName)
{
    const QString dir = testenv::NewFolder(QStringLiteral("mp3walks"));
    const QByteArray bytes = fixtures::NoiseMp3({"-ac", "2", "-q:a", "0", "-write_xing", "0"}, 90.0, 44100, 31);
    ASSERT_GT(bytes.size(), 1000000);
    const QString path = testenv::WriteFile(dir + QStringLiteral("walked.mp3"), bytes);
    const QString link = dir + QStringLiteral("link.mp3");
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
    const qint64 before = testenv::BytesRead();
    const Measured first = onAWorker(path);
    EXPECT_GT(testenv::BytesRead() - before, bytes.size());

    const qint64 again = testenv::BytesRead();
    EXPECT_EQ(onAWorker(link).samples, first.samples);
    const auto look = ffmpeg::AudioDecoder::Open(link, nullptr, ffmpeg::AudioDecoder::Uncounted::Unknown);
    ASSERT_TRUE(look);
    EXPECT_EQ(look->DurationSamples(), first.samples);
    EXPECT_LT(testenv::BytesRead() - again, bytes.size() / 4);
    EXPECT_NEAR(first.samples, fixtures::DecodedSamples(path), kFrame);

    // rewritten in place
    const QByteArray other = fixtures::NoiseMp3({"-ac", "2", "-q:a", "0", "-write_xing", "0"}, 60.0, 44100, 32);
    testenv::WriteFile(path, other);
    EXPECT_NEAR(onAWorker(link).samples, fixtures::DecodedSamples(path), kFrame);
}
