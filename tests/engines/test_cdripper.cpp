/*
 * Tests the CD ripper engine and the drive table against fake device nodes and cue-sheet disc
 * images made in test folders. Most engines are built through the Engines factory, which reads the
 * drive list from CORVANE_DRIVES. The tray tests instead give a CdioRipperEngine a scripted mover
 * that logs the start and end of each tray move and can hold or slow the first opening of sr0.
 * This lets them check the order of moves per drive, and that Release or deletion waits for queued
 * moves. Error signals are caught with a QSignalSpy and read only after pending events are
 * processed.
 */
#include "engines/CdRipperEngine.h"
#include "engines/DriveTable.h"
#include "engines/Engines.h"
#include "engines/cdio/CdioRipperEngine.h"
#include "support/CdImageFixture.h"
#include "support/ScopedEnv.h"
#include "support/TestEnv.h"
#include "support/Threads.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <sys/stat.h>

using fixtures::CdTrack;

namespace {

std::unique_ptr<CdRipperEngine> NewEngine(const QStringList &drives)
{
    // Paths are joined with ':' to form the drive list. The variable is set only around the
    // factory call, so the engine must take the list while it is being built.
    fixtures::ScopedEnv env("CORVANE_DRIVES", drives.join(QLatin1Char(':')).toLocal8Bit());
    return std::unique_ptr<CdRipperEngine>(Engines::NewCdRipperEngine(nullptr));
}

// One emission of CdRipperEngine::Error: its code and its message.
struct Reported {
    qint32 code;
    QString text;
};

// Processes pending events first, so that an error delivered through the event loop is counted.
// The spy is cleared afterwards, so each call returns only the errors raised since the previous
// call.
QList<Reported> ErrorsAfterEvents(QSignalSpy &spy)
{
    QCoreApplication::processEvents();
    QList<Reported> out;
    for (const auto &args : std::as_const(spy))
        out.append({args.at(0).toInt(), args.at(1).toString()});
    spy.clear();
    return out;
}

// Two optical drives, D: (sr0) and E: (sr1), whose device nodes are plain files of the test's.
QList<DriveTable::Drive> TwoDevices()
{
    // The nodes are empty files, the sys folder is empty and no images are listed. Scan therefore
    // yields exactly D: and E:, named by their paths.
    const QString dev = testenv::NewFolder(QStringLiteral("trays/dev"));
    for (const char *node : {"sr0", "sr1"})
        testenv::WriteFile(dev + QLatin1String(node), QByteArray());
    return DriveTable::Scan(dev, testenv::NewFolder(QStringLiteral("trays/sys")), QByteArray()).Readers();
}

// Trays that write down each move as it begins and ends ("open sr0", "sr0 opened"). The first
// opening of sr0 may be made to wait for Free(), or to take a while.
struct ScriptedTrays {
    // Guards log, held and firstDone, because the test thread reads the log while the mover may be
    // running elsewhere.
    std::mutex mutex;
    // Notified on every log entry and by Free(), which wakes both WaitFor and a held opening.
    std::condition_variable changed;
    QStringList log;
    bool held = false; // the first opening of sr0 waits for Free()
    std::chrono::milliseconds firstOpening{0};
    bool firstDone = false;

