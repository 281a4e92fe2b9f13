// The audio CD duplicator over a scripted reader and writer: the destination panel, the source
// check and its re-check, the run's log, the writer's error, Abort, and what keeps a second run
// from starting inside the first.
#include "cd/DuplicatorFixture.h"

#include "burn/AudioCdWriterPanel.h"
#include "lists/ItemRow.h"
#include "platform/cGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using fixtures::DuplicatorTest;
using fixtures::ScriptedAudioCdBurner;
using fixtures::ScriptedCdReader;

namespace {

// Formats each entry as "text=data", so both the shown speed and the value stored with it are
// checked, as in "Max.=65535".
QStringList entries(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i) + QLatin1Char('=') + box->itemData(i).toString();
    return texts;
}

} // namespace

TEST_F(DuplicatorTest, DestinationListsSpeedsAndCapacityInMinutes)
{
    // openScripted takes a set-up lambda that fills the scripted reader and writer before the
    // window opens.
    openScripted([](ScriptedCdReader &, ScriptedAudioCdBurner &w) {
        w.drives = {QStringLiteral("E: First writer"), QStringLiteral("F: Second writer")};
        w.capacity = 153535 * 60 * 5 / 2; // 2.5 minutes: a half goes to the even neighbour
        w.size = 123456;
    });
    // The first writer is selected on opening, and only its letter is asked for speeds.
    EXPECT_EQ(form->cboDrv->currentIndex(), 0);
    EXPECT_EQ(writer->speedLetters, QStringList({"E"}));
    // After the writer's speeds comes "Max." with 65535 as its value, and it is the entry
    // selected.
    EXPECT_EQ(entries(form->cboSpeed), QStringList({"700 KB/s (3x)=700", "880 KB/s (5x)=880", "Max.=65535"}));
    EXPECT_EQ(form->cboSpeed->currentText(), "Max.");
    EXPECT_EQ(form->lblDiskSize->text(), "123456");
    // Capacity over 153535 * 60 gives minutes: 2.5 becomes 2 here and 3.5 becomes 4 below, both to
    // the even neighbour.
    EXPECT_EQ(form->lblDiskCapacity->text(), "2 Min");
    EXPECT_EQ(form->lblState->text(), "OK - Ready to be burn.");
    // While the state is ready, the state label stays hidden.
    EXPECT_FALSE(form->lblState->isVisibleTo(form));

    // another drive lists its own speeds and selects "Max." again
    form->cboSpeed->setCurrentIndex(0);
    // With no speeds scripted, the second drive's list holds only "Max.".
    writer->speeds.clear();
    writer->capacity = 153535 * 60 * 7 / 2;
    writer->states = {QStringLiteral("The disc is not blank.")};
    form->cboDrv->setCurrentIndex(1);
    EXPECT_EQ(writer->speedLetters.last(), "F");
    EXPECT_EQ(entries(form->cboSpeed), QStringList({"Max.=65535"}));
    EXPECT_EQ(form->lblDiskCapacity->text(), "4 Min");
    EXPECT_EQ(form->lblState->text(), "The disc is not blank.");
    EXPECT_TRUE(form->lblState->font().bold());
    // A capacity of 0 still gives a minute text, "0 Min".
    writer->capacity = 0;
    form->cboDrv->setCurrentIndex(0);
    EXPECT_EQ(form->lblDiskCapacity->text(), "0 Min");

    // the trays of both drives
    form->cmdOpenDestCD->click();
    form->cmdClose->click();
    form->cmdOpenCD->click();
    form->cmdCloseCD->click();
    EXPECT_EQ(writer->calls, QStringList({"eject E", "close E"}));
    EXPECT_EQ(reader->calls, QStringList({"eject", "close"}));
}

TEST(AudioCdWriterPanel, CapacityBeyondSixteenBitsGivesNoMinutes)
{
    // 80 minutes exactly gives 80. 80.5 gives 80 and 81.5 gives 82, a half going to the even
    // neighbour. 40000 minutes gives no value at all.
    EXPECT_EQ(AudioCdWriterPanel::CapacityMinutes(qint64(153535) * 60 * 80), 80);
    EXPECT_EQ(AudioCdWriterPanel::CapacityMinutes(qint64(153535) * 60 * 161 / 2), 80);
    EXPECT_EQ(AudioCdWriterPanel::CapacityMinutes(qint64(153535) * 60 * 163 / 2), 82);
    EXPECT_FALSE(AudioCdWriterPanel::CapacityMinutes(qint64(153535) * 60 * 40000).has_value());
}

