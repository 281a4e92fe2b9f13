// The audio CD maker over a scripted writer: its drives, speeds and disc labels, the burn's log,
// labels and bars, the error line, Abort, the unload guard, the end-of-job actions and the kept
// "Open the CD drive" box.
#include "app/TempFolders.h"
#include "app/mdlOptions.h"
#include "burn/g_frmCDBurner.h"
#include "engines/Engines.h"
#include "platform/ColorValue.h"
#include "platform/LinkLabel.h"
#include "platform/OwnFolders.h"
#include "platform/ProgressBarControl.h"
#include "platform/UserSettings.h"
#include "platform/cGrid.h"
#include "platform/cStatusBar.h"
#include "platform/cTabControl.h"
#include "support/JobWindowLog.h"
#include "support/MainListsFixture.h"
#include "support/ScriptedCdBurner.h"
#include "support/UnnamedFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using fixtures::ScriptedCdBurner;
using namespace ItemRow;

namespace {

constexpr qint32 kMinute = 153535 * 60;

class CdBurnerWindow : public fixtures::MainListsTest
{
protected:
    void SetUp() override
    {
        MainListsTest::SetUp();
        // The same folder is handed to the main window as its writer folder, and it is what the
        // drive's root folder opens to in later tests.
        writer = testenv::NewFolder("writer");
        // Every test starts with all end-of-job actions off; a test that wants one ticks its box
        // on the form.
        mdlOptions::g_bPlaySound = false;
        mdlOptions::g_bOpenDestFolder = false;
        mdlOptions::g_bTurnOffComputer = false;
        mdlOptions::g_bNoticeApp = false;
        // The first word of the notice command is what the launcher is expected to run, and the
        // sound path is what the fake player must record after a finished burn.
        mdlOptions::g_sAppNotice = QStringLiteral("/usr/bin/notify [PROG_NAME]");
        mdlOptions::g_sPlayAtEnd = QStringLiteral("/sounds/end.wav");
        // One ready drive: its name, speed rates in KB/s, disc size, capacity in writer units (80
        // minutes) and an empty state, which shows as ready.
        drives = {{QStringLiteral("D: writer"),
                   {QStringLiteral("706"), QStringLiteral("1411"), QStringLiteral("100")},
                   737280000,
                   kMinute * 80,
                   QString()}};
    }
    void TearDown() override
    {
        // An empty factory leaves nothing installed that holds this fixture.
        Engines::InstallAudioCdBurnerEngine({});
        MainListsTest::TearDown();
    }

    // Opens the main window on the writer folder only once per test, then builds the maker while
    // the scripted factory is installed, so engine points at the writer this form made.
    g_frmCDBurner *openMaker()
    {
        if (!main)
            open(writer.toLocal8Bit());
        // The factory copies drives when the engine is made, so a test must change drives before
        // calling openMaker.
        Engines::InstallAudioCdBurnerEngine([this](QObject *parent) {
            engine = new ScriptedCdBurner(parent);
            engine->drives = drives;
            return engine;
        });
        form = platform::Forms::get<g_frmCDBurner>();
        // Uninstalled at once, so only this form's construction uses the scripted writer.
        Engines::InstallAudioCdBurnerEngine({});
        return form;
    }
    void addRows(const QStringList &names)
    {
        for (const QString &name : names) {
            // Grid rows are 1-based, so Rows()+1 is the next free row; an empty grid gives row 1.
            const int r = form->cGrid1->Rows() + 1;
            form->cGrid1->SetCell(r, COL_ITEM_NAME, name);
            form->cGrid1->SetCell(r, COL_FILE, "/music/" + name);
        }
    }
    QStringList log() const { return fixtures::LogLines(form->txtLog); }
    static QStringList balloons() { return fixtures::TrayBalloons(); }
    static void answer(int button)
    {
        // Any queued answers are dropped first, so the next message box gets exactly this button.
        fakes::MessageBox().answers.clear();
        fakes::MessageBox().answers.enqueue(button);
    }
    QStringList entries(const QComboBox *box) const
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
    // Cancels the turn-off countdown as soon as it shows; what the writer had been asked by then.
    void cancelTurnOffWhenShown()
    {
        // Snapshots the writer's calls, comma-joined, at the moment the countdown appears, so a
        // test can check which requests came before the turn-off.
        fixtures::CancelTurnOffWhenShown(form, [this] { turnOffs << engine->calls.join(QLatin1Char(',')); });
    }

