/*
 * Exercises the editor engine through the Editor harness, which opens files, drags selections
 * across the window, saves millisecond ranges and records the events it sees by name. The tests
 * check how a file is described, sample-exact saves, zoom, playback through SDL into a DiskAudio
 * sink, failure codes and the bounded waveform peak store. Each test writes its own WAV or MP3
 * fixtures into a fresh folder, then reads the results back as raw bytes and compares them with
 * slices of the source, using the header readers and the frame slicer below.
 */
#include "support/DiskAudio.h"

#include "engines/EditorEngine.h"
#include "engines/Engines.h"
#include "engines/sdl/SdlEditorEngine.h"
#include "engines/sdl/WaveformPeaks.h"
#include "support/AudioFixtures.h"
#include "support/EditorHarness.h"
#include "support/Mp3Fixture.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>

#include <memory>

namespace {

using fixtures::Editor;

// Reads a little-endian 16-bit WAV header field at byte offset at, such as the format tag at 20,
// the channel count at 22 or the bits per sample at 34.
quint16 le16(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}
// Reads a little-endian 32-bit field, such as the RIFF size at 4, the sample rate at 24 or the
// data size at 40.
quint32 le32(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// The data of a PCM WAV file as the fixtures and the editor write it (44-byte header).
QByteArray Frames(const QByteArray &wav, qint64 first, qint64 count, int frameBytes)
{
    // Skips the header, then cuts whole frames; for example first 66150, count 110250 and 4-byte
    // frames give 441000 bytes starting at byte 264644.
    return wav.mid(44 + int(first * frameBytes), int(count * frameBytes));
}

} // namespace

// Five seconds at 44100 Hz is 220500 frames, and after opening, the selection spans all of them.
TEST(EditorEngine, AFiveSecondFileIsDescribedAndWhollySelected)
{
    const QString folder = testenv::NewFolder(QStringLiteral("editor"));
    const QString path = fixtures::WriteWav(folder + QStringLiteral("five.wav"), 44100, 2, 16, 5.0);
    Editor ed;
    QSignalSpy progress(ed.engine.get(), &EditorEngine::Progress);
    ASSERT_TRUE(ed.Open(path));
    EXPECT_EQ(ed.events, (QStringList{"FileInfo", "OpenDone"}));
    EXPECT_EQ(ed.info.rate, 44100);
    EXPECT_EQ(ed.info.bits, 16);
    EXPECT_EQ(ed.info.channels, 2);
    EXPECT_EQ(ed.info.seconds, 5);
    EXPECT_EQ(ed.info.total, 220500);
    ASSERT_FALSE(progress.isEmpty());
    // The last progress report is 100, so the reading ran to completion.
    EXPECT_EQ(progress.last().at(0).toInt(), 100);
    auto *sdl = static_cast<SdlEditorEngine *>(ed.engine.get());
    EXPECT_EQ(sdl->SelectionStart(), 0);
    EXPECT_EQ(sdl->SelectionEnd(), 220500);
}

// 1500 to 4000 ms of a 44.1 kHz source are frames 66150 to 176399, whether chosen with the
// mouse (the window then passes start 1500 and length 2500) or given directly.
TEST(EditorEngine, SavesTheSelectedMillisecondsSampleExact)
{
    const QString folder = testenv::NewFolder(QStringLiteral("save"));
    const QByteArray source = fixtures::WavBytes(44100, 2, 16, 5.0, fixtures::Wave::Ramp);
    const QString path = testenv::WriteFile(folder + QStringLiteral("ramp.wav"), source);
    Editor ed;
    ASSERT_TRUE(ed.Open(path));
    ed.Drag(300, 800); // 220.5 frames a pixel
    ASSERT_FALSE(ed.selections.isEmpty());
    // The four values are the start frame, the end frame, the start ms and the end ms; 300 × 220.5
    // = 66150 and 800 × 220.5 = 176400, which is 1500 and 4000 ms.
    EXPECT_EQ(ed.selections.last(), (QList<qint64>{66150, 176400, 1500, 4000}));

    const QString out = folder + QStringLiteral("cut.wav");
    EXPECT_EQ(ed.Save(path, out, 1500, 2500), "SaveDone");
    const QByteArray saved = testenv::ReadFile(out);
    // 110250 frames of 2 channels × 2 bytes, plus the 44-byte header.
    ASSERT_EQ(saved.size(), 44 + (176400 - 66150) * 4);
    EXPECT_EQ(saved.left(4), "RIFF");
    // The RIFF size counts everything after its own 8 bytes; offset 40 holds the data size.
    EXPECT_EQ(le32(saved, 4), quint32(saved.size() - 8));
    EXPECT_EQ(le16(saved, 20), 1);
    EXPECT_EQ(le16(saved, 22), 2);
    EXPECT_EQ(le32(saved, 24), 44100u);
    EXPECT_EQ(le16(saved, 34), 16);
    EXPECT_EQ(le32(saved, 40), quint32(saved.size() - 44));
    EXPECT_TRUE(saved.mid(44) == Frames(source, 66150, 176400 - 66150, 4));
}

TEST(EditorEngine, SavesKeepTheSourcesOwnSamples)
{
    struct Case {
        int rate, channels, bits;
        qint32 startMs, lengthMs;
        qint64 first, count;
    };
    const QString folder = testenv::NewFolder(QStringLiteral("shapes"));
    // No Open comes before Save here, so saving reads the source by itself. At 22050 Hz, 1 ms maps
    // to frame 22 and the end at 1000 ms maps to frame 22050, leaving 22028 frames; at 8000 Hz,
    // 250 ms maps to frame 2000 and 500 ms to 4000 frames.
    for (const Case &c : {Case{8000, 1, 8, 250, 500, 2000, 4000}, Case{22050, 1, 16, 1, 999, 22, 22028},
                          Case{48000, 2, 16, 0, 1000, 0, 48000}}) {
        SCOPED_TRACE(QStringLiteral("%1 Hz %2 bits").arg(c.rate).arg(c.bits).toStdString());
        const QByteArray source = fixtures::WavBytes(c.rate, c.channels, c.bits, 1.5, fixtures::Wave::Ramp);
        const QString path = testenv::WriteFile(folder + QStringLiteral("%1-%2.wav").arg(c.rate).arg(c.bits), source);
        const QString out = folder + QStringLiteral("out-%1-%2.wav").arg(c.rate).arg(c.bits);
        Editor ed;
        EXPECT_EQ(ed.Save(path, out, c.startMs, c.lengthMs), "SaveDone");
        const QByteArray saved = testenv::ReadFile(out);
        EXPECT_EQ(le16(saved, 34), c.bits);
        EXPECT_EQ(le32(saved, 24), quint32(c.rate));
        EXPECT_TRUE(saved.mid(44) == Frames(source, c.first, c.count, c.channels * c.bits / 8));
    }
}

// The window shows the whole file as whole seconds × 1000: saving that untouched selection keeps
// the last fraction of a second. A selection the user made is taken as it is.
TEST(EditorEngine, AnUntouchedWholeFileSelectionSavesToTheLastSample)
{
    const QString folder = testenv::NewFolder(QStringLiteral("whole"));
    const QByteArray source = fixtures::WavBytes(22050, 1, 16, 2.5, fixtures::Wave::Ramp);
    const QString path = testenv::WriteFile(folder + QStringLiteral("two-and-a-half.wav"), source);
    Editor ed;
    ASSERT_TRUE(ed.Open(path));
    // 55125 frames at 22050 Hz is 2.5 s, reported as 2 whole seconds.
    ASSERT_EQ(ed.info.seconds, 2);
    const QString whole = folder + QStringLiteral("whole.wav");
    EXPECT_EQ(ed.Save(path, whole, 0, ed.info.seconds * 1000), "SaveDone");
    // The untouched 0 to 2000 ms range saves all 55125 frames, so the output is byte-identical to
    // the source.
    EXPECT_TRUE(testenv::ReadFile(whole) == source);

    // Dragged to the very end: the end rounds up, so nothing is lost either.
    ed.Drag(400, 1000);
    ASSERT_FALSE(ed.selections.isEmpty());
    // The drag ends on the last pixel, so the end frame is 55125, which is 2500 ms.
    EXPECT_EQ(ed.selections.last().at(1), 55125);
    EXPECT_EQ(ed.selections.last().at(3), 2500);
    // Now the user's selection stands: 0 to 2000 ms is exactly two seconds.
    const QString two = folder + QStringLiteral("two.wav");
    EXPECT_EQ(ed.Save(path, two, 0, 2000), "SaveDone");
    // Once the user has made a selection, 0 to 2000 ms is taken literally: 44100 mono 16-bit
    // frames.
    EXPECT_TRUE(testenv::ReadFile(two).mid(44) == Frames(source, 0, 44100, 2));
}

TEST(EditorEngine, SavingOverTheSourceIsSafe)
{
    const QString folder = testenv::NewFolder(QStringLiteral("over"));
    const QByteArray source = fixtures::WavBytes(8000, 1, 16, 3.0, fixtures::Wave::Ramp);
    const QString path = testenv::WriteFile(folder + QStringLiteral("self.wav"), source);
    Editor ed;
    ASSERT_TRUE(ed.Open(path));
    EXPECT_EQ(ed.Save(path, path, 1000, 1000), "SaveDone");
    // At 8000 Hz, 1000 ms starts at frame 8000 and lasts 8000 frames of 2 bytes.
    EXPECT_TRUE(testenv::ReadFile(path).mid(44) == Frames(source, 8000, 8000, 2));
    // Hidden files are listed too, so no temporary file may remain in the folder after the save.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"self.wav"}); // nothing left beside it
}

TEST(EditorEngine, AFailedSaveSaysSoAndLeavesTheDestination)
{
    const QString folder = testenv::NewFolder(QStringLiteral("failed"));
    const QString path = fixtures::WriteWav(folder + QStringLiteral("one.wav"), 8000, 1, 16, 1.0);
    const QString kept = testenv::WriteFile(folder + QStringLiteral("kept.wav"), "old file");
    const QString text = testenv::WriteFile(folder + QStringLiteral("text.wav"), "no audio in here");
    Editor ed;
    // The failure codes seen are 3 for a range past the end of a one-second file, 1 for a source
    // that is not audio and 2 for a destination that cannot be written, including an empty path.
    // In every failure case the existing file keeps its bytes.
    EXPECT_EQ(ed.Save(path, kept, 5000, 1000), "SaveFailed 3"); // starts after the end
    EXPECT_EQ(testenv::ReadFile(kept), "old file");
    EXPECT_EQ(ed.Save(text, kept, 0, 1000), "SaveFailed 1");
    EXPECT_EQ(testenv::ReadFile(kept), "old file");
    EXPECT_EQ(ed.Save(path, folder + QStringLiteral("no/such/folder/x.wav"), 0, 1000), "SaveFailed 2");
    EXPECT_EQ(ed.Save(path, QString(), 0, 1000), "SaveFailed 2");
    // An empty stretch is a header alone (the window reports it as empty).
    EXPECT_EQ(ed.Save(path, kept, 500, 0), "SaveDone");
    // A zero-length range still counts as a success and writes only the 44-byte header.
    EXPECT_EQ(testenv::ReadFile(kept).size(), 44);
}

TEST(EditorEngine, ZoomShowsTheSelectionAndRestoreTheWholeFile)
{
    const QString folder = testenv::NewFolder(QStringLiteral("zoom"));
    const QString path = fixtures::WriteWav(folder + QStringLiteral("five.wav"), 44100, 2, 16, 5.0);
    Editor ed;
    ASSERT_TRUE(ed.Open(path));
    auto *sdl = static_cast<SdlEditorEngine *>(ed.engine.get());
    ed.Drag(300, 800);
    ed.engine->Zoom();
    // Zoom makes the view the dragged selection, 66150 to 176400.
    EXPECT_EQ(sdl->ViewStart(), 66150);
    EXPECT_EQ(sdl->ViewFrames(), 110250);
    // grab succeeding means the view could be drawn at this zoom.
    EXPECT_FALSE(ed.engine->grab().isNull());
    // Closer than the peak store: the samples are read from the file.
    ed.Drag(500, 502);
    ed.engine->Zoom();
    EXPECT_LT(sdl->ViewFrames(), 1000);
    EXPECT_FALSE(ed.engine->grab().isNull());
    ed.engine->Zoom(); // the same again: twice as close
    EXPECT_FALSE(ed.engine->grab().isNull());
    ed.engine->RestoreZoom();
    EXPECT_EQ(sdl->ViewStart(), 0);
    EXPECT_EQ(sdl->ViewFrames(), 220500);
}

TEST(EditorEngine, PlaysTheSelectionThroughSdl)
{
    const QString folder = testenv::NewFolder(QStringLiteral("editplay"));
    const QByteArray source = fixtures::WavBytes(44100, 2, 16, 3.0, fixtures::Wave::Ramp);
    const QString path = testenv::WriteFile(folder + QStringLiteral("ramp.wav"), source);
    const QString out = folder + QStringLiteral("out.raw");
    {
        // DiskAudio stands in for the audio device with 2 channels. It lives in this block so that
        // it is gone before out.raw is read.
        DiskAudio disk(folder + QStringLiteral("in.raw"), out, 2);
        ASSERT_TRUE(disk.ok());
        Editor ed;
        ASSERT_TRUE(ed.Open(path));
        ed.Drag(100, 400); // 1000 to 4000 ms of the view: 3 s across 1000 pixels
        // 3 s at 44100 Hz is 132300 frames over 1000 pixels, 132.3 a pixel: pixel 100 is frame
        // 13230 (300 ms) and pixel 400 is frame 52920 (1200 ms).
        ASSERT_EQ(ed.selections.last(), (QList<qint64>{13230, 52920, 300, 1200}));
        // Play returns 0 when it starts; a second call while playing returns non-zero.
        ASSERT_EQ(ed.engine->Play(), 0);
        EXPECT_NE(ed.engine->Play(), 0); // one playback at a time
        ed.engine->Pause();
        EXPECT_TRUE(ed.engine->IsPaused());
        ed.engine->Resume();
        EXPECT_FALSE(ed.engine->IsPaused());
        ASSERT_TRUE(QTest::qWaitFor([&] { return ed.events.contains(QStringLiteral("PlayDone")); }, 20000));
        ed.engine->StopPlay(); // ended already: no second PlayDone
        EXPECT_EQ(ed.events.count(QStringLiteral("PlayDone")), 1);
    }
    // The sink's output must contain exactly the selected frames, with only silence around them.
    EXPECT_TRUE(PlayedAmidSilence(testenv::ReadFile(out), Frames(source, 13230, 52920 - 13230, 4)));
}

TEST(EditorEngine, OpensAnMp3AndRefusesWhatIsNotAudio)
{
    const QString folder = testenv::NewFolder(QStringLiteral("kinds"));
    const QString mp3 = fixtures::WriteMp3(folder + QStringLiteral("tone.mp3"), 44100, 2, 1.0, 128);
    ASSERT_FALSE(mp3.isEmpty());
    Editor ed;
    ASSERT_TRUE(ed.Open(mp3));
    EXPECT_EQ(ed.info.rate, 44100);
    EXPECT_EQ(ed.info.channels, 2);
    EXPECT_EQ(ed.info.bits, 16);
    // The decoded MP3 is reported as 16-bit, and its length may differ from one second by up to
    // 2500 frames.
    EXPECT_NEAR(double(ed.info.total), 44100.0, 2500.0);
    const QString out = folder + QStringLiteral("tone.wav");
    EXPECT_EQ(ed.Save(mp3, out, 0, 500), "SaveDone");
    // 500 ms at 44100 Hz is 22050 frames of 4 bytes.
    EXPECT_EQ(testenv::ReadFile(out).size(), 44 + 22050 * 4);

    const QString text = testenv::WriteFile(folder + QStringLiteral("text.wav"), "not audio");
    ed.events.clear();
    ed.engine->OpenFile(text);
    QTest::qWait(50);
    // A file that is not audio produces no events. After that, Play refuses and the view can still
    // be drawn.
    EXPECT_TRUE(ed.events.isEmpty());
    EXPECT_NE(ed.engine->Play(), 0);
    EXPECT_FALSE(ed.engine->grab().isNull());
    ed.engine->Release();
}

// However long the file, the peak store keeps a bounded number of buckets: they grow longer.
TEST(EditorEngine, PeakStoreStaysBounded)
{
    // The store is limited to 64 buckets and is reset for one channel.
    WaveformPeaks peaks(64);
    peaks.Reset(1, -1); // the length is not known in advance
    std::vector<float> ramp(256 * 10);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i % 256) / 128.0f - 1.0f;
    for (int round = 0; round < 40; ++round)
        peaks.Add(ramp.data(), int(ramp.size()));
    peaks.Finish();
    // 40 rounds of 2560 frames is 102400 frames, so with at most 64 buckets each bucket holds at
    // least 1600 frames.
    EXPECT_EQ(peaks.Frames(), 40 * 2560);
    EXPECT_LE(peaks.Buckets(), 64);
    EXPECT_GE(peaks.BucketFrames(), 40 * 2560 / 64);
    float low = 0, high = 0;
    // A single column over all frames must carry the overall minimum and maximum of the ramp.
    ASSERT_EQ(peaks.Columns(0, 0, double(peaks.Frames()), 1, &low, &high), 1);
    EXPECT_NEAR(low, -1.0f, 0.001f);
    EXPECT_NEAR(high, 127.0f / 128.0f, 0.001f);
}

// Abort during the reading: the waveform stays partial, the file is still described whole (its
// header states its length) and ready.
TEST(EditorEngine, AbortedReadingStillEndsWithTheFilesFacts)
{
    const QString folder = testenv::NewFolder(QStringLiteral("abort"));
    const QString path = fixtures::WriteWav(folder + QStringLiteral("long.wav"), 44100, 2, 16, 60.0);
    Editor ed;
    ed.engine->OpenFile(path);
    // Abort comes right after OpenFile, while the 60-second file is still being read.
    ed.engine->Abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ed.events.contains(QStringLiteral("OpenDone")); }, 20000));
    EXPECT_EQ(ed.events, (QStringList{"FileInfo", "OpenDone"}));
    // The length 2646000 still comes from the header even though the reading was cut short.
    EXPECT_EQ(ed.info.total, 44100 * 60);
    EXPECT_EQ(ed.info.seconds, 60);
}