    CdioRipperEngine::TrayMover Mover()
    {
        // The lambda captures this, so the ScriptedTrays must outlive every tray move the engine
        // runs.
        return [this](const QByteArray &device, bool open) {
            const QString node = QFileInfo(QString::fromLocal8Bit(device)).fileName();
            std::unique_lock<std::mutex> lock(mutex);
            log << (open ? QStringLiteral("open ") : QStringLiteral("close ")) + node;
            changed.notify_all();
            // Only the first opening of sr0 is held or delayed. Later openings, closes and any
            // move of sr1 log both entries at once.
            if (open && node == QStringLiteral("sr0") && !firstDone) {
                firstDone = true;
                changed.wait(lock, [this] { return !held; });
                // The lock is dropped for the delay, so Of() and WaitFor() on the test thread
                // still answer while the tray "moves".
                lock.unlock();
                std::this_thread::sleep_for(firstOpening);
                lock.lock();
            }
            log << node + (open ? QStringLiteral(" opened") : QStringLiteral(" closed"));
            changed.notify_all();
        };
    }
    void Free()
    {
        std::lock_guard<std::mutex> lock(mutex);
        held = false;
        changed.notify_all();
    }
    // Returns false if the entry has not appeared within 5 seconds.
    bool WaitFor(const QString &entry)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return log.contains(entry); });
    }
    // Substring filter in log order, so "sr0" picks up both "open sr0" and "sr0 opened".
    QStringList Of(const QString &node)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return log.filter(node);
    }
};

} // namespace

TEST(CdRipperEngine, TrayMovesOfADriveRunInTheOrderAskedWithoutHoldingAnotherDrive)
{
    ScriptedTrays trays;
    // Held, sr0's first opening blocks inside the mover until Free().
    trays.held = true;
    CdioRipperEngine engine(TwoDevices(), trays.Mover());
    engine.SelectDrive(0);
    engine.Eject();
    engine.CloseTray();
    engine.SelectDrive(1);
    engine.Eject();
    // E:'s tray moves while D:'s is still opening; D:'s close waits for the opening
    EXPECT_TRUE(trays.WaitFor(QStringLiteral("sr1 opened")));
    QTest::qWait(50);
    // After 50 ms only the start of D:'s opening is logged. Its close has not begun, because it is
    // queued behind the blocked opening, while E: has already finished.
    EXPECT_EQ(trays.Of(QStringLiteral("sr0")), QStringList{QStringLiteral("open sr0")});
    trays.Free();
    // Release returns only after D:'s queued opening and close have both run, which is why the
    // full four-entry log is expected right after it.
    engine.Release();
    EXPECT_EQ(trays.Of(QStringLiteral("sr0")), (QStringList{"open sr0", "sr0 opened", "close sr0", "sr0 closed"}));
}

TEST(CdRipperEngine, ReleaseOrDeleteWaitsForTheTrayMovesAskedAndLeavesNoThread)
{
    for (const char *how : {"Release", "delete"}) {
        SCOPED_TRACE(how);
        ScriptedTrays trays;
        // The 150 ms opening keeps the moves in progress when Release or the destructor runs, so
        // each must wait for them.
        trays.firstOpening = std::chrono::milliseconds(150);
        const qsizetype threads = fixtures::ThreadCount();
        auto engine = std::make_unique<CdioRipperEngine>(TwoDevices(), trays.Mover());
        engine->SelectDrive(0);
        engine->Eject();
        engine->CloseTray();
        if (QByteArray(how) == "delete") {
            engine.reset();
        } else {
            engine->Release();
            // the duplicator ejects after it has released the reader: the tray still moves
            EXPECT_EQ(trays.Of(QStringLiteral("sr0")).size(), 4);
            // An eject asked after Release still runs, and the second Release waits for it, adding
            // "open sr0" and "sr0 opened".
            engine->Eject();
            engine->Release();
        }
        QStringList moves{"open sr0", "sr0 opened", "close sr0", "sr0 closed"};
        // Only the Release branch keeps the engine; after reset() the log holds just the first
        // four moves.
        if (engine)
            moves += QStringList{"open sr0", "sr0 opened"};
        EXPECT_EQ(trays.Of(QStringLiteral("sr0")), moves);
        // No thread started by the engine outlives Release or deletion.
        EXPECT_LE(fixtures::ThreadCount(), threads);
    }
}

