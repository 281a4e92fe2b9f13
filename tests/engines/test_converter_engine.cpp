// ConverterEngine over FFmpeg, LAME and TagLib, driven the way the job windows drive it.
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "engines/ffmpeg/AudioDecoder.h"
#include "support/AudioFixtures.h"
#include "support/FakeConverterEngine.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <functional>
#include <sys/resource.h>
#include <memory>

#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegproperties.h>
#include <taglib/tag.h>
#include <taglib/wavfile.h>
#include <taglib/infotag.h>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

using fixtures::Wave;

// Tests for ConverterEngine that drive it through its public setters and signals and then check
// the files it writes with FFmpeg, TagLib and raw byte reads. A Recorder connects to the engine's
// Progress, Done, Aborted and Error signals and runs a local event loop until an end event
// arrives. It fills an Outcome, which the tests compare against what they expect. Helpers decode
// outputs to count real samples, read tags back, collect the ACM lists the engine emits, and look
// for leftover ".part" files. One engine is often reused across several conversions, so format,
// tag and range settings carry from one run to the next unless a test changes them.
struct Outcome {
    QString end; // "Done", "Aborted", "Error" or "" (timed out)
    // Counts every end event seen, not just the first; tests expect 1 to show a run emits exactly
    // one of Done, Aborted or Error.
    int ends = 0;
    // Only the Error handler sets code and text, so after Done or Aborted they stay 0 and empty.
    qint32 code = 0;
    QString text;
    // Progress values in the order they arrived; tests check that the last one is 100.
    QList<qint32> progress;
};

// Connects to an engine and records its events.
struct Recorder {
    // All connections use ctx as their context, so they are cut when the Recorder is destroyed. A
    // later Recorder on the same engine then does not share events with an earlier, already
    // destroyed one.
    explicit Recorder(ConverterEngine &engine)
    {
        QObject::connect(&engine, &ConverterEngine::Progress, &ctx, [this](qint32 p) { out.progress.append(p); });
        QObject::connect(&engine, &ConverterEngine::Done, &ctx, [this] { end(QStringLiteral("Done")); });
        QObject::connect(&engine, &ConverterEngine::Aborted, &ctx, [this] { end(QStringLiteral("Aborted")); });
        QObject::connect(&engine, &ConverterEngine::Error, &ctx, [this](qint32 code, const QString &text) {
            out.code = code;
            out.text = text;
            end(QStringLiteral("Error"));
        });
    }
    // Keeps the name of the latest end event and counts it. If the event comes before wait()
    // starts the loop, this quit() cannot end a later exec(), so wait() checks ends first.
    void end(const QString &what)
    {
        out.end = what;
        ++out.ends;
        loop.quit();
    }
    // Waits for the end event, then a moment longer to catch a second one.
    Outcome wait(int timeoutMs = 60000)
    {
        // Skipping exec() when an end already arrived avoids waiting out the whole timeout for an
        // event that was emitted synchronously.
        if (out.ends == 0) {
            // The timer uses the loop as its context, so it dies with this Recorder. On timeout,
            // end stays empty, which the tests read as "timed out".
            QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        // Keeps processing events for 30 ms after the end, so a stray second end event raises ends
        // above 1 and fails the tests that check it.
        QTest::qWait(30);
        return out;
    }
    QObject ctx;
    QEventLoop loop;
    Outcome out;
};

// The Recorder is connected before StartConversion, so events emitted during that call are caught.
// The call returns after the end event or the 60 s timeout. Settings already on the engine are
// left as they are.
Outcome convert(ConverterEngine &engine, const QString &source, const QString &dest)
{
    Recorder rec(engine);
    engine.SetSourceFile(source);
    engine.SetDestinationFile(dest);
    engine.StartConversion();
    return rec.wait();
}

// Creates the engine with no QObject parent, so the unique_ptr is its only owner.
std::unique_ptr<ConverterEngine> newEngine()
{
    return std::unique_ptr<ConverterEngine>(Engines::NewConverterEngine(nullptr));
}

// Samples a file decodes to (independent of its header's claims).
qint64 decodedSamples(const QString &path)
{
    // Returns -1 when the decoder cannot open the file, which never matches a positive expected
    // count.
    auto dec = ffmpeg::AudioDecoder::Open(path);
    if (!dec)
        return -1;
    AVFrame *frame = av_frame_alloc();
    qint64 total = 0, first = 0;
    // Counts frames for as long as Next returns 1. first receives a value that this helper does
    // not use.
    while (dec->Next(frame, &first) == 1) {
        total += frame->nb_samples;
        // Unreferences each frame so the same AVFrame can be filled again by the next call.
        av_frame_unref(frame);
    }
    av_frame_free(&frame);
    return total;
}

// The texts mix several scripts and the euro sign to check that non-ASCII characters survive
// writing and reading. expectTags and the inspection test compare against these exact strings.
void setTags(ConverterEngine &e)
{
    e.SetTagAlbum(QStringLiteral("Album Ä"));
    e.SetTagArtist(QStringLiteral("Artist Ø"));
    e.SetTagComment(QStringLiteral("Comment ü €"));
    e.SetTagGenre(QStringLiteral("Jazz"));
    e.SetTagTitle(QStringLiteral("Title ñ 日本"));
    // Track and year go in as text; TagLib reads them back as the numbers 7 and 2021.
    e.SetTagTrack(QStringLiteral("7"));
    e.SetTagYear(QStringLiteral("2021"));
}

QString fromTagLib(const TagLib::String &s)
{
    // to8Bit(true) yields UTF-8 and fromStdString decodes UTF-8, so non-ASCII tag text compares
    // equal to the QString literals.
    return QString::fromStdString(s.to8Bit(true));
}

void expectTags(const TagLib::Tag *tag)
{
    // A failed ASSERT here only returns from this helper; the calling test goes on to its next
    // line.
    ASSERT_TRUE(tag);
    EXPECT_EQ(fromTagLib(tag->title()), QStringLiteral("Title ñ 日本"));
    EXPECT_EQ(fromTagLib(tag->artist()), QStringLiteral("Artist Ø"));
    EXPECT_EQ(fromTagLib(tag->album()), QStringLiteral("Album Ä"));
    EXPECT_EQ(fromTagLib(tag->comment()), QStringLiteral("Comment ü €"));
    EXPECT_EQ(fromTagLib(tag->genre()), QStringLiteral("Jazz"));
    EXPECT_EQ(tag->year(), 2021u);
    EXPECT_EQ(tag->track(), 7u);
}

// Reads the tags back with TagLib itself; WAV keeps them in its RIFF INFO list.
void expectTagsReadBack(const QString &path)
{
    if (path.endsWith(QLatin1String(".wav"))) {
        // Audio properties are not read (false), since only the INFO list is checked here.
        TagLib::RIFF::WAV::File wav(QFile::encodeName(path).constData(), false);
        ASSERT_TRUE(wav.isValid() && wav.hasInfoTag());
        expectTags(wav.InfoTag());
        return;
    }
    TagLib::FileRef ref(QFile::encodeName(path).constData());
    ASSERT_FALSE(ref.isNull()) << path.toStdString();
    expectTags(ref.tag());
}

// Collects the names emitted through AcmTagFound during EnumAcmFormats. No event loop runs, so
// only names emitted during the call itself are caught. ctx disconnects the lambda on return, so
// it never touches the dead local list.
QStringList acmTags(ConverterEngine &e, qint32 rate, qint32 channels, qint32 flags)
{
    QStringList tags;
    QObject ctx;
    QObject::connect(&e, &ConverterEngine::AcmTagFound, &ctx, [&](const QString &t) { tags.append(t); });
    e.EnumAcmFormats(1, rate, channels, 16, flags);
    return tags;
}

// Same pattern as acmTags for one tag's formats; a tag the engine does not know gives an empty
// list in the test below.
QStringList acmFormats(ConverterEngine &e, const QString &tag)
{
    QStringList formats;
    QObject ctx;
    QObject::connect(&e, &ConverterEngine::AcmFormatFound, &ctx, [&](const QString &f) { formats.append(f); });
    e.EnumAcmTagFormats(tag);
    return formats;
}

QStringList leftovers(const QString &folder)
{
    // filter() matches ".part" anywhere in the name. Hidden files are included, so a leftover
    // temporary file of either kind makes the list non-empty.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".part"));
}

// Callers that set VbrMethod reuse the quality, bitrate-index and VBR-quality values fixed here.
// In these tests, mode 3 gives a one-channel stream and mode 2 gives dual channel.
Mp3DestinationFormat mp3Cbr(qint32 kbps, qint32 rate, qint32 mode)
{
    Mp3DestinationFormat m;
    m.Bitrate = kbps;
    m.SampleRate = rate;
    m.Mode = mode;
    m.Quality = 5;
    m.MinBitrateIndex = 9;
    m.MaxBitrateIndex = 11;
    m.VbrQualityIndex = 5;
    return m;
}

} // namespace

