/*
 * Checks what a player engine reports after OpenFile without playing anything: length, sample
 * rate, channels and bitrate for WAV, MP3 and VOX files written by the fixtures. It also checks
 * that inputs which are not audio are refused, that a folder of real MP3 files gives sane values,
 * and how FormatSeconds writes its text. Each test builds one engine through NewPlayer and reuses
 * it across its cases, so every OpenFile has to replace what the call before it reported.
 */
#include "engines/Engines.h"
#include "engines/PlayerEngine.h"
#include "support/AudioFixtures.h"
#include "support/Mp3Fixture.h"
#include "support/TestEnv.h"

#include <QDir>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Owns the engine from Engines::NewPlayerEngine, so it is deleted when a test returns, including
// after a failed ASSERT.
std::unique_ptr<PlayerEngine> NewPlayer()
{
    return std::unique_ptr<PlayerEngine>(Engines::NewPlayerEngine(nullptr));
}

} // namespace

TEST(PlayerProbe, DescribesWavFiles)
{
    struct Case {
        qint32 rate, channels;
        double seconds;
        qint32 kbits;
    };
    const QString folder = testenv::NewFolder(QStringLiteral("wav"));
    auto player = NewPlayer();
    // The expected kbits are the 16-bit PCM rate, rate × channels × 16 / 1000. For example,
    // 44100×2×16 = 1411200 gives 1411 and 8000×16 = 128000 gives 128. 22050×16 = 352800 expects
    // 353, so the figure is rounded, not cut off.
    for (const Case &c : {Case{44100, 2, 1.0, 1411}, Case{8000, 1, 0.5, 128}, Case{22050, 1, 1.5, 353}}) {
        const QString path = fixtures::WriteWav(folder + QStringLiteral("%1-%2.wav").arg(c.rate).arg(c.channels),
                                                c.rate, c.channels, 16, c.seconds);
        SCOPED_TRACE(path.toStdString());
        ASSERT_EQ(player->OpenFile(path), 0);
        // A WAV length has to match to within a millisecond.
        EXPECT_NEAR(player->LengthSeconds(), c.seconds, 0.001);
        EXPECT_EQ(player->Samples(), c.rate);
        EXPECT_EQ(player->Channels(), c.channels);
        EXPECT_EQ(player->Bitrate(), c.kbits);
    }
    EXPECT_FALSE(player->IsPlaying());
}

TEST(PlayerProbe, DescribesMp3Files)
{
    const QString folder = testenv::NewFolder(QStringLiteral("mp3"));
    const QString stereo = fixtures::WriteMp3(folder + QStringLiteral("stereo.mp3"), 44100, 2, 1.0, 128);
    const QString mono = fixtures::WriteMp3(folder + QStringLiteral("mono.mp3"), 22050, 1, 2.0, 64);
    ASSERT_FALSE(stereo.isEmpty());
    ASSERT_FALSE(mono.isEmpty());
    auto player = NewPlayer();

    ASSERT_EQ(player->OpenFile(stereo), 0);
    // MP3 lengths are held only to within 0.1 s, far looser than the WAV check.
    EXPECT_NEAR(player->LengthSeconds(), 1.0, 0.1);
    EXPECT_EQ(player->Samples(), 44100);
    EXPECT_EQ(player->Channels(), 2);
    EXPECT_EQ(player->Bitrate(), 128);

    ASSERT_EQ(player->OpenFile(mono), 0);
    EXPECT_NEAR(player->LengthSeconds(), 2.0, 0.1);
    EXPECT_EQ(player->Samples(), 22050);
    EXPECT_EQ(player->Channels(), 1);
    EXPECT_EQ(player->Bitrate(), 64);
}

