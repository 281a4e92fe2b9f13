// The CD ripper's run: marked tracks of an image drive ripped through the real reader, the log, the
// names and tags, the overwrite question, failing tracks, progress and time left, Abort, the
// end-of-job actions with the eject, and the hand-over from the main window.
#include "support/CdRipperFixture.h"

#include "app/mdlModes.h"
#include "platform/ProgressBarControl.h"
#include "platform/cTabControl.h"
#include "support/CddbServerFixture.h"
#include "support/EngineEvents.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace ItemRow;
using fixtures::CdTrack;

namespace {

// Bytes in one raw CD audio sector. At 75 sectors a second, a one-second track is 75 * 2352 =
// 176400 bytes.
constexpr qint64 SectorBytes = 2352;

// Each test writes a disc image into the fixture's image folder and rips into `out` through the
// ripper window.
class CdRipperRun : public fixtures::CdRipperTest
{
protected:
    // A disc of three one-second audio tracks in the first image drive, listed into the job grid.
    void threeTracks()
    {
        cue = fixtures::MakeCdImage(images, "disc", tracks);
        openRipper({cue});
        takeTracks(0);
        // Selects the last entry of the drive box. The index is kept so that tests can match it
        // with the "device N" call the engine records.
        drive = form->cboDevices->count() - 1;
        form->cboDevices->setCurrentIndex(drive);
    }
    // The PCM of a track of the image.
    QByteArray trackBytes(int track) const
    {
        // Assumes every track spans 75 sectors in disc.bin. Track 3, for example, starts at (3 -
        // 1) * 75 * 2352 = 352800 bytes and is 176400 bytes long.
        return testenv::ReadFile(images + "disc.bin").mid((track - 1) * 75 * SectorBytes, 75 * SectorBytes);
    }
    static QByteArray samplesOf(const QString &path) { return fixtures::WavData(path); }
    QString target(int track) const
    {
        // The default file name for a track, padded to two digits: track 3 gives out +
        // "Track03.cda.wav".
        return out + QStringLiteral("Track%1.cda.wav").arg(track, 2, 10, QLatin1Char('0'));
    }

    // Three default tracks, which trackBytes treats as one second each.
    QList<CdTrack> tracks = {CdTrack{}, CdTrack{}, CdTrack{}};
    QString cue;
    int drive = 0;
};

} // namespace

TEST_F(CdRipperRun, RipsTheMarkedTracksAndEjectsAtTheEnd)
{
    threeTracks();
    // Only rows 1 and 3 stay marked. Rows 1 and 3 then get a title pattern whose [TRACK_NUM]
    // becomes each row's own number.
    unmark(2);
    form->cGrid1->SetCell(3, COL_TAG_TITLE, "Song [TRACK_NUM]");
    form->cGrid1->SetCell(1, COL_TAG_TITLE, "Song [TRACK_NUM]");
    ASSERT_TRUE(run());

    // The preparing line counts all three rows, although only the marked ones get start and done
    // lines.
    EXPECT_EQ(log(),
              QStringList({"Preparing to rip: 3 tracks.", "Destination format: WAV", "Start to rip: Track01.cda...",
                           "Done.", "Start to rip: Track03.cda...", "Done.", ""}));
    // One device call, then track, dest and rip for each marked track, and the eject last because
    // the eject box is left checked.
    EXPECT_EQ(engine->calls,
              QStringList({"device " + QString::number(drive), "track 1", "dest " + target(1), "rip", "track 3",
                           "dest " + target(3), "rip", "eject"}));
    EXPECT_EQ(engine->titles, QStringList({"Song 1", "Song 3"}));
    EXPECT_EQ(samplesOf(target(1)), trackBytes(1));
    EXPECT_EQ(samplesOf(target(3)), trackBytes(3));
    EXPECT_FALSE(QFile::exists(target(2)));
    EXPECT_EQ(form->Caption(), "Done.");
    EXPECT_EQ(form->lblCurrentTrack->text(), "Done.");
    EXPECT_EQ(form->lblFilesToConvert->text(), "Files: 3/3");
    // The total bar counts 100 per row, including the skipped one: 3 * 100 = 300.
    EXPECT_EQ(form->prgTotal->Value(), 300);
    EXPECT_EQ(form->prgCurrnet->Value(), 100);
    EXPECT_EQ(form->cTabControl1->SelectedKey(), "Log");
    EXPECT_TRUE(form->cmdExit->isEnabled());
    EXPECT_EQ(balloons(), QStringList({"Done."}));

    // a range belongs to its own track: the next one is whole again
    form->chkOverWrite->setChecked(true);
    form->chkOpenCDdrive->setChecked(false);
    form->cGrid1->SetCell(1, COL_RANGE_ALL, "0");
    form->cGrid1->SetCell(1, COL_RANGE_START_TIME, "0");
    form->cGrid1->SetCell(1, COL_RANGE_LENGTH_TIME, "1");
    engine->calls.clear();
    ASSERT_TRUE(run());
    // mid(1) drops the device call. The range set on row 1 adds start and length calls for track 1
    // only, and track 3 is ripped whole again. The overwrite box being checked means no question
    // stops the run.
    EXPECT_EQ(engine->calls.mid(1),
              QStringList({"track 1", "start 0", "length 1", "dest " + target(1), "rip", "track 3", "dest " + target(3),
                           "rip"}));
    EXPECT_EQ(samplesOf(target(3)), trackBytes(3));
}