TEST_F(DuplicatorTest, NoWriterLeavesTheDestinationPanelAsDesigned)
{
    // With no writer drives, both combos stay empty, the two labels keep their designed texts, and
    // closing still unloads the window.
    openScripted([](ScriptedCdReader &, ScriptedAudioCdBurner &w) { w.drives.clear(); });
    EXPECT_EQ(form->cboDrv->count(), 0);
    EXPECT_EQ(form->cboSpeed->count(), 0);
    EXPECT_EQ(form->lblDiskSize->text(), "Disk Size");
    EXPECT_EQ(form->lblDiskCapacity->text(), "Disk Capacity");
    form->cmdExit->click();
    EXPECT_TRUE(form->IsUnloaded());
}

TEST_F(DuplicatorTest, SourceCheckTextsRowsAndTheThreeSecondRecheck)
{
    openScripted([](ScriptedCdReader &r, ScriptedAudioCdBurner &) {
        // The fourth field is the track count and the third is whether the disc is audio. A false
        // second field makes selection fail, as F's expected status shows.
        r.drives = {{QStringLiteral("E: Audio"), true, true, 12},
                    {QStringLiteral("F: Broken"), false},
                    {QStringLiteral("G: Data"), true, false},
                    {QStringLiteral("H: Empty"), true, true, 0}};
    });
    EXPECT_EQ(form->lblCDStatus->text(), "OK: 12 CDA tracks");
    // A good check writes the same text to both status labels.
    EXPECT_EQ(form->lblFilesToConvert->text(), "OK: 12 CDA tracks");
    EXPECT_TRUE(form->cmdConvert->isEnabled());
    ASSERT_EQ(form->cGrid1->Rows(), 12);
    EXPECT_EQ(form->cGrid1->CellText(1, ItemRow::COL_ITEM_NAME), "Track01.cda");
    // Rows are 1-based and one per track. The file column is the drive letter, a slash and Track
    // with a two-digit number, so row 12 is E:/Track12.cda.
    EXPECT_EQ(form->cGrid1->CellText(12, ItemRow::COL_FILE), "E:/Track12.cda");
    EXPECT_EQ(form->cGrid1->SelectedRow(), 1);
    EXPECT_TRUE(form->tmrState->isActive());
    // The re-check timer runs every 3000 ms from opening.
    EXPECT_EQ(form->tmrState->interval(), 3000);

    const struct {
        int entry;
        const char *status;
    } failures[] = {
        {1, "Cannot select 'F:/' as an Audio CD."}, {2, "'G:/' is not an Audio CD."}, {3, "'H:/' has no CDA tracks."}};
    // Each failed check turns the status red, disables Duplicate and empties the grid.
    for (const auto &f : failures) {
        form->cboDevices->setCurrentIndex(f.entry);
        EXPECT_EQ(form->lblCDStatus->text(), f.status);
        EXPECT_EQ(form->lblCDStatus->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        EXPECT_FALSE(form->cmdConvert->isEnabled());
        EXPECT_EQ(form->cGrid1->Rows(), 0);
    }

    // the disc comes and goes between two ticks
    form->cboDevices->setCurrentIndex(0);
    reader->drives[0].audio = false;
    // Calling the timer slot runs one re-check at once without waiting 3 seconds.
    form->tmrState_Timer();
    EXPECT_EQ(form->lblCDStatus->text(), "'E:/' is not an Audio CD.");
    EXPECT_FALSE(form->cmdConvert->isEnabled());
    reader->drives[0].audio = true;
    reader->drives[0].tracks = 3;
    form->tmrState_Timer();
    EXPECT_EQ(form->lblCDStatus->text(), "OK: 3 CDA tracks");
    // The re-check rebuilds the grid from the new track count, here 3 rows instead of 12.
    EXPECT_EQ(form->cGrid1->Rows(), 3);
    EXPECT_TRUE(form->cmdConvert->isEnabled());
}

TEST_F(DuplicatorTest, ADriveFaultSeenByTheCheckStartsNoRip)
{
    openScripted();
    // A reader error while only the check has run writes no log line and starts no run or rip.
    emit reader->Error(1, QStringLiteral("The drive cannot be opened."));
    EXPECT_TRUE(form->txtLog->toPlainText().isEmpty());
    EXPECT_FALSE(form->IsRunning());
    EXPECT_FALSE(reader->calls.contains("rip 1 1.wav"));
}

TEST_F(DuplicatorTest, ACopyLogsItsStepsAndClosesWithDone)
{
    openScripted([](ScriptedCdReader &, ScriptedAudioCdBurner &w) { w.speeds = {700}; });
    form->cboSpeed->setCurrentIndex(0);
    // With MP3 set as the global target format, the reader is still set to output format 1 with
    // 44100 Hz, 2 channels, 16 bits and no tags.
    mdlOptions::g_sTargetFormat = QStringLiteral("MP3 - MPEG-1 Audio Layer 3 (*.mp3)");
    ASSERT_TRUE(duplicate());
    EXPECT_TRUE(form.isNull());
    // Tracks are ripped in order, each to a WAV named by its track number.
    EXPECT_EQ(reader->calls.mid(0, 3), QStringList({"rip 1 1.wav", "rip 2 2.wav", "rip 3 3.wav"}));
    EXPECT_EQ(reader->OutputFormat(), 1);
    EXPECT_EQ(reader->WavFormat().SampleRate, 44100);
    EXPECT_EQ(reader->WavFormat().Channels, 2);
    EXPECT_EQ(reader->WavFormat().Bits, 16);
    EXPECT_TRUE(reader->TagAlbum().isEmpty() && reader->TagTitle().isEmpty());
    // The burn call carries the writer letter, the chosen speed and the track count, and a reset
    // follows it.
    EXPECT_EQ(writer->calls.mid(0, 2), QStringList({"burn E 700 3", "reset"}));
    EXPECT_EQ(boxes(), QStringList({"Done.                   "}));
    EXPECT_EQ(balloons(), QStringList({"Done."}));
    EXPECT_EQ(QDir(duptmp()).entryList(QDir::Files), QStringList());
}

TEST_F(DuplicatorTest, TheLogOfARunAndTheWritersError)
{
    openScripted([](ScriptedCdReader &, ScriptedAudioCdBurner &w) {
        // The scripted burn emits its events synchronously and then returns 5, a non-zero result.
        w.onBurn = [](ScriptedAudioCdBurner &self) {
            emit self.WritingTrack();
            emit self.Progress(40, 3);
            emit self.Error(5, QStringLiteral("abc"));
            return 5;
        };
    });
    ASSERT_TRUE(duplicate());
    ASSERT_FALSE(form.isNull());
    const QStringList lines = log();
    // The error line is "Error:", the message and the code in brackets. An empty line closes the
    // run's log.
    EXPECT_EQ(lines,
              QStringList({"Preparing to copy: 3 tracks.", "Destination format: PCM WAV 44100 16 Stereo.",
                           "Start to rip: Track01.cda...", "Done.", "Start to rip: Track02.cda...", "Done.",
                           "Start to rip: Track03.cda...", "Done.", "Writing track...", "Error:abc(5)", ""}));
    EXPECT_EQ(form->lblFilesToConvert->text(), "OK: 3 CDA tracks");
    EXPECT_EQ(form->lblCurrentTrack->text(), "Error:abc(5)");
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_EQ(balloons(), QStringList({"Aborted."}));
    EXPECT_TRUE(form->cmdExit->isEnabled());
    // After a failed burn the re-check timer is running again.
    EXPECT_TRUE(form->tmrState->isActive());
    // the files stay for another try; a second run starts after an empty line
    EXPECT_EQ(QDir(duptmp()).entryList(QDir::Files), QStringList({"1.wav", "2.wav", "3.wav"}));
    ASSERT_TRUE(duplicate());
    // The first run's eleven lines end at index 10.
    EXPECT_EQ(log().mid(10, 2), QStringList({"", "Preparing to copy: 3 tracks."}));
    form->cmdExit->click();
    // Closing the window removes the WAVs kept for another try.
    EXPECT_EQ(QDir(duptmp()).entryList(QDir::Files), QStringList());
}

TEST_F(DuplicatorTest, ControlsStayOffUntilTheBurnCallReturns)
{
    openScripted();
    bool busyInBurn = false, closedInBurn = true, secondRun = false;
    // Inside the burn call the window has already seen Finished. Here the test records whether
    // both buttons are off, whether Unload is refused, and whether a Duplicate click rips
    // anything.
    writer->onBurn = [&](ScriptedAudioCdBurner &self) {
        emit self.Finished();
        busyInBurn = !form->cmdConvert->isEnabled() && !form->cmdExit->isEnabled();
        closedInBurn = form->Unload();
        // The reader's call count before the click tells whether the click started a new rip.
        const int rips = int(reader->calls.size());
        form->cmdConvert_Click();
        secondRun = reader->calls.size() != rips;
        return 0;
    };
    ASSERT_TRUE(duplicate());
    EXPECT_TRUE(busyInBurn);
    EXPECT_FALSE(closedInBurn);
    EXPECT_FALSE(secondRun);
    // The window closes only once the burn call has returned.
    EXPECT_TRUE(form.isNull());
}

TEST_F(DuplicatorTest, AFailedTrackBurnsNothing)
{
    // Reading track 2 fails, which the log shows as "Read error(4)".
    openScripted([](ScriptedCdReader &r, ScriptedAudioCdBurner &) { r.failing = {2}; });
    // Even with the turn-off box ticked, the failed copy shows no message box.
    form->chkTurnOffComputer->setChecked(true);
    ASSERT_TRUE(duplicate());
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(log().contains("Error: Read error(4)"));
    EXPECT_TRUE(log().contains("The audio CD was not copied: 1 of 3 tracks failed."));
    EXPECT_EQ(form->lblCurrentTrack->text(), "The audio CD was not copied: 1 of 3 tracks failed.");
    EXPECT_TRUE(writer->calls.filter("burn").isEmpty());
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_FALSE(balloons().contains("Done."));

    // a file the writer refuses is a failed track too
    reader->failing.clear();
    // The writer refusing 3.wav counts as a failed track, so a second "not copied" line appears
    // and no burn call is made.
    writer->refused = {QStringLiteral("3.wav")};
    ASSERT_TRUE(duplicate());
    EXPECT_TRUE(log().contains("Cannot add 3.wav"));
    EXPECT_EQ(log().filter("not copied").size(), 2);
    EXPECT_TRUE(writer->calls.filter("burn").isEmpty());
}

TEST_F(DuplicatorTest, AbortDuringTheRip)
{
    // holding keeps the reader busy on track 2, so Abort comes in the middle of the rip.
    openScripted([](ScriptedCdReader &r, ScriptedAudioCdBurner &) { r.holding = 2; });
    form->cmdConvert_Click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return reader->running && reader->Track() == 2; }, 5000));
    // While the run is going, Unload is refused.
    EXPECT_FALSE(form->Unload());
    // No lets it go on
    fakes::MessageBox().answers.enqueue(vbNo);
    // Answering No leaves the run going; only Yes ends it.
    form->cmdAbort_Click();
    EXPECT_TRUE(form->IsRunning());
    fakes::MessageBox().answers.enqueue(vbYes);
    form->cmdAbort_Click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->IsRunning(); }, 5000));
    EXPECT_EQ(boxes(),
              QStringList({"Abort operation?                                      ",
                           "Abort operation?                                      "}));
    EXPECT_EQ(balloons(), QStringList({"Aborted."}));
    EXPECT_EQ(log().mid(log().size() - 2), QStringList({"Aborted.", ""}));
    EXPECT_EQ(form->lblCurrentTrack->text(), "Aborted.");
    EXPECT_EQ(form->Caption(), "Aborted.");
    // Abort stops both timers, including the re-check.
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_FALSE(form->tmrState->isActive());
    EXPECT_TRUE(writer->calls.filter("burn").isEmpty());
    // The WAV of the finished first track stays in the temporary folder.
    EXPECT_TRUE(QFileInfo::exists(duptmp() + "1.wav"));
    // Abort with "Duplicate" enabled asks nothing
    fakes::MessageBox().calls.clear();
    form->cmdAbort_Click();
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(DuplicatorTest, ATrackDoneAfterAConfirmedAbortRipsNoFurther)
{
    openScripted([](ScriptedCdReader &r, ScriptedAudioCdBurner &) { r.holding = 2; });
    form->cmdConvert_Click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return reader->running && reader->Track() == 2; }, 5000));
    // the track is complete in the reader when the user confirms Abort, and it says TrackDone
    reader->running = false;
    fakes::MessageBox().answers.enqueue(vbYes);
    form->cmdAbort_Click();
    emit reader->TrackDone();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->IsRunning(); }, 5000));
    // The short wait lets queued events run, so a late start of track 3 would show in the calls.
    QTest::qWait(20);
    EXPECT_FALSE(reader->calls.contains("rip 3 3.wav"));
    // Track 2's "Done." is logged before "Aborted.", and nothing is logged after the closing empty
    // line.
    EXPECT_EQ(log().mid(log().size() - 3), QStringList({"Done.", "Aborted.", ""}));
    EXPECT_EQ(form->lblCurrentTrack->text(), "Aborted.");
    EXPECT_EQ(balloons(), QStringList({"Aborted."}));
    EXPECT_TRUE(writer->calls.filter("burn").isEmpty());
    EXPECT_TRUE(form->cmdExit->isEnabled());
}

