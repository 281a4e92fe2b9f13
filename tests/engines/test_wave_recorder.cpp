/*
 * Exercises the wave recorder engine end to end: recording captured PCM into a WAV file, the level
 * meter, pausing and stopping, refused starts, device listing, time formatting, reading a WAV's
 * format, and playback. Recording tests write raw PCM as the input file of a DiskAudio object,
 * start the recorder on a path, and poll the file's size until enough data has landed. They then
 * stop and wait for DoneRecord before reading the file back. Playback tests write a fixture WAV,
 * start it and wait for DonePlay. The helpers le16 and le32 read header fields at byte offsets of
 * the canonical 44-byte header.
 */
#include "support/DiskAudio.h"

#include "engines/Engines.h"
#include "engines/WaveRecorderEngine.h"
#include "support/AudioFixtures.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Takes ownership of the engine the factory returns, created with a null parent, so each test's
// recorder is destroyed when it leaves scope.
std::unique_ptr<WaveRecorderEngine> NewRecorder()
{
    return std::unique_ptr<WaveRecorderEngine>(Engines::NewWaveRecorderEngine(nullptr));
}

quint16 le16(const QByteArray &b, int at)
{
    // Reads two bytes at offset `at` as little-endian with no bounds check, so the caller must
    // keep at + 2 within the array.
    return qFromLittleEndian<quint16>(b.constData() + at);
}
quint32 le32(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// Raw 44.1 kHz 16-bit stereo PCM for the capture side: the fixture's ramp, silence, or a square
// wave at full scale.
enum class Feed { Ramp, Silence, FullScale };
QByteArray feedPcm(Feed feed, double seconds)
{
    if (feed == Feed::Ramp)
        return fixtures::WavBytes(44100, 2, 16, seconds, fixtures::Wave::Ramp).mid(44);
    const int frames = int(44100 * seconds);
    // Each frame is 4 bytes (two 16-bit channels), so 3 seconds give 132300 frames and 529200 zero
    // bytes, which is already the silence feed.
    QByteArray pcm(frames * 4, '\0');
    if (feed == Feed::FullScale) {
        for (int i = 0; i < frames; ++i) {
            // The sign flips every 50 frames: frames 0-49 hold -32768, frames 50-99 hold 32767,
            // and both channels of a frame carry the same value.
            const qint16 v = (i / 50) % 2 ? qint16(32767) : qint16(-32768);
            for (int c = 0; c < 2; ++c)
                qToLittleEndian(v, pcm.data() + i * 4 + c * 2);
        }
    }
    return pcm;
}

// A header that describes the file as it stands: RIFF size = file - 8, data size = file - 44.
void ExpectWholeHeader(const QByteArray &file)
{
    ASSERT_GE(file.size(), 44);
    EXPECT_EQ(file.left(4), "RIFF");
    EXPECT_EQ(file.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(file.mid(36, 4), "data");
    // For a 1044-byte file the RIFF size must read 1036 and the data size 1000, so any stray bytes
    // past the data would fail here.
    EXPECT_EQ(le32(file, 4), quint32(file.size() - 8));
    EXPECT_EQ(le32(file, 40), quint32(file.size() - 44));
}

// What one recording leaves: the finished file's bytes and every MeterLevel value emitted, in
// arrival order.
struct Recorded {
    QByteArray file;
    QList<int> levels;
};

// Records from the disk driver's capture file for a little over `bytes` of data.
Recorded Record(const QByteArray &fed, qint64 bytes, const QString &folder)
{
    Recorded r;
    const QString in = testenv::WriteFile(folder + QStringLiteral("in.raw"), fed);
    const QString path = folder + QStringLiteral("take.wav");
    DiskAudio disk(in, folder + QStringLiteral("out.raw"), 5);
    EXPECT_TRUE(disk.ok());
    auto rec = NewRecorder();
    // The spy is attached before RecordStart so that an early DoneRecord is not missed.
    QSignalSpy done(rec.get(), &WaveRecorderEngine::DoneRecord);
    // The lambda captures r by reference; rec is declared after r, so it is destroyed first and no
    // level can arrive once r is gone.
    QObject::connect(rec.get(), &WaveRecorderEngine::MeterLevel, [&r](qint16 level) { r.levels << level; });
    rec->SetMeterIn(true);
    qint32 device = -1;
    WaveFormatRecord format;
    EXPECT_EQ(rec->RecordStart(device, path, format, 1600), 0);
    // Polls for up to 20 seconds until the file holds the 44-byte header plus `bytes`; recording
    // continues until stopped, so the file ends a little longer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(path).size() >= 44 + bytes; }, 20000));
    rec->RecordStop();
    // The file is read only after DoneRecord, and the callers' header checks rely on the sizes
    // being final by then.
    EXPECT_TRUE(done.wait(5000));
    QTest::qWait(20); // meter events queued before the end
    r.file = testenv::ReadFile(path);
    return r;
}

} // namespace

TEST(WaveRecorder, RecordsTheFedPcmIntoAWavFile)
{
    const QString folder = testenv::NewFolder(QStringLiteral("record"));
    const QByteArray fed = feedPcm(Feed::Ramp, 4.0);
    // A file that is already there is replaced.
    testenv::WriteFile(folder + QStringLiteral("take.wav"), QByteArray(100000, 'x'));
    // 44100 * 4 / 2 = 88200 bytes, half a second of stereo 16-bit audio; the 100000-byte file
    // written before is longer, so if it were not replaced, ExpectWholeHeader would see leftover
    // bytes.
    const Recorded r = Record(fed, 44100 * 4 / 2, folder);
    ExpectWholeHeader(r.file);
    EXPECT_EQ(le16(r.file, 20), 1);
    EXPECT_EQ(le16(r.file, 22), 2);
    EXPECT_EQ(le32(r.file, 24), 44100u);
    // 176400 is 44100 frames per second times the 4-byte block align checked next.
    EXPECT_EQ(le32(r.file, 28), 176400u);
    EXPECT_EQ(le16(r.file, 32), 4);
    EXPECT_EQ(le16(r.file, 34), 16);
    const QByteArray data = r.file.mid(44);
    ASSERT_GE(data.size(), 44100 * 4 / 2);
    ASSERT_LE(data.size(), fed.size());
    // The data must be a prefix of the feed: nothing dropped, reordered or converted from the
    // first sample on.
    EXPECT_TRUE(data == fed.left(data.size())) << "the recording is not the fed PCM";
}

TEST(WaveRecorder, MeterShowsEachBlocksPeak)
{
    struct Case {
        Feed feed;
        int low, high;
    };
    // Silence must read exactly 0 and the full-scale square exactly 120 on every reported block.
    for (const Case &c : {Case{Feed::Silence, 0, 0}, Case{Feed::FullScale, 120, 120}}) {
        // 44100 bytes is a quarter second; each case gets a fresh folder so the first case's files
        // do not carry over.
        const Recorded r = Record(feedPcm(c.feed, 3.0), 44100, testenv::NewFolder(QStringLiteral("meter")));
        ASSERT_FALSE(r.levels.isEmpty());
        for (int level : r.levels) {
            EXPECT_GE(level, c.low);
            EXPECT_LE(level, c.high);
        }
    }
}

// The sizes are written after every block: the file read while recording is a valid WAV.
TEST(WaveRecorder, TheFileIsValidWhileRecordingAndPausedTimeRecordsNothing)
{
    const QString folder = testenv::NewFolder(QStringLiteral("live"));
    const QByteArray fed = feedPcm(Feed::Ramp, 6.0);
    const QString in = testenv::WriteFile(folder + QStringLiteral("in.raw"), fed);
    const QString path = folder + QStringLiteral("live.wav");
    DiskAudio disk(in, folder + QStringLiteral("out.raw"), 5);
    ASSERT_TRUE(disk.ok());
    auto rec = NewRecorder();
    qint32 device = 0;
    WaveFormatRecord format;
    ASSERT_EQ(rec->RecordStart(device, path, format, 1600), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(path).size() > 44 + 20000; }, 20000));
    for (int look = 0; look < 5; ++look) {
        // The header first: a block may be on disk a moment before the sizes that count it,
        // never after.
        const QByteArray header = testenv::ReadFile(path).left(44);
        const QByteArray now = testenv::ReadFile(path);
        // Sizes come from the header read first, so they can only undercount the body read just
        // after it.
        const quint32 stated = le32(header, 40);
        EXPECT_LE(qint64(stated), now.size() - 44);
        // stated + 36 is the RIFF size: the 44-byte header minus the 8 bytes of the RIFF id and
        // size field.
        EXPECT_EQ(le32(header, 4), stated + 36);
        // Only the counted bytes are compared, since bytes beyond them may belong to a block still
        // being written.
        EXPECT_TRUE(now.mid(44, int(stated)) == fed.left(int(stated)));
        QTest::qWait(30);
    }
    rec->RecordPause();
    EXPECT_TRUE(rec->IsRecordPaused());
    QTest::qWait(100);
    // Measured 100 ms after the pause so that any write already under way has finished.
    const qint64 pausedAt = QFileInfo(path).size();
    QTest::qWait(200);
    EXPECT_EQ(QFileInfo(path).size(), pausedAt);
    rec->RecordUnPause();
    EXPECT_FALSE(rec->IsRecordPaused());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(path).size() > pausedAt + 20000; }, 20000));
    QSignalSpy done(rec.get(), &WaveRecorderEngine::DoneRecord);
    rec->RecordStop();
    ASSERT_TRUE(done.wait(5000));
    const QByteArray file = testenv::ReadFile(path);
    ExpectWholeHeader(file);
    // What came before the pause, then the capture from where it went on: SDL drops at most the
    // block that was on its way when the pause came.
    const qsizetype before = pausedAt - 44;
    EXPECT_TRUE(file.mid(44, before) == fed.left(before));
    const QByteArray after = file.mid(pausedAt);
    // The first 64 bytes written after the pause are searched for in the feed from `before` on,
    // locating where capture went on.
    const qsizetype resumedAt = fed.indexOf(after.left(64), before);
    ASSERT_GE(resumedAt, before);
    EXPECT_LE(resumedAt - before, 2 * 8192);
    // From that point the rest of the file must match the feed byte for byte.
    EXPECT_TRUE(fed.mid(resumedAt, after.size()) == after);
    rec->RecordStop(); // nothing records: no second DoneRecord
    QTest::qWait(50);
    EXPECT_EQ(done.count(), 1);
}

