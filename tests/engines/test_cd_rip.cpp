// CdRipperEngine's rips over libcdio-paranoia, on BIN/CUE images made at test time, driven the way
// the ripper window drives it.
#include "engines/CdRipperEngine.h"
#include "engines/Engines.h"
#include "support/CdImageFixture.h"
#include "support/EngineEvents.h"
#include "support/ScopedEnv.h"
#include "support/TestEnv.h"
#include "support/Threads.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using fixtures::CdTrack;
using fixtures::EndRecorder;
using fixtures::JobEnd;

namespace {

// A CD audio sector holds 2352 bytes, and 75 sectors make a second: 75 × 2352 = 176400, the same
// as 44100 samples × 2 channels × 2 bytes, so BytesPerSecond turns the seconds of a range into
// bytes of the track.
constexpr qint64 SectorBytes = 2352;
constexpr qint64 BytesPerSecond = 176400;

// The engine is made while CORVANE_DRIVES holds the given paths joined by colons, e.g. {a.cue,
// b.cue} gives "a.cue:b.cue", so each image becomes a drive in that order and index 0 is the
// first.
std::unique_ptr<CdRipperEngine> newReader(const QStringList &drives)
{
    fixtures::ScopedEnv env("CORVANE_DRIVES", drives.join(QLatin1Char(':')).toLocal8Bit());
    return std::unique_ptr<CdRipperEngine>(Engines::NewCdRipperEngine(nullptr));
}

// The run's set-up as the window does it: the disc check, the format once, the drive once.
void setUpRun(CdRipperEngine &e, const std::function<void(CdRipperEngine &)> &format)
{
    // An ASSERT in a helper returns from the helper only, so a failed disc check still lets the
    // test run on with the rest of the set-up skipped.
    ASSERT_TRUE(e.SelectDrive(0));
    format(e);
    e.SetDeviceIndex(0);
}

// The CD's own shape, 44100 Hz, stereo, 16 bits, so the WAV's data can be compared byte for byte
// with the sectors of the image.
void wav(CdRipperEngine &e)
{
    e.SetOutputFormat(DestWav);
    e.SetWavFormat({44100, 2, 16});
}

// The recorder is made before StartRip so that any end the start signals is caught; a negative
// rangeStart sets no range, and the start and length are in seconds.
JobEnd rip(CdRipperEngine &e, qint32 track, const QString &dest, qint32 rangeStart = -1, qint32 rangeLength = -1)
{
    EndRecorder rec(e, &CdRipperEngine::TrackDone);
    e.SetTrack(track);
    if (rangeStart >= 0) {
        e.SetRangeStart(rangeStart);
        e.SetRangeLength(rangeLength);
    }
    e.SetDestinationFile(dest);
    e.StartRip();
    return rec.Wait();
}

// The bytes of a track in the image's data file.
QByteArray trackBytes(const QString &cue, const QList<CdTrack> &tracks, int track)
{
    // Tracks are taken to lie back to back in the data file: with sectors {170, 386, 75}, track 2
    // starts at 170 × 2352 = 399840 bytes and runs 386 × 2352 = 907872 bytes.
    qint64 at = 0;
    for (int i = 0; i < track - 1; ++i)
        at += tracks.at(i).sectors * SectorBytes;
    QString bin = cue;
    bin.replace(QLatin1String(".cue"), QLatin1String(".bin"));
    return testenv::ReadFile(bin).mid(at, tracks.at(track - 1).sectors * SectorBytes);
}

} // namespace