TEST_F(DuplicatorTest, AbortDuringTheBurnEndsItAndKeepsTheWindow)
{
    openScripted();
    // The user confirms Abort inside the burn call, and the writer then reports ErrAborted. The
    // label shows that code as 7.
    writer->onBurn = [this](ScriptedAudioCdBurner &self) {
        emit self.WritingTrack();
        fakes::MessageBox().answers.enqueue(vbYes);
        form->cmdAbort_Click();
        emit self.Error(AudioCdBurnerEngine::ErrAborted, QStringLiteral("The burn was aborted."));
        return qint32(AudioCdBurnerEngine::ErrAborted);
    };
    ASSERT_TRUE(duplicate());
    ASSERT_FALSE(form.isNull());
    // Abort is sent to both the writer and the reader.
    EXPECT_TRUE(writer->calls.contains("abort"));
    EXPECT_TRUE(reader->calls.contains("abort")); // harmless on the released reader
    EXPECT_EQ(form->lblCurrentTrack->text(), "Error:The burn was aborted.(7)");
    EXPECT_EQ(balloons(), QStringList({"Aborted."}));
    EXPECT_EQ(boxes(), QStringList({"Abort operation?                                      "}));
    // After an aborted burn the writer's tray is not opened.
    EXPECT_FALSE(writer->calls.contains("eject E"));
    EXPECT_TRUE(form->cmdExit->isEnabled());
}