// ---- one conversion to every target -------------------------------------------------------------

struct TargetCase {
    const char *name;
    const char *extension;
    int rate;     // expected in the output
    int channels; // expected in the output
    // Sets the output format and its settings. Tags are added after it and the conversion runs
    // last.
    std::function<void(ConverterEngine &)> configure;
};

// Runs the test below once per TargetCase, using the case's name as the test name.
class ConverterTargets : public testing::TestWithParam<TargetCase>
{};

TEST_P(ConverterTargets, WritesDecodableTaggedFileOfTheRecordsShape)
{
    const TargetCase &c = GetParam();
    const QString dir = testenv::NewFolder(QStringLiteral("targets"));
    // One second of 44.1 kHz stereo 16-bit sound; the expected rate and channels of each case are
    // measured against this source.
    const QString src = fixtures::WriteWav(dir + "src.wav", 44100, 2, 16, 1.0);
    const QString dest = dir + QStringLiteral("out.") + QLatin1String(c.extension);
    auto e = newEngine();
    c.configure(*e);
    setTags(*e);
    const Outcome o = convert(*e, src, dest);
    ASSERT_EQ(o.end, QStringLiteral("Done")) << o.text.toStdString();
    EXPECT_EQ(o.ends, 1);
    ASSERT_FALSE(o.progress.isEmpty());
    EXPECT_EQ(o.progress.last(), 100);

    TagLib::FileRef ref(QFile::encodeName(dest).constData());
    ASSERT_FALSE(ref.isNull());
    ASSERT_TRUE(ref.audioProperties());
    EXPECT_EQ(ref.audioProperties()->sampleRate(), c.rate);
    EXPECT_EQ(ref.audioProperties()->channels(), c.channels);
    const qint64 samples = decodedSamples(dest);
    // Compares decoded length to 1 s with 0.12 s slack for encoder delay and padding. At 22050 Hz
    // the slack is 2646 samples.
    EXPECT_NEAR(double(samples) / c.rate, 1.0, 0.12) << samples;
    expectTagsReadBack(dest);
    // A successful run must not leave its ".part" file in the folder.
    EXPECT_TRUE(leftovers(dir).isEmpty());
}