    QString writer;
    // Copied into every ScriptedCdBurner the factory makes.
    QList<ScriptedCdBurner::Drive> drives;
    g_frmCDBurner *form = nullptr;
    // Set by the factory, which creates the ScriptedCdBurner with the parent it is given.
    ScriptedCdBurner *engine = nullptr;
    QStringList turnOffs;
};

} // namespace

// Tab captions are 1-based and keep their trailing padding; the grid exists but stays hidden in
// the maker.
TEST_F(CdBurnerWindow, TitleTabsAndButtons)
{
    openMaker();
    EXPECT_EQ(form->Caption(), "Audio CD Burner");
    EXPECT_EQ(form->lblTitle->text(), "Audio CD Burner");
    ASSERT_EQ(form->cTabControl1->TabCount(), 3);
    EXPECT_EQ(form->cTabControl1->TabCaption(1), "Burner Options   ");
    EXPECT_EQ(form->cTabControl1->TabCaption(2), "Events        ");
    EXPECT_EQ(form->cTabControl1->TabCaption(3), "Log             ");
    EXPECT_TRUE(form->TabSettings->isVisibleTo(form));
    EXPECT_EQ(form->cmdConvert->text(), "Burn");
    EXPECT_TRUE(form->cmdConvert->font().bold());
    EXPECT_FALSE(form->cGrid1->isVisibleTo(form));
    EXPECT_EQ(form->chkOpenCDdrive->text(), "Open the CD drive");
    EXPECT_TRUE(form->chkOpenCDdrive->font().bold());
    EXPECT_EQ(form->lblOpenDestinationDestinationFolder->text(), "Browse with explorer");
}

TEST_F(CdBurnerWindow, DrivesSpeedsAndTheDiscOfTheChosenDrive)
{
    // capacities in the writer's units, 153535 of them a second: half-way goes to the even minute
    const struct {
        double minutes;
        const char *shown;
    } capacities[] = {{80, "80 Min"}, {80.5, "80 Min"}, {81.5, "82 Min"}, {74.4, "74 Min"}};
    // Worked values: 80.5 minutes is 741574050 units and shows "80 Min", 81.5 minutes is 750786150
    // units and shows "82 Min", and 74.4 minutes shows "74 Min".
    drives.clear();
    QChar letter = QLatin1Char('D');
    for (const auto &c : capacities) {
        drives.append({QString(letter) + ": Writer",
                       {QStringLiteral("1764")},
                       1000,
                       qint32(double(kMinute) * c.minutes),
                       QString()});
        // Letters step D, E, F, G, one per capacity entry.
        letter = QChar(letter.unicode() + 1);
    }
    // Only drive E reports a state, so it alone is expected red and bold; F is the ready drive
    // that follows it.
    drives[1].state = QStringLiteral("The disc is not blank.");
    // Drive F has no rates, so its speed list holds only "Max.".
    drives[2].speeds.clear();
    openMaker();

    EXPECT_EQ(entries(form->cboDrv), QStringList({"D: Writer", "E: Writer", "F: Writer", "G: Writer"}));
    for (int i = 0; i < 4; ++i) {
        // Changing the selection is what refreshes the labels and the speed list.
        form->cboDrv->setCurrentIndex(i);
        EXPECT_EQ(form->lblDiskCapacity->text(), capacities[i].shown) << i;
        EXPECT_EQ(form->lblDiskSize->text(), "1000");
        // every selection lists the drive's speeds again and ends with "Max.", selected
        EXPECT_EQ(form->cboSpeed->currentText(), "Max.");
        // "Max." carries 65535 as its rate, the value seen in burn calls when no speed is picked.
        EXPECT_EQ(form->cboSpeed->currentData().toInt(), 65535);
        if (i == 1) {
            EXPECT_EQ(form->lblState->text(), "The disc is not blank.");
            EXPECT_EQ(platform::ForeColor(form->lblState), 0xFF);
            EXPECT_TRUE(form->lblState->font().bold());
        } else {
            // a ready drive after one that was not: green and no longer bold
            EXPECT_EQ(form->lblState->text(), "OK - Ready to be burn.");
            EXPECT_EQ(platform::ForeColor(form->lblState), 0x8000);
            EXPECT_FALSE(form->lblState->font().bold());
        }
    }
    form->cboDrv->setCurrentIndex(0);
    EXPECT_EQ(entries(form->cboSpeed), QStringList({"1764 KB/s (10x)", "Max."}));
    form->cboDrv->setCurrentIndex(2);
    EXPECT_EQ(entries(form->cboSpeed), QStringList({"Max."}));
    // one look per selection, by the drive's letter
    EXPECT_EQ(engine->calls.first(), "speeds D");
}