TEST(WaveRecorder, AStartThatFailsLeavesTheOldFileAndRaisesNothing)
{
    const QString folder = testenv::NewFolder(QStringLiteral("refused"));
    const QString path = testenv::WriteFile(folder + QStringLiteral("keep.wav"), QByteArray("old contents"));
    auto rec = NewRecorder();
    QSignalSpy done(rec.get(), &WaveRecorderEngine::DoneRecord);
    struct Case {
        const char *what;
        qint32 device;
        quint16 tag, bits;
    };
    // The same path is used for every case and must still hold its old bytes after each refusal.
    for (const Case &c : {Case{"no such device", 7, 1, 16}, Case{"not PCM", -1, 2, 16}, Case{"12 bits", -1, 1, 12}}) {
        SCOPED_TRACE(c.what);
        qint32 device = c.device;
        WaveFormatRecord format;
        format.wFormatTag = c.tag;
        format.wBitsPerSample = c.bits;
        EXPECT_NE(rec->RecordStart(device, path, format, 1600), 0);
        EXPECT_EQ(testenv::ReadFile(path), "old contents");
    }
    qint32 device = -1;
    WaveFormatRecord format;
    // A path inside a folder that does not exist and an empty path must be refused too.
    EXPECT_NE(rec->RecordStart(device, folder + QStringLiteral("no/such/folder/x.wav"), format, 1600), 0);
    EXPECT_NE(rec->RecordStart(device, QString(), format, 1600), 0);
    QTest::qWait(50);
    // No refused start may raise DoneRecord or leave the recorder paused.
    EXPECT_EQ(done.count(), 0);
    EXPECT_FALSE(rec->IsRecordPaused());
}