// The last argument turns each case's name into the test's name.
INSTANTIATE_TEST_SUITE_P(All, ConverterTargets,
                         testing::Values(TargetCase{"Wav22kMono8", "wav", 22050, 1,
                                                    [](ConverterEngine &e) {
                                                        e.SetOutputFormat(DestWav);
                                                        // Resamples to 22050 Hz mono with 8 bits per sample.
                                                        e.SetWavFormat({22050, 1, 8});
                                                    }},
                                         TargetCase{"WavKeepsSourceShape", "wav", 44100, 2,
                                                    [](ConverterEngine &e) {
                                                        e.SetOutputFormat(DestWav);
                                                        // Zero rate and channels keep the source's 44100 Hz
                                                        // stereo, as the expected values of this case show.
                                                        e.SetWavFormat({0, 0, 16});
                                                    }},
                                         TargetCase{"AcmPcm", "wav", 22050, 1,
                                                    [](ConverterEngine &e) {
                                                        e.SetOutputFormat(DestAcm);
                                                        // Tag and format are the display texts that the ACM
                                                        // lists produce, as EveryListedAcmAndWmaFormatWrites
                                                        // feeds them back.
                                                        e.SetAcmFormat("PCM", "22050 Hz, 16 Bit, Mono");
                                                    }},
                                         TargetCase{"AcmMsAdpcm", "wav", 44100, 2,
                                                    [](ConverterEngine &e) {
                                                        e.SetOutputFormat(DestAcm);
                                                        e.SetAcmFormat("Microsoft ADPCM", "44100 Hz, 4 Bit, Stereo");
                                                    }},
                                         TargetCase{"AcmImaAdpcm", "wav", 22050, 2,
                                                    [](ConverterEngine &e) {
                                                        e.SetOutputFormat(DestAcm);
                                                        e.SetAcmFormat("IMA ADPCM", "22050 Hz, 4 Bit, Stereo");
                                                    }},
                                         TargetCase{"AcmALaw", "wav", 8000, 1,
                                                    [](ConverterEngine &e) {
                                                        e.SetOutputFormat(DestAcm);
                                                        e.SetAcmFormat("CCITT A-Law", "8000 Hz, 8 Bit, Mono");
                                                    }},
                                         TargetCase{"AcmULaw", "wav", 11025, 2,
                                                    [](ConverterEngine &e) {
                                                        e.SetOutputFormat(DestAcm);
                                                        e.SetAcmFormat("CCITT u-Law", "11025 Hz, 8 Bit, Stereo");
                                                    }},
                                         TargetCase{"AcmMpegLayer3", "wav", 44100, 2,
                                                    [](ConverterEngine &e) {
                                                        e.SetOutputFormat(DestAcm);
                                                        e.SetAcmFormat("MPEG Layer-3", "128 kBit/s, 44100 Hz, Stereo");
                                                    }},
                                         TargetCase{"Mp3Cbr", "mp3", 44100, 2,
                                                    [](ConverterEngine &e) {
                                                        e.SetOutputFormat(DestMp3);
                                                        e.SetMp3Format(mp3Cbr(128, 44100, 1));
                                                    }},
                                         TargetCase{"Mp3VbrWithTag", "mp3", 22050, 2,
                                                    [](ConverterEngine &e) {
                                                        Mp3DestinationFormat m = mp3Cbr(128, 22050, 0);
                                                        m.VbrMethod = 4;
                                                        // -1 switches the flag on, as
                                                        // Mp3RecordFlagsReachTheStream shows for its other
                                                        // flags.
                                                        m.WriteVbrTag = -1;
                                                        e.SetOutputFormat(DestMp3);
                                                        e.SetMp3Format(m);
                                                    }},
                                         TargetCase{"Mp3AbrMono", "mp3", 32000, 1,
                                                    [](ConverterEngine &e) {
                                                        Mp3DestinationFormat m = mp3Cbr(128, 32000, 3);
                                                        m.VbrMethod = 3;
                                                        m.AbrBitrate = 64;
                                                        e.SetOutputFormat(DestMp3);
                                                        e.SetMp3Format(m);
                                                    }},
                                         TargetCase{"Wma", "wma", 44100, 2,
                                                    [](ConverterEngine &e) {
                                                        e.SetOutputFormat(DestWma);
                                                        // Codec index 0 and format index 2, in the same
                                                        // order as the {c, f} pairs used further down.
                                                        e.SetWmaFormat({0, 2});
                                                    }},
                                         TargetCase{"OggQuality", "ogg", 44100, 2,
                                                    [](ConverterEngine &e) {
                                                        e.SetOutputFormat(DestOgg);
                                                        e.SetOggFormat({0, 0, 40});
                                                    }},
                                         TargetCase{"OggBitrate", "ogg", 44100, 2,
                                                    [](ConverterEngine &e) {
                                                        e.SetOutputFormat(DestOgg);
                                                        e.SetOggFormat({2, 96, 0});
                                                    }}),
                         [](const testing::TestParamInfo<TargetCase> &info) { return std::string(info.param.name); });

TEST(ConverterEngine, Mp3RecordFlagsReachTheStream)
{
    const QString dir = testenv::NewFolder(QStringLiteral("mp3flags"));
    const QString src = fixtures::WriteWav(dir + "src.wav", 44100, 2, 16, 1.0);
    auto e = newEngine();
    Mp3DestinationFormat m = mp3Cbr(192, 48000, 2);
    // Each flag is set to -1; the checks below expect all four to show as on in the MPEG header.
    m.Copyright = -1;
    m.Original = -1;
    m.ErrorProtection = -1;
    m.StrictIso = -1;
    e->SetOutputFormat(DestMp3);
    e->SetMp3Format(m);
    e->SetTagComment(QStringLiteral("a comment"));
    ASSERT_EQ(convert(*e, src, dir + "out.mp3").end, QStringLiteral("Done"));

    TagLib::MPEG::File f(QFile::encodeName(dir + "out.mp3").constData());
    ASSERT_TRUE(f.isValid() && f.audioProperties());
    // Mode 2 must come out as dual channel, not joint or plain stereo.
    EXPECT_EQ(f.audioProperties()->channelMode(), TagLib::MPEG::Header::DualChannel);
    EXPECT_EQ(f.audioProperties()->sampleRate(), 48000);
    // CBR 192 kbps must come out as exactly 192, not an average.
    EXPECT_EQ(f.audioProperties()->bitrate(), 192);
    EXPECT_TRUE(f.audioProperties()->isCopyrighted());
    EXPECT_TRUE(f.audioProperties()->isOriginal());
    EXPECT_TRUE(f.audioProperties()->protectionEnabled());
    // The comment is a real COMM frame (not a user text frame) in an ID3v2.3 tag.
    ASSERT_TRUE(f.hasID3v2Tag());
    EXPECT_EQ(f.ID3v2Tag()->header()->majorVersion(), 3u);
    EXPECT_EQ(f.ID3v2Tag()->frameListMap()["COMM"].size(), 1u);
    EXPECT_TRUE(f.ID3v2Tag()->frameListMap()["TXXX"].isEmpty());
    // Only an ID3v2 tag is written; no ID3v1 tag is appended.
    EXPECT_FALSE(f.hasID3v1Tag());
}