TEST(DriveTable, DevicesInNumberOrderThenImagesThenFolders)
{
    const QString dev = testenv::NewFolder(QStringLiteral("dev"));
    // Only "sr" followed by digits counts as a drive, so sda, sr and srx are skipped. Drives sort
    // by number: sr0, sr1, sr2, sr10, not the lexical sr1, sr10, sr2.
    for (const char *node : {"sr10", "sr1", "sr0", "sr2", "sda", "sr", "srx"})
        testenv::WriteFile(dev + QLatin1String(node), QByteArray());
    const QString sys = testenv::NewFolder(QStringLiteral("sys"));
    // With vendor and model present in sys, sr1 is named by them with trailing blanks and the
    // newline trimmed ("HL-DT-ST DVDRAM GH24NSD1"), instead of by its path.
    testenv::WriteFile(sys + QStringLiteral("sr1/device/vendor"), "HL-DT-ST\n");
    testenv::WriteFile(sys + QStringLiteral("sr1/device/model"), "DVDRAM GH24NSD1  \n");
    const QString images = testenv::NewFolder(QStringLiteral("images"));
    QDir().mkpath(images + QStringLiteral("out"));

    // The empty entry after a.cue and notes.txt, which is not a cue sheet, are dropped. "out"
    // exists as a folder, and "later/" is named with a trailing slash without existing; both list
    // under their last name. The upper-case B.CUE is taken as an image.
    const QByteArray list =
        (images + QStringLiteral("a.cue::") + images + QStringLiteral("out:") + images + QStringLiteral("notes.txt:")
         + images + QStringLiteral("later/:") + images + QStringLiteral("B.CUE"))
            .toLocal8Bit();
    const DriveTable table = DriveTable::Scan(dev, sys, list);

    QStringList names;
    for (const auto &d : table.All())
        names << d.Name();
    EXPECT_EQ(
        names,
        (QStringList{QStringLiteral("D: ") + dev + QStringLiteral("sr0"), QStringLiteral("E: HL-DT-ST DVDRAM GH24NSD1"),
                     QStringLiteral("F: ") + dev + QStringLiteral("sr2"),
                     QStringLiteral("G: ") + dev + QStringLiteral("sr10"), QStringLiteral("H: a.cue"),
                     QStringLiteral("I: out"), QStringLiteral("J: later"), QStringLiteral("K: B.CUE")}));

    QStringList readers, writers;
    for (const auto &d : table.Readers())
        readers << d.letter;
    for (const auto &d : table.Writers())
        writers << d.letter + d.path.right(1);
    // Readers are the devices and the cue images; the folders I: and J: are writers only, and
    // images are not writers.
    EXPECT_EQ(readers, (QStringList{"D:", "E:", "F:", "G:", "H:", "K:"}));
    // Folders are writers and end with "/"; the devices write too.
    EXPECT_EQ(writers, (QStringList{"D:0", "E:1", "F:2", "G:0", "I:/", "J:/"}));
}

TEST(DriveTable, LettersStopAtZ)
{
    QStringList cues;
    for (int i = 0; i < 30; ++i)
        cues << QStringLiteral("/nowhere/%1.cue").arg(i);
    // Images need not exist to be listed. Letters run D: to Z:, which is 23 drives, so cues 0 to
    // 22 are kept and 23 to 29 are dropped.
    const DriveTable table = DriveTable::Scan(testenv::NewFolder(QStringLiteral("nodev")), QString(),
                                              cues.join(QLatin1Char(':')).toLocal8Bit());
    ASSERT_EQ(table.All().size(), 23);
    EXPECT_EQ(table.All().last().Name(), QStringLiteral("Z: 22.cue"));
}

