// Playback through SDL2: the dummy driver plays silence in real time, the disk driver writes what
// it plays to a file.
#include "support/DiskAudio.h"
#include "engines/Engines.h"
#include "engines/LevelGraphView.h"
#include "engines/PlayerEngine.h"
#include "engines/sdl/SdlLibrary.h"
#include "platform/MsgBox.h"
#include "support/AudioFixtures.h"
#include "support/EngineEvents.h"
#include "support/Fakes.h"
#include "support/Mp3Fixture.h"
#include "support/PlayerHarness.h"
#include "support/ScopedEnv.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using fixtures::Audible;
using fixtures::PlayThroughDisk;
using fixtures::WaitUntil;
using fixtures::WatchedPlayer;

void pump(int ms)
{
    WaitUntil([] { return false; }, ms);
}

// A mono 16-bit file: `seconds` of a sine at `amplitude` (of full scale) and `hz`, then
// `silence` seconds of nothing.
QString writeTone(const QString &path, int rate, double hz, double amplitude, double seconds, double silence = 0)
{
    QVector<qint16> samples;
    const int tone = int(std::lround(rate * seconds));
    for (int i = 0; i < tone; ++i)
        samples << qint16(std::lround(amplitude * 32767 * std::sin(2 * M_PI * hz * i / rate)));
    samples.resize(tone + int(std::lround(rate * silence)));
    return fixtures::WriteWavSamples(path, rate, 1, samples);
}

} // namespace

TEST(Player, PlaysToTheEndAndSaysSoOnce)
{
    const QString path = fixtures::WriteWav(testenv::NewFolder("end") + "tone.wav", 44100, 2, 16, 1.2);
    WatchedPlayer w;
    EXPECT_FALSE(w.player->IsPlaying());
    ASSERT_EQ(w.player->Play(path, -1), 0);
    EXPECT_TRUE(w.player->IsPlaying());
    EXPECT_FALSE(w.player->IsPaused());
    EXPECT_NEAR(w.player->LengthSeconds(), 1.2, 0.001);
    QList<qint32> positions;
    ASSERT_TRUE(WaitUntil([&] {
        if (w.player->IsPlaying())
            positions << w.player->Position();
        return !w.ends.isEmpty();
    }));
    EXPECT_EQ(w.ends, QList<bool>{true});
    EXPECT_FALSE(w.player->IsPlaying());
    // the position went from 0 to 1 and never back
    EXPECT_EQ(positions.first(), 0);
    EXPECT_TRUE(positions.contains(1));
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    pump(300);
    EXPECT_EQ(w.ends.size(), 1);

    // and it plays again
    ASSERT_EQ(w.player->Play(path, -1), 0);
    EXPECT_TRUE(WaitUntil([&] { return w.ends.size() == 2; }));
    EXPECT_EQ(w.ends.last(), true);
}

TEST(Player, StopEndsAtOnceAndTheEndEventFollowsLater)
{
    const QString path = fixtures::WriteWav(testenv::NewFolder("stop") + "tone.wav", 44100, 2, 16, 3.0);
    WatchedPlayer w;
    ASSERT_EQ(w.player->Play(path, -1), 0);
    pump(100);
    w.player->StopPlay();
    EXPECT_FALSE(w.player->IsPlaying());
    EXPECT_EQ(w.player->Position(), 0);
    EXPECT_TRUE(w.ends.isEmpty()); // queued, not sent from inside StopPlay
    ASSERT_TRUE(WaitUntil([&] { return !w.ends.isEmpty(); }, 2000));
    pump(300);
    EXPECT_EQ(w.ends, QList<bool>{false});

    // a second stop has nothing to stop
    w.player->StopPlay();
    pump(100);
    EXPECT_EQ(w.ends.size(), 1);

    // Play over a playing file: that one ends (not at its end), the new one plays
    ASSERT_EQ(w.player->Play(path, -1), 0);
    ASSERT_EQ(w.player->Play(path, -1), 0);
    EXPECT_TRUE(w.player->IsPlaying());
    pump(200);
    EXPECT_EQ(w.ends, (QList<bool>{false, false}));
    w.player->Release();
    EXPECT_FALSE(w.player->IsPlaying());
}

