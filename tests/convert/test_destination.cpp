// The format hand-over every job makes once per run: the records built from the output settings,
// the calls on the component, the log line, and a real conversion with stored settings.
#include "FormatSettingsTest.h"
#include "convert/AudioOutputSettings.h"
#include "convert/DestinationHandOver.h"
#include "convert/g_frmAudioProp.h"
#include "engines/Engines.h"
#include "platform/Forms.h"
#include "support/AudioFixtures.h"
#include "support/FakeConverterEngine.h"
#include "support/TestEnv.h"

#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace DestinationHandOver;

namespace {

// Records the format calls in their order.
class RecordingConverter : public fixtures::FakeConverterEngine
{
public:
    using FakeConverterEngine::FakeConverterEngine;
    // Unlike the other overrides, this one also forwards to ConverterEngine::SetOutputFormat after
    // recording the call.
    void SetOutputFormat(qint32 code) override
    {
        calls << QStringLiteral("OutputFormat %1").arg(code);
        ConverterEngine::SetOutputFormat(code);
    }
    // The other setters only record; the fields they format are what the cases compare, for
    // example "SetWavFormat 22050 1 8" as rate, channels and bits.
    void SetWavFormat(const WavDestinationFormat &f) override
    {
        calls << QStringLiteral("SetWavFormat %1 %2 %3").arg(f.SampleRate).arg(f.Channels).arg(f.Bits);
    }
    void SetAcmFormat(const QString &tag, const QString &format) override
    {
        calls << QStringLiteral("SetAcmFormat %1 / %2").arg(tag, format);
    }
    void SetMp3Format(const Mp3DestinationFormat &f) override
    {
        calls << QStringLiteral("SetMp3Format %1 %2").arg(f.Bitrate).arg(f.VbrMethod);
    }
    void SetWmaFormat(const WmaDestinationFormat &f) override
    {
        calls << QStringLiteral("SetWmaFormat %1 %2").arg(f.CodecIndex).arg(f.FormatIndex);
    }
    void SetOggFormat(const OggDestinationFormat &f) override
    {
        calls << QStringLiteral("SetOggFormat %1 %2 %3").arg(f.Mode).arg(f.NominalBitrate).arg(f.Quality);
    }
    void SetApeLevel(qint32 level) override { calls << QStringLiteral("SetApeLevel %1").arg(level); }
    QStringList calls;
};

// The log's last line is "<time>:<text>".
bool logEndsWith(const QString &log, const char *text)
{
    // The leading "\n" added to the log lets the first line match too; the pattern needs h:mm:ss
    // with an optional AM/PM, a colon, the escaped text and a final newline at the very end, so
    // only the last line can match.
    return QRegularExpression(QStringLiteral("\\n\\d{1,2}:\\d{2}:\\d{2}( AM| PM)?:")
                              + QRegularExpression::escape(QString::fromUtf8(text)) + QStringLiteral("\\n$"))
        .match(QLatin1Char('\n') + log)
        .hasMatch();
}

// With these values, WAV gives 22050 Hz, 1 channel from entry 0, and 8 bits; MP3 with the VBR tag
// gives method 4; OGG in bitrate mode gives Mode 2 at 128.
OutputFormatSettings sampleSettings()
{
    OutputFormatSettings s;
    s.WavSettings = {22050, 8, 0};
    s.AcmSettings = {QStringLiteral("GSM 6.10"), QStringLiteral("8000 Hz, Mono")};
    s.Mp3Settings.Bitrate = 192;
    s.Mp3Settings.WriteVbrTag = true;
    s.WmaSettings = {1, 13};
    s.OggSettings = {60, true, 128};
    s.ApeSettings.Level = 2;
    return s;
}

// Method table: neither flag gives 0, the tag alone gives 4, and Abr gives 3 whether or not the
// tag is set; the tag field itself becomes -1 for true and 0 for false.
TEST(DestinationRecords, Mp3TakesItsVbrMethodFromTheTwoFlagsAndListPositions)
{
    const struct {
        bool writeVbrTag, abr;
        qint32 method;
        qint16 tagField;
    } cases[] = {{false, false, 0, 0}, {true, false, 4, -1}, {false, true, 3, 0}, {true, true, 3, -1}};
    for (const auto &c : cases) {
        Mp3OutputSettings s;
        s.WriteVbrTag = c.writeVbrTag;
        s.Abr = c.abr;
        const Mp3DestinationFormat f = Mp3Destination(s);
        EXPECT_EQ(f.VbrMethod, c.method) << c.writeVbrTag << c.abr;
        EXPECT_EQ(f.WriteVbrTag, c.tagField) << c.writeVbrTag << c.abr;
    }

    // Numbers and indices pass through unchanged, and each true flag becomes -1 and each false
    // flag 0, as the checks below show.
    Mp3OutputSettings s;
    s.AbrBitrate = 96;
    s.Bitrate = 128;
    s.Copyright = true;
    s.ErrorProtection = false;
    s.Mode = 3;
    s.Original = true;
    s.SampleRate = 22050;
    s.Quality = 7;
    s.StrictIso = true;
    s.VbrForceMinBitrate = true;
    s.MinBitrateIndex = 9;  // 96 kbit/s
    s.MaxBitrateIndex = 11; // 128 kbit/s
    s.VbrQualityIndex = 4;
    const Mp3DestinationFormat f = Mp3Destination(s);
    EXPECT_EQ(f.AbrBitrate, 96);
    EXPECT_EQ(f.Bitrate, 128);
    EXPECT_EQ(f.Copyright, -1);
    EXPECT_EQ(f.ErrorProtection, 0);
    EXPECT_EQ(f.Mode, 3);
    EXPECT_EQ(f.Original, -1);
    EXPECT_EQ(f.SampleRate, 22050);
    EXPECT_EQ(f.Quality, 7);
    EXPECT_EQ(f.StrictIso, -1);
    EXPECT_EQ(f.VbrForceMinBitrate, -1);
    EXPECT_EQ(f.MinBitrateIndex, 9);
    EXPECT_EQ(f.MaxBitrateIndex, 11);
    EXPECT_EQ(f.VbrQualityIndex, 4);
    // the record's gaps stay zero
    unsigned char bytes[sizeof(Mp3DestinationFormat)];
    std::memcpy(bytes, &f, sizeof f);
    // Each listed offset starts a two-byte span, checked with one OR, so a non-zero byte in either
    // position fails and reports that offset.
    for (size_t gap : {18, 30, 38})
        EXPECT_EQ(bytes[gap] | bytes[gap + 1], 0) << gap;
}

TEST(DestinationRecords, WavOggAndWmaFromTheirSettings)
{
    // The third value is a channel entry: the record holds that entry plus one, so 1 gives 2, 0
    // gives 1 and -1 gives 0.
    WavDestinationFormat wav = WavDestination({44100, 16, 1});
    EXPECT_EQ(wav.SampleRate, 44100);
    EXPECT_EQ(wav.Channels, 2);
    EXPECT_EQ(wav.Bits, 16);
    EXPECT_EQ(WavDestination({8000, 8, 0}).Channels, 1);
    EXPECT_EQ(WavDestination({8000, 8, -1}).Channels, 0); // no channel entry chosen

    // With the second value true, the record is Mode 2 with the third value as nominal bitrate and
    // quality 0; with it false, Mode 0, bitrate 0 and the first value as quality.
    const OggDestinationFormat bitrate = OggDestination({60, true, 128});
    EXPECT_EQ(QList<qint32>({bitrate.Mode, bitrate.NominalBitrate, bitrate.Quality}), QList<qint32>({2, 128, 0}));
    const OggDestinationFormat quality = OggDestination({60, false, 128});
    EXPECT_EQ(QList<qint32>({quality.Mode, quality.NominalBitrate, quality.Quality}), QList<qint32>({0, 0, 60}));

    // Both indices are copied unchanged, -1 included.
    const WmaDestinationFormat wma = WmaDestination({1, 13});
    EXPECT_EQ(wma.CodecIndex, 1);
    EXPECT_EQ(wma.FormatIndex, 13);
    EXPECT_EQ(WmaDestination({-1, -1}).CodecIndex, -1); // no codec on this machine: handed on as it is
}

using SetDestination = FormatSettingsTest;

// The codes are WAV 1, ACM 2, MP3 3, WMA 4, OGG 5 and APE 6, matched from the start of the target
// text in any case; an empty or unknown text falls back to WAV code and WAV settings, and every
// call returns 0.
TEST_F(SetDestination, OneCodeOneSettingsCallAndOneLogLinePerRun)
{
    AudioOutputSettings = sampleSettings();
    const struct {
        const char *target;
        QStringList calls;
        const char *log;
    } cases[] = {
        {"WAV - Waveform Audio Format (*.wav)",
         {"OutputFormat 1", "SetWavFormat 22050 1 8"},
         "Destination format: WAV"},
        {"ACM - Waveform ACM Codecs (*.wav)",
         {"OutputFormat 2", "SetAcmFormat GSM 6.10 / 8000 Hz, Mono"},
         "Destination format: ACM WAV"},
        {"MP3 - MPEG-1 Audio Layer 3 (*.mp3)", {"OutputFormat 3", "SetMp3Format 192 4"}, "Destination format: MP3"},
        {"mp3 in lower case", {"OutputFormat 3", "SetMp3Format 192 4"}, "Destination format: MP3"},
        {"WMA - Windows Media Audio files (*.wma)", {"OutputFormat 4", "SetWmaFormat 1 13"}, "Destination format: WMA"},
        {"OGG - Ogg Media Format (*.ogg)", {"OutputFormat 5", "SetOggFormat 2 128 0"}, "Destination format: OGG"},
        {"APE - Monkey 's Audio (*.ape)", {"OutputFormat 6", "SetApeLevel 2"}, "Destination format: APE"},
        {"", {"OutputFormat 1", "SetWavFormat 22050 1 8"}, "Destination format: WAV"},
        {"FLAC - not offered", {"OutputFormat 1", "SetWavFormat 22050 1 8"}, "Destination format: WAV"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        // A new engine and a new log each time, so the calls and the last line belong to this
        // target alone.
        RecordingConverter engine;
        QPlainTextEdit log;
        // Seeded with an earlier line in the same time format, so the match has to find the new
        // line after it.
        log.setPlainText(QStringLiteral("10:00:00 AM:Preparing to convert: 3\n"));
        EXPECT_EQ(DestinationHandOver::SetDestination(engine, QString::fromUtf8(c.target), &log), 0);
        EXPECT_EQ(engine.calls, c.calls);
        EXPECT_TRUE(logEndsWith(log.toPlainText(), c.log)) << log.toPlainText().toStdString();
    }
}

TEST_F(SetDestination, TheOneFileDialogsHandOverSetsNothingForAnUnknownFormat)
{
    AudioOutputSettings = sampleSettings();
    RecordingConverter engine;
    // Unlike SetDestination, an unknown or empty name returns false and makes no call at all.
    EXPECT_FALSE(SetNamedDestination(engine, QStringLiteral("FLAC - not offered")));
    EXPECT_FALSE(SetNamedDestination(engine, QString()));
    EXPECT_TRUE(engine.calls.isEmpty());
    // The bare word "ogg" is enough to select OGG, with the same two calls as the full entry.
    EXPECT_TRUE(SetNamedDestination(engine, QStringLiteral("ogg")));
    EXPECT_EQ(engine.calls, QStringList({"OutputFormat 5", "SetOggFormat 2 128 0"}));
}

// ---- a real conversion with stored settings ---------------------------------------------------

struct Probe {
    // Each field keeps its empty or zero value when the file cannot be opened or has no stream.
    QString codec;
    int sampleRate = 0;
    int channels = 0;
    qint64 bitRate = 0;
    int bitsPerSample = 0;
};

// Reads the first stream's codec parameters; a failed open returns the empty Probe, and a failed
// stream search still closes the context.
Probe probe(const QString &path)
{
    Probe p;
    AVFormatContext *ctx = nullptr;
    if (avformat_open_input(&ctx, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return p;
    if (avformat_find_stream_info(ctx, nullptr) >= 0 && ctx->nb_streams > 0) {
        const AVCodecParameters *par = ctx->streams[0]->codecpar;
        p.codec = QString::fromLatin1(avcodec_get_name(par->codec_id));
        p.sampleRate = par->sample_rate;
        p.channels = par->ch_layout.nb_channels;
        p.bitRate = par->bit_rate;
        p.bitsPerSample = par->bits_per_coded_sample;
    }
    avformat_close_input(&ctx);
    return p;
}

class StoredSettingsConversion : public FormatSettingsTest
{
protected:
    // Loads the settings as start-up does, hands them over, converts, and waits for the end.
    static QString convert(const QString &target, const QString &source, const QString &destination, QString *log)
    {
        platform::Forms::get<g_frmAudioProp>();
        // The engine has no parent here, so the unique_ptr owns it and deletes it when convert
        // returns.
        std::unique_ptr<ConverterEngine> engine(Engines::NewConverterEngine(nullptr));
        QPlainTextEdit logBox;
        DestinationHandOver::SetDestination(*engine, target, &logBox);
        *log = logBox.toPlainText();
        QString end;
        QEventLoop loop;
        // All three end signals are connected before the conversion starts; each one stores how it
        // ended and quits the loop.
        QObject::connect(engine.get(), &ConverterEngine::Done, &loop, [&] {
            end = "Done";
            loop.quit();
        });
        QObject::connect(engine.get(), &ConverterEngine::Aborted, &loop, [&] {
            end = "Aborted";
            loop.quit();
        });
        QObject::connect(engine.get(), &ConverterEngine::Error, &loop, [&](qint32, const QString &text) {
            end = "Error: " + text;
            loop.quit();
        });
        engine->SetSourceFile(source);
        engine->SetDestinationFile(destination);
        engine->StartConversion();
        // After 60 seconds the loop quits with end still empty, so the caller's comparison with
        // "Done" fails.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        return end;
    }
};

// Each case stores only its own values, converts the same generated source to the named format and
// probes the result.
TEST_F(StoredSettingsConversion, TheOutputHasTheStoredSettings)
{
    const struct {
        const char *name;
        QList<QStringList> stored; // subkey, value name, text
        const char *target;
        const char *extension;
        Probe expected;
        const char *log;
    } cases[] = {
        {"wav-8khz-8bit-mono",
         {{"Formats\\WAV", "cboSamplesWAV", "8000"},
          {"Formats\\WAV", "cboBitrateWAV", "8"},
          {"Formats\\WAV", "cboChannelsWAV", "0"}},
         "WAV - Waveform Audio Format (*.wav)",
         "wav",
         {"pcm_u8", 8000, 1, 64000, 8},
         "Destination format: WAV"},
        {"acm-ima-adpcm",
         {{"Formats\\ACM", "cboTags", "IMA ADPCM"}, {"Formats\\ACM", "cboFormats", "22050 Hz, 4 Bit, Mono"}},
         "ACM - Waveform ACM Codecs (*.wav)",
         "wav",
         {"adpcm_ima_wav", 22050, 1, -1, 4},
         "Destination format: ACM WAV"},
        {"mp3-cbr-64-mono",
         {{"Formats\\MP3", "cboMP3Bitrate", "64"},
          {"Formats\\MP3", "cboMP3Samplerate", "22050"},
          {"Formats\\MP3", "cboMP3Mode", "3"},
          {"Formats\\MP3", "chkMP3VBRTag", "0"}},
         "MP3 - MPEG-1 Audio Layer 3 (*.mp3)",
         "mp3",
         {"mp3", 22050, 1, 64000, 0},
         "Destination format: MP3"},
        {"ogg-nominal-96",
         {{"Formats\\OGG", "ptnQualityOGG", "False"},
          {"Formats\\OGG", "optOggBit", "True"},
          {"Formats\\OGG", "cboOggBitNom", "96"}},
         "OGG - Ogg Media Format (*.ogg)",
         "ogg",
         {"vorbis", 44100, 2, 96000, 0},
         "Destination format: OGG"},
        {"wma-64-mono",
         {{"Formats\\WMA", "cboWMACodecs", "0"}, {"Formats\\WMA", "cboWMAFormat", "13"}},
         "WMA - Windows Media Audio files (*.wma)",
         "wma",
         {"wmav2", 44100, 1, 64000, 0},
         "Destination format: WMA"},
    };
    const QString folder = testenv::NewFolder(QStringLiteral("stored-settings"));
    const QString source = fixtures::WriteWav(folder + QStringLiteral("/source.wav"), 44100, 2, 16, 1.0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The store is cleared and its root recreated, so each case sees only its own values and
        // defaults for everything else.
        testenv::ClearRegistry();
        testenv::CreateSettingsRoot();
        for (const QStringList &v : c.stored)
            store(v.at(0), v.at(1), v.at(2));
        const QString out =
            folder + QLatin1Char('/') + QString::fromUtf8(c.name) + QLatin1Char('.') + QString::fromUtf8(c.extension);
        QString log;
        EXPECT_EQ(convert(QString::fromUtf8(c.target), source, out, &log), "Done");
        EXPECT_TRUE(logEndsWith(log, c.log)) << log.toStdString();
        const Probe p = probe(out);
        EXPECT_EQ(p.codec, c.expected.codec);
        EXPECT_EQ(p.sampleRate, c.expected.sampleRate);
        EXPECT_EQ(p.channels, c.expected.channels);
        // A non-positive expected value skips that check: ACM expects a bit rate of -1, and the
        // compressed formats expect 0 bits per sample.
        if (c.expected.bitRate > 0) {
            EXPECT_EQ(p.bitRate, c.expected.bitRate);
        }
        if (c.expected.bitsPerSample > 0) {
            EXPECT_EQ(p.bitsPerSample, c.expected.bitsPerSample);
        }
        // Unloading all forms makes the next case load the format dialog again, so it reads the
        // newly stored values.
        testenv::UnloadAllForms();
    }
}

TEST_F(StoredSettingsConversion, Mp3WithTheVbrTagIsVariableBitrate)
{
    // "Write VBR Tag" asks for variable bitrate, which LAME marks with a Xing header
    store("Formats\\MP3", "chkMP3VBRTag", "1");
    // The quality text keeps its trailing space as stored.
    store("Formats\\MP3", "cboMP3VBRQuality", "2 ");
    const QString folder = testenv::NewFolder(QStringLiteral("vbr"));
    const QString source = fixtures::WriteWav(folder + QStringLiteral("/source.wav"), 44100, 2, 16, 1.0);
    QString log;
    ASSERT_EQ(convert(QStringLiteral("MP3 - MPEG-1 Audio Layer 3 (*.mp3)"), source, folder + "/out.mp3", &log), "Done");
    const QByteArray bytes = testenv::ReadFile(folder + "/out.mp3");
    // The Xing marker is looked for only in the first 4096 bytes of the file.
    EXPECT_TRUE(bytes.left(4096).contains("Xing"));
    EXPECT_EQ(probe(folder + "/out.mp3").codec, "mp3");
}

} // namespace