TEST(ConverterEngine, AdpcmWavHeaderStatesTheRealByteRate)
{
    const QString dir = testenv::NewFolder(QStringLiteral("adpcm"));
    const QString src = fixtures::WriteWav(dir + "src.wav", 44100, 2, 16, 1.0);
    for (const char *tag : {"IMA ADPCM", "Microsoft ADPCM"}) {
        auto e = newEngine();
        e->SetOutputFormat(DestAcm);
        e->SetAcmFormat(tag, "22050 Hz, 4 Bit, Mono");
        ASSERT_EQ(convert(*e, src, dir + "out.wav").end, QStringLiteral("Done")) << tag;
        const QByteArray b = testenv::ReadFile(dir + "out.wav");
        // "fmt " cannot be at offset 0 because the RIFF header comes first. So > 0 rules out both
        // a missing chunk (-1) and a malformed file.
        const int fmt = b.indexOf("fmt ");
        ASSERT_GT(fmt, 0);
        // Little-endian readers. u32 builds on two u16 reads.
        const auto u16 = [&](int at) { return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8; };
        const auto u32 = [&](int at) { return u16(at) | u16(at + 2) << 16; };
        // Chunk body offsets: 4 sample rate, 8 byte rate, 12 block align, 16 extra-data size, 18
        // first extra field.
        const int body = fmt + 8;
        const quint32 rate = u32(body + 4), byteRate = u32(body + 8), blockAlign = u16(body + 12);
        const quint32 samplesPerBlock = u16(body + 18); // first field of the codec's extra data
        EXPECT_EQ(rate, 22050u) << tag;
        EXPECT_EQ(blockAlign, 512u) << tag; // the usual ACM block for 22 kHz mono
        ASSERT_GT(samplesPerBlock, 0u) << tag;
        // The byte rate must follow the real packing: rate × block align ÷ samples per block. For
        // example, 1017 samples per block would give 22050 × 512 ÷ 1017 ≈ 11101 bytes/s. A 1
        // byte/s tolerance allows for rounding.
        EXPECT_NEAR(double(byteRate), double(rate) * blockAlign / samplesPerBlock, 1.0) << tag;
    }
}

TEST(ConverterEngine, ApeTargetEndsInErrorWithAClearText)
{
    const QString dir = testenv::NewFolder(QStringLiteral("ape"));
    auto e = newEngine();
    e->SetOutputFormat(DestApe);
    e->SetApeLevel(2);
    const Outcome o = convert(*e, fixtures::WriteWav(dir + "src.wav", 8000, 1, 16, 0.2), dir + "out.ape");
    EXPECT_EQ(o.end, QStringLiteral("Error"));
    EXPECT_EQ(o.ends, 1);
    // The error text must name APE, and no output file may be left at the destination.
    EXPECT_TRUE(o.text.contains(QLatin1String("APE"))) << o.text.toStdString();
    EXPECT_FALSE(QFile::exists(dir + "out.ape"));
}

// ---- inspection -------------------------------------------------------------------------------

TEST(ConverterEngine, ReadsDurationShapeAndTagsOfEveryInputKind)
{
    const QString dir = testenv::NewFolder(QStringLiteral("inputs"));
    const QString wav = fixtures::WriteWav(dir + "src.wav", 22050, 1, 8, 2.0);
    auto e = newEngine();
    setTags(*e);
    struct Made {
        QString path;
        qint32 code;
    };
    // Encoded inputs are made through the engine itself, with tags.
    e->SetOutputFormat(DestMp3);
    // Mode 3 makes a mono 64 kbps-based VBR MP3 with a VBR header, so its duration comes from that
    // header.
    Mp3DestinationFormat m = mp3Cbr(64, 22050, 3);
    m.VbrMethod = 4;
    m.WriteVbrTag = -1;
    e->SetMp3Format(m);
    ASSERT_EQ(convert(*e, wav, dir + "in.mp3").end, QStringLiteral("Done"));
    e->SetOutputFormat(DestOgg);
    e->SetOggFormat({0, 0, 30});
    ASSERT_EQ(convert(*e, wav, dir + "in.ogg").end, QStringLiteral("Done"));
    e->SetOutputFormat(DestWma);
    // Uses the last format that codec 0 lists.
    e->SetWmaFormat({0, e->WmaFormatCount(0) - 1});
    ASSERT_EQ(convert(*e, wav, dir + "in.wma").end, QStringLiteral("Done"));
    e->SetOutputFormat(DestWav);
    e->SetWavFormat({22050, 1, 8});
    ASSERT_EQ(convert(*e, wav, dir + "in.wav").end, QStringLiteral("Done"));
    // A WAV under an .mp3 name must still read as 2000 ms, so the type is found from content. Its
    // tags are not checked.
    QFile::copy(dir + "in.wav", dir + "wav-named.mp3"); // known by its content, not its name
    QFile::copy(dir + "in.wav", dir + "in.acm");
    // An 8 kHz VOC of 1.5 s and a 3 s VOX; their expected durations below follow from these
    // lengths.
    fixtures::WriteVoc(dir + "in.voc", 8000, 1.5);
    fixtures::WriteVox(dir + "in.vox", 3.0);

    struct Case {
        const char *file;
        qint32 ms;
        qint32 tolerance;
        bool tagged;
    };
    // Tolerances in ms are wider for lossy inputs (80 for MP3, 120 for WMA), where frame
    // granularity and padding blur the length. PCM inputs get 1–2 ms.
    for (const Case &c :
         {Case{"in.wav", 2000, 1, true}, Case{"in.mp3", 2000, 80, true}, Case{"in.ogg", 2000, 5, true},
          Case{"in.wma", 2000, 120, true}, Case{"wav-named.mp3", 2000, 1, false}, Case{"in.acm", 2000, 1, false},
          Case{"in.voc", 1500, 2, false}, Case{"in.vox", 3000, 1, false}}) {
        SCOPED_TRACE(c.file);
        auto reader = newEngine();
        // OpenFile returns 0 on success; the duration and shape getters read what it found.
        ASSERT_EQ(reader->OpenFile(dir + c.file), 0);
        EXPECT_NEAR(reader->DurationMs(), c.ms, c.tolerance);
        if (c.tagged) {
            reader->ReadTags(dir + c.file);
            EXPECT_EQ(reader->TagTitle(), QStringLiteral("Title ñ 日本"));
            EXPECT_EQ(reader->TagArtist(), QStringLiteral("Artist Ø"));
            EXPECT_EQ(reader->TagAlbum(), QStringLiteral("Album Ä"));
            EXPECT_EQ(reader->TagComment(), QStringLiteral("Comment ü €"));
            EXPECT_EQ(reader->TagGenre(), QStringLiteral("Jazz"));
            EXPECT_EQ(reader->TagYear(), QStringLiteral("2021"));
            EXPECT_EQ(reader->TagTrack(), QStringLiteral("7"));
        }
    }
    auto reader = newEngine();
    ASSERT_EQ(reader->OpenFile(dir + "in.wav"), 0);
    EXPECT_EQ(reader->SampleRate(), 22050);
    EXPECT_EQ(reader->Channels(), 1);
    EXPECT_EQ(reader->BitsPerSample(), 8);
    // Opening a second file on the same reader replaces the shape; the VOX reads as 8000 Hz mono.
    ASSERT_EQ(reader->OpenFile(dir + "in.vox"), 0);
    EXPECT_EQ(reader->SampleRate(), 8000);
    EXPECT_EQ(reader->Channels(), 1);
    // A file without tags reads as empty texts, replacing what was read before.
    reader->ReadTags(dir + "in.mp3");
    reader->ReadTags(dir + "in.voc");
    EXPECT_EQ(reader->TagTitle(), QString());
    EXPECT_EQ(reader->TagYear(), QString());
}