TEST(WaveRecorder, ListsTheCaptureDevices)
{
    auto rec = NewRecorder();
    const qint32 count = rec->NumDevices(WaveRecorderEngine::KindInput);
    ASSERT_GE(count, 1); // the dummy driver's capture device
    for (qint32 i = 0; i < count; ++i) {
        WaveDeviceRecord caps;
        rec->DeviceCaps(i, caps, WaveRecorderEngine::KindInput);
        EXPECT_FALSE(caps.Name.isEmpty());
        EXPECT_GT(caps.Channels, 0);
    }
    qint32 beyond = count;
    WaveDeviceRecord caps;
    caps.Name = QStringLiteral("stale");
    // Asking past the last device must clear the caps; the "stale" name shows they were not left
    // untouched.
    rec->DeviceCaps(beyond, caps, WaveRecorderEngine::KindInput);
    EXPECT_TRUE(caps.Name.isEmpty());
}

TEST(WaveRecorder, FormatTime)
{
    auto rec = NewRecorder();
    const QList<QPair<qint32, QString>> cases = {
        {0, "0:00:00"}, {30, "0:00:30"}, {61, "0:01:01"}, {3599, "0:59:59"}, {36000, "10:00:00"}};
    for (const auto &c : cases)
        EXPECT_EQ(rec->FormatTime(c.first), c.second) << c.first;
}