TEST_F(CdRipperRun, OverwriteNoSkipsAndCancelEndsWithoutTheEndActions)
{
    threeTracks();
    for (int t : {1, 2})
        testenv::WriteFile(target(t), "old");
    form->chkPlaySound->setChecked(true);
    // The first answer (No) skips track 1 with "File already exists.". The second (Cancel) on
    // track 2 aborts the run before track 3.
    answer({vbNo, vbCancel});
    ASSERT_TRUE(run());

    ASSERT_EQ(fakes::MessageBox().calls.size(), 2);
    EXPECT_EQ(fakes::MessageBox().calls[0].text, "The file: '" + target(1) + "' already exists.\r\n\r\nOverwrite it?");
    EXPECT_EQ(
        log(),
        QStringList({"Preparing to rip: 3 tracks.", "Destination format: WAV", "Start to rip: Track01.cda...",
                     "File already exists.", "Start to rip: Track02.cda...", "File already exists.", "Aborted.", ""}));
    // No rip ever reached the engine, so the old file stays. Aborting also drops the end sound and
    // the eject.
    EXPECT_EQ(engine->started, 0);
    EXPECT_EQ(testenv::ReadFile(target(1)), "old");
    EXPECT_EQ(form->Caption(), "Aborted.");
    EXPECT_EQ(balloons(), QStringList({"Aborted."}));
    EXPECT_TRUE(fakes::Sound().played.isEmpty());
    EXPECT_FALSE(engine->calls.contains("eject"));
}

TEST_F(CdRipperRun, NoMarkedTrackEndsDoneAtOnce)
{
    threeTracks();
    // With nothing marked, the run goes straight to its end: Done, a full total bar and the eject.
    for (int r = 1; r <= 3; ++r)
        unmark(r);
    ASSERT_TRUE(run());
    EXPECT_EQ(log(), QStringList({"Preparing to rip: 3 tracks.", "Destination format: WAV", ""}));
    EXPECT_EQ(form->Caption(), "Done.");
    EXPECT_EQ(form->prgTotal->Value(), 300);
    EXPECT_EQ(balloons(), QStringList({"Done."}));
    EXPECT_EQ(engine->calls.last(), "eject");
    EXPECT_EQ(engine->started, 0);
}