TEST(CdRipperEngine, ListsImagesAsDrivesWithTheirTracks)
{
    const QString folder = testenv::NewFolder(QStringLiteral("discs"));
    // 2 s + 38 sectors is 2.51 s and 1 s + 37 sectors 1.49 s: whole seconds are the nearest ones.
    const QString mixed = fixtures::MakeCdImage(
        folder, QStringLiteral("mixed"), {CdTrack{true, 2 * 75 + 38}, CdTrack{true, 3 * 75}, CdTrack{false, 75 + 37}});
    // Each track is a pair of audio flag and length in sectors, at 75 sectors a second: 2 * 75
    // sectors is 2 s.
    const QString data = fixtures::MakeCdImage(folder, QStringLiteral("data"), {CdTrack{false, 2 * 75}}, /*lf=*/true);
    auto engine = NewEngine({mixed, data});
    QSignalSpy errors(engine.get(), &CdRipperEngine::Error);

    ASSERT_EQ(engine->DriveCount(), 2);
    EXPECT_EQ(engine->DriveName(0), QStringLiteral("D: mixed.cue"));
    EXPECT_EQ(engine->DriveName(1), QStringLiteral("E: data.cue"));
    // A drive number past the end gives an empty name.
    EXPECT_EQ(engine->DriveName(2), QString());

    ASSERT_TRUE(engine->SelectDrive(0));
    // At least one audio track makes the disc an audio CD.
    EXPECT_TRUE(engine->IsAudioCD());
    ASSERT_EQ(engine->TrackCount(), 3);
    EXPECT_EQ(engine->TrackSeconds(1), 3);
    EXPECT_EQ(engine->TrackSeconds(2), 3);
    EXPECT_EQ(engine->TrackSeconds(3), 1);
    EXPECT_EQ(engine->IsAudioTrack(1), 1);
    EXPECT_EQ(engine->IsAudioTrack(2), 1);
    EXPECT_EQ(engine->IsAudioTrack(3), 0);
    // Tracks are numbered from 1. Out of range, IsAudioTrack answers -1 and TrackSeconds 0.
    for (qint32 outside : {0, 4, -1}) {
        EXPECT_EQ(engine->IsAudioTrack(outside), -1) << outside;
        EXPECT_EQ(engine->TrackSeconds(outside), 0) << outside;
    }

    // A disc of data alone has tracks but is no audio CD (this cue sheet has LF line ends).
    ASSERT_TRUE(engine->SelectDrive(1));
    EXPECT_FALSE(engine->IsAudioCD());
    EXPECT_EQ(engine->TrackCount(), 1);
    EXPECT_EQ(engine->TrackSeconds(1), 2);
    EXPECT_EQ(engine->IsAudioTrack(1), 0);

    for (qint32 outside : {-1, 2})
        EXPECT_FALSE(engine->SelectDrive(outside)) << outside;
    // A failed SelectDrive leaves no disc selected, so TrackCount drops to 0.
    EXPECT_EQ(engine->TrackCount(), 0);

    // Released, the component answers as before once a drive is selected again.
    engine->Release();
    // Release drops the selection until SelectDrive is called again.
    EXPECT_EQ(engine->TrackCount(), 0);
    ASSERT_TRUE(engine->SelectDrive(0));
    EXPECT_EQ(engine->TrackCount(), 3);
    EXPECT_TRUE(ErrorsAfterEvents(errors).isEmpty());
}

TEST(CdRipperEngine, DriveNamesStayPutWhenTheListChangesLater)
{
    const QString folder = testenv::NewFolder(QStringLiteral("stay"));
    const QString one = fixtures::MakeCdImage(folder, QStringLiteral("one"), {CdTrack{}});
    auto engine = NewEngine({one});
    // Changing the variable after construction does not change the engine's drives.
    fixtures::ScopedEnv other("CORVANE_DRIVES", "/elsewhere/two.cue:/elsewhere/three.cue");
    EXPECT_EQ(engine->DriveCount(), 1);
    EXPECT_EQ(engine->DriveName(0), QStringLiteral("D: one.cue"));
}

TEST(CdRipperEngine, DeviceIndexIsKept)
{
    auto engine = NewEngine({});
    EXPECT_EQ(engine->DriveCount(), 0);
    EXPECT_EQ(engine->DeviceIndex(), -1);
    // The stored index is kept even though no drive exists.
    engine->SetDeviceIndex(1);
    EXPECT_EQ(engine->DeviceIndex(), 1);
}