TEST(ConverterEngine, FormatSecondsReadsAsATimeOfDay)
{
    auto e = newEngine();
    EXPECT_EQ(e->FormatSeconds(0), QStringLiteral("0:00:00"));
    // 3725 s is 1 h, 2 min and 5 s. Hours are not padded; minutes and seconds use two digits.
    EXPECT_EQ(e->FormatSeconds(3725), QStringLiteral("1:02:05"));
}

// ---- ranges -----------------------------------------------------------------------------------

TEST(ConverterEngine, RangeIsCutToTheSample)
{
    const QString dir = testenv::NewFolder(QStringLiteral("range"));
    // A 10 s, 8 kHz mono ramp, so each sample value shows which source position it came from.
    const QString src = fixtures::WriteWav(dir + "ramp.wav", 8000, 1, 16, 10.0, Wave::Ramp);
    auto e = newEngine();
    e->SetOutputFormat(DestWav);
    e->SetWavFormat({0, 0, 16});
    Recorder rec(*e);
    e->SetSourceFile(src);
    // Start 3 and length 4 are seconds, as the byte count checked below shows.
    e->SetRangeStart(3);
    e->SetRangeLength(4);
    e->SetDestinationFile(dir + "cut.wav");
    e->StartConversion();
    ASSERT_EQ(rec.wait().end, QStringLiteral("Done"));
    const QByteArray out = testenv::ReadFile(dir + "cut.wav");
    // Skips the "data" id and its size field. If "data" is missing, indexOf gives -1 and data
    // becomes 7, which the next assertion rejects.
    const int data = out.indexOf("data") + 8;
    ASSERT_GT(data, 8);
    // 4 s × 8000 samples × 2 bytes = 64000 bytes of sound: no sample more or less.
    ASSERT_EQ(out.size() - data, 4 * 8000 * 2);
    const auto sample = [&](int i) {
        // Reads sample i as little-endian signed 16-bit.
        return int(qint16(quint16(uchar(out[data + 2 * i])) | quint16(uchar(out[data + 2 * i + 1])) << 8));
    };
    // The expectations take the ramp's value at source sample n to be n % 30000. The first kept
    // sample is source sample 24000, giving 24000; the last is 55999, giving 25999.
    EXPECT_EQ(sample(0), (3 * 8000) % 30000);
    EXPECT_EQ(sample(4 * 8000 - 1), (7 * 8000 - 1) % 30000);

    // A new source is converted whole again; a compressed source is cut exactly as well.
    e->SetOutputFormat(DestMp3);
    // Also resamples the 8 kHz ramp to 16 kHz mono, so the cut below is counted at 16000 samples
    // per second.
    e->SetMp3Format(mp3Cbr(64, 16000, 3));
    ASSERT_EQ(convert(*e, src, dir + "whole.mp3").end, QStringLiteral("Done"));
    e->SetOutputFormat(DestWav);
    // rec is still connected and also sees this run's end, but only rec2's loop is waited on.
    Recorder rec2(*e);
    e->SetSourceFile(dir + "whole.mp3");
    e->SetRangeStart(3);
    e->SetRangeLength(4);
    e->SetDestinationFile(dir + "cut2.wav");
    e->StartConversion();
    ASSERT_EQ(rec2.wait().end, QStringLiteral("Done"));
    // Exactly 4 × 16000 = 64000 samples, even though the source is MP3.
    EXPECT_EQ(decodedSamples(dir + "cut2.wav"), 4 * 16000);
    // No LAME header was asked for, so the encoder's delay and padding stay in.
    EXPECT_NEAR(decodedSamples(dir + "whole.mp3"), 10 * 16000, 2 * 1152);
}

// ---- abort, errors and chaining --------------------------------------------------------------

TEST(ConverterEngine, AbortEndsWithAbortedOnlyAndLeavesNothingBehind)
{
    const QString dir = testenv::NewFolder(QStringLiteral("abort"));
    // 60 s of CD-quality sound, so the run is still going when Abort arrives.
    const QString src = fixtures::WriteWav(dir + "long.wav", 44100, 2, 16, 60.0);
    // An existing destination must keep its old bytes when the run is aborted.
    testenv::WriteFile(dir + "keep.mp3", "old contents");
    auto e = newEngine();
    e->SetOutputFormat(DestMp3);
    e->SetMp3Format(mp3Cbr(128, 44100, 1));
    for (bool afterProgress : {false, true}) {
        SCOPED_TRACE(afterProgress);
        Recorder rec(*e);
        if (afterProgress)
            QObject::connect(e.get(), &ConverterEngine::Progress, &rec.ctx, [&] { e->Abort(); });
        e->SetSourceFile(src);
        e->SetDestinationFile(dir + "keep.mp3");
        e->StartConversion();
        // Aborts right after StartConversion returns, before any event has been processed.
        if (!afterProgress)
            e->Abort();
        const Outcome o = rec.wait();
        EXPECT_EQ(o.end, QStringLiteral("Aborted"));
        EXPECT_EQ(o.ends, 1);
        EXPECT_EQ(testenv::ReadFile(dir + "keep.mp3"), QByteArray("old contents"));
        EXPECT_TRUE(leftovers(dir).isEmpty());
    }
}

