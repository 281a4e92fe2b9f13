// The engines against hostile and damaged input: float samples no encoder survives, absurd
// headers, things that are not files, files cut short, a job killed part-way, and the modes of
// what the converter writes.
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "engines/OutputFile.h"
#include "engines/PlayerEngine.h"
#include "engines/ffmpeg/AudioDecoder.h"
#include "engines/ffmpeg/Av.h"
#include "engines/sdl/SampleReader.h"
#include "engines/taggate/TagCensus.h"
#include "engines/taggate/TagLimits.h"
#include "support/AudioFixtures.h"
#include "support/ChildProcess.h"
#include "support/HostileFiles.h"
#include "support/FfmpegShapes.h"
#include "support/ProcessReads.h"
#include "support/StopAtReplacement.h"
#include "support/TestEnv.h"
#include "support/UnnamedFiles.h"
#include "support/ViewShapes.h"
#include "support/ThreadSanitizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTimer>
#include <QtEndian>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <future>
#include <limits>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/apeitem.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

namespace {

struct Outcome {
    QString end; // "Done", "Aborted", "Error" or "" (timed out)
    qint32 code = 0;
    QString text;
};

Outcome convert(ConverterEngine &engine, const QString &source, const QString &dest,
                const std::function<void(qint32)> &onProgress = {})
{
    Outcome out;
    QEventLoop loop;
    QObject ctx;
    QObject::connect(&engine, &ConverterEngine::Progress, &ctx, [&](qint32 p) {
        if (onProgress)
            onProgress(p);
    });
    QObject::connect(&engine, &ConverterEngine::Done, &ctx, [&] {
        out.end = "Done";
        loop.quit();
    });
    QObject::connect(&engine, &ConverterEngine::Aborted, &ctx, [&] {
        out.end = "Aborted";
        loop.quit();
    });
    QObject::connect(&engine, &ConverterEngine::Error, &ctx, [&](qint32 code, const QString &text) {
        out.end = "Error";
        out.code = code;
        out.text = text;
        loop.quit();
    });
    engine.SetSourceFile(source);
    engine.SetDestinationFile(dest);
    engine.StartConversion();
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    return out;
}

std::unique_ptr<ConverterEngine> newEngine()
{
    return std::unique_ptr<ConverterEngine>(Engines::NewConverterEngine(nullptr));
}

// The source converted to 16-bit WAV at dest.
Outcome convertToWav(const QString &source, const QString &dest)
{
    auto e = newEngine();
    e->SetOutputFormat(DestWav);
    e->SetWavFormat({0, 0, 16});
    return convert(*e, source, dest);
}

// Decodes the whole file: FFmpeg meets every page and packet of it.
qint64 decodeAll(ffmpeg::AudioDecoder &dec)
{
    AVFrame *frame = ::ffmpeg::Av().av_frame_alloc();
    qint64 first = 0, samples = 0;
    while (frame && dec.Next(frame, &first) == 1) {
        samples = first + frame->nb_samples;
        ::ffmpeg::Av().av_frame_unref(frame);
    }
    ::ffmpeg::Av().av_frame_free(&frame);
    return samples;
}

QString openError(const QString &path)
{
    QString why;
    const auto dec = ffmpeg::AudioDecoder::Open(path, &why);
    return dec ? QStringLiteral("opened") : why;
}

// A RIFF WAVE file of 32-bit float samples (interleaved, as given). extensible: the
// WAVE_FORMAT_EXTENSIBLE header; claimedFrames, when set, is what the data chunk says it holds.
QByteArray floatWav(const QVector<float> &samples, int channels, int rate, bool extensible = false,
                    qint64 claimedFrames = -1)
{
    QByteArray b;
    const auto put32 = [&b](quint32 v) {
        char c[4];
        qToLittleEndian(v, c);
        b.append(c, 4);
    };
    const auto put16 = [&b](quint16 v) {
        char c[2];
        qToLittleEndian(v, c);
        b.append(c, 2);
    };
    const quint32 data = quint32(samples.size()) * 4;
    const quint32 claimed = claimedFrames >= 0 ? quint32(claimedFrames * channels * 4) : data;
    const quint32 fmtSize = extensible ? 40 : 16;
    b.append("RIFF");
    put32(4 + 8 + fmtSize + 8 + claimed);
    b.append("WAVEfmt ");
    put32(fmtSize);
    put16(extensible ? 0xFFFE : 3);
    put16(quint16(channels));
    put32(quint32(rate));
    put32(quint32(rate * channels * 4));
    put16(quint16(channels * 4));
    put16(32);
    if (extensible) {
        put16(22);
        put16(32);
        put32(channels == 1 ? 0x4 : 0x3);
        // KSDATAFORMAT_SUBTYPE_IEEE_FLOAT
        b.append(QByteArray::fromHex("0300000000001000800000AA00389B71"));
    }
    b.append("data");
    put32(claimed);
    for (float f : samples) {
        quint32 bits;
        std::memcpy(&bits, &f, 4);
        put32(bits);
    }
    return b;
}

// One second of a tone with poison spread through it.
QVector<float> poisonedTone(int rate, int channels)
{
    QVector<float> s(rate * channels);
    for (int i = 0; i < s.size(); ++i)
        s[i] = 0.5f * std::sin(float(i / channels) * 0.0627f);
    const float poison[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            1e30f,
                            -2.3e17f,
                            3.5f};
    for (int i = 0; i < s.size(); i += 997)
        s[i] = poison[(i / 997) % 6];
    return s;
}

// The output decodes to audio.
void expectDecodes(const QString &path)
{
    QString why;
    auto dec = ffmpeg::AudioDecoder::Open(path, &why);
    ASSERT_TRUE(dec) << why.toStdString();
    AVFrame *frame = av_frame_alloc();
    qint64 first = 0, total = 0;
    while (dec->Next(frame, &first) == 1) {
        total += frame->nb_samples;
        av_frame_unref(frame);
    }
    av_frame_free(&frame);
    EXPECT_GT(total, 0);
}

Mp3DestinationFormat mp3Vbr()
{
    Mp3DestinationFormat m;
    m.VbrMethod = 4;
    m.VbrQualityIndex = 4;
    m.MinBitrateIndex = 1;
    m.MaxBitrateIndex = 13;
    m.Quality = 5;
    m.Mode = 1;
    m.WriteVbrTag = 1;
    return m;
}

QByteArray be32(quint32 v)
{
    char c[4];
    qToBigEndian(v, c);
    return QByteArray(c, 4);
}

// A RIFF tag list ("LIST" "INFO") that claims about 4 GB, its first entry 1 GB, holding a few
// bytes of text. FFmpeg reads the entries little-endian even in a big-endian (RIFX) file.
QByteArray hugeTagList(bool bigEndian = false)
{
    return "LIST" + (bigEndian ? be32(0xFFFFFFF0u) : hostile::Le32(0xFFFFFFF0u)) + "INFOINAM"
        + hostile::Le32(0x40000000u) + "A title";
}

// magic, its size field, "WAVE", then body, padded with zeros to total bytes when given.
QByteArray waveFile(const char *magic, const QByteArray &body, int total = 0)
{
    QByteArray b = QByteArray(magic) + hostile::Le32(0) + "WAVE" + body;
    if (total > b.size())
        b.append(total - b.size(), '\0');
    const quint32 size = quint32(b.size() - 8);
    if (std::strcmp(magic, "RIFF") == 0)
        b.replace(4, 4, hostile::Le32(size));
    else if (std::strcmp(magic, "RIFX") == 0)
        b.replace(4, 4, be32(size));
    else
        b.replace(4, 4, hostile::Le32(0xFFFFFFFFu)); // RF64, BW64: the sizes are in ds64
    return b;
}

// The ds64 chunk of an RF64 or BW64 file: the 64-bit sizes, no table.
QByteArray ds64(quint64 riffSize, quint64 dataSize, quint64 samples)
{
    return "ds64" + hostile::Le32(28) + hostile::Le64(riffSize) + hostile::Le64(dataSize) + hostile::Le64(samples)
        + hostile::Le32(0);
}

// The memory the process has used at its peak since the last reset, in KB; resets the peak to what
// is in use now. ru_maxrss stands in where the peak cannot be reset.
qint64 peakKbSinceReset()
{
    qint64 peak = testenv::PeakMemoryKb();
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (peak < 0 || !reset.open(QIODevice::WriteOnly) || reset.write("5") != 1) {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        peak = usage.ru_maxrss;
    }
    return peak;
}

} // namespace

