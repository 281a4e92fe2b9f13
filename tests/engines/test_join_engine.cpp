// JoinEngine over FFmpeg, LAME and TagLib, driven the way the joiner window drives it.
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "engines/JoinEngine.h"
#include "support/AudioFixtures.h"
#include "support/ChildProcess.h"
#include "support/EngineEvents.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using fixtures::EndRecorder;
using fixtures::JobEnd;
using fixtures::Wave;

namespace {

// Builds whatever join factory is installed, with no QObject parent, so the unique_ptr alone
// deletes it.
std::unique_ptr<JoinEngine> newJoiner()
{
    return std::unique_ptr<JoinEngine>(Engines::NewJoinEngine(nullptr));
}

// Hooks the recorder to the engine's end signals before StartJoin, so an end that comes during the
// call is still caught; Wait returns the end and how many ends came.
JobEnd join(JoinEngine &e, const QString &dest)
{
    EndRecorder rec(e, &JoinEngine::Done);
    e.SetDestinationFile(dest);
    e.StartJoin();
    return rec.Wait();
}

// A compressed source made from a generated WAV by the converter.
QString encoded(const QString &wav, const QString &dest, const std::function<void(ConverterEngine &)> &configure)
{
    // Encodes with the converter; configure runs before the source and destination are set.
    // Returns an empty path unless the job ended in Done, so the callers' isEmpty checks stop on a
    // failed encode.
    std::unique_ptr<ConverterEngine> c(Engines::NewConverterEngine(nullptr));
    configure(*c);
    EndRecorder rec(*c, &ConverterEngine::Done);
    c->SetSourceFile(wav);
    c->SetDestinationFile(dest);
    c->StartConversion();
    return rec.Wait().end == QLatin1String("Done") ? dest : QString();
}

// Bitrate in kbit/s; a rate of 0 leaves the items' rate, mode 1 gives stereo and mode 3 mono, as
// the shape cases below show. Quality is held at 5 for every case.
Mp3DestinationFormat mp3(qint32 kbps, qint32 rate, qint32 mode)
{
    Mp3DestinationFormat m;
    m.Bitrate = kbps;
    m.SampleRate = rate;
    m.Mode = mode;
    m.Quality = 5;
    return m;
}

// The three source paths; mp3 or ogg is empty when its encoding failed.
struct Sources {
    QString wav, mp3, ogg;
};

// A 44.1 kHz stereo WAV of 1.5 s, a 22.05 kHz mono MP3 of 3 s and a 32 kHz stereo OGG of 1 s.
Sources makeSources(const QString &dir)
{
    Sources s;
    // 1.5 s at 44100 Hz is 66150 frames.
    s.wav = fixtures::WriteWav(dir + "a.wav", 44100, 2, 16, 1.5);
    // Mode 3 makes the MP3 mono at 22050 Hz, so this item differs from the first in both rate and
    // channels.
    s.mp3 = encoded(fixtures::WriteWav(dir + "b-src.wav", 22050, 1, 16, 3.0), dir + "b.mp3", [](ConverterEngine &c) {
        c.SetOutputFormat(DestMp3);
        c.SetMp3Format(mp3(64, 22050, 3));
    });
    s.ogg = encoded(fixtures::WriteWav(dir + "c-src.wav", 32000, 2, 16, 1.0), dir + "c.ogg", [](ConverterEngine &c) {
        c.SetOutputFormat(DestOgg);
        // Zeros leave rate and channels to the source, as the WAV settings {0, 0, 16} do.
        c.SetOggFormat({0, 0, 40});
    });
    return s;
}

} // namespace

// ---- joined outputs -----------------------------------------------------------------------------

struct JoinCase {
    const char *name;
    const char *extension;
    // Frames, not seconds, compared at the output rate of 44100.
    qint64 tolerance; // samples the output may differ by (encoder frames)
    std::function<void(JoinEngine &)> configure;
};

// Empty parameterised fixture; each JoinCase supplies the format through configure.
class JoinTargets : public testing::TestWithParam<JoinCase>
{};