TEST(ConverterEngine, AbortWhileTheNextFileIsSetUpStopsThatFile)
{
    const QString dir = testenv::NewFolder(QStringLiteral("pending"));
    const QString src = fixtures::WriteWav(dir + "src.wav", 8000, 1, 16, 0.5);
    auto e = newEngine();
    e->SetOutputFormat(DestWav);
    e->SetWavFormat({8000, 1, 16});
    // Done before any Set call of a run, so the abort is still armed when the next StartConversion
    // comes.
    e->Abort(); // idle: arms the abort for the next start
    EXPECT_EQ(convert(*e, src, dir + "a.wav").end, QStringLiteral("Aborted"));
    // The armed abort stops the run before a destination file appears.
    EXPECT_FALSE(QFile::exists(dir + "a.wav"));
    // The armed abort was used up by one run, so the next conversion completes.
    EXPECT_EQ(convert(*e, src, dir + "b.wav").end, QStringLiteral("Done"));
    e->Abort();
    e->SetOutputFormat(DestWav); // a new run forgets it
    EXPECT_EQ(convert(*e, src, dir + "c.wav").end, QStringLiteral("Done"));
}

TEST(ConverterEngine, BadSourcesEndInErrorOrAreRefused)
{
    const QString dir = testenv::NewFolder(QStringLiteral("bad"));
    const QByteArray wav = fixtures::WavBytes(44100, 2, 16, 2.0);
    QByteArray noise;
    for (int i = 0; i < 50000; ++i)
        noise.append(char((i * 7919 + (i >> 3) * 104729) & 0xFF));
    auto maker = newEngine();
    maker->SetOutputFormat(DestMp3);
    Mp3DestinationFormat m = mp3Cbr(128, 44100, 1);
    m.VbrMethod = 4;
    m.WriteVbrTag = -1;
    maker->SetMp3Format(m);
    // A VBR MP3 with a VBR header, used as the uncut file that the cases below truncate.
    ASSERT_EQ(convert(*maker, testenv::WriteFile(dir + "good.wav", wav), dir + "good.mp3").end, QStringLiteral("Done"));
    const QByteArray mp3 = testenv::ReadFile(dir + "good.mp3");

    struct Case {
        const char *name;
        QByteArray bytes;
        bool exists;
        // Only for these cases is partial output kept in place of the previous file.
        bool cutShort; // sound is read before the end it claims: that much is written all the same
    };
    const Case cases[] = {
        {"missing.wav", {}, false, false},
        {"empty.wav", QByteArray(), true, false},
        {"noise.mp3", noise, true, false},
        {"noise.wav", noise, true, false},
        {"noise.ogg", QByteArray("OggS") + noise, true, false},
        {"header-only.wav", wav.left(44), true, false},
        {"half.wav", wav.left(wav.size() / 2), true, true},
        {"start.mp3", mp3.left(200), true, false},
        {"half.mp3", mp3.left(mp3.size() / 2), true, true},
    };
    auto e = newEngine();
    e->SetOutputFormat(DestWav);
    e->SetWavFormat({44100, 2, 16});
    // Non-cut-short failures must leave this text untouched in the destination.
    testenv::WriteFile(dir + "out.wav", "previous");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + c.name;
        if (c.exists)
            testenv::WriteFile(path, c.bytes);
        // The OpenFile result is used only in the failure message, to show whether inspection
        // already refused the file.
        const qint32 opened = e->OpenFile(path);
        const Outcome o = convert(*e, path, dir + "out.wav");
        EXPECT_EQ(o.end, QStringLiteral("Error")) << "OpenFile " << opened;
        EXPECT_EQ(o.ends, 1);
        EXPECT_FALSE(o.text.isEmpty());
        if (c.cutShort) {
            // A truncated 2 s source yields a file under 1.5 s but longer than zero, together with
            // this wording in the error.
            EXPECT_TRUE(o.text.contains("is damaged or cut short: it ends at ")) << o.text.toStdString();
            const auto out = ffmpeg::AudioDecoder::Open(dir + "out.wav");
            ASSERT_TRUE(out);
            EXPECT_GT(out->DurationSamples(), 0);
            EXPECT_LT(out->DurationMs(), 1500);
            // Restores the marker so the next case can again check that a failure leaves the
            // destination unchanged.
            testenv::WriteFile(dir + "out.wav", "previous");
        } else {
            EXPECT_EQ(testenv::ReadFile(dir + "out.wav"), QByteArray("previous"));
        }
    }
    // Inspection itself refuses noise and an empty file with a non-zero result.
    EXPECT_NE(e->OpenFile(dir + "noise.mp3"), 0);
    EXPECT_NE(e->OpenFile(dir + "empty.wav"), 0);
    EXPECT_TRUE(leftovers(dir).isEmpty());
}

TEST(ConverterEngine, MissingDestinationFolderEndsInError)
{
    const QString dir = testenv::NewFolder(QStringLiteral("nodest"));
    auto e = newEngine();
    e->SetOutputFormat(DestWav);
    // The parent folders of the destination do not exist and are not created; the run ends with
    // code 2.
    const Outcome o = convert(*e, fixtures::WriteWav(dir + "src.wav", 8000, 1, 16, 0.2), dir + "no/such/out.wav");
    EXPECT_EQ(o.end, QStringLiteral("Error"));
    EXPECT_EQ(o.code, 2);
}