TEST(PlayerProbe, VoxIsEightKilohertzMonoAdpcm)
{
    const QString path =
        fixtures::WriteVox(testenv::NewFolder(QStringLiteral("vox")) + QStringLiteral("speech.vox"), 4.0);
    auto player = NewPlayer();
    ASSERT_EQ(player->OpenFile(path), 0);
    // A VOX file has no header. 32 kbit/s at 8000 Hz mono is 4 bits a sample, and the length must
    // match exactly.
    EXPECT_DOUBLE_EQ(player->LengthSeconds(), 4.0);
    EXPECT_EQ(player->Samples(), 8000);
    EXPECT_EQ(player->Channels(), 1);
    EXPECT_EQ(player->Bitrate(), 32);
}

// A file the player cannot open must not show the values of the file opened before it.
TEST(PlayerProbe, RefusesWhatIsNotAudioAndForgetsTheLastFile)
{
    const QString folder = testenv::NewFolder(QStringLiteral("notaudio"));
    const QString good = fixtures::WriteWav(folder + QStringLiteral("good.wav"), 44100, 2, 16, 0.5);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png.append(QByteArray(200, '\0'));
    // Each path fails in a different way: text named .mp3, non-audio bytes named .wav, two empty
    // files, a RIFF header with nothing after it, a path that does not exist, and a folder.
    const QStringList refused = {
        testenv::WriteFile(folder + QStringLiteral("notes.mp3"), "These are notes, not sound.\r\n"),
        testenv::WriteFile(folder + QStringLiteral("picture.wav"), png),
        testenv::WriteFile(folder + QStringLiteral("empty.wav"), QByteArray()),
        testenv::WriteFile(folder + QStringLiteral("empty.vox"), QByteArray()),
        testenv::WriteFile(folder + QStringLiteral("header-only.wav"), QByteArray("RIFF\x24\0\0\0WAVE", 12)),
        folder + QStringLiteral("missing.wav"),
        folder,
    };
    auto player = NewPlayer();
    for (const QString &path : refused) {
        SCOPED_TRACE(path.toStdString());
        // Opening the good file before each refusal is what gives the test its point: a refused
        // OpenFile must reset every value to zero rather than keep the previous file's.
        ASSERT_EQ(player->OpenFile(good), 0);
        EXPECT_NE(player->OpenFile(path), 0);
        EXPECT_EQ(player->LengthSeconds(), 0.0);
        EXPECT_EQ(player->Samples(), 0);
        EXPECT_EQ(player->Bitrate(), 0);
        EXPECT_EQ(player->Channels(), 0);
    }
}

// Real MP3 files with odd tags and broken frames: answered without a crash, and sanely.
TEST(PlayerProbe, RealWorldMp3FilesGiveSaneValues)
{
    auto player = NewPlayer();
    const QDir dir(QStringLiteral(CORVANE_TESTDATA "/mp3-tags"));
    const QStringList files = dir.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        // Files the engine refuses are skipped, and only accepted ones have their values checked.
        if (player->OpenFile(dir.filePath(name)) != 0)
            continue;
        EXPECT_TRUE(std::isfinite(player->LengthSeconds()));
        EXPECT_GE(player->LengthSeconds(), 0.0);
        EXPECT_LT(player->LengthSeconds(), 86400.0); // a cut file may keep its header's length
        EXPECT_GT(player->Samples(), 0);
        EXPECT_GE(player->Bitrate(), 0);
        EXPECT_GE(player->Channels(), 1);
    }
}

TEST(PlayerProbe, FormatsSecondsAsHoursMinutesSeconds)
{
    auto player = NewPlayer();
    // 36061 = 10×3600 + 60 + 1 gives 10:01:01, with the hours not padded. A negative input such as
    // -5 comes out as 0:00:00.
    const QList<QPair<qint32, QString>> cases = {{0, "0:00:00"},    {59, "0:00:59"},     {205, "0:03:25"},
                                                 {3600, "1:00:00"}, {36061, "10:01:01"}, {-5, "0:00:00"}};
    for (const auto &c : cases)
        EXPECT_EQ(player->FormatSeconds(c.first), c.second) << c.first;
}