TEST_P(JoinTargets, MixedSourcesMakeOneTaggedFileOfTheirSummedLength)
{
    const JoinCase &c = GetParam();
    const QString dir = testenv::NewFolder(QStringLiteral("join"));
    const Sources src = makeSources(dir);
    ASSERT_FALSE(src.mp3.isEmpty());
    ASSERT_FALSE(src.ogg.isEmpty());

    // Format settings come before tags and items, in the order the window sets them.
    auto e = newJoiner();
    c.configure(*e);
    fixtures::SetTestTags(*e);
    ASSERT_TRUE(e->AddItem(src.wav, -1, -1));
    // Start and length are in seconds: seconds 1 to 3 of the 3 s MP3, which is why the expected
    // length adds 2 * 44100 for it.
    ASSERT_TRUE(e->AddItem(src.mp3, 1, 2));
    ASSERT_TRUE(e->AddItem(src.ogg, -1, -1));
    QList<QPair<qint32, qint32>> progress;
    EndRecorder rec(*e, &JoinEngine::Done);
    // rec.Context() is the receiver, so the progress lambda goes away with the recorder.
    QObject::connect(e.get(), &JoinEngine::Progress, rec.Context(), [&](qint32 item, qint32 percent) {
        progress.append({item, percent});
    });
    const QString dest = dir + QStringLiteral("joined.") + QLatin1String(c.extension);
    e->SetDestinationFile(dest);
    e->StartJoin();
    const JobEnd end = rec.Wait();
    ASSERT_EQ(end.end, QStringLiteral("Done")) << end.text.toStdString();
    EXPECT_EQ(end.ends, 1);

    // The items in list order, each through to 100 before the next begins.
    ASSERT_FALSE(progress.isEmpty());
    // Items are numbered from 1, so the last report is the third item complete.
    EXPECT_EQ(progress.last(), qMakePair(3, 100));
    // Each step must either rise within the same item or move to the next item right after the
    // previous one reached 100; a repeat, a fall or a skipped item fails.
    for (int i = 1; i < progress.size(); ++i) {
        const auto prev = progress.at(i - 1), cur = progress.at(i);
        EXPECT_TRUE(cur.first == prev.first ? cur.second > prev.second
                                            : cur.first == prev.first + 1 && prev.second == 100)
            << prev.first << "/" << prev.second << " then " << cur.first << "/" << cur.second;
    }

    // The first item's shape; every item brought to it.
    const fixtures::AudioShape shape = fixtures::DecodedShape(dest);
    // 44100 Hz stereo is both the first item's shape and the widest of the three.
    EXPECT_EQ(shape.rate, 44100);
    EXPECT_EQ(shape.channels, 2);
    // The OGG item is resampled from 32 kHz: a 1 s decode of about 32000 frames becomes about
    // 44100, so the total comes to about 66150 + 88200 + 44100 = 198450.
    const qint64 expected =
        fixtures::DecodedSamples(src.wav) + 2 * 44100 + fixtures::DecodedSamples(src.ogg) * 44100 / 32000;
    EXPECT_NEAR(double(fixtures::DecodedSamples(dest)), double(expected), double(c.tolerance));
    fixtures::ExpectTestTags(dest);
    // No temporary files remain in the folder after a successful join.
    EXPECT_TRUE(fixtures::Leftovers(dir).isEmpty());
}

// The generator names each instance by its case, giving test names ending in Wav, Mp3 and Ogg.
INSTANTIATE_TEST_SUITE_P(All, JoinTargets,
                         // Two items are resampled, each to the nearest sample; same-rate items join exactly (below).
                         testing::Values(JoinCase{"Wav", "wav", 2,
                                                  [](JoinEngine &e) {
                                                      e.SetOutputFormat(DestWav);
                                                      // 16 in the third field, zeros for rate and
                                                      // channels: the output shape comes from the items.
                                                      e.SetWavFormat({0, 0, 16});
                                                  }},
                                         // LAME's delay and padding stay in: a frame and a half at most.
                                         JoinCase{"Mp3", "mp3", 2 * 1152,
                                                  [](JoinEngine &e) {
                                                      e.SetOutputFormat(DestMp3);
                                                      e.SetMp3Format(mp3(128, 0, 1));
                                                  }},
                                         // FFmpeg decodes Vorbis up to the end of its last block.
                                         JoinCase{"Ogg", "ogg", 2048,
                                                  [](JoinEngine &e) {
                                                      e.SetOutputFormat(DestOgg);
                                                      e.SetOggFormat({0, 0, 40});
                                                  }}),
                         [](const testing::TestParamInfo<JoinCase> &info) { return std::string(info.param.name); });