TEST_F(CdBurnerWindow, SpeedEntriesAndNoDriveAtAll)
{
    openMaker();
    EXPECT_EQ(form->cboDrv->currentText(), "D: writer");
    // The expected multiples fit whole division of the rate by 176: 706 gives 4, 1411 gives 8 and
    // 100 gives 0.
    EXPECT_EQ(entries(form->cboSpeed), QStringList({"706 KB/s (4x)", "1411 KB/s (8x)", "100 KB/s (0x)", "Max."}));
    EXPECT_EQ(form->cboSpeed->itemData(0).toInt(), 706);
    EXPECT_EQ(form->cboSpeed->itemData(2).toInt(), 100);
    EXPECT_EQ(form->lblDiskSize->text(), "737280000");
    // Every form is closed, so the next open and openMaker start over with the empty drive list.
    testenv::UnloadAllForms();

    drives.clear();
    open(writer.toLocal8Bit());
    openMaker();
    // With no drives both lists stay empty and the three labels keep their design-time captions.
    EXPECT_EQ(form->cboDrv->count(), 0);
    EXPECT_EQ(form->cboSpeed->count(), 0);
    EXPECT_EQ(form->lblDiskSize->text(), "Disk Size");
    EXPECT_EQ(form->lblDiskCapacity->text(), "Disk Capacity");
    EXPECT_EQ(form->lblState->text(), "State");
}