TEST(WaveRecorder, GetFileInfoDescribesAWavFile)
{
    const QString folder = testenv::NewFolder(QStringLiteral("info"));
    const QString path = fixtures::WriteWav(folder + QStringLiteral("mono.wav"), 22050, 1, 8, 2.5);
    auto rec = NewRecorder();
    WaveFileInfo info;
    ASSERT_EQ(rec->GetFileInfo(path, info), 0);
    EXPECT_EQ(info.wFormatTag, 1);
    EXPECT_EQ(info.nChannels, 1);
    EXPECT_EQ(info.nSamplesPerSec, 22050u);
    // 8-bit mono has a block align of 1, so average bytes per second equals the 22050 rate.
    EXPECT_EQ(info.nAvgBytesPerSec, 22050u);
    EXPECT_EQ(info.nBlockAlign, 1);
    EXPECT_EQ(info.wBitsPerSample, 8);
    EXPECT_EQ(info.FileName, "mono.wav");
    // FilePath carries no trailing slash, while the folder from NewFolder ends in one.
    EXPECT_EQ(info.FilePath + QLatin1Char('/'), folder);
    // 2.5 seconds reads as 2, so the length is cut to whole seconds.
    EXPECT_EQ(info.SecondsLength, 2);

    const QString text = testenv::WriteFile(folder + QStringLiteral("text.wav"), "not a wave file at all");
    EXPECT_NE(rec->GetFileInfo(text, info), 0);
    // A failed read resets SecondsLength to 0 even though the earlier call had filled it.
    EXPECT_EQ(info.SecondsLength, 0);
    EXPECT_NE(rec->GetFileInfo(folder + QStringLiteral("missing.wav"), info), 0);
    EXPECT_NE(rec->GetFileInfo(folder, info), 0);
}