TEST(CdRip, WavHoldsTheTracksPcmAndARangeItsSecondsAndTheNextTrackIsWholeAgain)
{
    const QString dir = testenv::NewFolder(QStringLiteral("ripwav"));
    // Two sound tracks of 170 and 386 sectors and a data track; track 2 lasts five seconds and
    // eleven sectors.
    const QList<CdTrack> tracks = {CdTrack{true, 2 * 75 + 20}, CdTrack{true, 5 * 75 + 11}, CdTrack{false, 75}};
    const QString cue = fixtures::MakeCdImage(dir, QStringLiteral("disc"), tracks);
    auto e = newReader({cue});
    setUpRun(*e, wav);
    QList<qint32> progress;
    QObject ctx;
    // Every Progress value is kept so the test can check that they never fall and that the last
    // one is 100.
    QObject::connect(e.get(), &CdRipperEngine::Progress, &ctx, [&](qint32 p) { progress.append(p); });

    JobEnd end = rip(*e, 2, dir + "whole.wav");
    ASSERT_EQ(end.end, QStringLiteral("Done")) << end.text.toStdString();
    EXPECT_EQ(end.ends, 1);
    const QByteArray track2 = trackBytes(cue, tracks, 2);
    EXPECT_TRUE(fixtures::WavData(dir + "whole.wav") == track2);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    // From 1 s for 3 s, then the same track again with no range: whole.
    end = rip(*e, 2, dir + "range.wav", 1, 3);
    ASSERT_EQ(end.end, QStringLiteral("Done")) << end.text.toStdString();
    EXPECT_TRUE(fixtures::WavData(dir + "range.wav") == track2.mid(1 * BytesPerSecond, 3 * BytesPerSecond));
    ASSERT_EQ(rip(*e, 2, dir + "again.wav").end, QStringLiteral("Done"));
    // The same track again with no range set comes out whole, so the range of the last rip is not
    // carried over.
    EXPECT_TRUE(fixtures::WavData(dir + "again.wav") == track2);
    // A range running past the end stops at it; the first track is another tone.
    ASSERT_EQ(rip(*e, 1, dir + "tail.wav", 2, 10).end, QStringLiteral("Done"));
    // Track 1 is 170 sectors, about 2.27 s, so a range from 2 s for 10 s keeps only its last
    // 399840 − 352800 = 47040 bytes, 20 sectors.
    EXPECT_TRUE(fixtures::WavData(dir + "tail.wav") == trackBytes(cue, tracks, 1).mid(2 * BytesPerSecond));
    EXPECT_TRUE(fixtures::Leftovers(dir).isEmpty());
}