TEST(Player, PauseHoldsThePlaceAndResumeGoesOn)
{
    const QString path = fixtures::WriteWav(testenv::NewFolder("pause") + "tone.wav", 22050, 1, 16, 0.8);
    WatchedPlayer w;
    ASSERT_EQ(w.player->Play(path, -1), 0);
    pump(150);
    w.player->Pause();
    EXPECT_TRUE(w.player->IsPaused());
    EXPECT_TRUE(w.player->IsPlaying()); // paused is still playing
    EXPECT_EQ(w.player->LevelValue(), 0);
    // longer than the whole file: paused, it does not end
    pump(1200);
    EXPECT_TRUE(w.ends.isEmpty());
    EXPECT_EQ(w.player->Position(), 0);
    w.player->Resume();
    EXPECT_FALSE(w.player->IsPaused());
    ASSERT_TRUE(WaitUntil([&] { return !w.ends.isEmpty(); }, 5000));
    EXPECT_EQ(w.ends, QList<bool>{true});
}

TEST(Player, SeekMovesThePositionAtOnceAndPlaysFromThere)
{
    // a ramp: each sample tells where in the file it is
    const int rate = 8000;
    const QString path =
        fixtures::WriteWav(testenv::NewFolder("seek") + "ramp.wav", rate, 1, 16, 3.0, fixtures::Wave::Ramp);
    const QByteArray played = PlayThroughDisk(path, [](PlayerEngine &player) {
        player.Seek(2);
        EXPECT_EQ(player.Position(), 2);
        // beyond the end: kept at the end
        player.Seek(99);
        EXPECT_EQ(player.Position(), 3);
        player.Seek(2);
    });
    const QByteArray sound = Audible(played, 2);
    const auto *samples = reinterpret_cast<const qint16 *>(sound.constData());
    const qsizetype count = sound.size() / 2;
    ASSERT_GE(count, rate);
    // it ends with the file's last second, whole and in order
    for (qsizetype i = 0; i < rate; ++i)
        ASSERT_EQ(samples[count - rate + i], qint16(2 * rate + i)) << i;
    // of the two seconds skipped, no more than what the device took before the seek was played
    EXPECT_LT(count, rate + rate / 2);
}

TEST(Player, SeekWorksInCompressedAndHeaderlessFiles)
{
    const QString folder = testenv::NewFolder("seek-other");
    struct Case {
        QString path;
        int rate, frameBytes;
    };
    const QString mp3 = fixtures::WriteMp3(folder + "tone.mp3", 22050, 1, 3.0, 64);
    ASSERT_FALSE(mp3.isEmpty());
    for (const Case &c : {Case{mp3, 22050, 4}, Case{fixtures::WriteVox(folder + "speech.vox", 3.0), 8000, 2}}) {
        SCOPED_TRACE(c.path.toStdString());
        const QByteArray played = PlayThroughDisk(c.path, [](PlayerEngine &player) {
            player.Seek(2);
            EXPECT_EQ(player.Position(), 2);
        });
        // about the last second, not the whole file
        const qsizetype frames = Audible(played, c.frameBytes).size() / c.frameBytes;
        EXPECT_GT(frames, c.rate * 8 / 10);
        EXPECT_LT(frames, c.rate * 3 / 2);
    }
}

TEST(Player, ThePlaybackPathLosesAndAddsNothing)
{
    const QString folder = testenv::NewFolder("same");
    struct Case {
        QString path;
        int frameBytes; // what the device is given: 16-bit samples, or floats for compressed sources
    };
    QList<Case> cases = {
        {fixtures::WriteWav(folder + "stereo.wav", 44100, 2, 16, 1.0), 4},
        {fixtures::WriteWav(folder + "ramp8.wav", 11025, 1, 8, 0.7, fixtures::Wave::Ramp), 2},
    };
    const QString mp3 = fixtures::WriteMp3(folder + "tone.mp3", 22050, 1, 1.0, 64);
    ASSERT_FALSE(mp3.isEmpty());
    cases << Case{mp3, 4};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QByteArray decoded = fixtures::DecodedBytes(c.path);
        if (c.path.endsWith(QLatin1String("ramp8.wav"))) {
            // 8-bit samples go to the device as 16-bit ones
            QByteArray wide;
            for (const char b : decoded) {
                const qint16 v = qint16((quint8(b) - 128) << 8);
                wide.append(reinterpret_cast<const char *>(&v), 2);
            }
            decoded = wide;
        }
        ASSERT_FALSE(decoded.isEmpty());
        const QByteArray played = Audible(PlayThroughDisk(c.path), c.frameBytes);
        EXPECT_EQ(played.size(), Audible(decoded, c.frameBytes).size());
        EXPECT_TRUE(played == Audible(decoded, c.frameBytes));
    }
}