TEST(BadInput, PoisonedFloatSamplesConvertToEveryTargetAndTheDecoderCleansThem)
{
    const QString dir = testenv::NewFolder("poison");
    const QString src = testenv::WriteFile(dir + "poison.wav", floatWav(poisonedTone(44100, 2), 2, 44100));

    // each sample is cleaned once, to what its reader takes: NaN and infinities are silence; the
    // decoder keeps the headroom a fold needs (clipped to full scale by the fold or the encoder's
    // converter after it), the editor's reader takes the sound within full scale, as floats and as
    // 16-bit integers
    const QVector<float> tone = poisonedTone(44100, 2);
    const auto clean = [](float v, double bound) {
        return std::isfinite(v) ? qBound(-float(bound), v, float(bound)) : 0.0f;
    };
    {
        auto dec = ffmpeg::AudioDecoder::Open(src);
        ASSERT_TRUE(dec);
        AVFrame *frame = av_frame_alloc();
        qint64 first = 0;
        QVector<float> got;
        while (dec->Next(frame, &first) == 1) {
            ASSERT_EQ(frame->format, AV_SAMPLE_FMT_FLT);
            const float *samples = reinterpret_cast<const float *>(frame->extended_data[0]);
            got.append(QVector<float>(samples, samples + frame->nb_samples * frame->ch_layout.nb_channels));
            av_frame_unref(frame);
        }
        av_frame_free(&frame);
        ASSERT_EQ(got.size(), tone.size());
        int bad = 0;
        for (int i = 0; i < tone.size(); ++i)
            bad += got[i] != clean(tone[i], ffmpeg::kSampleHeadroom);
        EXPECT_EQ(bad, 0);
    }
    for (const AVSampleFormat format : {AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S16}) {
        SCOPED_TRACE(av_get_sample_fmt_name(format));
        auto reader = SampleReader::Open(src, format);
        ASSERT_TRUE(reader);
        QByteArray got(tone.size() * av_get_bytes_per_sample(format), '\0');
        ASSERT_EQ(reader->Read(reinterpret_cast<quint8 *>(got.data()), 44100), 44100);
        int bad = 0;
        for (int i = 0; i < tone.size(); ++i) {
            const float want = clean(tone[i], 1.0);
            if (format == AV_SAMPLE_FMT_FLT)
                bad += reinterpret_cast<const float *>(got.constData())[i] != want;
            else
                bad += reinterpret_cast<const qint16 *>(got.constData())[i]
                    != qBound(-32768L, std::lrintf(want * 32768), 32767L);
        }
        EXPECT_EQ(bad, 0);
    }

    const struct {
        const char *ext;
        std::function<void(ConverterEngine &)> set;
    } targets[] = {
        {"mp3",
         [](ConverterEngine &e) {
             e.SetOutputFormat(DestMp3);
             e.SetMp3Format(mp3Vbr());
         }},
        {"mp3",
         [](ConverterEngine &e) {
             Mp3DestinationFormat m = mp3Vbr();
             m.VbrMethod = 0;
             m.Bitrate = 128;
             m.SampleRate = 22050; // through the resampler
             e.SetOutputFormat(DestMp3);
             e.SetMp3Format(m);
         }},
        {"wav",
         [](ConverterEngine &e) {
             e.SetOutputFormat(DestWav);
             e.SetWavFormat({48000, 2, 16});
         }},
        {"ogg",
         [](ConverterEngine &e) {
             e.SetOutputFormat(DestOgg);
             e.SetOggFormat({0, 0, 50});
         }},
        {"wma",
         [](ConverterEngine &e) {
             e.SetOutputFormat(DestWma);
             e.SetWmaFormat({0, 0});
         }},
    };
    int n = 0;
    for (const auto &t : targets) {
        SCOPED_TRACE(t.ext);
        auto e = newEngine();
        t.set(*e);
        const QString dest = dir + QString::number(++n) + "." + t.ext;
        const Outcome o = convert(*e, src, dest);
        ASSERT_EQ(o.end, "Done") << o.text.toStdString();
        expectDecodes(dest);
    }

    // a float file whose data chunk claims more than it holds, with one sample far out of range
    QVector<float> one(8820, 0.25f);
    one[100] = -2.3e17f;
    const QString cut = testenv::WriteFile(dir + "cut.wav", floatWav(one, 1, 44100, true, 441000));
    auto e = newEngine();
    e->SetOutputFormat(DestMp3);
    e->SetMp3Format(mp3Vbr());
    const Outcome o = convert(*e, cut, dir + "cut.mp3");
    EXPECT_EQ(o.end, "Error");
    EXPECT_EQ(o.code, 4) << o.text.toStdString();
    // what it held is written, cleaned, all the same
    expectDecodes(dir + "cut.mp3");
}

TEST(BadInput, ShapesNoRealFileHasAreRefusedAtOpen)
{
    const QString dir = testenv::NewFolder("shapes");
    const struct {
        const char *name;
        quint32 rate;
        quint16 channels;
        const char *error;
    } cases[] = {
        {"fast.wav", 1313817428u, 1, "The file claims a sample rate of 1313817428 Hz, which no audio file has."},
        {"wide.wav", 44100, 40, "The file claims 40 channels, more than any audio file has."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray wav = fixtures::WavBytes(8000, 1, 16, 0.5);
        qToLittleEndian<quint16>(c.channels, wav.data() + 22);
        qToLittleEndian<quint32>(c.rate, wav.data() + 24);
        qToLittleEndian<quint32>(quint32(qMin<quint64>(quint64(c.rate) * 2 * c.channels, 0xFFFFFFFFu)),
                                 wav.data() + 28);
        qToLittleEndian<quint16>(quint16(2 * c.channels), wav.data() + 32);
        const QString path = testenv::WriteFile(dir + c.name, wav);
        EXPECT_EQ(openError(path), QString::fromUtf8(c.error));
        auto e = newEngine();
        EXPECT_NE(e->OpenFile(path), 0);
        e->SetOutputFormat(DestMp3);
        e->SetMp3Format(mp3Vbr());
        const Outcome o = convert(*e, path, dir + "out.mp3");
        EXPECT_EQ(o.end, "Error");
        EXPECT_TRUE(o.text.contains(QString::fromUtf8(c.error))) << o.text.toStdString();
    }
}

TEST(BadInput, WhatIsNotARegularFileIsRefusedForWhatItIsWithoutBlocking)
{
    const QString dir = testenv::NewFolder("notfiles");
    const QString fifoWav = dir + "pipe.wav", fifoMp3 = dir + "pipe.mp3";
    ASSERT_EQ(mkfifo(QFile::encodeName(fifoWav).constData(), 0600), 0);
    ASSERT_EQ(mkfifo(QFile::encodeName(fifoMp3).constData(), 0600), 0);
    const QString zero = dir + "zero.mp3";
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    QDir().mkpath(dir + "folder.wav");
    const QString missing = dir + "missing.wav";

    const struct {
        QString path;
        const char *error;
    } cases[] = {
        {fifoWav, "This is a FIFO (a named pipe), not a file."},
        {fifoMp3, "This is a FIFO (a named pipe), not a file."},
        {zero, "This is a device, not a file."},
        {dir + "folder.wav", "This is a folder, not a file."},
        {missing, "The file does not exist."},
    };
    // Each entry runs off this thread, so a reader that blocks fails the test instead of hanging it.
    const auto finishes = [](std::function<void()> work) {
        auto done = std::make_shared<std::promise<void>>();
        auto future = done->get_future();
        std::thread([work, done] {
            work();
            done->set_value();
        }).detach();
        return future.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(openError(c.path), QString::fromUtf8(c.error));
        const QString path = c.path;
        EXPECT_TRUE(finishes([path] {
            auto e = newEngine();
            e->ReadTags(path);
            EXPECT_EQ(e->TagTitle(), QString());
            EXPECT_NE(e->OpenFile(path), 0);
        }));
        EXPECT_TRUE(finishes([path] {
            std::unique_ptr<PlayerEngine> player(Engines::NewPlayerEngine(nullptr));
            EXPECT_NE(player->OpenFile(path), 0);
            EXPECT_EQ(player->LengthSeconds(), 0.0);
        }));
        auto e = newEngine();
        e->SetOutputFormat(DestWav);
        const Outcome o = convert(*e, path, dir + "out.wav");
        EXPECT_EQ(o.end, "Error");
        EXPECT_TRUE(o.text.contains(QString::fromUtf8(c.error))) << o.text.toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir + "out.wav"));
}

TEST(BadInput, AWmaFileCutShortEndsInError)
{
    const QString dir = testenv::NewFolder("cutwma");
    const QString src = fixtures::WriteWav(dir + "src.wav", 44100, 2, 16, 4.0);
    auto e = newEngine();
    e->SetOutputFormat(DestWma);
    e->SetWmaFormat({1, 3});
    ASSERT_EQ(convert(*e, src, dir + "whole.wma").end, "Done");
    const QByteArray whole = testenv::ReadFile(dir + "whole.wma");
    testenv::WriteFile(dir + "half.wma", whole.left(whole.size() / 2));

    e->SetOutputFormat(DestWav);
    e->SetWavFormat({0, 0, 16});
    EXPECT_EQ(convert(*e, dir + "whole.wma", dir + "whole.wav").end, "Done");
    const Outcome o = convert(*e, dir + "half.wma", dir + "half.wav");
    EXPECT_EQ(o.end, "Error");
    EXPECT_EQ(o.code, 4) << o.text.toStdString();
    EXPECT_TRUE(o.text.contains("is damaged or cut short: it ends at ")) << o.text.toStdString();
    // the half it holds is written all the same
    const auto half = ffmpeg::AudioDecoder::Open(dir + "half.wav");
    ASSERT_TRUE(half);
    EXPECT_GT(half->DurationMs(), 1000);
    EXPECT_LT(half->DurationMs(), 3500);
}

// A tagger that grows a WMA file's header leaves the file size its header states as it was; FFmpeg
// then guesses the length from the bitrate. The file's own play length is the one to show, and a
// decode that reaches the end of the sound is whole.
TEST(BadInput, AWmaFileWhoseHeaderATaggerGrewShowsAndConvertsToItsOwnLength)
{
    const QString dir = testenv::NewFolder("grownwma");
    const QString src = fixtures::WriteWav(dir + "src.wav", 44100, 2, 16, 4.0);
    auto e = newEngine();
    e->SetOutputFormat(DestWma);
    e->SetWmaFormat({1, 3});
    ASSERT_EQ(convert(*e, src, dir + "song.wma").end, "Done");
    const qint64 plainSize = QFileInfo(dir + "song.wma").size();
    {
        TagLib::ASF::File file(QFile::encodeName(dir + "song.wma").constData());
        for (int i = 0; i < 280; ++i)
            file.tag()->addAttribute("WM/Note" + TagLib::String::number(i),
                                     TagLib::String("A note of some length, as taggers keep them"));
        ASSERT_TRUE(file.save());
    }
    ASSERT_GT(QFileInfo(dir + "song.wma").size(), plainSize + plainSize / 10) << "the header grew too little";

    ASSERT_EQ(e->OpenFile(dir + "song.wma"), 0);
    EXPECT_NEAR(e->DurationMs(), 4000, 100);
    e->SetOutputFormat(DestWav);
    e->SetWavFormat({0, 0, 16});
    const Outcome o = convert(*e, dir + "song.wma", dir + "song.wav");
    EXPECT_EQ(o.end, "Done") << o.text.toStdString();
    QString why;
    const auto wav = ffmpeg::AudioDecoder::Open(dir + "song.wav", &why);
    ASSERT_TRUE(wav) << why.toStdString();
    EXPECT_NEAR(wav->DurationMs(), 4000, 100);
}