TEST_F(CdBurnerWindow, BurnLogsEachStepAndRunsTheEndActionsInOrder)
{
    openMaker();
    addRows({"a.wav", "b.txt", "c.ogg"});
    // The writer refuses b.txt, leaving two tracks to write out of three rows.
    engine->refused = {"b.txt"};
    form->chkPlaySound->setChecked(true);
    form->chkOpenDestFolder->setChecked(true);
    form->chkNoticeApp->setChecked(true);
    form->chkTurnOffComputer->setChecked(true);
    form->chkOpenCDdrive->setChecked(true);
    // Index 1 is 1411 KB/s, which appears in the burn call below.
    form->cboSpeed->setCurrentIndex(1);
    QStringList atEject;
    // At the eject, records the counts of sounds, opened folders, launches and turn-offs as
    // digits, so "1110" means the first three ran before the eject and the turn-off did not.
    engine->onCall = [&](const QString &call) {
        if (call.startsWith("eject"))
            atEject << QString::number(fakes::Sound().played.size()) + QString::number(fakes::Shell().opened.size())
                    + QString::number(fakes::Launcher().calls.size()) + QString::number(turnOffs.size());
    };
    QStringList filesLabel;
    // The label is read at each Progress signal; two signals per written track are expected.
    QObject::connect(engine, &AudioCdBurnerEngine::Progress, form,
                     [&] { filesLabel << form->lblFilesToConvert->text(); });
    cancelTurnOffWhenShown();
    // The scripted burn completes inside this call, so everything below checks the finished state.
    form->cmdConvert_Click();

    EXPECT_EQ(log(),
              QStringList({"Preparing to burn: 3 tracks.", "List the files to burn...", "Cannot add b.txt",
                           "Writing track...", "Closing track...", "Writing track...", "Closing track...",
                           "Closing session...", "Finished.", ""}));
    // mid(1) skips the "speeds D" listing made when the form opened; reset comes last, after the
    // eject.
    EXPECT_EQ(engine->calls.mid(1), QStringList({"burn D 1411 [a.wav c.ogg] flag", "eject D", "reset"}));
    // The denominator stays at the row count, 3, although only two tracks are written.
    EXPECT_EQ(filesLabel, QStringList({"Files: 1/3", "Files: 1/3", "Files: 2/3", "Files: 2/3"}));
    EXPECT_EQ(form->lblCurrentTrack->text(), "Finished.");
    // The total bar counts accepted tracks, two, not the three rows.
    EXPECT_EQ(form->prgTotal->Max(), 2);
    EXPECT_EQ(form->prgTotal->Value(), 2);
    EXPECT_EQ(form->prgCurrnet->Value(), 100);
    EXPECT_EQ(form->cTabControl1->SelectedKey(), "Log");
    EXPECT_TRUE(form->cmdConvert->isEnabled());
    EXPECT_FALSE(form->IsBurning());
    // sound, the drive's root folder, the program, then the eject, then the turn-off
    EXPECT_EQ(fakes::Sound().played, QStringList({"/sounds/end.wav"}));
    EXPECT_EQ(fakes::Shell().opened, QStringList({writer}));
    ASSERT_EQ(fakes::Launcher().calls.size(), 1);
    EXPECT_EQ(fakes::Launcher().calls[0].program, "/usr/bin/notify");
    EXPECT_EQ(atEject, QStringList({"1110"}));
    ASSERT_EQ(turnOffs.size(), 1);
    EXPECT_TRUE(turnOffs[0].endsWith("eject D")) << turnOffs[0].toStdString();
    // a finished burn raises no tray notice
    EXPECT_TRUE(balloons().isEmpty());

    // a second burn adds every row afresh, writes each track once and counts from its first track
    engine->calls.clear();
    filesLabel.clear();
    // With the tray and turn-off unticked, the second burn is expected to make no eject call and
    // raise no countdown.
    form->chkOpenCDdrive->setChecked(false);
    form->chkTurnOffComputer->setChecked(false);
    form->cmdConvert_Click();
    EXPECT_EQ(engine->calls, QStringList({"burn D 1411 [a.wav c.ogg] flag", "reset"}));
    EXPECT_EQ(filesLabel.value(0), "Files: 1/3");
    // The first run logged ten lines ending in the blank at index 9, so the second run's header
    // follows that blank at index 10.
    EXPECT_EQ(log().mid(9, 3), QStringList({"", "Preparing to burn: 3 tracks.", "List the files to burn..."}));
}

TEST_F(CdBurnerWindow, AFailedBurnShowsTheErrorAndRunsNoEndAction)
{
    openMaker();
    addRows({"a.wav"});
    form->chkPlaySound->setChecked(true);
    form->chkTurnOffComputer->setChecked(true);
    form->chkOpenCDdrive->setChecked(true);
    cancelTurnOffWhenShown();
    // an error, then a finished event for the same burn: the burn has ended with the error
    engine->script = [](ScriptedCdBurner &w) {
        emit w.WritingTrack();
        // Fail carries the code and text that the log prints as "Error:Disc full(5)"; the Finished
        // emitted after it must not turn the run into a success.
        w.Fail(5, QStringLiteral("Disc full"));
        emit w.Finished();
        // The script's return value is the burn call's result.
        return 5;
    };
    form->cmdConvert_Click();
    EXPECT_EQ(log(),
              QStringList({"Preparing to burn: 1 tracks.", "List the files to burn...", "Writing track...",
                           "Error:Disc full(5)", ""}));
    EXPECT_EQ(form->lblCurrentTrack->text(), "Error:Disc full(5)");
    EXPECT_TRUE(form->cmdConvert->isEnabled());
    EXPECT_TRUE(fakes::Sound().played.isEmpty());
    EXPECT_FALSE(engine->calls.contains("eject D"));
    // Waits briefly so that a turn-off countdown queued by the run would have had time to show
    // before asserting that none did.
    QTest::qWait(50);
    EXPECT_TRUE(turnOffs.isEmpty());
    EXPECT_TRUE(balloons().isEmpty());

    // a burn call that returns without either end event is a failure too, and Burn comes back
    engine->script = [](ScriptedCdBurner &w) {
        emit w.WritingTrack();
        // With no Fail and no Finished, the form logs its own text with the returned code 6.
        return 6;
    };
    form->cmdConvert_Click();
    // mid(4) starts at the blank that closed the first run's five lines.
    EXPECT_EQ(log().mid(4),
              QStringList({"", "Preparing to burn: 1 tracks.", "List the files to burn...", "Writing track...",
                           "Error:The burn ended without a report from the writer.(6)", ""}));
    EXPECT_TRUE(form->cmdConvert->isEnabled());
    EXPECT_TRUE(fakes::Sound().played.isEmpty());
    // A failed burn leaves nothing that blocks closing the window.
    form->Unload();
    EXPECT_EQ(platform::Forms::loaded<g_frmCDBurner>(), nullptr);
}