TEST(Player, LevelFollowsTheToneAndTheFrequencyGraphFindsIt)
{
    const int rate = 44100;
    const QString path = writeTone(testenv::NewFolder("level") + "tone.wav", rate, 1000, 0.5, 1.0, 1.0);
    WatchedPlayer w;
    LevelGraphView graph;
    graph.SetGraphStyle(LevelGraphView::Frequency);
    graph.SetSampleSource([&] { return w.player->RecentSamples(LevelGraphView::FftSize); });
    ASSERT_EQ(w.player->Play(path, -1), 0);
    QList<qint32> loud, quiet;
    QList<double> peaks;
    QElapsedTimer sinceSilence;
    WaitUntil([&] {
        const qint32 position = w.player->Position();
        const qint32 level = w.player->LevelValue();
        if (position == 0
            && w.player->RecentSamples(LevelGraphView::FftSize).samples.size() == LevelGraphView::FftSize) {
            loud << level;
            graph.AddValue(level);
            peaks << graph.PeakFrequency();
        } else if (position >= 1) {
            if (!sinceSilence.isValid())
                sinceSilence.start();
            else if (sinceSilence.elapsed() > 150)
                quiet << level;
        }
        QThread::msleep(10);
        return !w.ends.isEmpty();
    });
    ASSERT_GE(loud.size(), 5);
    ASSERT_GE(quiet.size(), 5);
    for (const qint32 level : loud)
        EXPECT_NEAR(level, 16384, 300);
    for (const qint32 level : quiet)
        EXPECT_EQ(level, 0);
    for (const double hz : peaks)
        EXPECT_NEAR(hz, 1000.0, 5.0);
    EXPECT_EQ(w.ends, QList<bool>{true});
    EXPECT_EQ(w.player->LevelValue(), 0);
    EXPECT_TRUE(w.player->RecentSamples(100).samples.isEmpty());
}

TEST(Player, OpeningAnotherFileLeavesThePlayingOneAlone)
{
    const QString folder = testenv::NewFolder("probe");
    const QString playing = fixtures::WriteWav(folder + "long.wav", 44100, 2, 16, 2.0);
    const QString other = fixtures::WriteWav(folder + "short.wav", 8000, 1, 16, 0.5);
    WatchedPlayer w;
    ASSERT_EQ(w.player->Play(playing, -1), 0);
    ASSERT_EQ(w.player->OpenFile(other), 0);
    EXPECT_EQ(w.player->Samples(), 8000);
    EXPECT_EQ(w.player->Channels(), 1);
    EXPECT_NEAR(w.player->LengthSeconds(), 2.0, 0.001); // the playing file's
    EXPECT_TRUE(w.player->IsPlaying());
    pump(200);
    EXPECT_TRUE(w.ends.isEmpty());
    w.player->StopPlay();
    EXPECT_NEAR(w.player->LengthSeconds(), 0.5, 0.001); // the opened file's again
}