TEST(BadInput, OutputsTakeTheUmaskAndAReplacedFileKeepsItsMode)
{
    const QString dir = testenv::NewFolder("modes");
    const QString src = fixtures::WriteWav(dir + "src.wav", 8000, 1, 16, 0.3);
    const auto modeOf = [](const QString &path) {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 07777;
    };
    auto e = newEngine();
    e->SetOutputFormat(DestWav);
    const mode_t saved = ::umask(077);
    const Outcome privateOut = convert(*e, src, dir + "private.wav");
    ::umask(002);
    const Outcome sharedOut = convert(*e, src, dir + "shared.wav");
    ::umask(saved);
    ASSERT_EQ(privateOut.end, "Done");
    ASSERT_EQ(sharedOut.end, "Done");
    EXPECT_EQ(modeOf(dir + "private.wav"), 0600u);
    EXPECT_EQ(modeOf(dir + "shared.wav"), 0664u);

    testenv::WriteFile(dir + "kept.wav", "old");
    ::chmod(QFile::encodeName(dir + "kept.wav").constData(), 0640);
    ASSERT_EQ(convert(*e, src, dir + "kept.wav").end, "Done");
    EXPECT_EQ(modeOf(dir + "kept.wav"), 0640u);
    EXPECT_NE(testenv::ReadFile(dir + "kept.wav"), QByteArray("old"));
}

namespace {

// The child side of the kill test: converts what the parent names and reports its progress.
int ChildConversion()
{
    const QList<QByteArray> paths = qgetenv("CORVANE_TEST_CHILD_CONVERSION").split('\n');
    if (paths.size() != 2)
        return 2;
    if (qEnvironmentVariableIsSet("CORVANE_TEST_STOP_AT_REPLACEMENT"))
        fixtures::StopAtReplacement(QString::fromLocal8Bit(paths[1]));
    auto e = newEngine();
    e->SetOutputFormat(DestMp3);
    e->SetMp3Format(mp3Vbr());
    convert(*e, QString::fromLocal8Bit(paths[0]), QString::fromLocal8Bit(paths[1]), [](qint32 percent) {
        std::printf("progress %d\n", percent);
        std::fflush(stdout);
    });
    return 0;
}
const bool childConversion = testenv::RegisterChild("conversion", ChildConversion);

} // namespace

TEST(BadInput, AConversionKilledPartWayLeavesNothingAndTheOldFileIntact)
{
    const QString dir = testenv::NewFolder("killed");
    const QString src = fixtures::WriteWav(testenv::NewFolder("killsrc") + "long.wav", 44100, 2, 16, 40.0);
    testenv::WriteFile(dir + "out.mp3", "previous");
    for (int percent : {1, 30, 70}) {
        SCOPED_TRACE(percent);
        const auto child =
            testenv::StartChild("conversion", {"CORVANE_TEST_CHILD_CONVERSION=" + src + "\n" + dir + "out.mp3"});
        ASSERT_TRUE(child->Started());
        const bool reached = child->WaitForOutput(
            [percent](const QByteArray &seen) {
                for (const QByteArray &line : seen.split('\n'))
                    if (line.startsWith("progress ") && line.mid(9).toInt() >= percent)
                        return true;
                return false;
            },
            30000);
        ASSERT_TRUE(reached) << child->Output().toStdString();
        child->Kill(); // SIGKILL: no handler of ours runs
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"out.mp3"});
        EXPECT_EQ(testenv::ReadFile(dir + "out.mp3"), QByteArray("previous"));
    }
}

// A conversion killed between the hidden name's link and the rename over the old file leaves that
// hidden file beside it: the next conversion to that name removes it once its own file is in
// place, but neither one a job is writing nor one written since the job began.
TEST(BadInput, WhatAConversionKilledAtTheReplacementLeftGoesWithTheNextToThatName)
{
    const QString dir = testenv::NewFolder("killed-at-replacement");
    const QString src = fixtures::WriteWav(testenv::NewFolder("killsrc") + "short.wav", 8000, 1, 16, 0.5);
    const QString out = dir + "out.mp3";
    testenv::WriteFile(out, "previous");
    const auto parts = [&dir] { return QDir(dir).entryList({".out.mp3.*.part"}, QDir::Files | QDir::Hidden); };
    const auto child = testenv::StartChild(
        "conversion", {"CORVANE_TEST_CHILD_CONVERSION=" + src + "\n" + out, "CORVANE_TEST_STOP_AT_REPLACEMENT=1"});
    ASSERT_TRUE(child->WaitForFinished(60000));
    EXPECT_NE(child->EndSignal(), 0);
    const QStringList killed = parts();
    ASSERT_EQ(killed.size(), 1);
    EXPECT_EQ(testenv::ReadFile(out), QByteArray("previous"));

    // another job's, written where the file system has no unnamed files
    engines::OutputFile writing;
    {
        const fixtures::WithoutUnnamedFiles noUnnamed;
        QString why;
        ASSERT_TRUE(writing.Create(out, &why)) << why.toStdString();
    }
    // one last written after the job began (as its clock tells)
    const QString later = dir + ".out.mp3.zz9.part";
    testenv::WriteFile(later, "x");
    const timespec hourAhead[2] = {{::time(nullptr) + 3600, 0}, {::time(nullptr) + 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(later).constData(), hourAhead, 0), 0);
    ASSERT_EQ(parts().size(), 3);

    auto e = newEngine();
    e->SetOutputFormat(DestMp3);
    e->SetMp3Format(mp3Vbr());
    ASSERT_EQ(convert(*e, src, out).end, "Done");
    EXPECT_NE(testenv::ReadFile(out), QByteArray("previous"));
    const QStringList left = parts();
    EXPECT_EQ(left.size(), 2);
    EXPECT_FALSE(left.contains(killed.first()));
    EXPECT_TRUE(left.contains(".out.mp3.zz9.part"));
}