// Every item is 8000 Hz mono 16-bit, so no item is resampled and the output can be compared byte
// for byte.
TEST(JoinEngine, WavOfRampsHoldsEveryItemsSamplesInOrderAtEverySeam)
{
    const QString dir = testenv::NewFolder(QStringLiteral("ramps"));
    const QString a = fixtures::WriteWav(dir + "a.wav", 8000, 1, 16, 1.0, Wave::Ramp);
    const QString b = fixtures::WriteWav(dir + "b.wav", 8000, 1, 16, 4.0, Wave::Ramp);
    const QString c = fixtures::WriteWav(dir + "c.wav", 8000, 1, 16, 0.5, Wave::Ramp);
    auto e = newJoiner();
    e->SetOutputFormat(DestWav);
    e->SetWavFormat({0, 0, 16});
    ASSERT_TRUE(e->AddItem(a, -1, -1));
    // b is 4 s, 32000 frames; start 1 and length 2 take two seconds from the second second on.
    ASSERT_TRUE(e->AddItem(b, 1, 2)); // samples 8000 to 23999
    ASSERT_TRUE(e->AddItem(c, -1, -1));
    // No length (-1) runs to the end: frames 24000 to 31999.
    ASSERT_TRUE(e->AddItem(b, 3, -1)); // the last second
    ASSERT_EQ(join(*e, dir + "out.wav").end, QStringLiteral("Done"));

    // Mono 16-bit is 2 bytes a frame, hence the * 2. The expected data is 8000 + 16000 + 4000 +
    // 8000 = 36000 frames, 72000 bytes.
    const QByteArray expected = fixtures::WavData(a) + fixtures::WavData(b).mid(8000 * 2, 16000 * 2)
        + fixtures::WavData(c) + fixtures::WavData(b).mid(24000 * 2);
    const QByteArray got = fixtures::WavData(dir + "out.wav");
    // The sizes are checked first, so a length mismatch is reported as sizes before the contents
    // are compared.
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
}

// ---- the joined file's shape ----------------------------------------------------------------------