TEST_F(CdBurnerWindow, EveryRowRefusedIsNothingToBurn)
{
    openMaker();
    addRows({"a.txt", "b.txt"});
    // With both rows refused the burn call is never made.
    engine->refused = {"a.txt", "b.txt"};
    form->cmdConvert_Click();
    EXPECT_EQ(log(),
              QStringList({"Preparing to burn: 2 tracks.", "List the files to burn...", "Cannot add a.txt",
                           "Cannot add b.txt", ""}));
    // The only box is the information message; no burn question comes before it.
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes()[0].text, "Nothing to burn.");
    EXPECT_EQ(boxes()[0].buttons, vbOKOnly | vbInformation);
    // Only the opening listing is recorded, so no burn or reset reached the writer.
    EXPECT_EQ(engine->calls, QStringList({"speeds D"}));
    EXPECT_TRUE(form->cmdConvert->isEnabled());
}

TEST_F(CdBurnerWindow, AbortAndTheUnloadGuardWhileTheBurnCallRuns)
{
    openMaker();
    addRows({"a.wav", "b.wav"});
    // Abort while nothing burns asks nothing
    form->cmdAbort_Click();
    EXPECT_TRUE(boxes().isEmpty());

    QStringList during;
    // The script runs inside the burn call, so every click in it happens while the form waits on
    // the writer.
    engine->script = [&](ScriptedCdBurner &w) {
        emit w.WritingTrack();
        emit w.StepProgress(10, 1);
        // No keeps the burn going
        answer(vbNo);
        // Answering No lets the burn carry on with Burn still disabled.
        form->cmdAbort_Click();
        during << (form->cmdConvert->isEnabled() ? "enabled" : "disabled");
        // Yes asks the writer to stop and gives Burn back at once
        answer(vbYes);
        // Answering Yes sends abort to the writer and re-enables Burn though the call has not yet
        // returned.
        form->cmdAbort_Click();
        during << (form->cmdConvert->isEnabled() ? "enabled" : "disabled");
        // the call still runs: no second burn, no closing, no release
        form->cmdConvert_Click();
        form->cmdExit_Click();
        during << (platform::Forms::loaded<g_frmCDBurner>() ? "open" : "closed");
        // The writer's failure after the abort supplies the error line checked below.
        w.Fail(7, QStringLiteral("The burn was aborted."));
        return 7;
    };
    form->cmdConvert_Click();
    // Exactly two boxes, the two Abort questions; the Burn and Exit clicks inside the call asked
    // nothing.
    ASSERT_EQ(boxes().size(), 2);
    // The question carries 38 trailing spaces.
    EXPECT_EQ(boxes()[0].text, "Abort operation?" + QString(38, ' '));
    EXPECT_EQ(boxes()[0].buttons, vbYesNo | vbInformation);
    EXPECT_EQ(during, QStringList({"disabled", "enabled", "open"}));
    // The burn ran at 65535 because no speed was picked, and there is one burn call despite the
    // second Burn click.
    EXPECT_EQ(engine->calls, QStringList({"speeds D", "burn D 65535 [a.wav b.wav] flag", "abort", "reset"}));
    EXPECT_EQ(balloons(), QStringList({"Aborted."}));
    EXPECT_EQ(log().value(3), "Error:The burn was aborted.(7)");

    // once the call has returned the window closes, resetting and releasing the writer
    form->cmdExit_Click();
    EXPECT_EQ(platform::Forms::loaded<g_frmCDBurner>(), nullptr);
    // mid(4) skips the four calls of the aborted run; closing adds reset and then release.
    EXPECT_EQ(engine->calls.mid(4), QStringList({"reset", "release"}));
}