TEST(BadInput, ATagListClaimingGigabytesIsNeverRead)
{
    const QString dir = testenv::NewFolder("taglist");
    // GSM 6.10, 8 kHz mono, 65-byte blocks of 320 samples
    const QByteArray gsmFmt =
        "fmt " + hostile::Le32(20) + QByteArray::fromHex("31000100401f0000590600004100000002004001");
    // half a second of sound: its format chunk, its data chunk's header, its samples
    const QByteArray pcm = fixtures::WavBytes(8000, 1, 16, 0.5);
    const QByteArray pcmFmt = pcm.mid(12, 24), samples = pcm.mid(44);
    // the same format, big-endian
    const QByteArray beFmt = "fmt " + be32(16) + QByteArray::fromHex("0001000100001f4000003e8000020010");
    QByteArray beSamples = samples;
    for (int i = 0; i + 1 < beSamples.size(); i += 2)
        std::swap(beSamples[i], beSamples[i + 1]);
    const QByteArray empties4100 = QByteArray("JUNK\0\0\0\0", 8).repeated(4100);
    const QByteArray empties4000 = QByteArray("JUNK\0\0\0\0", 8).repeated(4000);
    QByteArray streamed = pcm; // a recorder that never came back to fill in the sizes
    streamed.replace(4, 4, hostile::Le32(0));
    streamed.replace(40, 4, hostile::Le32(0));

    const char *refused = "The file is not an audio file that can be read.";
    const struct {
        const char *name;
        QByteArray bytes;
        const char *error; // nullptr: opens whole, 500 ms
    } cases[] = {
        // the list stands where the sound should follow
        {"gsm615", waveFile("RIFF", gsmFmt + hugeTagList(), 615), refused},
        {"rf64", waveFile("RF64", ds64(0, 0, 0) + pcmFmt + hugeTagList(), 615), refused},
        {"bw64", waveFile("BW64", ds64(0, 0, 0) + pcmFmt + hugeTagList(), 615), refused},
        {"rifx", waveFile("RIFX", beFmt + hugeTagList(true), 615), refused},
        {"junk4100", waveFile("RIFF", gsmFmt + empties4100 + hugeTagList()), refused},
        {"junk4000", waveFile("RIFF", gsmFmt + empties4000 + hugeTagList()), refused},
        {"oddpad",
         waveFile("RIFF", gsmFmt + "JUNK" + hostile::Le32(1) + "x" + QByteArray(1, '\0') + hugeTagList(), 615),
         refused},
        // the sound, then the same list
        {"pcm-then-list", waveFile("RIFF", pcm.mid(12) + hugeTagList()), nullptr},
        {"rf64-pcm-then-list",
         waveFile("RF64",
                  ds64(0, quint64(samples.size()), 4000) + pcmFmt + "data" + hostile::Le32(0xFFFFFFFFu) + samples
                      + hugeTagList()),
         nullptr},
        {"rifx-pcm-then-list",
         waveFile("RIFX", beFmt + "data" + be32(quint32(samples.size())) + beSamples + hugeTagList(true)), nullptr},
        // the sound runs to the end of the file: nothing in it is a chunk
        {"streamed", streamed, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = testenv::WriteFile(dir + c.name + ".wav", c.bytes);

        // what adding a file asks of the converter, and a decoder of its own
        peakKbSinceReset();
        const qint64 start = peakKbSinceReset();
        EXPECT_EQ(openError(path), c.error ? QString::fromUtf8(c.error) : QStringLiteral("opened"));
        auto e = newEngine();
        if (c.error) {
            EXPECT_NE(e->OpenFile(path), 0);
        } else {
            EXPECT_EQ(e->OpenFile(path), 0);
            EXPECT_EQ(e->DurationMs(), 500);
        }
        e->ReadTags(path);
        // no claim was taken at its word: far less than the 1 GB entry
        EXPECT_LT(peakKbSinceReset() - start, 64 * 1024);

        // a conversion ends in that error, or converts whole
        e->SetOutputFormat(DestWav);
        e->SetWavFormat({0, 0, 16});
        const Outcome o = convert(*e, path, dir + "out.wav");
        if (c.error) {
            EXPECT_EQ(o.end, "Error");
            EXPECT_TRUE(o.text.contains(QString::fromUtf8(c.error))) << o.text.toStdString();
        } else {
            EXPECT_EQ(o.end, "Done") << o.text.toStdString();
            expectDecodes(dir + "out.wav");
        }
    }
}

namespace {

using hostile::Id3Frame;
using hostile::Id3Tag;
using hostile::Synchsafe;

// A text frame compressed with zlib, its data length given as its flags 0x0009 say.
QByteArray compressedTextFrame(const char *id, const QByteArray &text)
{
    const QByteArray body = '\x03' + text; // UTF-8
    return Id3Frame(id, Synchsafe(quint32(body.size())) + qCompress(body, 9).mid(4), 4, 0x0009);
}

// The tag, then 1.04 seconds of silent MPEG audio (40 frames, 128 kbit/s at 44.1 kHz).
QByteArray mp3With(const QByteArray &tag)
{
    return tag + (QByteArray::fromHex("FFFB9064") + QByteArray(413, '\0')).repeated(40);
}
// What its 40 frames of 1152 samples decode to.
constexpr qint32 kMp3WithMs = 1045;

// Half a second of 8 kHz PCM with the chunks given between the format and the sound.
QByteArray wavWith(const QByteArray &chunks, const QByteArray &after = QByteArray())
{
    const QByteArray pcm = fixtures::WavBytes(8000, 1, 16, 0.5);
    return waveFile("RIFF", pcm.mid(12, 24) + chunks + pcm.mid(36) + after);
}

QByteArray chunk(const char *id, const QByteArray &body)
{
    return id + hostile::Le32(quint32(body.size())) + body + (body.size() % 2 ? QByteArray(1, '\0') : QByteArray());
}

// The child of the tests below: what adding a file asks of the converter (open, length, tags)
// and the bytes that read, a decoder's own answer, then the child's peak memory, one
// "name=value" line each.
int ChildAddFile()
{
    const QString path = qEnvironmentVariable("CORVANE_TEST_ADD_FILE");
    QString why;
    QStringList held;
    const bool decodes = [&] {
        const auto dec = ffmpeg::AudioDecoder::Open(path, &why);
        if (!dec)
            return false;
        held += dec->HeldTags();
        decodeAll(*dec);
        held += dec->HeldTags();
        return true;
    }();
    auto e = newEngine();
    const qint64 readBefore = testenv::BytesRead();
    const qint32 opened = e->OpenFile(path);
    const qint32 ms = e->DurationMs();
    e->ReadTags(path);
    const qint64 read = testenv::BytesRead() - readBefore;
    const QString others =
        QStringList{e->TagAlbum(), e->TagComment(), e->TagGenre(), e->TagYear(), e->TagTrack()}.join(QString()).left(
            80);
    std::printf("opened=%d\nms=%d\nerror=%s\nheld=%s\ntitle=%s\ntitleChars=%lld\nartist=%s\nothers=%s\n"
                "readBytes=%lld\npeakKb=%lld\n",
                opened, ms, decodes ? "" : qPrintable(why), qPrintable(held.join(QStringLiteral("; "))),
                qPrintable(e->TagTitle().left(80)), static_cast<long long>(e->TagTitle().size()),
                qPrintable(e->TagArtist()), qPrintable(others), static_cast<long long>(read),
                static_cast<long long>(testenv::PeakMemoryKb()));
    return 0;
}
const bool childAddFile = testenv::RegisterChild("add-file", ChildAddFile);

QMap<QByteArray, QString> addInChild(const QString &path)
{
    return testenv::RunChildForValues("add-file", {QStringLiteral("CORVANE_TEST_ADD_FILE=") + path});
}

// Adding a file, as a whole process, stays below this however much the file claims.
constexpr qint64 kAddPeakKb = 100 * 1024;

struct AddCase {
    const char *name;
    QByteArray bytes;
    const char *error; // nullptr: the file is added
    qint32 ms;         // its length; -1: not what the case is about
    const char *title, *artist;
    qint64 titleChars = -1; // the whole title's length, where it is longer than the part shown
    qint64 peakKb = kAddPeakKb;
};

void expectAdded(const QString &dir, const AddCase &c)
{
    SCOPED_TRACE(c.name);
    const QString path = testenv::WriteFile(dir + c.name, c.bytes);
    const auto child = addInChild(path);
    ASSERT_TRUE(child.contains("peakKb")) << "the child did not finish";
    if (testenv::kMemoryBoundsHold) {
        EXPECT_LT(child.value("peakKb").toLongLong(), c.peakKb);
    }
    // FFmpeg is shown no tag: it holds none after opening the file, nor after decoding it whole
    EXPECT_EQ(child.value("held"), "");
    if (c.error) {
        EXPECT_NE(child.value("opened"), "0");
        const QString error = QString::fromUtf8(c.error);
        EXPECT_EQ(child.value("error"), error);
    } else {
        EXPECT_EQ(child.value("opened"), "0") << child.value("error").toStdString();
        if (c.ms >= 0) {
            EXPECT_EQ(child.value("ms").toInt(), c.ms);
        }
    }
    EXPECT_EQ(child.value("title"), QString::fromUtf8(c.title)) << child.value("titleChars").toStdString();
    if (c.titleChars >= 0) {
        EXPECT_EQ(child.value("titleChars").toLongLong(), c.titleChars);
    }
    EXPECT_EQ(child.value("artist"), QString::fromUtf8(c.artist));
    // no file here carries an album, a comment, a genre, a year or a track that is meant to be read
    EXPECT_EQ(child.value("others"), QString());
}

} // namespace

// A WAVE file of two sound chunks (a recorder that appended to a file it did not read) is one
// sound, its first, as every other reader takes it: its length, its view and its conversion agree,
// whichever of the two is the longer.
TEST(BadInput, AWavFileOfTwoSoundChunksIsItsFirst)
{
    const QString dir = testenv::NewFolder("twodata");
    // wavWith's own half second
    const QByteArray first = fixtures::WavBytes(8000, 1, 16, 0.5).mid(44);
    const auto samplesOf = [](ffmpeg::AudioDecoder &dec) {
        QByteArray out;
        AVFrame *frame = ::ffmpeg::Av().av_frame_alloc();
        qint64 at = 0;
        while (frame && dec.Next(frame, &at) == 1) {
            out += QByteArray(reinterpret_cast<const char *>(frame->extended_data[0]), frame->nb_samples * 2);
            ::ffmpeg::Av().av_frame_unref(frame);
        }
        ::ffmpeg::Av().av_frame_free(&frame);
        return out;
    };
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"longer-first", wavWith(QByteArray(), chunk("data", QByteArray(2000, '\x11')))},
        {"shorter-first", wavWith(QByteArray(), chunk("data", QByteArray(16000, '\x11')))},
        {"behind-a-list", wavWith(QByteArray(), chunk("LIST", "INFO") + chunk("data", QByteArray(16000, '\x11')))},
    };
    auto e = newEngine();
    e->SetOutputFormat(DestWav);
    e->SetWavFormat({0, 0, 16});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = testenv::WriteFile(dir + c.name + ".wav", c.bytes);
        const auto dec = ffmpeg::AudioDecoder::Open(path);
        ASSERT_TRUE(dec);
        EXPECT_EQ(dec->DurationSamples(), 4000);
        EXPECT_EQ(dec->StatedSamples(), 4000);
        EXPECT_TRUE(samplesOf(*dec) == first);
        const QString out = dir + c.name + "-out.wav";
        const Outcome o = convert(*e, path, out);
        ASSERT_EQ(o.end, "Done") << o.text.toStdString();
        const auto converted = ffmpeg::AudioDecoder::Open(out);
        ASSERT_TRUE(converted);
        EXPECT_TRUE(samplesOf(*converted) == first);
    }
}

TEST(BadInput, TagsOfMegabytesOfTextAreLeftUnreadCompressedOrNot)
{
    const QString dir = testenv::NewFolder("inflate");
    const QByteArray artist = Id3Frame("TPE1", "\x03Good Artist");
    // a 64 MiB title in a frame of 65 KB
    const QByteArray bomb = Id3Tag(artist + compressedTextFrame("TIT2", QByteArray(64 << 20, 'A')));
    const QByteArray sane = Id3Tag(artist + compressedTextFrame("TIT2", "A title read whole"));
    const AddCase cases[] = {
        // the tag is left unread; the sound is added
        {"bomb.mp3", mp3With(bomb), nullptr, kMp3WithMs, "", ""},
        {"bomb-chunk.wav", wavWith(QByteArray(), chunk("id3 ", bomb)), nullptr, 500, "", ""},
        // a file of 16 MB, nearly all of it title
        {"plain.mp3", mp3With(Id3Tag(artist + Id3Frame("TIT2", '\x03' + QByteArray((16 << 20) - 20000, 'A')))), nullptr,
         kMp3WithMs, "", ""},
        // a compressed frame of a real size is read as ever
        {"sane.mp3", mp3With(sane), nullptr, kMp3WithMs, "A title read whole", "Good Artist"},
        {"sane-chunk.wav", wavWith(QByteArray(), chunk("id3 ", sane)), nullptr, 500, "A title read whole",
         "Good Artist"},
    };
    for (const AddCase &c : cases)
        expectAdded(dir, c);

    // and it converts
    const Outcome o = convertToWav(dir + "bomb.mp3", dir + "bomb.wav");
    EXPECT_EQ(o.end, "Done") << o.text.toStdString();
}