TEST(WaveRecorder, PlaybackWritesTheFilesSamples)
{
    const QString folder = testenv::NewFolder(QStringLiteral("play"));
    const QByteArray wav = fixtures::WavBytes(44100, 2, 16, 1.0, fixtures::Wave::Sine);
    const QString path = testenv::WriteFile(folder + QStringLiteral("sine.wav"), wav);
    const QString out = folder + QStringLiteral("out.raw");
    {
        // The inner scope destroys DiskAudio and the recorder before the output file is read
        // below.
        DiskAudio disk(folder + QStringLiteral("in.raw"), out, 2);
        ASSERT_TRUE(disk.ok());
        auto rec = NewRecorder();
        QSignalSpy done(rec.get(), &WaveRecorderEngine::DonePlay);
        ASSERT_EQ(rec->PlayStart(path, -1, 8000), 0);
        EXPECT_TRUE(rec->IsPlaying());
        // Starting again while playing must fail without disturbing the running playback, which
        // still ends with a single DonePlay.
        EXPECT_NE(rec->PlayStart(path, -1, 8000), 0); // a running playback is not restarted
        ASSERT_TRUE(done.wait(20000));
        EXPECT_FALSE(rec->IsPlaying());
        EXPECT_EQ(rec->PlayPosition(), 100);
        EXPECT_EQ(rec->PlaySeconds(), 1);
        rec->PlayStop();
        EXPECT_EQ(rec->PlayPosition(), 0);
        QTest::qWait(20);
        EXPECT_EQ(done.count(), 1);
    }
    // The file's samples must show up in the output with silence around them.
    EXPECT_TRUE(PlayedAmidSilence(testenv::ReadFile(out), wav.mid(44)));
}

TEST(WaveRecorder, StopAndPauseOfAPlayback)
{
    const QString folder = testenv::NewFolder(QStringLiteral("stop"));
    const QString path = fixtures::WriteWav(folder + QStringLiteral("long.wav"), 8000, 1, 16, 5.0);
    auto rec = NewRecorder(); // dummy driver: real time
    QSignalSpy done(rec.get(), &WaveRecorderEngine::DonePlay);
    ASSERT_EQ(rec->PlayStart(path, 0, 8000), 0);
    rec->PlayPause();
    EXPECT_TRUE(rec->IsPlaying());
    QTest::qWait(100);
    const qint32 pausedAt = rec->PlayPosition();
    QTest::qWait(300);
    // While paused the position must not move over 300 ms.
    EXPECT_EQ(rec->PlayPosition(), pausedAt);
    rec->PlayUnPause();
    // Stopping an unpaused playback returns 0 and still raises DonePlay exactly once.
    EXPECT_EQ(rec->PlayStop(), 0);
    EXPECT_FALSE(rec->IsPlaying());
    ASSERT_TRUE(done.wait(2000));
    EXPECT_EQ(done.count(), 1);
    EXPECT_NE(rec->PlayStart(folder + QStringLiteral("none.wav"), 0, 8000), 0);
    // A 4-byte file holding only "RIFF" is refused like a missing one.
    EXPECT_NE(rec->PlayStart(testenv::WriteFile(folder + QStringLiteral("bad.wav"), "RIFF"), 0, 8000), 0);
    rec->Close();
}

// A file cut short while it plays (another program rewrote it) ends the playback there.
TEST(WaveRecorder, PlaybackOfAFileCutShortUnderneathEnds)
{
    const QString folder = testenv::NewFolder(QStringLiteral("cut"));
    const QString path = fixtures::WriteWav(folder + QStringLiteral("cut.wav"), 8000, 1, 16, 5.0);
    auto rec = NewRecorder();
    QSignalSpy done(rec.get(), &WaveRecorderEngine::DonePlay);
    ASSERT_EQ(rec->PlayStart(path, -1, 8000), 0);
    QTest::qWait(100);
    // Five seconds of 8 kHz 16-bit mono is 80000 bytes of data, so cutting the file to 1000 bytes
    // after 100 ms leaves playback short of the end.
    ASSERT_TRUE(QFile::resize(path, 1000));
    ASSERT_TRUE(done.wait(3000));
    EXPECT_FALSE(rec->IsPlaying());
    // Ending early leaves the position below the 100 a finished playback reports.
    EXPECT_LT(rec->PlayPosition(), 100);
}