TEST_F(CdBurnerWindow, OpenTheCdDriveIsKeptAcrossOpenings)
{
    openMaker();
    EXPECT_FALSE(form->chkOpenCDdrive->isChecked());
    form->chkOpenCDdrive->setChecked(true);
    form->cmdExit_Click();
    // The box is saved as "1" or "0" under General when the window closes.
    EXPECT_EQ(platform::UserSettings::GetSetting(mdlModes::g_sProductName, "General", "chkOpenCDdrive"), "1");
    openMaker();
    EXPECT_TRUE(form->chkOpenCDdrive->isChecked());
    form->chkOpenCDdrive->setChecked(false);
    form->cmdExit_Click();
    EXPECT_EQ(platform::UserSettings::GetSetting(mdlModes::g_sProductName, "General", "chkOpenCDdrive"), "0");

    // a stored value that is no number leaves the box clear
    platform::UserSettings::SaveSetting(mdlModes::g_sProductName, "General", "chkOpenCDdrive", "yes");
    openMaker();
    EXPECT_FALSE(form->chkOpenCDdrive->isChecked());
}

TEST_F(CdBurnerWindow, TraysAndTheDrivesRootFolder)
{
    // A second drive with no rates, no size, no capacity and a "No disc." state; its letter is not
    // in the main window's drive table.
    drives.append({QStringLiteral("Q: nowhere"), {}, 0, 0, QStringLiteral("No disc.")});
    openMaker();
    form->cmdOpenCD->click();
    form->cmdClose->click();
    // mid(1) skips the opening listing; both tray buttons act on the selected drive D.
    EXPECT_EQ(engine->calls.mid(1), QStringList({"eject D", "close D"}));
    // the writer folder is the drive's root; a letter the drive table does not know opens nothing
    form->lblOpenDestinationDestinationFolder_Click();
    form->cboDrv->setCurrentIndex(1);
    form->lblOpenDestinationDestinationFolder_Click();
    // Only the click with D selected opened a folder.
    EXPECT_EQ(fakes::Shell().opened, QStringList({writer}));
}

TEST_F(CdBurnerWindow, TheRealWriterBurnsTheRowsIntoTheWriterFolder)
{
    // No factory is installed here, so the form builds its real writer over the drive table of the
    // writer folder.
    open(writer.toLocal8Bit());
    form = platform::Forms::get<g_frmCDBurner>();
    ASSERT_EQ(form->cboDrv->count(), 1);
    EXPECT_EQ(form->lblState->text(), "OK - Ready to be burn.");
    EXPECT_EQ(form->lblDiskCapacity->text(), "80 Min");
    const QString music = testenv::NewFolder("music");
    // Each sound file holds two seconds of audio; the text file named .wav is refused.
    const QStringList files = {fixtures::WriteWav(music + "cd.wav", 44100, 2, 16, 2.0),
                               fixtures::WriteWav(music + "mono.wav", 22050, 1, 16, 2.0),
                               testenv::WriteFile(music + "notes.wav", "not audio")};
    for (const QString &file : files) {
        const int r = form->cGrid1->Rows() + 1;
        form->cGrid1->SetCell(r, COL_FILE, file);
    }
    form->cmdConvert_Click();
    EXPECT_EQ(log(),
              QStringList({"Preparing to burn: 3 tracks.", "List the files to burn...", "Cannot add notes.wav",
                           "Caching track...", "Writing track...", "Closing track...", "Writing track...",
                           "Closing track...", "Closing session...", "Finished.", ""}));
    EXPECT_TRUE(QFileInfo::exists(writer + "disc.cue"));
    // CD audio takes 75 sectors of 2352 bytes a second, so each 2-second track fills 150 sectors
    // and the image holds 705600 bytes, the mono 22050 Hz track included.
    EXPECT_EQ(QFileInfo(writer + "disc.bin").size(), 2 * 150 * 2352);
    EXPECT_TRUE(form->cmdConvert->isEnabled());
    form->cmdExit_Click();
    EXPECT_EQ(platform::Forms::loaded<g_frmCDBurner>(), nullptr);
}