TEST(BadInput, MillionsOfChunksOrTagPiecesAreRefusedOrLeftUnreadInLittleMemory)
{
    const QString dir = testenv::NewFolder("swarm");
    const char *tooMany = "The file holds more than 10000 chunks, more than any WAVE file has.";
    const QByteArray junk = QByteArray("JUNK\0\0\0\0", 8);
    const QByteArray tinyTitle = Id3Frame("TIT2", QByteArray("\0ab", 3));
    const QByteArray syncedLyrics =
        QByteArray("\0eng\x02\x01\0", 7) + (QByteArray("a\0", 2) + be32(1234)).repeated(2 << 20);
    const AddCase cases[] = {
        // a million empty chunks (8 MB) before or after the sound
        {"before.wav", wavWith(junk.repeated(1000000)), tooMany, 0, "", ""},
        {"after.wav", wavWith(QByteArray(), junk.repeated(1000000)), tooMany, 0, "", ""},
        // a tag of a million frames (13 MB), of one frame of six million texts, of two million lyrics
        {"frames.mp3", mp3With(Id3Tag(tinyTitle.repeated(1000000))), nullptr, kMp3WithMs, "", ""},
        {"texts.mp3", mp3With(Id3Tag(Id3Frame("TIT2", '\0' + QByteArray("a\0", 2).repeated(6 << 20)))), nullptr,
         kMp3WithMs, "", ""},
        {"lyrics.mp3", mp3With(Id3Tag(Id3Frame("SYLT", syncedLyrics))), nullptr, kMp3WithMs, "", ""},
        // what real files hold is read as ever: thousands of frames, dozens of chunks
        {"thousands.mp3",
         mp3With(Id3Tag(tinyTitle.repeated(5000)
                        + Id3Frame("TPE1",
                                   "\x03"
                                   "Artist"))),
         nullptr, kMp3WithMs, "ab", "Artist"},
        {"dozens.wav", wavWith(junk.repeated(40) + chunk("LIST", "INFO" + chunk("INAM", "Name"))), nullptr, 500, "Name",
         ""},
    };
    for (const AddCase &c : cases)
        expectAdded(dir, c);
}

namespace {

// What the plain file of each kind lasts, in ms: a file whose tags are left unread keeps its sound.
qint32 plainMs(const QString &kind)
{
    static QMap<QString, qint32> known;
    if (!known.contains(kind)) {
        const QByteArray bytes = kind == ".mp3" ? hostile::PlainMp3()
            : kind == ".wav"                    ? hostile::PlainWav()
            : kind == ".ogg"                    ? hostile::PlainOgg()
                                                : hostile::PlainWma();
        const QString path = testenv::WriteFile(testenv::NewFolder("plain") + "plain" + kind, bytes);
        const auto dec = ffmpeg::AudioDecoder::Open(path);
        known.insert(kind, dec ? qint32(dec->DurationMs()) : -1);
    }
    return known.value(kind);
}

QString kindOf(const char *name)
{
    return "." + QFileInfo(QString::fromUtf8(name)).suffix();
}

} // namespace

TEST(BadInput, EveryHostileTagShapeKeepsItsSoundWithItsTagsUnread)
{
    const QString dir = testenv::NewFolder("tagshapes");
    for (const hostile::Shape &shape : hostile::Shapes()) {
        // made once and dropped once written: a few are of 16 MB
        const QByteArray bytes = shape.bytes();
        ASSERT_FALSE(bytes.isEmpty()) << shape.name;
        expectAdded(dir, {shape.name, bytes, nullptr, plainMs(kindOf(shape.name)), "", ""});
        QFile::remove(dir + shape.name);
    }
}

TEST(BadInput, TagsThatCostAReaderMinutesForItsSizeAreLeftUnreadOrNeverReachIt)
{
    const QString dir = testenv::NewFolder("costly");
    const qint32 mp3 = plainMs(".mp3"), ogg = plainMs(".ogg");
    // 1 MB of values of one key: FFmpeg would join each to all those before it
    const QList<QByteArray> oneKey = hostile::Comments(4090, true, 245);
    const QByteArray oneKeyOgg = hostile::OggWithComments(oneKey);
    const AddCase cases[] = {
        // two ID3v2 tags in a WMA header, each small alone: FFmpeg would put the frames of both in
        // the file's one dictionary
        {"id3-values.wma", hostile::WmaWithId3Values(2, 3300), nullptr, plainMs(".wma"), "", ""},
        {"one-key.ogg", oneKeyOgg, nullptr, ogg, "", ""},
        {"one-key.opus", hostile::OpusWithComments(oneKey), nullptr, -1, "", ""},
        // twelve streams of a twelfth as many values each, which FFmpeg would read side by side
        {"side-by-side.ogg",
         hostile::OggSideBySide(QList<QByteArray>(12, hostile::OggWithComments(hostile::Comments(1200, true, 245)))),
         nullptr, ogg, "", ""},
        {"chained.ogg", hostile::OggChained({oneKeyOgg, oneKeyOgg}), nullptr, -1, "", ""},
        // table-of-contents frames whose 255 child entries never end: each is looked for to the
        // end of its frame
        {"tocs.mp3", hostile::Mp3WithEndlessTocs(4 << 20), nullptr, mp3, "", ""},
        // a million false frame starts before the tag, each checked on the way to it; FFmpeg takes
        // the junk for sound of the file's bit rate. The tag is found in one pass and read.
        {"junk.mp3", hostile::Mp3AfterSyncJunk(1 << 19, "Title"), nullptr, -1, "Title", ""},
        // empty tags behind the first one, each a seek and a read: the first is read alone
        {"empty-tags.mp3", hostile::Mp3AfterEmptyTags(200000, "Title"), nullptr, mp3, "Title", ""},
        // a cover of more than the 16 MB that the pictures of any tag may hold
        {"cover-17m.mp3", hostile::Mp3WithCover(17 << 20, "Title", "Artist"), nullptr, mp3, "", ""},
    };
    for (const AddCase &c : cases)
        expectAdded(dir, c);
}

TEST(BadInput, LongTitlesLargeCoversManyLinksAndTagsInsideTagsOfRealFilesAreRead)
{
    const QString dir = testenv::NewFolder("realfiles");
    const qint32 mp3 = plainMs(".mp3"), ogg = plainMs(".ogg");
    QString title;
    while (title.size() < 110000)
        title += QStringLiteral("A title of a real length, %1; ").arg(title.size());
    title.truncate(110000);
    const QByteArray shown = title.left(80).toUtf8();
    // a chained file of many links, and of many comments over all its links: FFmpeg keeps a
    // link's comments only until the next. Its length is what FFmpeg makes of the last link's.
    QList<QByteArray> links(1100, hostile::PlainOgg());
    links[0] = hostile::OggWithComments({"TITLE=Real title", "ARTIST=Real artist"});
    QList<QByteArray> commented(600, hostile::OggWithComments(hostile::Comments(100, false, 20)));
    commented[0] = hostile::OggWithComments(QList<QByteArray>{"TITLE=Real title", "ARTIST=Real artist"}
                                            + hostile::Comments(98, false, 20));
    const AddCase cases[] = {
        {"id3-value.wma", hostile::WmaWithId3Values(1, 20, "Real title", "Real artist"), nullptr, plainMs(".wma"),
         "Real title", "Real artist"},
        {"cover-12.5m.ogg", hostile::OggWithCover(25 << 19, "Real title", "Real artist"), nullptr, ogg, "Real title",
         "Real artist"},
        // all but a few KB of the 16 MB a tag's pictures may hold
        {"cover-16m.ogg", hostile::OggWithCover((16 << 20) - 4096, "Real title", "Real artist"), nullptr, ogg,
         "Real title", "Real artist"},
        {"cover-15m.mp3", hostile::Mp3WithCover(15 << 20, "Real title", "Real artist"), nullptr, mp3, "Real title",
         "Real artist"},
        {"1100-links.ogg", hostile::OggChained(links), nullptr, -1, "Real title", "Real artist"},
        {"600-links.ogg", hostile::OggChained(commented), nullptr, -1, "Real title", "Real artist"},
        // 220 KB of UTF-16 text, a zero byte in every character
        {"utf16-title.mp3", hostile::Mp3WithUtf16Title(title, "Real artist"), nullptr, mp3, shown.constData(),
         "Real artist", title.size()},
    };
    for (const AddCase &c : cases)
        expectAdded(dir, c);
}

TEST(BadInput, AddingALongOggFileReadsItsHeadAndItsEndOnly)
{
    const QString dir = testenv::NewFolder("longogg");
    const QByteArray bytes = hostile::LongOgg(10 << 20);
    const auto child = addInChild(testenv::WriteFile(dir + "long.ogg", bytes));
    ASSERT_TRUE(child.contains("peakKb")) << "the child did not finish";
    EXPECT_EQ(child.value("opened"), "0") << child.value("error").toStdString();
    // its length, as its last page states it (8 kHz)
    const qint64 granule = qFromLittleEndian<qint64>(bytes.constData() + bytes.lastIndexOf("OggS") + 6);
    EXPECT_EQ(child.value("ms").toLongLong(), granule / 8);
    EXPECT_LT(child.value("readBytes").toLongLong(), 4 << 20);
}

TEST(BadInput, AddingAnOggFileReadsLittleOfItsCover)
{
    // FFmpeg is shown the 6 MB comment packet cut down to its first and last pages, and the tag
    // reader reads the texts around the picture, never the picture
    const QString dir = testenv::NewFolder("bigheadogg");
    const QByteArray bytes = hostile::OggWithCover(4 << 20, "Real title", "Real artist");
    const auto child = addInChild(testenv::WriteFile(dir + "cover.ogg", bytes));
    ASSERT_TRUE(child.contains("peakKb")) << "the child did not finish";
    EXPECT_EQ(child.value("opened"), "0") << child.value("error").toStdString();
    EXPECT_EQ(child.value("title"), "Real title");
    EXPECT_LT(child.value("readBytes").toLongLong(), bytes.size() / 10);
}

TEST(BadInput, ALinkOfCostlyCommentsBehindAPlainOneConvertsWhole)
{
    const QString dir = testenv::NewFolder("costlylink");
    const QByteArray chained = hostile::OggChained(
        {hostile::OggWithComments({"TITLE=Tone"}), hostile::OggWithComments(hostile::Comments(4090, true, 245))});
    // adding reads the first link's comments; a file whose sound sets its comments anew keeps the first
    expectAdded(dir, {"chained.ogg", chained, nullptr, -1, "Tone", ""});
    const QByteArray amid = hostile::OggWithCommentsAmidSound(hostile::Comments(4090, true, 245));
    expectAdded(dir, {"amid.ogg", amid, nullptr, -1, "", ""});
    auto e = newEngine();
    e->SetOutputFormat(DestWav);
    e->SetWavFormat({0, 0, 16});
    // both links' sound, and the whole of the other's
    const struct {
        const char *name;
        qint64 ms;
    } files[] = {{"chained", 2 * plainMs(".ogg")}, {"amid", plainMs(".ogg")}};
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        const Outcome o = convert(*e, dir + f.name + ".ogg", dir + f.name + ".wav");
        EXPECT_EQ(o.end, "Done") << o.text.toStdString();
        const auto out = ffmpeg::AudioDecoder::Open(dir + f.name + ".wav");
        ASSERT_TRUE(out);
        // FFmpeg trims no link's end where the next begins
        EXPECT_NEAR(out->DurationMs(), f.ms, 100);
    }
}