TEST_F(CdRipperRun, AnErrorOnTheLastTrackStillEndsDoneWithTheEjectButNoTurnOff)
{
    threeTracks();
    form->chkTurnOffComputer->setChecked(true);
    form->chkPlaySound->setChecked(true);
    // Sets up a cancel for the turn-off prompt in case it shows. turnOffShown then tells whether
    // it appeared.
    cancelTurnOffWhenShown();
    // the disc was checked whole; its last track is then cut short
    QFile bin(images + "disc.bin");
    // Cuts the image to 2 * 75 + 30 = 180 sectors. Track 3 keeps only 30 of its 75 sectors, so its
    // read fails after the disc was already checked as whole.
    ASSERT_TRUE(bin.resize((2 * 75 + 30) * SectorBytes));
    ASSERT_TRUE(run());

    const QStringList lines = log();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[lines.size() - 3], "Start to rip: Track03.cda...");
    // The error line carries the engine's error code in brackets, here 4.
    EXPECT_TRUE(lines[lines.size() - 2].startsWith("Error: ")) << lines[lines.size() - 2].toStdString();
    EXPECT_TRUE(lines[lines.size() - 2].endsWith("(4)"));
    EXPECT_FALSE(QFile::exists(target(3)));
    EXPECT_TRUE(QFile::exists(target(2)));
    EXPECT_EQ(form->Caption(), "Done.");
    EXPECT_EQ(engine->calls.last(), "eject");
    EXPECT_EQ(fakes::Sound().played, QStringList({"/sounds/end.wav"}));
    QTest::qWait(50);
    EXPECT_EQ(turnOffShown, 0);
}

TEST_F(CdRipperRun, NamesFromTheCdDatabaseStayInsideTheDestination)
{
    threeTracks();
    form->cboFileName->addItem("[item_name]");
    // Index 6 is taken to be the pattern just added. The test relies on the box having six entries
    // before it.
    form->cboFileName->setCurrentIndex(6);
    form->cGrid1->SetCell(1, COL_ITEM_NAME, "AC/DC");
    form->cGrid1->SetCell(2, COL_ITEM_NAME, "..");
    form->cGrid1->SetCell(3, COL_ITEM_NAME, "../x");
    ASSERT_TRUE(run());

    // "/" in a name becomes "-", so "AC/DC" gives "AC-DC" and "../x" gives "..-x". The name ".."
    // alone is refused and writes nothing.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name), QStringList({"..-x", "AC-DC"}));
    const QStringList lines = log();
    // The nine lines are: preparing, format, three start lines, Done for track 1, the error for
    // track 2, Done for track 3, and the empty last line. Track 3 still runs after track 2's
    // error.
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[4], "Start to rip: Track02.cda...");
    EXPECT_EQ(lines[5], "Error: The file name leads outside the destination folder: ..(5)");
    EXPECT_EQ(lines[7], "Done.");
    EXPECT_EQ(form->Caption(), "Done.");
}

TEST_F(CdRipperRun, ProgressCaptionAndTimeLeft)
{
    tracks.append(CdTrack{});
    cue = fixtures::MakeCdImage(images, "disc", tracks);
    openRipper({cue});
    takeTracks(0);
    // four tracks of 2:00, 1:30, 3:00 and 3:30, 600 seconds in all
    const QStringList times = {"00:02:00", "00:01:30", "00:03:00", "00:03:30"};
    // 2:00 + 1:30 + 3:00 + 3:30 gives 120 + 90 + 180 + 210 = 600 seconds, the total also set on
    // the window below.
    for (int r = 1; r <= 4; ++r)
        form->cGrid1->SetCell(r, COL_TIME, times[r - 1]);
    form->g_ltmrItemSecsTotal = 600;
    // hold keeps each rip running until the test finishes it, so progress can be sent by hand.
    engine->hold = true;
    form->cmdConvert_Click();
    // The timer is stopped so that only the test's own Timer1_Timer calls move the time-left
    // label.
    form->Timer1->stop();
    ASSERT_TRUE(engine->running);
    // Finishing track 1 starts track 2, hence two starts.
    engine->finishDone();
    ASSERT_EQ(engine->started, 2);

    emit engine->Progress(0);
    EXPECT_NE(form->Caption().left(13), "Converting...");
    emit engine->Progress(50);
    // Track 2 at 50% with one of four tracks done gives (1 + 0.5) / 4 = 37.5% in all. The total
    // bar reads 100 + 50 = 150 on its 400 scale.
    EXPECT_EQ(form->Caption(), "Converting... [ 50% / 37.5% ]");
    EXPECT_EQ(form->prgTotal->Value(), 150);
    EXPECT_EQ(form->lblFilesToConvert->text(), "Files: 2/4");
    for (int tick = 0; tick < 59; ++tick)
        form->Timer1_Timer();
    EXPECT_EQ(form->lblTimeLeft->text(), "Time Left: 00:02:38");

    // a drive fault found by a check meanwhile is the status label's, not the running track's
    emit engine->Error(CdRipperEngine::ErrorBadDisc, "The disc image cannot be read");
    // A fault from a check during a run leaves the run busy and starts no further track.
    EXPECT_TRUE(form->IsBusy());
    EXPECT_EQ(engine->started, 2);
}