// Where the file system has no unnamed files, a track's cache is a hidden named file: it is made in
// this copy's own temporary folder, which a start after a kill sweeps, and it goes with the burn.
TEST_F(CdBurnerWindow, WithoutUnnamedFilesTheTrackCacheIsMadeInThisCopysOwnFolder)
{
    open(writer.toLocal8Bit());
    form = platform::Forms::get<g_frmCDBurner>();
    const QString music = testenv::NewFolder("music");
    form->cGrid1->SetCell(1, COL_FILE, fixtures::WriteWav(music + "mono.wav", 22050, 1, 16, 1.0));
    QStringList caches;
    {
        // Unnamed files are refused only while this guard lives, and Made() lists the files
        // created meanwhile.
        fixtures::WithoutUnnamedFiles noUnnamed;
        form->cmdConvert_Click();
        // Keeps only the track cache among everything made.
        caches = noUnnamed.Made().filter("cdtrack");
    }
    EXPECT_EQ(log().mid(2),
              QStringList(
                  {"Caching track...", "Writing track...", "Closing track...", "Closing session...", "Finished.", ""}));
    // One second of audio: 75 sectors, 176400 bytes.
    EXPECT_EQ(QFileInfo(writer + "disc.bin").size(), 75 * 2352);
    ASSERT_EQ(caches.size(), 1);
    const QFileInfo cache(caches.at(0));
    // OwnFolder ends in a slash, hence the "/" appended to the cache's path.
    EXPECT_EQ(cache.path() + "/", platform::OwnFolder(TempFolders::Studio));
    EXPECT_TRUE(cache.fileName().startsWith(".cdtrack01.wav.")) << cache.fileName().toStdString();
    // The cache is gone once the burn call returns.
    EXPECT_FALSE(cache.exists());
}

TEST_F(CdBurnerWindow, FromTheMainWindowTheMarkedItemsAreBurned)
{
    // Lays out the three items in the main window's list; their times are set below.
    writeList({"one", "two", "three"});
    open(writer.toLocal8Bit());
    ASSERT_EQ(main->cGrid1->Rows(), 3);
    // 81 minutes as the items list tells them: the maker warns, and burns all the same
    for (int r = 1; r <= 3; ++r)
        main->cGrid1->SetCell(r, COL_TIME, "00:27:00");
    QStringList shown;
    // The callback runs once the maker is shown: it records the size warning, then burns and
    // closes from inside, so command returns only after both.
    whenShown<g_frmCDBurner>([&](g_frmCDBurner *w) {
        shown << w->lblFilesToConvert->text() << w->lblDataSize->text()
              << w->cStatusBar1->PanelText(QStringLiteral("Total Size")) << QString::number(w->prgSize->Value())
              << QString::number(w->prgSize->Max()) << (w->lblDataSize->font().bold() ? "bold" : "plain")
              << (w->prgSize->palette().color(QPalette::Highlight) == Qt::red ? "red" : "other")
              << QString::number(w->cGrid1->Rows());
        form = w;
        // Burns the items despite the size warning.
        w->cmdConvert_Click();
        w->cmdExit_Click();
    });
    command("Audio CD Maker");
    EXPECT_EQ(
        shown,
        QStringList({"3 items to burn (81 minutes).", "Data is to big (more then 80 min). Please remove some tracks.",
                     "81 Min / 80 Min.", "81", "83", "bold", "red", "3"}));
    EXPECT_EQ(platform::Forms::loaded<g_frmCDBurner>(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(writer + "disc.cue"));
    // The image holds only whole 2352-byte sectors, and at least one of them.
    EXPECT_EQ(QFileInfo(writer + "disc.bin").size() % 2352, 0);
    EXPECT_GT(QFileInfo(writer + "disc.bin").size(), 0);
}