// A drive whose image is bad reads as an empty drive and says why once, not at every poll.
TEST(CdRipperEngine, BrokenImagesAreEmptyDrivesWithOneError)
{
    const QString folder = testenv::NewFolder(QStringLiteral("broken"));
    const QString good = fixtures::MakeCdImage(folder, QStringLiteral("good"), {CdTrack{}, CdTrack{}});

    const QString noBin = fixtures::MakeCdImage(folder, QStringLiteral("nobin"), {CdTrack{}});
    QFile::remove(folder + QStringLiteral("nobin.bin"));
    const QString garbage =
        testenv::WriteFile(folder + QStringLiteral("garbage.cue"), QByteArray("\x00\xff junk\r\nTRACK\n", 16));
    testenv::WriteFile(folder + QStringLiteral("garbage.bin"), QByteArray(2352, '\0'));
    const QString huge = testenv::WriteFile(folder + QStringLiteral("huge.cue"), QByteArray(300 * 1024, 'R'));
    testenv::WriteFile(folder + QStringLiteral("huge.bin"), QByteArray(2352, '\0'));
    const QString dirCue = folder + QStringLiteral("dir.cue");
    QDir().mkpath(dirCue);
    const QString fifoCue = folder + QStringLiteral("fifo.cue");
    // A FIFO would block a plain read until a writer appears, so both the cue and the data file
    // must be rejected as "not a file" before any reading.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifoCue).constData(), 0600), 0);
    const QString fifoBin = fixtures::MakeCdImage(folder, QStringLiteral("fifobin"), {CdTrack{}});
    QFile::remove(folder + QStringLiteral("fifobin.bin"));
    ASSERT_EQ(mkfifo(QFile::encodeName(folder + QStringLiteral("fifobin.bin")).constData(), 0600), 0);

    struct Case {
        QString cue;
        QString says;
    };
    const QList<Case> cases = {
        {noBin,
         QStringLiteral("The data file \"%1nobin.bin\" of the disc image \"%2\" is missing.").arg(folder, noBin)},
        {garbage, QStringLiteral("The disc image \"%1\" cannot be read").arg(garbage)},
        {huge, QStringLiteral("The disc image \"%1\" is not a cue sheet.").arg(huge)},
        {dirCue, QStringLiteral("The disc image \"%1\" is not a file.").arg(dirCue)},
        {fifoCue, QStringLiteral("The disc image \"%1\" is not a file.").arg(fifoCue)},
        {fifoBin,
         QStringLiteral("The data file \"%1fifobin.bin\" of the disc image \"%2\" is not a file.")
             .arg(folder, fifoBin)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cue.toStdString());
        auto engine = NewEngine({c.cue, good});
        QSignalSpy errors(engine.get(), &CdRipperEngine::Error);
        ASSERT_EQ(engine->DriveCount(), 2);
        EXPECT_TRUE(engine->SelectDrive(0));
        EXPECT_EQ(engine->TrackCount(), 0);
        EXPECT_FALSE(engine->IsAudioCD());
        const QList<Reported> reported = ErrorsAfterEvents(errors);
        ASSERT_EQ(reported.size(), 1);
        EXPECT_EQ(reported.at(0).code, CdRipperEngine::ErrorBadDisc);
        // Only the start of each message is fixed; the text may go on after it.
        EXPECT_TRUE(reported.at(0).text.startsWith(c.says)) << reported.at(0).text.toStdString();

        // The next poll of the same fault stays quiet; the good drive beside it still reads.
        EXPECT_TRUE(engine->SelectDrive(0));
        EXPECT_TRUE(engine->SelectDrive(1));
        EXPECT_EQ(engine->TrackCount(), 2);
        EXPECT_TRUE(engine->SelectDrive(0));
        EXPECT_TRUE(ErrorsAfterEvents(errors).isEmpty());
    }
}