TEST_F(CdRipperRun, AbortStopsTheRunAndADriveFaultWhileIdleStartsNothing)
{
    threeTracks();
    // a fault reported by a disc check while nothing runs moves no run
    emit engine->Error(CdRipperEngine::ErrorBadDisc, "The disc image cannot be read");
    // Lets any queued reaction to the idle fault run before checking that nothing started.
    QCoreApplication::processEvents();
    EXPECT_EQ(engine->started, 0);
    EXPECT_TRUE(form->cmdConvert->isEnabled());

    // no question while nothing runs
    form->cmdAbort_Click();
    EXPECT_TRUE(fakes::MessageBox().calls.isEmpty());

    engine->hold = true;
    form->cmdConvert_Click();
    ASSERT_TRUE(form->IsBusy());
    // busy: the window stays open
    form->cmdExit_Click();
    EXPECT_NE(platform::Forms::loaded<g_frmCDRipper>(), nullptr);

    // Answering No to the abort question keeps the run going. Yes then aborts it and gives the
    // second question.
    answer({vbNo});
    form->cmdAbort_Click();
    EXPECT_TRUE(form->IsBusy());
    answer({vbYes});
    form->cmdAbort_Click();
    ASSERT_EQ(fakes::MessageBox().calls.size(), 2);
    // The question text is padded with 38 spaces.
    EXPECT_EQ(fakes::MessageBox().calls[1].text, "Abort operation?" + QString(38, ' '));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->IsBusy(); }, 5000));
    // Only track 1 ever started. The abort leaves no file in `out`, stops the timer and skips the
    // eject.
    EXPECT_EQ(engine->started, 1);
    EXPECT_EQ(log().mid(log().size() - 2), QStringList({"Aborted.", ""}));
    EXPECT_EQ(form->Caption(), "Aborted.");
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_EQ(balloons(), QStringList({"Aborted."}));
    EXPECT_FALSE(engine->calls.contains("eject"));
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
}

TEST_F(CdRipperRun, FromTheMainWindowTheMarkedTracksOfTheDrive)
{
    cue = fixtures::MakeCdImage(images, "disc", tracks);
    open(cue.toLocal8Bit());
    // Takes the last child under the audio CD root, which the test expects to be the image drive.
    platform::cTreeItem *node =
        mdlTree::g_nodAudioCDsRoot->Children().value(-1 + mdlTree::g_nodAudioCDsRoot->ChildCount());
    ASSERT_NE(node, nullptr);
    main->cTreeView1_NodeClick(node);
    // Unmarks row 2 in the main window's grid. The ripper then takes only tracks 1 and 3.
    main->cGrid1->SetCellIcon(2, main->cGrid1->ColumnIndex(Key(COL_INC)), ICON_UNMARKED);

    QString status, count, sub;
    bool locked = false;
    // whenShown runs while the ripper window is shown. It reads the labels before changing
    // anything, runs the rip to its end and closes the window.
    whenShown<g_frmCDRipper>([&](g_frmCDRipper *w) {
        status = w->lblCDStatus->text();
        count = w->lblFilesToConvert->text();
        sub = w->txtUndeForlder->text();
        locked = !w->cboDevices->isEnabled() && !w->cmdOpenCD->isEnabled()
            && w->cboDevices->currentText().startsWith(node->Text());
        w->txtToPath->setEditText(out);
        w->cboTargetFormat->setCurrentIndex(w->cboTargetFormat->findText("WAV", Qt::MatchStartsWith));
        w->chkOpenCDdrive->setChecked(false);
        w->cmdConvert_Click();
        EXPECT_TRUE(QTest::qWaitFor([w] { return !w->IsBusy(); }, 30000));
        w->cmdExit_Click();
    });
    command("Audio CD Ripper");
    EXPECT_EQ(status, "OK: 3 CDA tracks");
    EXPECT_EQ(count, "2 items to convert.");
    // The default subfolder is the first character of the drive node's text followed by "-".
    EXPECT_EQ(sub, node->Text().left(1) + "-");
    EXPECT_TRUE(locked);
    EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name), QStringList({"Track01.cda.wav", "Track03.cda.wav"}));
}