// Noise gives cdparanoia's byte-order guess nothing to go on: the samples still come out as read.
TEST(CdRip, NoiseIsRippedByteForByte)
{
    const QString dir = testenv::NewFolder(QStringLiteral("ripnoise"));
    const QString cue = fixtures::MakeCdImage(dir, QStringLiteral("disc"), {CdTrack{true, 3 * 75}});
    // Three seconds of sectors, written over the image's data file at the same length of 225
    // sectors.
    QByteArray noise(3 * 75 * SectorBytes, Qt::Uninitialized);
    // A fixed seed gives the same noise on every run; each step keeps the state's top byte.
    quint32 state = 42;
    for (char &byte : noise) {
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    testenv::WriteFile(dir + "disc.bin", noise);
    auto e = newReader({cue});
    setUpRun(*e, wav);
    ASSERT_EQ(rip(*e, 1, dir + "noise.wav").end, QStringLiteral("Done"));
    EXPECT_TRUE(fixtures::WavData(dir + "noise.wav") == noise);
}

// The sectors are where libcdio itself reads them, also for tracks that start after a pregap.
TEST(CdRip, EveryTrackHoldsWhatLibcdioReadsForIt)
{
    const QString dir = testenv::NewFolder(QStringLiteral("ripoffsets"));
    const QString cue =
        fixtures::MakeCdImage(dir, QStringLiteral("disc"), {CdTrack{true, 75}, CdTrack{true, 100}, CdTrack{true, 60}});
    // The cue is written again with pregaps: in mm:ss:ff, ff counts sectors of 1/75 s, so track
    // 2's INDEX 01 at 00:01:50 is sector 125 and track 3's at 00:02:70 is sector 220.
    testenv::WriteFile(cue,
                       "FILE \"disc.bin\" BINARY\r\n"
                       "  TRACK 01 AUDIO\r\n    INDEX 00 00:00:00\r\n    INDEX 01 00:00:30\r\n"
                       "  TRACK 02 AUDIO\r\n    INDEX 00 00:01:00\r\n    INDEX 01 00:01:50\r\n"
                       "  TRACK 03 AUDIO\r\n    INDEX 01 00:02:70\r\n");
    // What libcdio itself reads for each track is the reference the rips are held to.
    const fixtures::CdImageRead image = fixtures::ReadCdImage(cue);
    ASSERT_EQ(image.tracks, 3);
    auto e = newReader({cue});
    setUpRun(*e, wav);
    for (int t = 1; t <= 3; ++t) {
        SCOPED_TRACE(t);
        const QString out = dir + QStringLiteral("%1.wav").arg(t);
        ASSERT_EQ(rip(*e, t, out).end, QStringLiteral("Done"));
        ASSERT_FALSE(image.pcm.at(t - 1).isEmpty());
        EXPECT_TRUE(fixtures::WavData(out) == image.pcm.at(t - 1));
    }
}

struct RipCase {
    const char *name;
    const char *extension;
    // MP3 frames hold 1152 samples, so two frames of slack are allowed; WAV must be exact.
    qint64 tolerance; // samples: the encoder's frames
    std::function<void(CdRipperEngine &)> format;
};

class CdRipTargets : public testing::TestWithParam<RipCase>
{};

TEST_P(CdRipTargets, DecodesToTheTracksLengthWithItsTags)
{
    const RipCase &c = GetParam();
    const QString dir = testenv::NewFolder(QStringLiteral("riptarget"));
    const QString cue = fixtures::MakeCdImage(dir, QStringLiteral("disc"), {CdTrack{true, 75}, CdTrack{true, 2 * 75}});
    auto e = newReader({cue});
    setUpRun(*e, c.format);
    fixtures::SetTestTags(*e);
    const QString dest = dir + QStringLiteral("track.") + QLatin1String(c.extension);
    const JobEnd end = rip(*e, 2, dest);
    ASSERT_EQ(end.end, QStringLiteral("Done")) << end.text.toStdString();
    EXPECT_EQ(fixtures::DecodedShape(dest).rate, 44100);
    // Track 2 has 150 sectors, two seconds, so 88200 samples are expected.
    EXPECT_NEAR(double(fixtures::DecodedSamples(dest)), 2.0 * 44100, double(c.tolerance));
    fixtures::ExpectTestTags(dest);
}

// Each case's name field names its instance of the test.
INSTANTIATE_TEST_SUITE_P(All, CdRipTargets,
                         testing::Values(RipCase{"Mp3", "mp3", 2 * 1152,
                                                 [](CdRipperEngine &e) {
                                                     Mp3DestinationFormat m;
                                                     m.Bitrate = 128;
                                                     m.Mode = 1;
                                                     m.Quality = 5;
                                                     e.SetOutputFormat(DestMp3);
                                                     e.SetMp3Format(m);
                                                 }},
                                         RipCase{"Ogg", "ogg", 2048,
                                                 [](CdRipperEngine &e) {
                                                     e.SetOutputFormat(DestOgg);
                                                     e.SetOggFormat({0, 0, 40});
                                                 }},
                                         RipCase{"TaggedWav", "wav", 0, wav}),
                         [](const testing::TestParamInfo<RipCase> &info) { return std::string(info.param.name); });

// ---- every start ends once --------------------------------------------------------------------

TEST(CdRip, StartsThatCannotRipEndInOneErrorAndLeaveNoFile)
{
    const QString dir = testenv::NewFolder(QStringLiteral("ripfail"));
    const QString cue = fixtures::MakeCdImage(dir, QStringLiteral("disc"), {CdTrack{true, 75}, CdTrack{false, 75}});
    testenv::WriteFile(dir + "keep.wav", "old contents");
    // Drive 1 names an image that does not exist, for the read error near the end.
    auto e = newReader({cue, dir + "missing.cue"});
    // No drive chosen yet.
    JobEnd end = rip(*e, 1, dir + "keep.wav");
    EXPECT_EQ(end.end, QStringLiteral("Error"));
    EXPECT_EQ(end.code, CdRipperEngine::ErrorNoTrack);

    setUpRun(*e, wav);
    struct Case {
        const char *name;
        qint32 track, rangeStart;
        QString dest;
        qint32 code;
    };
    // Track 2 is data and track 3 does not exist; track 1 is 75 sectors, one second, so a range
    // starting at 1 s has nothing left to rip.
    const Case cases[] = {
        {"data track", 2, -1, dir + "keep.wav", CdRipperEngine::ErrorNoTrack},
        {"no such track", 3, -1, dir + "keep.wav", CdRipperEngine::ErrorNoTrack},
        {"track 0", 0, -1, dir + "keep.wav", CdRipperEngine::ErrorNoTrack},
        {"range past the end", 1, 1, dir + "keep.wav", CdRipperEngine::ErrorNoTrack},
        {"missing folder", 1, -1, dir + "no/such/out.wav", CdRipperEngine::ErrorDestination},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A range of one second is set only for cases that give a start.
        end = rip(*e, c.track, c.dest, c.rangeStart, c.rangeStart >= 0 ? 1 : -1);
        EXPECT_EQ(end.end, QStringLiteral("Error"));
        EXPECT_EQ(end.ends, 1);
        EXPECT_EQ(end.code, c.code) << end.text.toStdString();
        EXPECT_FALSE(end.text.isEmpty());
    }
    // APE is refused as an output format with ErrorFormat.
    e->SetOutputFormat(DestApe);
    end = rip(*e, 1, dir + "keep.wav");
    EXPECT_EQ(end.code, CdRipperEngine::ErrorFormat);
    // A drive whose image is missing.
    e->SetDeviceIndex(1);
    // WAV is set again after the APE case so that the only thing wrong with this start is the
    // missing image.
    wav(*e);
    end = rip(*e, 1, dir + "keep.wav");
    EXPECT_EQ(end.end, QStringLiteral("Error"));
    EXPECT_EQ(end.code, CdRipperEngine::ErrorRead);
    // Every failed start leaves the old file's bytes as they were and makes no folder for the
    // missing path.
    EXPECT_EQ(testenv::ReadFile(dir + "keep.wav"), QByteArray("old contents"));
    EXPECT_FALSE(QDir(dir + "no").exists());
    EXPECT_TRUE(fixtures::Leftovers(dir).isEmpty());
}

TEST(CdRip, AnImageCutShortAfterTheDiscCheckIsAnErrorAndTheNextStartStillAnswers)
{
    const QString dir = testenv::NewFolder(QStringLiteral("ripcut"));
    const QList<CdTrack> tracks = {CdTrack{true, 2 * 75}, CdTrack{true, 4 * 75}};
    const QString cue = fixtures::MakeCdImage(dir, QStringLiteral("disc"), tracks);
    auto e = newReader({cue});
    setUpRun(*e, wav);
    // Track 2's 300 sectors make four seconds.
    ASSERT_EQ(e->TrackSeconds(2), 4);
    // Cut in the middle of track 2.
    QFile bin(dir + "disc.bin");
    // 330 sectors remain: track 2 starts at sector 150, so only 180 of its 300 sectors are left.
    ASSERT_TRUE(bin.resize((2 * 75 + 2 * 75 + 30) * SectorBytes));

    const JobEnd end = rip(*e, 2, dir + "two.wav");
    EXPECT_EQ(end.end, QStringLiteral("Error"));
    EXPECT_EQ(end.ends, 1);
    EXPECT_EQ(end.code, CdRipperEngine::ErrorRead) << end.text.toStdString();
    // A rip that fails part way leaves no file at its destination.
    EXPECT_FALSE(QFile::exists(dir + "two.wav"));
    // The failure leaves the engine able to start again: track 1, before the cut, rips whole.
    ASSERT_EQ(rip(*e, 1, dir + "one.wav").end, QStringLiteral("Done"));
    EXPECT_TRUE(fixtures::WavData(dir + "one.wav") == trackBytes(cue, tracks, 1));
}

// The window starts the next track from inside the event that ended the last one.
TEST(CdRip, TrackDoneAndErrorHandlersStartTheNextTrack)
{
    const QString dir = testenv::NewFolder(QStringLiteral("ripchain"));
    const QString cue =
        fixtures::MakeCdImage(dir, QStringLiteral("disc"), {CdTrack{true, 40}, CdTrack{false, 40}, CdTrack{true, 50}});
    auto e = newReader({cue});
    setUpRun(*e, wav);
    QStringList ends;
    // `next` names the track whose end arrives; startNext raises it first and quits the loop after
    // track 3.
    qint32 next = 1;
    QEventLoop loop;
    QObject ctx;
    const auto startNext = [&] {
        if (++next > 3)
            return loop.quit();
        e->SetTrack(next);
        e->SetDestinationFile(dir + QStringLiteral("%1.wav").arg(next));
        e->StartRip();
    };
    QObject::connect(e.get(), &CdRipperEngine::TrackDone, &ctx, [&] {
        ends << QStringLiteral("Done %1").arg(next);
        startNext();
    });
    QObject::connect(e.get(), &CdRipperEngine::Error, &ctx, [&](qint32, const QString &) {
        ends << QStringLiteral("Error %1").arg(next);
        startNext();
    });
    e->SetTrack(1);
    e->SetDestinationFile(dir + "1.wav");
    e->StartRip();
    // The timer only bounds a hang; the short wait afterwards gives a stray second end time to
    // show up in `ends`.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    QTest::qWait(30);
    EXPECT_EQ(ends, (QStringList{"Done 1", "Error 2", "Done 3"}));
    // Track 3 has 50 sectors, so its data is 50 × 2352 bytes.
    EXPECT_EQ(fixtures::WavData(dir + "3.wav").size(), 50 * SectorBytes);
}

// ---- abort ----------------------------------------------------------------------------------------

TEST(CdRip, AbortMidTrackEndsInAbortedAndLeavesNoFile)
{
    const QString dir = testenv::NewFolder(QStringLiteral("ripabort"));
    const QString cue = fixtures::MakeCdImage(dir, QStringLiteral("disc"), {CdTrack{true, 40 * 75}});
    testenv::WriteFile(dir + "keep.wav", "old contents");
    auto e = newReader({cue});
    setUpRun(*e, wav);
    EndRecorder rec(*e, &CdRipperEngine::TrackDone);
    // The first Progress below 100 aborts the forty-second track while it is still being read.
    QObject::connect(e.get(), &CdRipperEngine::Progress, rec.Context(), [&](qint32 percent) {
        if (percent < 100)
            e->Abort();
    });
    e->SetTrack(1);
    e->SetDestinationFile(dir + "keep.wav");
    e->StartRip();
    const JobEnd end = rec.Wait();
    EXPECT_EQ(end.end, QStringLiteral("Aborted"));
    EXPECT_EQ(end.ends, 1);
    // The aborted rip leaves the old file untouched and nothing beside it.
    EXPECT_EQ(testenv::ReadFile(dir + "keep.wav"), QByteArray("old contents"));
    EXPECT_TRUE(fixtures::Leftovers(dir).isEmpty());
}

TEST(CdRip, AbortBetweenTwoTracksStopsTheNextButAnIdleAbortTouchesNoLaterRip)
{
    const QString dir = testenv::NewFolder(QStringLiteral("ripbetween"));
    const QString cue = fixtures::MakeCdImage(dir, QStringLiteral("disc"), {CdTrack{true, 30}, CdTrack{true, 30}});
    auto e = newReader({cue});

    // Nothing has run yet (the duplicator's Abort with a failed source check).
    e->Abort();
    setUpRun(*e, wav);
    EXPECT_EQ(rip(*e, 1, dir + "a.wav").end, QStringLiteral("Done"));

    // Confirmed while the next track was being set up (the overwrite question is open).
    {
        QStringList ends;
        QEventLoop loop;
        QObject ctx;
        // The Abort comes inside track 1's TrackDone, before track 2 is started, so that start
        // must end in Aborted and write no b.wav.
        QObject::connect(e.get(), &CdRipperEngine::TrackDone, &ctx, [&] {
            ends << QStringLiteral("Done");
            e->Abort();
            e->SetTrack(2);
            e->SetDestinationFile(dir + "b.wav");
            e->StartRip();
        });
        QObject::connect(e.get(), &CdRipperEngine::Aborted, &ctx, [&] {
            ends << QStringLiteral("Aborted");
            loop.quit();
        });
        e->SetTrack(1);
        e->SetDestinationFile(dir + "a.wav");
        e->StartRip();
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        // The wait lets any later end arrive before the list of ends is checked.
        QTest::qWait(50);
        EXPECT_EQ(ends, (QStringList{"Done", "Aborted"}));
        EXPECT_FALSE(QFile::exists(dir + "b.wav"));
    }

    // A start refused at once (no drive) yields to an Abort confirmed before its event.
    e->SetDeviceIndex(-1);
    {
        EndRecorder refused(*e, &CdRipperEngine::TrackDone);
        e->SetTrack(1);
        e->StartRip();
        e->Abort();
        EXPECT_EQ(refused.Wait().end, QStringLiteral("Aborted"));
    }
    e->SetDeviceIndex(0);

    // After that Aborted the run is over: another Abort is idle.
    e->Abort();
    EXPECT_EQ(rip(*e, 2, dir + "b.wav").end, QStringLiteral("Done"));
    // Between tracks but a new run begins: the format (or the drive) set again forgets it.
    e->Abort();
    wav(*e);
    EXPECT_EQ(rip(*e, 2, dir + "c.wav").end, QStringLiteral("Done"));
    e->Abort();
    e->SetDeviceIndex(0);
    EXPECT_EQ(rip(*e, 2, dir + "d.wav").end, QStringLiteral("Done"));
    // The duplicator releases the reader after its last track, then aborts and ejects.
    e->Release();
    e->Abort();
    e->Eject();
    e->CloseTray();
    setUpRun(*e, wav);
    EXPECT_EQ(rip(*e, 1, dir + "e.wav").end, QStringLiteral("Done"));
}

TEST(CdRip, ReleaseStopsARunningRipAndTraysOfImagesStayAsTheyAre)
{
    const QString dir = testenv::NewFolder(QStringLiteral("riprelease"));
    const QString cue = fixtures::MakeCdImage(dir, QStringLiteral("disc"), {CdTrack{true, 40 * 75}});
    const QByteArray image = testenv::ReadFile(dir + "disc.bin");
    auto e = newReader({cue});
    // Before any drive is selected, then on the image drive: nothing happens.
    e->Eject();
    e->CloseTray();
    setUpRun(*e, wav);
    e->Eject();
    e->CloseTray();
    EndRecorder rec(*e, &CdRipperEngine::TrackDone);
    // Released while the rip runs (the window closed): it returns at once, and the rip's thread
    // is gone by then.
    const qsizetype threads = fixtures::ThreadCount();
    qint64 releaseMs = -1;
    qsizetype threadsAfter = -1;
    QObject::connect(e.get(), &CdRipperEngine::Progress, rec.Context(), [&] {
        // Only the first Progress releases the engine; later signals, if any, return at once.
        if (releaseMs >= 0)
            return;
        QElapsedTimer clock;
        clock.start();
        e->Release();
        releaseMs = clock.elapsed();
        threadsAfter = fixtures::ThreadCount();
    });
    e->SetTrack(1);
    e->SetDestinationFile(dir + "out.wav");
    e->StartRip();
    EXPECT_EQ(rec.Wait().end, QStringLiteral("Aborted"));
    EXPECT_GE(releaseMs, 0);
    EXPECT_LT(releaseMs, 1000);
    EXPECT_LE(threadsAfter, threads);
    EXPECT_FALSE(QFile::exists(dir + "out.wav"));
    e->Eject();
    // Eject on an image drive leaves the image's bytes as they were.
    EXPECT_EQ(testenv::ReadFile(dir + "disc.bin"), image);
    // The drive can be chosen again after Release and still shows the disc's one track.
    ASSERT_TRUE(e->SelectDrive(0));
    EXPECT_EQ(e->TrackCount(), 1);
}