TEST_F(DuplicatorTest, EndOfJobActionsComeWithFinishedBeforeTheTrayAndTheCleanUp)
{
    openScripted();
    form->chkPlaySound->setChecked(true);
    form->chkOpenDestFolder->setChecked(true);
    QStringList seenAtFinish;
    // At Finished, the lambda records the eject calls made so far on both sides and the files then
    // in the temporary folder.
    writer->onBurn = [&](ScriptedAudioCdBurner &self) {
        emit self.Finished();
        seenAtFinish << reader->calls.filter("eject") << self.calls.filter("eject")
                     << QDir(duptmp()).entryList(QDir::Files);
        return 0;
    };
    ASSERT_TRUE(duplicate());
    // the source tray opens, the destination's only after the burn, and the files are still there
    EXPECT_EQ(seenAtFinish, QStringList({"eject", "1.wav", "2.wav", "3.wav"}));
    // The ticked sound option plays the file named by g_sPlayAtEnd.
    EXPECT_EQ(fakes::Sound().played, QStringList({mdlOptions::g_sPlayAtEnd}));
    // With the open-folder box ticked, nothing is opened through the shell.
    EXPECT_TRUE(fakes::Shell().opened.isEmpty());
    // The writer's tray is opened once the burn call has returned.
    EXPECT_TRUE(writer->calls.contains("eject E"));
}