namespace {

// A generated item's rate and channel count.
struct ItemShape {
    int rate, channels;
};

// Rate and channels of a file as the ffprobe program reads them: an independent reader.
fixtures::AudioShape probedShape(const QString &path)
{
    // csv=p=0 prints one line "rate,channels" per stream, for example "44100,2".
    const testenv::ProgramRun probe = testenv::RunProgram(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
         QStringLiteral("stream=sample_rate,channels"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    // A failed run gives a default AudioShape, which then fails the case's comparisons.
    if (!probe.Ok())
        return {};
    const QStringList fields = QString::fromUtf8(probe.output).trimmed().split(QLatin1Char(','));
    // Exactly two fields are needed; a second stream would add a line and more fields, and also
    // gives the default shape.
    return fields.size() == 2 ? fixtures::AudioShape{fields.at(0).toInt(), fields.at(1).toInt()}
                              : fixtures::AudioShape{};
}

} // namespace

// The joined file has the most channels and the highest rate among its items, wherever the item
// that has them stands; a value the format's settings fix holds over the items'.
TEST(JoinEngine, JoinedFileTakesTheWidestShapeOfItsItemsWhereTheSettingsLeaveIt)
{
    const ItemShape stereo{44100, 2}, mono22{22050, 1}, stereo22{22050, 2}, mono48{48000, 1};
    struct Case {
        const char *name;
        QList<ItemShape> items;
        std::function<void(JoinEngine &)> configure;
        const char *extension;
        int rate, channels;
    };
    // Returns a configurer; a rate or channel count of 0 leaves that value to the items, any other
    // value fixes it.
    const auto wav = [](qint32 rate, qint16 channels) {
        return [rate, channels](JoinEngine &e) {
            e.SetOutputFormat(DestWav);
            e.SetWavFormat({rate, channels, 16});
        };
    };
    // Rate 0 keeps the items' rate; only the mode changes between the MP3 cases.
    const auto mp3Mode = [](qint32 mode) {
        return [mode](JoinEngine &e) {
            e.SetOutputFormat(DestMp3);
            e.SetMp3Format(mp3(128, 0, mode));
        };
    };
    const auto ogg = [](JoinEngine &e) {
        e.SetOutputFormat(DestOgg);
        e.SetOggFormat({0, 0, 40});
    };
    // A 22.05 kHz mono item first, then five 44.1 kHz stereo items; the first item alone would
    // give 22050 mono.
    const QList<ItemShape> monoFirst{mono22, stereo, stereo, stereo, stereo, stereo};
    const Case cases[] = {
        {"WAV, the mono item first", monoFirst, wav(0, 0), "wav", 44100, 2},
        {"WAV, the mono item fourth", {stereo, stereo, stereo, mono22, stereo, stereo}, wav(0, 0), "wav", 44100, 2},
        {"WAV, no mono item", {stereo, stereo, stereo, stereo, stereo, stereo}, wav(0, 0), "wav", 44100, 2},
        {"WAV, rate and channels from two later items",
         {stereo22, mono22, mono48, stereo22},
         wav(0, 0),
         "wav",
         48000,
         2},
        {"MP3 at the items' rate", monoFirst, mp3Mode(1), "mp3", 44100, 2},
        {"OGG", monoFirst, ogg, "ogg", 44100, 2},
        {"WAV fixed to mono", {stereo, mono22, stereo}, wav(0, 1), "wav", 44100, 1},
        {"WAV fixed to 8 kHz", monoFirst, wav(8000, 0), "wav", 8000, 2},
        {"MP3 in mono mode", monoFirst, mp3Mode(3), "mp3", 44100, 1},
    };
    // One folder for all cases; item files are shared among them and each output is named by its
    // case.
    const QString dir = testenv::NewFolder(QStringLiteral("shape"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto e = newJoiner();
        c.configure(*e);
        double seconds = 0;
        for (const ItemShape &item : c.items) {
            // Files are named by shape, so each shape is written once and reused by later cases
            // and items.
            const QString path = dir + QStringLiteral("%1-%2.wav").arg(item.rate).arg(item.channels);
            if (!QFile::exists(path))
                fixtures::WriteWav(path, item.rate, item.channels, 16, 0.25);
            ASSERT_TRUE(e->AddItem(path, -1, -1));
            // Each item adds 0.25 s; monoFirst makes 6 × 0.25 = 1.5 s.
            seconds += 0.25;
        }
        const QString dest = dir + QLatin1String(c.name) + QLatin1Char('.') + QLatin1String(c.extension);
        const JobEnd end = join(*e, dest);
        ASSERT_EQ(end.end, QStringLiteral("Done")) << end.text.toStdString();
        const fixtures::AudioShape shape = probedShape(dest);
        EXPECT_EQ(shape.rate, c.rate);
        EXPECT_EQ(shape.channels, c.channels);
        // every item brought to that shape keeps its length; encoders add a frame or two
        EXPECT_NEAR(double(fixtures::DecodedSamples(dest)) / c.rate, seconds, 0.06);
    }
}

// ---- the item list ------------------------------------------------------------------------------

TEST(JoinEngine, ListTakesReadableSourcesAndRangesThatStartInside)
{
    const QString dir = testenv::NewFolder(QStringLiteral("items"));
    const QString wav = fixtures::WriteWav(dir + "two.wav", 8000, 1, 16, 2.0);
    // 4000 bytes of one repeated byte: an .mp3 name with no decodable audio.
    testenv::WriteFile(dir + "noise.mp3", QByteArray(4000, '\x5a'));
    // A directory with an audio extension, which must be refused like a missing file.
    QDir().mkpath(dir + "folder.wav");
    auto e = newJoiner();

    struct Case {
        QString path;
        qint32 start, length;
        bool added;
    };
    // The file is 2 s long: start 2 begins at its end and start 9 past it, so both are refused,
    // and only the first three entries are added.
    const Case cases[] = {
        {wav, -1, -1, true},
        {wav, 1, 5, true}, // a length past the end runs to the end
        {wav, 0, 1, true},
        {wav, 2, 1, false}, // starts at the end
        {wav, 9, -1, false},
        {dir + "missing.wav", -1, -1, false},
        {dir + "noise.mp3", -1, -1, false},
        {dir + "folder.wav", -1, -1, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(e->AddItem(c.path, c.start, c.length), c.added) << c.path.toStdString() << " " << c.start;
    ASSERT_EQ(e->ItemCount(), 3);

    qint32 start = 0, length = 0;
    // Indexes are 1-based; item 2 is {wav, 1, 5}, returned with the length as given, not cut to
    // the file.
    EXPECT_EQ(e->GetItem(2, start, length), wav);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(length, 5);
    // An index past the end returns an empty path and sets start to -1.
    EXPECT_EQ(e->GetItem(4, start, length), QString());
    EXPECT_EQ(start, -1);

    // The window empties the list by removing item 1 as often as the count it read first.
    EXPECT_TRUE(e->RemoveItem(1));
    EXPECT_EQ(e->GetItem(1, start, length), wav);
    EXPECT_EQ(start, 1);
    // With two items left, 0 and 3 are both out of range and remove nothing.
    EXPECT_FALSE(e->RemoveItem(0));
    EXPECT_FALSE(e->RemoveItem(3));
    EXPECT_TRUE(e->RemoveItem(1));
    EXPECT_TRUE(e->RemoveItem(1));
    EXPECT_EQ(e->ItemCount(), 0);
}

// ---- every start ends once ------------------------------------------------------------------------

TEST(JoinEngine, FailedJoinsEndInOneErrorAndLeaveTheDestinationAlone)
{
    // keep.wav is an existing destination whose contents must survive every failed join.
    const QString dir = testenv::NewFolder(QStringLiteral("fails"));
    const QString a = fixtures::WriteWav(dir + "a.wav", 8000, 1, 16, 0.5);
    const QString gone = fixtures::WriteWav(dir + "gone.wav", 8000, 1, 16, 0.5);
    testenv::WriteFile(dir + "keep.wav", "old contents");
    auto e = newJoiner();
    e->SetOutputFormat(DestWav);

    // Nothing to join.
    JobEnd end = join(*e, dir + "keep.wav");
    EXPECT_EQ(end.end, QStringLiteral("Error"));
    EXPECT_EQ(end.ends, 1);
    EXPECT_FALSE(end.text.isEmpty());

    // A destination folder that does not exist.
    ASSERT_TRUE(e->AddItem(a, -1, -1));
    // The missing folder gives code 2 and is not created.
    end = join(*e, dir + "no/such/out.wav");
    EXPECT_EQ(end.end, QStringLiteral("Error"));
    EXPECT_EQ(end.ends, 1);
    EXPECT_EQ(end.code, 2);
    EXPECT_FALSE(QDir(dir + "no").exists());

    // A source that went away after it was added: the existing file survives.
    ASSERT_TRUE(e->AddItem(gone, -1, -1));
    QFile::remove(gone);
    end = join(*e, dir + "keep.wav");
    EXPECT_EQ(end.end, QStringLiteral("Error"));
    EXPECT_EQ(end.ends, 1);
    EXPECT_TRUE(end.text.contains(QLatin1String("gone.wav"))) << end.text.toStdString();
    EXPECT_EQ(testenv::ReadFile(dir + "keep.wav"), QByteArray("old contents"));
    // An APE target cannot be written at all.
    e->RemoveItem(2);
    e->SetOutputFormat(DestApe);
    end = join(*e, dir + "keep.wav");
    EXPECT_EQ(end.end, QStringLiteral("Error"));
    EXPECT_EQ(testenv::ReadFile(dir + "keep.wav"), QByteArray("old contents"));
    EXPECT_TRUE(fixtures::Leftovers(dir).isEmpty());
}

// a.wav is 0.5 s at 8000 Hz, 4000 frames, the length both outputs must have.
TEST(JoinEngine, EndHandlersMayStartAgainAndABusyStartGetsItsOwnError)
{
    const QString dir = testenv::NewFolder(QStringLiteral("again"));
    auto e = newJoiner();
    e->SetOutputFormat(DestWav);
    e->SetWavFormat({0, 0, 16});
    ASSERT_TRUE(e->AddItem(fixtures::WriteWav(dir + "a.wav", 8000, 1, 16, 0.5), -1, -1));
    testenv::WriteFile(dir + "second.wav", "replaced when the join succeeds");

    QStringList ends;
    QObject ctx;
    // ctx ties both handlers' lifetime to this test scope.
    QObject::connect(e.get(), &JoinEngine::Done, &ctx, [&] {
        ends << QStringLiteral("Done");
        // Only the first Done restarts, so the handler cannot loop.
        if (ends.size() == 1) {
            e->SetDestinationFile(dir + "second.wav");
            e->StartJoin(); // from inside the end handler
            e->StartJoin(); // while that one runs: refused on its own
        }
    });
    QObject::connect(e.get(), &JoinEngine::Error, &ctx,
                     [&](qint32 code, const QString &) { ends << QStringLiteral("Error %1").arg(code); });
    e->SetDestinationFile(dir + "first.wav");
    e->StartJoin();
    // Waits for three ends: the two Done and the refusal.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ends.size() >= 3; }, 30000));
    // The short extra wait lets a fourth, unexpected end arrive and fail the count below.
    QTest::qWait(50);
    // the second join may end before the refusal is delivered: the two come in either order
    ASSERT_EQ(ends.size(), 3) << ends.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(ends.first(), "Done");
    EXPECT_TRUE(ends.mid(1).contains("Done") && ends.mid(1).contains("Error 5"))
        << ends.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(fixtures::DecodedSamples(dir + "first.wav"), 4000);
    EXPECT_EQ(fixtures::DecodedSamples(dir + "second.wav"), 4000);
}

// A 60 s item gives the progress handler time to abort in the middle of item 2.
TEST(JoinEngine, AbortMidItemEndsInAbortedAndLeavesNoFile)
{
    const QString dir = testenv::NewFolder(QStringLiteral("abort"));
    const QString shortOne = fixtures::WriteWav(dir + "short.wav", 44100, 2, 16, 0.5);
    const QString longOne = fixtures::WriteWav(dir + "long.wav", 44100, 2, 16, 60.0);
    testenv::WriteFile(dir + "keep.mp3", "old contents");
    auto e = newJoiner();
    e->SetOutputFormat(DestMp3);
    e->SetMp3Format(mp3(128, 44100, 1));
    ASSERT_TRUE(e->AddItem(shortOne, -1, -1));
    ASSERT_TRUE(e->AddItem(longOne, -1, -1));

    EndRecorder rec(*e, &JoinEngine::Done);
    QObject::connect(e.get(), &JoinEngine::Progress, rec.Context(), [&](qint32 item, qint32 percent) {
        // Fires on the first report strictly inside item 2; both stop calls together must still
        // produce one end.
        if (item == 2 && percent >= 1 && percent < 100) {
            e->Abort();
            e->StopJoin();
        }
    });
    e->SetDestinationFile(dir + "keep.mp3");
    e->StartJoin();
    const JobEnd end = rec.Wait();
    EXPECT_EQ(end.end, QStringLiteral("Aborted"));
    EXPECT_EQ(end.ends, 1);
    EXPECT_EQ(testenv::ReadFile(dir + "keep.mp3"), QByteArray("old contents"));
    EXPECT_TRUE(fixtures::Leftovers(dir).isEmpty());

    // Abort and StopJoin while nothing runs touch no later join; Release stops a running one.
    e->Abort();
    e->StopJoin();
    // Item 2 is the long file; the short one alone is then joined to completion.
    e->RemoveItem(2);
    EXPECT_EQ(join(*e, dir + "after.mp3").end, QStringLiteral("Done"));
    e->AddItem(longOne, -1, -1);
    EndRecorder released(*e, &JoinEngine::Done);
    e->SetDestinationFile(dir + "released.mp3");
    e->StartJoin();
    // Release right after StartJoin stops the running join: it ends Aborted and leaves no output
    // file.
    e->Release();
    EXPECT_EQ(released.Wait().end, QStringLiteral("Aborted"));
    EXPECT_FALSE(QFile::exists(dir + "released.mp3"));
}

TEST(JoinEngine, FactoryCanBeReplacedAndRestored)
{
    // Overrides only the job calls, as no-ops; AddItem stays the base class's, which stores items
    // without checking them.
    struct Recording : JoinEngine {
        using JoinEngine::JoinEngine;
        void StartJoin() override {}
        void Abort() override {}
        void StopJoin() override {}
        void Release() override {}
    };
    QObject parent;
    // Every later NewJoinEngine call uses this factory until it is replaced.
    Engines::InstallJoinEngine([](QObject *p) { return new Recording(p); });
    JoinEngine *fake = Engines::NewJoinEngine(&parent);
    // An empty function restores the built-in engine.
    Engines::InstallJoinEngine({});
    // Both engines take parent as their QObject parent, which deletes them at the end of the test.
    JoinEngine *real = Engines::NewJoinEngine(&parent);
    EXPECT_NE(dynamic_cast<Recording *>(fake), nullptr);
    EXPECT_EQ(fake->parent(), &parent);
    // The fake keeps what it is given, unchecked; the real component checks the file.
    EXPECT_TRUE(fake->AddItem(QStringLiteral("/nowhere.wav"), 60, 90));
    EXPECT_FALSE(real->AddItem(QStringLiteral("/nowhere.wav"), 60, 90));
}