TEST(CdRipperEngine, MissingImageIsAnEmptyDriveAndAMendedImageReads)
{
    const QString folder = testenv::NewFolder(QStringLiteral("later"));
    const QString cue = folder + QStringLiteral("later.cue");
    auto engine = NewEngine({cue});
    QSignalSpy errors(engine.get(), &CdRipperEngine::Error);
    ASSERT_EQ(engine->DriveCount(), 1);
    EXPECT_EQ(engine->DriveName(0), QStringLiteral("D: later.cue"));
    EXPECT_TRUE(engine->SelectDrive(0));
    EXPECT_EQ(engine->TrackCount(), 0);
    // A cue sheet that does not exist at all is an empty drive, and no error is raised for it.
    EXPECT_TRUE(ErrorsAfterEvents(errors).isEmpty());

    fixtures::MakeCdImage(folder, QStringLiteral("later"), {CdTrack{}});
    QFile::remove(folder + QStringLiteral("later.bin"));
    EXPECT_TRUE(engine->SelectDrive(0));
    // Once the cue exists without its data file, the bad-disc error is raised.
    EXPECT_EQ(ErrorsAfterEvents(errors).size(), 1);

    fixtures::MakeCdImage(folder, QStringLiteral("later"), {CdTrack{}, CdTrack{true, 150}});
    EXPECT_TRUE(engine->SelectDrive(0));
    EXPECT_EQ(engine->TrackCount(), 2);

    // Broken again after it was mended: told again.
    QFile::remove(folder + QStringLiteral("later.bin"));
    // After a successful read in between, the same fault is reported once more.
    EXPECT_TRUE(engine->SelectDrive(0));
    EXPECT_EQ(ErrorsAfterEvents(errors).size(), 1);
}

// A cue sheet may place tracks beyond the end of its data; they have nothing to read.
TEST(CdRipperEngine, TracksBeyondTheDataAreCutAtItsEnd)
{
    const QString folder = testenv::NewFolder(QStringLiteral("short"));
    // The data file holds 5 s of sectors, and the cue sheet is then rewritten over the generated
    // one.
    const QString cue = fixtures::MakeCdImage(folder, QStringLiteral("short"), {CdTrack{true, 5 * 75}});
    testenv::WriteFile(cue,
                       "FILE \"short.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
                       "  TRACK 02 AUDIO\r\n    INDEX 01 70:00:00\r\n");
    auto engine = NewEngine({cue});
    ASSERT_TRUE(engine->SelectDrive(0));
    ASSERT_EQ(engine->TrackCount(), 2);
    // Track 2 is placed at 70 minutes, far past the 375 sectors of data. Track 1 is therefore cut
    // at the end of the data (5 s), and track 2 has 0 s.
    EXPECT_EQ(engine->TrackSeconds(1), 5);
    EXPECT_EQ(engine->TrackSeconds(2), 0);
}

TEST(CdRipperEngine, FactoryCanBeReplacedAndRestored)
{
    // Every virtual method is overridden with a fixed answer, so any call shows which factory
    // built the engine.
    struct Stub : CdRipperEngine {
        using CdRipperEngine::CdRipperEngine;
        qint32 DriveCount() const override { return 7; }
        QString DriveName(qint32) const override { return {}; }
        bool SelectDrive(qint32) override { return false; }
        qint32 DeviceIndex() const override { return -1; }
        void SetDeviceIndex(qint32) override {}
        bool IsAudioCD() const override { return false; }
        qint32 TrackCount() const override { return 0; }
        qint32 TrackSeconds(qint32) const override { return 0; }
        qint32 IsAudioTrack(qint32) const override { return -1; }
        void Eject() override {}
        void CloseTray() override {}
        void StartRip() override {}
        void Abort() override {}
        void Release() override {}
    };
    Engines::InstallCdRipperEngine([](QObject *parent) { return new Stub(parent); });
    auto stub = NewEngine({});
    // Installing an empty function restores the default factory. The stub already built keeps
    // answering 7, and the real engine, given an empty drive list, reports 0.
    Engines::InstallCdRipperEngine({});
    auto real = NewEngine({});
    EXPECT_EQ(stub->DriveCount(), 7);
    EXPECT_EQ(real->DriveCount(), 0);
}