TEST(ConverterEngine, DoneHandlerStartsTheNextFileAndAnExistingFileIsReplaced)
{
    const QString dir = testenv::NewFolder(QStringLiteral("chain"));
    const QString a = fixtures::WriteWav(dir + "a.wav", 8000, 1, 16, 0.5);
    const QString b = fixtures::WriteWav(dir + "b.wav", 8000, 2, 16, 0.7);
    // A stale b.ogg must be replaced by the second conversion.
    testenv::WriteFile(dir + "b.ogg", "stale file");
    auto e = newEngine();
    e->SetOutputFormat(DestOgg);
    e->SetOggFormat({0, 0, 50});
    int dones = 0;
    QEventLoop loop;
    QObject ctx;
    QObject::connect(e.get(), &ConverterEngine::Done, &ctx, [&] {
        // The first Done starts the second file from inside the handler; the second Done ends the
        // wait.
        if (++dones == 1) {
            e->SetTagTitle(QStringLiteral("second"));
            e->SetSourceFile(b);
            e->SetDestinationFile(dir + "b.ogg");
            e->StartConversion();
        } else {
            loop.quit();
        }
    });
    // Error also quits the loop, so a failing run does not wait out the 30 s timer.
    QObject::connect(e.get(), &ConverterEngine::Error, &loop, &QEventLoop::quit);
    e->SetSourceFile(a);
    e->SetDestinationFile(dir + "a.ogg");
    e->StartConversion();
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    QTest::qWait(30);
    EXPECT_EQ(dones, 2);
    // FFmpeg decodes Vorbis up to the end of its last block.
    EXPECT_NEAR(decodedSamples(dir + "a.ogg"), 4000, 128);
    EXPECT_NEAR(decodedSamples(dir + "b.ogg"), 5600, 128);
    auto reader = newEngine();
    reader->ReadTags(dir + "b.ogg");
    // The title set between the runs reaches the second file.
    EXPECT_EQ(reader->TagTitle(), QStringLiteral("second"));
}

// ---- ACM and WMA lists --------------------------------------------------------------------------

TEST(ConverterEngine, AcmListsHoldPcmAndFilterByShape)
{
    auto e = newEngine();
    // Flags 0 lists every tag; AcmConvertibleOnly narrows the list to those matching the given
    // rate and channels.
    const QStringList all = acmTags(*e, 44100, 2, 0);
    EXPECT_TRUE(all.contains(QStringLiteral("PCM")));
    for (const char *tag : {"Microsoft ADPCM", "IMA ADPCM", "CCITT A-Law", "CCITT u-Law", "MPEG Layer-3"})
        EXPECT_TRUE(all.contains(QLatin1String(tag))) << tag;
    const QStringList cdShape = acmTags(*e, 44100, 2, ConverterEngine::AcmConvertibleOnly);
    const QStringList phoneShape = acmTags(*e, 8000, 1, ConverterEngine::AcmConvertibleOnly);
    for (const QStringList &filtered : {cdShape, phoneShape}) {
        EXPECT_FALSE(filtered.isEmpty());
        for (const QString &t : filtered)
            EXPECT_TRUE(all.contains(t)) << t.toStdString();
    }
    // GSM 6.10 is checked only when it is listed: it must fit the 8 kHz mono shape and not the
    // 44.1 kHz stereo one.
    if (all.contains(QStringLiteral("GSM 6.10"))) {
        EXPECT_FALSE(cdShape.contains(QStringLiteral("GSM 6.10")));
        EXPECT_TRUE(phoneShape.contains(QStringLiteral("GSM 6.10")));
    }
    // No listed codec accepts 12345 Hz, so the filtered list is empty.
    EXPECT_TRUE(acmTags(*e, 12345, 1, ConverterEngine::AcmConvertibleOnly).isEmpty());
    EXPECT_TRUE(acmFormats(*e, QStringLiteral("PCM")).contains(QStringLiteral("44100 Hz, 16 Bit, Stereo")));
    EXPECT_TRUE(acmFormats(*e, QStringLiteral("no such codec")).isEmpty());

    // The texts are stored in the settings: another instance gives the same ones.
    auto other = newEngine();
    EXPECT_EQ(acmTags(*other, 44100, 2, 0), all);
    for (const QString &t : all)
        EXPECT_EQ(acmFormats(*other, t), acmFormats(*e, t));
}

TEST(ConverterEngine, WmaListsAreStable)
{
    auto e = newEngine();
    auto other = newEngine();
    ASSERT_GT(e->WmaCodecCount(), 0);
    ASSERT_EQ(other->WmaCodecCount(), e->WmaCodecCount());
    for (qint32 c = 0; c < e->WmaCodecCount(); ++c) {
        EXPECT_FALSE(e->WmaCodecName(c).isEmpty());
        EXPECT_EQ(other->WmaCodecName(c), e->WmaCodecName(c));
        ASSERT_GT(e->WmaFormatCount(c), 0);
        ASSERT_EQ(other->WmaFormatCount(c), e->WmaFormatCount(c));
        for (qint32 f = 0; f < e->WmaFormatCount(c); ++f)
            EXPECT_EQ(other->WmaFormatName(c, f), e->WmaFormatName(c, f));
    }
    // Out-of-range indexes give an empty name or a count of 0 rather than failing.
    EXPECT_EQ(e->WmaCodecName(-1), QString());
    EXPECT_EQ(e->WmaFormatCount(e->WmaCodecCount()), 0);
    EXPECT_EQ(e->WmaFormatName(0, e->WmaFormatCount(0)), QString());
}

TEST(ConverterEngine, EveryListedAcmAndWmaFormatWrites)
{
    const QString dir = testenv::NewFolder(QStringLiteral("everyformat"));
    const QString src = fixtures::WriteWav(dir + "src.wav", 44100, 2, 16, 0.3);
    auto e = newEngine();
    // Every format the engine lists must convert; the failure message names the tag, the format
    // and the error text.
    for (const QString &tag : acmTags(*e, 44100, 2, 0)) {
        for (const QString &format : acmFormats(*e, tag)) {
            e->SetOutputFormat(DestAcm);
            e->SetAcmFormat(tag, format);
            const Outcome o = convert(*e, src, dir + "acm.wav");
            EXPECT_EQ(o.end, QStringLiteral("Done"))
                << tag.toStdString() << " / " << format.toStdString() << ": " << o.text.toStdString();
        }
    }
    for (qint32 c = 0; c < e->WmaCodecCount(); ++c) {
        for (qint32 f = 0; f < e->WmaFormatCount(c); ++f) {
            e->SetOutputFormat(DestWma);
            e->SetWmaFormat({c, f});
            const Outcome o = convert(*e, src, dir + "out.wma");
            EXPECT_EQ(o.end, QStringLiteral("Done"))
                << e->WmaCodecName(c).toStdString() << " / " << e->WmaFormatName(c, f).toStdString() << ": "
                << o.text.toStdString();
        }
    }
    e->SetOutputFormat(DestAcm);
    // A format text the engine does not list ends the run in Error.
    e->SetAcmFormat(QStringLiteral("PCM"), QStringLiteral("no such format"));
    EXPECT_EQ(convert(*e, src, dir + "bad.wav").end, QStringLiteral("Error"));
    e->SetOutputFormat(DestWma);
    // A codec index one past the last also ends in Error.
    e->SetWmaFormat({e->WmaCodecCount(), 0});
    EXPECT_EQ(convert(*e, src, dir + "bad.wma").end, QStringLiteral("Error"));
}