namespace {

// A cover picture's bytes: a JPEG's first marker, then filler.
TagLib::ByteVector cover(int bytes)
{
    TagLib::ByteVector data(uint(bytes), 'c');
    data[0] = char(0xFF);
    data[1] = char(0xD8);
    return data;
}

TagLib::String note(int i)
{
    return TagLib::String("A note of some length, as taggers keep them: number ") + TagLib::String::number(i);
}

// The plain file of the kind, tagged by TagLib as the taggers that use it write real files.
QByteArray taggedByTagLib(const char *name, const std::function<bool(const char *)> &tag)
{
    const QString path = testenv::WriteFile(testenv::NewFolder("tagging") + name, [&] {
        const QString kind = kindOf(name);
        return kind == ".mp3" ? hostile::PlainMp3()
            : kind == ".wav"  ? hostile::PlainWav()
            : kind == ".ogg"  ? hostile::PlainOgg()
                              : hostile::PlainWma();
    }());
    const QByteArray local = QFile::encodeName(path);
    EXPECT_TRUE(tag(local.constData())) << name;
    return testenv::ReadFile(path);
}

// A WMA file of a few hundred attributes and a cover, where TagLib puts it: among the attributes up
// to 64 KB, else in the metadata library.
QByteArray wmaWithCover(const char *name, int coverBytes)
{
    return taggedByTagLib(name, [coverBytes](const char *path) {
        TagLib::ASF::File file(path);
        TagLib::ASF::Tag *t = file.tag();
        t->setTitle("Real title");
        t->setArtist("Real artist");
        for (int i = 0; i < 300; ++i)
            t->addAttribute("WM/Note" + TagLib::String::number(i), note(i));
        TagLib::ASF::Picture picture;
        picture.setType(TagLib::ASF::Picture::FrontCover);
        picture.setMimeType("image/jpeg");
        picture.setPicture(cover(coverBytes));
        t->addAttribute("WM/Picture", TagLib::ASF::Attribute(picture));
        return file.save();
    });
}

} // namespace

TEST(BadInput, RealTagsOfHundredsOfEntriesAndCoversOfMegabytesAreReadAsEver)
{
    const QString dir = testenv::NewFolder("realtags");
    const AddCase cases[] = {
        // a few hundred comments and a cover of 3 MB in its comment packet (base64 of 2.25 MB)
        {"cover.ogg",
         taggedByTagLib("cover.ogg",
                        [](const char *path) {
                            TagLib::Ogg::Vorbis::File file(path);
                            TagLib::Ogg::XiphComment *x = file.tag();
                            x->setTitle("Real title");
                            x->setArtist("Real artist");
                            for (int i = 0; i < 300; ++i)
                                x->addField("NOTE" + TagLib::String::number(i), note(i), false);
                            auto *picture = new TagLib::FLAC::Picture;
                            picture->setType(TagLib::FLAC::Picture::FrontCover);
                            picture->setMimeType("image/jpeg");
                            picture->setData(cover(9 << 18));
                            x->addPicture(picture);
                            return file.save();
                        }),
         nullptr, plainMs(".ogg"), "Real title", "Real artist"},
        // covers of 60 KB among the attributes FFmpeg reads, and of 3 MB in the metadata library,
        // whose values FFmpeg takes up to 64 KB only. TagLib leaves the file size in the header as
        // it was, and FFmpeg's length of the file follows that size: the length is not checked.
        {"cover-60k.wma", wmaWithCover("cover-60k.wma", 60000), nullptr, -1, "Real title", "Real artist"},
        {"cover-3m.wma", wmaWithCover("cover-3m.wma", 3 << 20), nullptr, -1, "Real title", "Real artist"},
        // an APEv2 tag of text items and a binary cover of 3 MB behind the sound
        {"ape-cover.mp3",
         taggedByTagLib("ape-cover.mp3",
                        [](const char *path) {
                            TagLib::MPEG::File file(path);
                            TagLib::APE::Tag *ape = file.APETag(true);
                            ape->setTitle("Real title");
                            ape->setArtist("Real artist");
                            for (int i = 0; i < 300; ++i)
                                ape->addValue("Note" + TagLib::String::number(i), note(i));
                            TagLib::ByteVector value("front.jpg", 10);
                            value.append(cover(3 << 20));
                            ape->setItem("Cover Art (Front)", TagLib::APE::Item("Cover Art (Front)", value, true));
                            return file.save(TagLib::MPEG::File::APE, TagLib::File::StripNone);
                        }),
         nullptr, plainMs(".mp3"), "Real title", "Real artist"},
        // an ID3v2 tag of a few hundred frames and a cover of 5 MB
        {"apic.mp3",
         taggedByTagLib("apic.mp3",
                        [](const char *path) {
                            TagLib::MPEG::File file(path);
                            TagLib::ID3v2::Tag *id3 = file.ID3v2Tag(true);
                            id3->setTitle("Real title");
                            id3->setArtist("Real artist");
                            for (int i = 0; i < 300; ++i)
                                id3->addFrame(new TagLib::ID3v2::UserTextIdentificationFrame(
                                    "Note " + TagLib::String::number(i), note(i)));
                            auto *picture = new TagLib::ID3v2::AttachedPictureFrame;
                            picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
                            picture->setMimeType("image/jpeg");
                            picture->setPicture(cover(5 << 20));
                            id3->addFrame(picture);
                            return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone);
                        }),
         nullptr, plainMs(".mp3"), "Real title", "Real artist"},
        // an INFO list of a few hundred entries
        {"info.wav",
         taggedByTagLib("info.wav",
                        [](const char *path) {
                            TagLib::RIFF::WAV::File file(path);
                            TagLib::RIFF::Info::Tag *info = file.InfoTag();
                            info->setTitle("Real title");
                            info->setArtist("Real artist");
                            for (int i = 0; i < 300; ++i)
                                info->setFieldText(("Z" + QByteArray::number(i).rightJustified(3, '0')).constData(),
                                                   note(i));
                            return file.save(TagLib::RIFF::WAV::File::Info, TagLib::File::StripNone);
                        }),
         nullptr, plainMs(".wav"), "Real title", "Real artist"},
    };
    for (const AddCase &c : cases)
        expectAdded(dir, c);
}

TEST(BadInput, TagsOfOneEntryMoreThanTheLimitAreLeftUnread)
{
    const QString dir = testenv::NewFolder("tagedge");
    const AddCase cases[] = {
        {"at.wav", hostile::WithEntries(".wav", taggate::kMaxEntries, "Title", "Artist"), nullptr, plainMs(".wav"),
         "Title", "Artist"},
        {"over.wav", hostile::WithEntries(".wav", taggate::kMaxEntries + 1, "Title", "Artist"), nullptr,
         plainMs(".wav"), "", ""},
        {"at.mp3", hostile::WithEntries(".mp3", taggate::kMaxEntries, "Title", "Artist"), nullptr, plainMs(".mp3"),
         "Title", "Artist"},
        {"over.mp3", hostile::WithEntries(".mp3", taggate::kMaxEntries + 1, "Title", "Artist"), nullptr,
         plainMs(".mp3"), "", ""},
        {"at.ogg", hostile::WithEntries(".ogg", taggate::kMaxEntries, "Title", "Artist"), nullptr, plainMs(".ogg"),
         "Title", "Artist"},
        {"over.ogg", hostile::WithEntries(".ogg", taggate::kMaxEntries + 1, "Title", "Artist"), nullptr,
         plainMs(".ogg"), "", ""},
    };
    for (const AddCase &c : cases)
        expectAdded(dir, c);
}