TEST(Player, WhatCannotPlayIsReportedClearly)
{
    const QString folder = testenv::NewFolder("refuse");
    const QString good = fixtures::WriteWav(folder + "good.wav", 44100, 2, 16, 0.5);
    const QString notes = testenv::WriteFile(folder + "notes.mp3", "These are notes, not sound.\r\n");
    {
        WatchedPlayer w;
        const qint32 missing = w.player->Play(folder + "missing.wav", -1);
        EXPECT_NE(missing, 0);
        EXPECT_FALSE(w.player->IsPlaying());
        w.player->ReportError(missing);
        const qint32 text = w.player->Play(notes, -1);
        EXPECT_NE(text, 0);
        w.player->ReportError(text);
        ASSERT_EQ(fakes::MessageBox().calls.size(), 2);
        EXPECT_TRUE(fakes::MessageBox().calls[0].text.startsWith("\"" + folder + "missing.wav\" cannot be played."));
        EXPECT_TRUE(fakes::MessageBox().calls[0].text.contains("The file does not exist."));
        EXPECT_TRUE(fakes::MessageBox().calls[1].text.startsWith("\"" + notes + "\" cannot be played."));
        pump(100);
        EXPECT_TRUE(w.ends.isEmpty()); // nothing started, so nothing ends
    }
    fakes::MessageBox().calls.clear();
    {
        // no sound output at all: an error at once, never a wait
        const fixtures::ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
        WatchedPlayer w;
        const qint32 code = w.player->Play(good, -1);
        EXPECT_NE(code, 0);
        EXPECT_FALSE(w.player->IsPlaying());
        w.player->ReportError(code);
        ASSERT_EQ(fakes::MessageBox().calls.size(), 1);
        EXPECT_TRUE(
            fakes::MessageBox().calls[0].text.startsWith("There is no sound output to play \"" + good + "\" on."));
        EXPECT_EQ(fakes::MessageBox().calls[0].buttons, vbOKOnly | vbExclamation);
    }
    fakes::MessageBox().calls.clear();
    {
        // SDL is opened when sound is first played: a machine without it is told so
        sdl::SdlLibrary().SetFileName(QStringLiteral("libSDL2-not-installed.so.0"));
        WatchedPlayer w;
        const qint32 code = w.player->Play(good, -1);
        sdl::SdlLibrary().SetFileName(QString());
        EXPECT_NE(code, 0);
        EXPECT_FALSE(w.player->IsPlaying());
        w.player->ReportError(code);
        ASSERT_EQ(fakes::MessageBox().calls.size(), 1);
        EXPECT_EQ(fakes::MessageBox().calls[0].text,
                  "There is no sound output to play \"" + good
                      + "\" on.\r\n\r\nNo sound system can be opened: the library libSDL2-2.0.so.0 is not installed.");
    }
    // a device number that is not there plays on the default device
    WatchedPlayer w;
    EXPECT_EQ(w.player->Play(good, 99), 0);
    w.player->StopPlay();
}

TEST(Player, AFileDeletedWhilePlayingEndsCleanly)
{
    const QString path = fixtures::WriteWav(testenv::NewFolder("deleted") + "tone.wav", 22050, 2, 16, 0.8);
    WatchedPlayer w;
    ASSERT_EQ(w.player->Play(path, -1), 0);
    pump(100);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(WaitUntil([&] { return !w.ends.isEmpty(); }, 5000));
    EXPECT_EQ(w.ends, QList<bool>{true});
    EXPECT_TRUE(fakes::MessageBox().calls.isEmpty());
}

TEST(Player, AFileThatCannotBeDecodedPartWayEndsWithAnError)
{
    const QString folder = testenv::NewFolder("damaged");
    const QString mp3 = fixtures::WriteMp3(folder + "tone.mp3", 44100, 2, 4.0, 128);
    ASSERT_FALSE(mp3.isEmpty());
    QByteArray bytes = testenv::ReadFile(mp3);
    // the second half is noise that holds no frames
    for (qsizetype i = bytes.size() / 2; i < bytes.size(); ++i)
        bytes[i] = char((i * 7919) & 0x7F);
    testenv::WriteFile(mp3, bytes);
    WatchedPlayer w;
    ASSERT_EQ(w.player->Play(mp3, -1), 0);
    ASSERT_TRUE(WaitUntil([&] { return !w.ends.isEmpty(); }, 10000));
    EXPECT_EQ(w.ends, QList<bool>{false}); // not a natural end: no next item follows
    EXPECT_FALSE(w.player->IsPlaying());
    ASSERT_EQ(fakes::MessageBox().calls.size(), 1);
    EXPECT_TRUE(fakes::MessageBox().calls[0].text.startsWith("\"" + mp3 + "\" cannot be played to its end."))
        << fakes::MessageBox().calls[0].text.toStdString();
}

// Real MP3 files with odd tags, broken frames and lengths their headers overstate: each is
// refused or plays to one end, without a crash or a hang. (Played as fast as the disk driver
// takes them, into nothing.)
TEST(Player, RealWorldMp3FilesEachEndOnce)
{
    const DiskAudio disk(QString(), QStringLiteral("/dev/null"), 2);
    const QDir dir(QStringLiteral(CORVANE_TESTDATA "/mp3-tags"));
    int played = 0;
    for (const QString &name : dir.entryList(QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        WatchedPlayer w;
        if (w.player->Play(dir.filePath(name), -1) != 0)
            continue;
        ++played;
        EXPECT_TRUE(WaitUntil([&] { return !w.ends.isEmpty(); }, 10000));
        pump(50);
        EXPECT_EQ(w.ends.size(), 1);
        EXPECT_FALSE(w.player->IsPlaying());
    }
    EXPECT_GE(played, 10);
}