// ---- real files from elsewhere ------------------------------------------------------------------

TEST(ConverterEngine, RealMp3FilesWithOddTagsAreReadOrRefusedSafely)
{
    const QDir data(QStringLiteral(CORVANE_TESTDATA "/mp3-tags"));
    const QStringList files = data.entryList(QDir::Files);
    // The folder must hold files; an empty list would let the loop pass without testing anything.
    ASSERT_FALSE(files.isEmpty());
    const QString dir = testenv::NewFolder(QStringLiteral("realmp3"));
    auto e = newEngine();
    e->SetOutputFormat(DestWav);
    e->SetWavFormat({0, 0, 16});
    int readable = 0;
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        const QString path = data.filePath(name);
        e->ReadTags(path);
        // Files that OpenFile refuses are skipped; the rest must end in Done or Error exactly
        // once.
        if (e->OpenFile(path) != 0)
            continue;
        ++readable;
        EXPECT_GE(e->DurationMs(), 0);
        const Outcome o = convert(*e, path, dir + "out.wav");
        EXPECT_TRUE(o.end == QLatin1String("Done") || o.end == QLatin1String("Error"));
        EXPECT_EQ(o.ends, 1);
    }
    // More than 10 files must open, so that refusing everything fails the test.
    EXPECT_GT(readable, 10);

    // Reading every file again in a child whose address space may grow by 256 MB at most: a
    // size taken from a file and believed would blow it.
    const auto readAllBounded = [&] {
        QFile status(QStringLiteral("/proc/self/status"));
        status.open(QIODevice::ReadOnly);
        const QByteArray text = status.readAll();
        const int at = text.indexOf("VmSize:");
        // Takes the number after "VmSize:", in kB. For "VmSize:   812340 kB", trimming and
        // splitting give 812340. The limit then becomes 812340 × 1024 + 256 MiB bytes, set as both
        // soft and hard limit.
        const qint64 mappedKb =
            text.mid(at + 7, text.indexOf('\n', at) - at - 7).trimmed().split(' ').value(0).toLongLong();
        const rlimit limit{rlim_t(mappedKb * 1024 + (256ll << 20)), rlim_t(mappedKb * 1024 + (256ll << 20))};
        setrlimit(RLIMIT_AS, &limit);
        auto child = newEngine();
        for (const QString &name : files) {
            child->ReadTags(data.filePath(name));
            child->OpenFile(data.filePath(name));
        }
        // _Exit skips destructors and atexit handlers, so only the reads themselves can keep the
        // child from exiting with code 0.
        std::_Exit(0);
    };
    // EXPECT_EXIT runs the lambda in a child process, so the address-space limit does not reach
    // the test process.
    EXPECT_EXIT(readAllBounded(), testing::ExitedWithCode(0), "");
    // A tag TagLib's own suite knows.
    e->ReadTags(data.filePath(QStringLiteral("duplicate_id3v2.mp3")));
    // The title must be found in the file that has two ID3v2 tags.
    EXPECT_FALSE(e->TagTitle().isEmpty());
}

// ---- the factory ------------------------------------------------------------------------------

namespace {
// Only the job values of the base class; the work does nothing.
using InertConverter = fixtures::FakeConverterEngine;
} // namespace

TEST(ConverterEngine, FactoryCanBeReplacedAndRestored)
{
    QObject parent;
    // The installed factory receives the parent that NewConverterEngine is given.
    Engines::InstallConverterEngine([](QObject *p) { return new InertConverter(p); });
    ConverterEngine *fake = Engines::NewConverterEngine(&parent);
    EXPECT_NE(dynamic_cast<InertConverter *>(fake), nullptr);
    // Both engines created here are children of parent and are deleted with it at the end of the
    // test.
    EXPECT_EQ(fake->parent(), &parent);
    // An empty factory restores the built-in one, which has WMA codecs, unlike the fake.
    Engines::InstallConverterEngine({});
    ConverterEngine *real = Engines::NewConverterEngine(&parent);
    EXPECT_EQ(dynamic_cast<InertConverter *>(real), nullptr);
    EXPECT_EQ(real->WmaCodecCount() > 0, true);
}

TEST(ConverterEngine, EncoderDelayIsNotMistakenForACutShortSource)
{
    // At 8 kHz the encoder's delay and padding outlast a tenth of a second; the header counts them.
    const QString dir = testenv::NewFolder(QStringLiteral("padding"));
    auto e = newEngine();
    // 16 kbps mono at 8 kHz, with a VBR header that records delay and padding.
    Mp3DestinationFormat m = mp3Cbr(16, 8000, 3);
    m.VbrMethod = 4;
    m.WriteVbrTag = -1;
    e->SetOutputFormat(DestMp3);
    e->SetMp3Format(m);
    ASSERT_EQ(convert(*e, fixtures::WriteWav(dir + "src.wav", 8000, 1, 16, 1.0), dir + "low.mp3").end,
              QStringLiteral("Done"));
    e->SetOutputFormat(DestWav);
    e->SetWavFormat({0, 0, 16});
    // Decoding the 1 s MP3 back must end in Done; it must not give the cut-short Error.
    const Outcome o = convert(*e, dir + "low.mp3", dir + "back.wav");
    EXPECT_EQ(o.end, QStringLiteral("Done")) << o.text.toStdString();
}