TEST(BadInput, ARefusedFileLeavesNoMemoryBehind)
{
    const QString dir = testenv::NewFolder("refused");
    const struct {
        const char *name;
        QByteArray bytes;
        QString error;
    } cases[] = {
        {"streams.ogg", hostile::OggWithStreamsBeside(65),
         QStringLiteral("The file holds more than 16 streams side by side, more than the program reads.")},
        {"chunks.wav", hostile::WavWith(QByteArray("JUNK\0\0\0\0", 8).repeated(10001)),
         QStringLiteral("The file holds more than 10000 chunks, more than any WAVE file has.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = testenv::WriteFile(dir + c.name, c.bytes);
        ASSERT_EQ(openError(path), c.error);
        // a list of such files is opened again and again: for its rows, the player, each conversion;
        // the allocator keeps some freed blocks at hand for the next, so it is warmed up first
        for (int i = 0; i < 100; ++i)
            openError(path);
        const size_t before = mallinfo2().uordblks;
        for (int i = 0; i < 1000; ++i)
            openError(path);
        EXPECT_LT(qint64(mallinfo2().uordblks) - qint64(before), 16 * 1024);
    }
}

TEST(BadInput, LeadingTagsThatRunPastTheEndOfTheFileAreNeverParsed)
{
    const QString dir = testenv::NewFolder("pastend");
    // a title of 64 MiB compressed into 65 KB: FFmpeg takes its length field for 512 MB
    const QByteArray frames = compressedTextFrame("TIT2", QByteArray(64 << 20, 'A'));
    const QByteArray sound = (QByteArray::fromHex("FFFB9064") + QByteArray(413, '\0')).repeated(40);
    // the tag claims the sound behind it, and 100 bytes more than the file holds
    const QByteArray claiming =
        "ID3" + QByteArray::fromHex("040000") + Synchsafe(quint32(frames.size() + sound.size() + 100)) + frames + sound;
    // no sound past the tag; TagLib reads the whole tag before it, if any
    const char *noSound = "The file is not an audio file that can be read.";
    const AddCase cases[] = {
        {"one.mp3", claiming, noSound, 0, "", ""},
        {"behind-a-tag.mp3", Id3Tag(Id3Frame("TIT2", "\x03Whole")) + claiming, noSound, 0, "Whole", ""},
    };
    for (const AddCase &c : cases)
        expectAdded(dir, c);
}

TEST(BadInput, EmptyOggPacketsAreMeasuredLikeAnyOther)
{
    const QString dir = testenv::NewFolder("emptypackets");
    const QByteArray vorbis = hostile::OggWithComments({"TITLE=Tone"});
    // a stream of another codec comes first, its first or its second packet empty: FFmpeg plays the
    // Vorbis stream behind it, whose comments are the file's
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty-first.ogg", hostile::OggPageOf({QByteArray()}, 7, 0, 2) + vorbis},
        {"empty-second.ogg", hostile::OggPageOf({"x", QByteArray()}, 7, 0, 2) + vorbis},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = testenv::WriteFile(dir + c.name, c.bytes);
        auto e = newEngine();
        ASSERT_EQ(e->OpenFile(path), 0);
        EXPECT_EQ(e->DurationMs(), 500);
        e->ReadTags(path);
        EXPECT_EQ(e->TagTitle(), "Tone");
    }
}

TEST(BadInput, AsfObjectSizesThatWrapAreMeasuredLikeAnyOther)
{
    const QString dir = testenv::NewFolder("wrapping");
    // a header extension whose objects claim sizes past the largest signed one, which add up past
    // the smallest
    const QByteArray huge = hostile::Le64(0xB400000000000000ull);
    const QByteArray objects = (hostile::AsfMarkerGuid() + huge).repeated(2) + QByteArray(64, '\0');
    const QByteArray extension =
        hostile::AsfObject(hostile::AsfHeaderExtensionGuid(),
                           QByteArray::fromHex("11D3D3ABBAA9CF118EE600C00C205365") + hostile::Le16(6)
                               + hostile::Le32(quint32(objects.size())) + objects);
    const QString path = testenv::WriteFile(dir + "wrapping.wma", hostile::WmaWithObject(extension));
    // FFmpeg reads those objects as if they stood on their own, and finds no sound behind them
    EXPECT_EQ(openError(path), QStringLiteral("The file is not an audio file that can be read."));
    auto e = newEngine();
    e->ReadTags(path);
    EXPECT_EQ(e->TagTitle(), QString());
}

TEST(BadInput, AsfObjectsHiddenBehindASizeOfMoreThan32BitsAreMeasuredAsTagLibReadsThem)
{
    const QString dir = testenv::NewFolder("hidden");
    // TagLib takes an object's size as 32 bits: this padding object is 104 bytes long to it, and
    // behind it stand two descriptions of 65,535 names each
    const QByteArray padding = QByteArray::fromHex("74D40618DFCA0945A4BA9AABCB96AAE8")
        + hostile::Le64((quint64(1) << 56) | 104) + QByteArray(80, '\0');
    QByteArray names = hostile::Le16(65535);
    for (int i = 0; i < 65535; ++i)
        names += hostile::AsfDescriptor("N" + QByteArray::number(i), "v");
    const QByteArray description = hostile::AsfObject(hostile::AsfExtendedContentGuid(), names);
    QByteArray wma = hostile::WmaWithObject(padding + description + description);
    // the header counts the two more objects
    qToLittleEndian<quint32>(qFromLittleEndian<quint32>(wma.constData() + 24) + 2, wma.data() + 24);
    // FFmpeg skips what the padding claims and finds no sound
    expectAdded(dir, {"hidden.wma", wma, "The file is not an audio file that can be read.", 0, "", ""});
}

TEST(BadInput, OggStreamsBesideTheSoundAreCountedAsFfmpegKeepsThem)
{
    const QString dir = testenv::NewFolder("streams");
    const QByteArray vorbis = hostile::OggWithComments({"TITLE=Tone"});
    // streams of another codec, one page each, before the sound's: FFmpeg keeps them all
    // a well-formed file of more than the program reads is refused, saying so, not as damaged
    const char *tooMany = "The file holds more than 16 streams side by side, more than the program reads.";
    // the comments are the stream of sound's
    const AddCase cases[] = {
        {"999.ogg", hostile::OggWithStreamsBeside(999), tooMany, 0, "", ""},
        {"17.ogg", hostile::OggWithStreamsBeside(taggate::kMaxStreams), tooMany, 0, "", ""},
        {"16.ogg", hostile::OggWithStreamsBeside(taggate::kMaxStreams - 1), nullptr, 500, "Tone", ""},
    };
    for (const AddCase &c : cases)
        expectAdded(dir, c);
    // the links of a chained file take the place of the one before: a hundred of them open
    QByteArray chained;
    for (int i = 0; i < 100; ++i)
        chained += hostile::OggWithSerial(vorbis, quint32(5000 + i));
    EXPECT_EQ(openError(testenv::WriteFile(dir + "chained.ogg", chained)), QStringLiteral("opened"));
}

// The shapes that cost FFmpeg minutes and gigabytes where it parsed them (names cut at a zero,
// names sharing a long start, attributes taken for ID3 tags, comment blocks read again and again,
// pictures that decode to gigabytes, junk and refused pages before the comments): FFmpeg is shown
// none of them, so each is added with its sound in little memory, and holds no tag after the
// open nor after decoding to the end.
TEST(BadInput, ShapesThatCostFfmpegMinutesNeverReachItAndKeepTheirSound)
{
    const QString dir = testenv::NewFolder("ffmpegshapes");
    for (const ffmpegshapes::Shape &shape : ffmpegshapes::Shapes()) {
        const QByteArray bytes = shape.bytes();
        ASSERT_FALSE(bytes.isEmpty()) << shape.name.toStdString();
        const QByteArray name = shape.name.toUtf8(), title = shape.title.toUtf8();
        expectAdded(dir, {name.constData(), bytes, nullptr, -1, title.constData(), ""});
        QFile::remove(dir + shape.name);
    }
    // behind a zero byte, more streams side by side than any real file has
    QByteArray streams(1, '\0');
    streams += hostile::OggWithStreamsBeside(999);
    expectAdded(dir,
                {"junk-streams.ogg", streams,
                 "The file holds more than 16 streams side by side, more than the program reads.", 0, "", ""});
}

// The view's own walks of a file (an Ogg head, an ASF header, the tags behind MP3 audio, streams
// begun amid the sound) cost what a real file's cost and let no tag through to FFmpeg; a structure
// no real file has is refused, naming its limit.
TEST(BadInput, TheSoundViewsOwnWalksCostWhatARealFilesCostAndLetNoTagThrough)
{
    const QString dir = testenv::NewFolder("viewshapes");
    for (const viewshapes::Shape &shape : viewshapes::Shapes()) {
        const QByteArray bytes = shape.bytes();
        ASSERT_FALSE(bytes.isEmpty()) << shape.name.toStdString();
        const QByteArray name = shape.name.toUtf8(), error = shape.refusal.toUtf8(), title = shape.title.toUtf8();
        expectAdded(dir,
                    {name.constData(), bytes, shape.refusal.isEmpty() ? nullptr : error.constData(), -1,
                     title.constData(), ""});
    }
    // a false page its header rules out is passed over, its body never read
    const auto falsePages = addInChild(dir + "false-pages-head.ogg");
    EXPECT_LT(falsePages.value("readBytes").toLongLong(), 20 * 65536);
    // a stream begun amid the sound takes none of it away
    const Outcome o = convertToWav(dir + "speex-amid.ogg", dir + "speex-amid.wav");
    EXPECT_EQ(o.end, "Done") << o.text.toStdString();
    const auto amid = ffmpeg::AudioDecoder::Open(dir + "speex-amid.wav");
    const auto whole = ffmpeg::AudioDecoder::Open(testenv::WriteFile(dir + "long.ogg", hostile::LongOgg(1 << 16)));
    ASSERT_TRUE(amid && whole);
    EXPECT_NEAR(amid->DurationMs(), whole->DurationMs(), 30);
}

// The id3v2 tool writes its tag onto the head of any file: the row takes its texts where the file's
// own tags hold none.
TEST(BadInput, AnId3v2TagAtTheHeadOfAnyFileGivesTheRowWhatItsOwnTagsLack)
{
    const QString dir = testenv::NewFolder("headid3");
    const QByteArray tag = hostile::Id3Tag(hostile::Id3Frame("TIT2", "\x03Head title")
                                           + hostile::Id3Frame("TPE1",
                                                               "\x03"
                                                               "Head artist"));
    const QByteArray info = hostile::Chunk("LIST", "INFO" + hostile::Chunk("INAM", QByteArray("Own title", 10)));
    const AddCase cases[] = {
        {"plain.ogg", tag + hostile::PlainOgg(), nullptr, plainMs(".ogg"), "Head title", "Head artist"},
        {"titled.ogg", tag + hostile::OggWithComments({"TITLE=Own title"}), nullptr, plainMs(".ogg"), "Own title",
         "Head artist"},
        {"plain.wav", tag + hostile::PlainWav(), nullptr, 500, "Head title", "Head artist"},
        {"titled.wav", tag + hostile::WavWith(info), nullptr, 500, "Own title", "Head artist"},
        {"plain.wma", tag + hostile::PlainWma(), nullptr, plainMs(".wma"), "Head title", "Head artist"},
        {"titled.wma", tag + hostile::WmaWithObject(hostile::AsfContentDescription("Own title", "")), nullptr,
         plainMs(".wma"), "Own title", "Head artist"},
    };
    for (const AddCase &c : cases)
        expectAdded(dir, c);
}

namespace {

// A Lyrics3 v2 block of one field, as it stands between the sound and an ID3v1 tag.
QByteArray lyrics3(const QByteArray &text)
{
    const QByteArray field = "LYR" + QByteArray::number(text.size()).rightJustified(5, '0') + text;
    const QByteArray block = "LYRICSBEGIN" + field;
    return block + QByteArray::number(block.size()).rightJustified(6, '0') + "LYRICS200";
}

QByteArray id3v1(const QByteArray &title)
{
    QByteArray tag = "TAG" + title.leftJustified(30, '\0') + QByteArray(30 + 30 + 4 + 30, '\0');
    return tag + char(255);
}

// An ASF marker object of one marker, which FFmpeg would take for a chapter.
QByteArray marker(const QByteArray &name)
{
    const QByteArray text = hostile::Utf16(name);
    const QByteArray one = hostile::Le64(0) + hostile::Le64(0) + hostile::Le16(0) + hostile::Le32(0) + hostile::Le32(0)
        + hostile::Le32(quint32(text.size() / 2)) + text;
    return hostile::AsfObject(hostile::AsfMarkerGuid(),
                              QByteArray(16, '\0') + hostile::Le32(1) + hostile::Le16(0) + hostile::Le16(0) + one);
}

} // namespace

// Real tags of every kind, where FFmpeg would take a tag, a chapter or a picture from them: the
// program reads them with TagLib, FFmpeg holds none of them.
TEST(BadInput, WhatFfmpegWouldTakeForTagsNeverReachesIt)
{
    const QString dir = testenv::NewFolder("realkinds");
    const QByteArray title = Id3Frame("TIT2", "\x03Tone")
        + Id3Frame("TPE1",
                   "\x03"
                   "Band");
    const QByteArray bext = "bext" + hostile::Le32(602) + QByteArray("A description").leftJustified(602, '\0');
    const AddCase cases[] = {
        // ID3v2 ahead of the sound; APE, Lyrics3 and ID3v1 behind it: its length is the sound's
        {"every-tag.mp3",
         Id3Tag(title) + hostile::PlainMp3() + hostile::ApeTag(hostile::ApeItem("Title", "Other"), 1) + lyrics3("La la")
             + id3v1("Other"),
         nullptr, plainMs(".mp3"), "Tone", "Band"},
        {"every-chunk.wav",
         wavWith(hostile::Chunk("LIST", "INFO" + hostile::Chunk("INAM", QByteArray("Tone", 5)))
                 + hostile::Chunk("id3 ", Id3Tag(title)) + bext + hostile::CueChunk(3)),
         nullptr, 500, "Tone", "Band"},
        {"every-object.wma",
         hostile::WmaWithObject(hostile::AsfContentDescription("Tone", "Band") + marker("Chapter one")
                                    + hostile::AsfObject(hostile::AsfExtendedContentGuid(),
                                                         hostile::Le16(2) + hostile::AsfDescriptor("WM/Mood", "Calm")
                                                             + hostile::AsfBinaryDescriptor("ID3", Id3Tag(title))),
                                3),
         nullptr, plainMs(".wma"), "Tone", "Band"},
        {"cover.ogg", hostile::OggWithCover(100000, "Tone", "Band"), nullptr, plainMs(".ogg"), "Tone", "Band"},
    };
    for (const AddCase &c : cases)
        expectAdded(dir, c);
}

// What the ffmpeg program writes into Ogg, Vorbis, Opus, FLAC and Speex alike, is read when the
// file is added: the comments of the stream of sound, whatever its codec.
TEST(BadInput, TheCommentsOfEveryOggCodecAreRead)
{
    const QString dir = testenv::NewFolder("oggcodecs");
    for (const char *codec : {"libvorbis", "libopus", "flac", "libspeex"}) {
        SCOPED_TRACE(codec);
        const QByteArray ogg = ffmpegshapes::EncodedOgg(codec, {"title=Tone", "artist=Band"});
        ASSERT_FALSE(ogg.isEmpty()) << "the ffmpeg program made no file";
        expectAdded(dir, {(QByteArray(codec) + ".ogg").constData(), ogg, nullptr, -1, "Tone", "Band"});
        const auto child = addInChild(dir + codec + ".ogg");
        EXPECT_NEAR(child.value("ms").toInt(), 1000, 30);
    }
}

// FFmpeg opens a file as what its bytes say it is, whatever its name says.
TEST(BadInput, AFileNamedForAnotherKindOpensAsWhatItIs)
{
    const QString dir = testenv::NewFolder("misnamed");
    const AddCase cases[] = {
        // an MP3 file whose first bytes are a large tag: FFmpeg chose its reader by the name
        {"cover-mp3.ogg", hostile::Mp3WithCover(5 << 20, "Tone", "Band"), nullptr, plainMs(".mp3"), "Tone", "Band"},
        {"vorbis.mp3", hostile::OggWithComments({"TITLE=Tone", "ARTIST=Band"}), nullptr, plainMs(".ogg"), "Tone",
         "Band"},
        {"wave.wma", wavWith(hostile::Chunk("LIST", "INFO" + hostile::Chunk("INAM", QByteArray("Tone", 5)))), nullptr,
         500, "Tone", ""},
        {"asf.wav", hostile::WmaWithObject(hostile::AsfContentDescription("Tone", "Band")), nullptr, plainMs(".wma"),
         "Tone", "Band"},
        // bytes of no kind are no audio, whatever the name
        {"text.mp3", QByteArray("Nothing but words, not a sound among them.\n").repeated(100),
         "The file is not an audio file that can be read.", 0, "", ""},
    };
    for (const AddCase &c : cases)
        expectAdded(dir, c);
}

namespace {

// An Ogg file with a cover of `bytes` added by TagLib, as taggers add one.
QByteArray withCover(const QByteArray &ogg, int bytes)
{
    if (bytes == 0)
        return ogg;
    const QString path = testenv::WriteFile(testenv::NewFolder("coverlink") + "link.ogg", ogg);
    TagLib::Ogg::Vorbis::File file(QFile::encodeName(path).constData());
    auto *picture = new TagLib::FLAC::Picture;
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType("image/jpeg");
    picture->setData(cover(bytes));
    file.tag()->addPicture(picture);
    EXPECT_TRUE(file.save());
    return testenv::ReadFile(path);
}

} // namespace

// Songs joined as users join them (one file behind the other, as stream recorders and audiobook
// tools write them): the file lasts as long as all its links, each by its own granule positions,
// however large the tags of the second, and a search that reads a few pages of each finds them.
TEST(BadInput, AChainedOggFileLastsAsLongAsAllItsLinks)
{
    const QString dir = testenv::NewFolder("chainedlength");
    const QByteArray first = ffmpegshapes::EncodedOgg("libvorbis", {"title=One"}, 4.0);
    const QByteArray second = ffmpegshapes::EncodedOgg("libvorbis", {"title=Two"}, 4.0);
    ASSERT_FALSE(first.isEmpty() || second.isEmpty());
    for (const int coverBytes : {0, 100000, 1 << 20, 5 << 20}) {
        SCOPED_TRACE(coverBytes);
        const QByteArray chained = first + withCover(second, coverBytes);
        const QString name = QStringLiteral("joined-%1.ogg").arg(coverBytes);
        const auto child = addInChild(testenv::WriteFile(dir + name, chained));
        EXPECT_EQ(child.value("opened"), "0") << child.value("error").toStdString();
        EXPECT_NEAR(child.value("ms").toInt(), 8000, 30);
        EXPECT_EQ(child.value("title"), "One");
        // a few blocks about each link's end, whatever the cover
        EXPECT_LT(child.value("readBytes").toLongLong(), 3 << 19);
    }
    const QByteArray opus = ffmpegshapes::EncodedOgg("libopus", {"title=One"}, 4.0);
    ASSERT_FALSE(opus.isEmpty());
    const auto child = addInChild(testenv::WriteFile(dir + "joined.opus", opus + hostile::OggWithSerial(opus, 77)));
    EXPECT_NEAR(child.value("ms").toInt(), 8000, 30);

    // and the whole of it converts, as long as it lasts
    auto e = newEngine();
    e->SetOutputFormat(DestWav);
    e->SetWavFormat({0, 0, 16});
    const Outcome o = convert(*e, dir + "joined-1048576.ogg", dir + "joined.wav");
    EXPECT_EQ(o.end, "Done") << o.text.toStdString();
    const auto out = ffmpeg::AudioDecoder::Open(dir + "joined.wav");
    ASSERT_TRUE(out);
    EXPECT_NEAR(out->DurationMs(), 8000, 60);
}

// A packet that FFmpeg would have to hold whole, larger than any real file's: comments of 25 MB set
// anew among the sound, which the view cannot cut down where they stand. Adding reads the head;
// converting ends in that error where the sound reaches it. A link of a chained file is read as the
// file it was, its comments at its head cut down as the first link's are: the whole chain converts.
TEST(BadInput, AnOggPacketTooLargeToHoldEndsTheConversionWhereTheSoundReachesIt)
{
    const QString dir = testenv::NewFolder("hugepacket");
    const QByteArray amid = hostile::OggWithCommentsAmidSound({"NOTE=" + QByteArray(25 << 20, 'n')});
    expectAdded(dir, {"huge-packet.ogg", amid, nullptr, -1, "", ""});
    auto e = newEngine();
    e->SetOutputFormat(DestWav);
    e->SetWavFormat({0, 0, 16});
    const Outcome o = convert(*e, dir + "huge-packet.ogg", dir + "huge-packet.wav");
    EXPECT_EQ(o.end, "Error");
    EXPECT_TRUE(o.text.endsWith("The file is damaged: it holds a packet of more than 24 MB, more than any real file "
                                "has."))
        << o.text.toStdString();
    EXPECT_FALSE(QFile::exists(dir + "huge-packet.wav"));
    // one of 24 MB less a page is held, and converts
    const QByteArray held = hostile::OggWithCommentsAmidSound({"NOTE=" + QByteArray((24 << 20) - 70000, 'n')});
    testenv::WriteFile(dir + "held.ogg", held);
    EXPECT_EQ(convert(*e, dir + "held.ogg", dir + "held.wav").end, "Done");

    const QByteArray chained = hostile::OggChained(
        {hostile::OggWithComments({"TITLE=Tone"}), hostile::OggWithComments({"NOTE=" + QByteArray(25 << 20, 'n')})});
    expectAdded(dir, {"chained.ogg", chained, nullptr, -1, "Tone", ""});
    const Outcome whole = convert(*e, dir + "chained.ogg", dir + "chained.wav");
    EXPECT_EQ(whole.end, "Done") << whole.text.toStdString();
    const auto out = ffmpeg::AudioDecoder::Open(dir + "chained.wav");
    ASSERT_TRUE(out);
    // each link decodes a few ms past its last granule position, as it does alone
    EXPECT_NEAR(out->DurationMs(), 2 * plainMs(".ogg"), 40);
}