// The automatic CD database lookup names the drive's tracks when they load, once; the ripper then
// names its files after those titles, every one inside the destination.
TEST_F(CdRipperRun, LookedUpTitlesNameTheRippedFilesInsideTheDestination)
{
    fixtures::CddbServer server;
    fixtures::ScopedEnv serverEnv("CORVANE_CDDB_SERVER", server.Address());
    // Frame offsets of the three tracks: the first starts at 150, and each next one at the
    // previous plus that track's length, so 150 + 300 = 450 and 450 + 375 = 825. These match the
    // image's track lengths.
    const QList<qint32> offsets{150, 450, 825};
    server.SetReply("cddb query", {"200 rock 0a000f03 Various / Tribute"});
    server.SetReply(
        "cddb read",
        fixtures::CddbServer::ReadReply("rock", "0a000f03",
                                        fixtures::CddbServer::Record("0a000f03", offsets, 17, "Various / Tribute",
                                                                     {"AC/DC Tribute", "../../x", "Third"})));
    // With the automatic lookup on, clicking the drive node sends exactly one query, and the
    // titles become the rows' names.
    mdlOptions::g_bAutoFreeDB = true;
    cue = fixtures::MakeCdImage(images, "lookup", {CdTrack{true, 300}, CdTrack{true, 375}, CdTrack{true, 450}});
    open(cue.toLocal8Bit());
    platform::cTreeItem *node =
        mdlTree::g_nodAudioCDsRoot->Children().value(-1 + mdlTree::g_nodAudioCDsRoot->ChildCount());
    ASSERT_NE(node, nullptr);
    main->cTreeView1_NodeClick(node);
    int queries = 0;
    for (const QByteArray &line : server.Commands())
        queries += line.startsWith("cddb query");
    EXPECT_EQ(queries, 1);
    EXPECT_EQ(names(), (QStringList{"AC/DC Tribute.cda", "../../x.cda", "Third.cda"}));
    // the drive poll keeps them
    main->tmrCDs_Timer();
    EXPECT_EQ(names(), (QStringList{"AC/DC Tribute.cda", "../../x.cda", "Third.cda"}));

    QString logText;
    whenShown<g_frmCDRipper>([&](g_frmCDRipper *w) {
        w->txtToPath->setEditText(out);
        w->cboTargetFormat->setCurrentIndex(w->cboTargetFormat->findText("WAV", Qt::MatchStartsWith));
        w->cboFileName->addItem("[item_name].[dest_extension]");
        w->cboFileName->setCurrentIndex(w->cboFileName->count() - 1);
        w->chkOpenCDdrive->setChecked(false);
        w->cmdConvert_Click();
        EXPECT_TRUE(QTest::qWaitFor([w] { return !w->IsBusy(); }, 30000));
        logText = w->txtLog->toPlainText();
        w->cmdExit_Click();
    });
    command("Audio CD Ripper");
    // "..-..-x" begins with a dot: a hidden file, but inside the destination
    const QStringList written = QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    // Each "/" in a title is replaced with "-", so "../../x" lands as "..-..-x.cda.wav" inside
    // `out`. The loop below checks that no x.cda.wav appears in out's parent or grandparent.
    EXPECT_EQ(written, (QStringList{"..-..-x.cda.wav", "AC-DC Tribute.cda.wav", "Third.cda.wav"}))
        << logText.toStdString();
    // nothing escaped the destination
    for (const QString &dir : {out + "..", out + "../.."})
        EXPECT_FALSE(QFileInfo::exists(dir + "/x.cda.wav")) << dir.toStdString();
}
