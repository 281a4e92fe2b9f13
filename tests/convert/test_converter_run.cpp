// The batch converter's run over a scripted component: the loop and its log, the overwrite
// question, ranges, failed rows, progress and time left, Abort, the unload guard and the
// end-of-job actions.
#include "support/ConverterFixture.h"

#include "app/mdlModes.h"
#include "platform/ProgressBarControl.h"
#include "platform/cTabControl.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <unistd.h>

using namespace ItemRow;

namespace {

// Each test opens the converter and adds rows. run() drives the conversion to its end, and engine
// records what the component was told to do.
class ConverterRun : public fixtures::ConverterTest
{
protected:
    // Three rows of existing source files a.wav, b.wav, c.wav.
    void threeRows()
    {
        // The scripted component only needs the source files to exist, so four bytes are enough.
        for (const char *name : {"a", "b", "c"}) {
            const QString file = src + name + ".wav";
            testenv::WriteFile(file, "RIFF");
            addRow(file, QString::fromLatin1(name) + ".wav");
        }
    }
    // Clears any answers left from earlier boxes, then queues these; the boxes that are shown take
    // them in order.
    static void answer(std::initializer_list<int> answers)
    {
        fakes::MessageBox().answers.clear();
        for (int a : answers)
            fakes::MessageBox().answers.enqueue(a);
    }
    // The output path the default pattern gives: source name, source extension, then the MP3
    // extension.
    QString target(const char *name) const { return out + name + ".wav.mp3"; }
    // Gives a target a known content, so a later read shows whether it was overwritten.
    void touch(const QString &path) const { testenv::WriteFile(path, "old"); }
};

} // namespace

TEST_F(ConverterRun, ConvertsEveryRowAndEndsDone)
{
    openConverter();
    threeRows();
    ASSERT_TRUE(run());

    // The log has two header lines, then a start line and an outcome line for each row, and ends
    // with an empty entry after the last line.
    EXPECT_EQ(log(),
              QStringList({"Preparing to convert: 3 tracks.", "Destination format: MP3", "Start to convert: a.wav...",
                           "Done.", "Start to convert: b.wav...", "Done.", "Start to convert: c.wav...", "Done.", ""}));
    // The format is set once per run, before any row. Each row then gets its source, its
    // destination and convert, in that order.
    EXPECT_EQ(
        engine->calls,
        QStringList({"format 3", "source " + src + "a.wav", "dest " + target("a"), "convert", "source " + src + "b.wav",
                     "dest " + target("b"), "convert", "source " + src + "c.wav", "dest " + target("c"), "convert"}));
    EXPECT_EQ(form->Caption(), "Done.");
    EXPECT_EQ(form->lblCurrentTrack->text(), "Done.");
    EXPECT_EQ(form->lblFilesToConvert->text(), "Files: 3/3");
    // The total bar counts 100 per row, so three rows give 300.
    EXPECT_EQ(form->prgTotal->Value(), 300);
    EXPECT_EQ(form->prgTotal->Max(), 300);
    EXPECT_EQ(form->prgCurrnet->Value(), 100);
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_TRUE(form->cmdExit->isEnabled());
    EXPECT_EQ(form->cTabControl1->SelectedKey(), "Log");
    EXPECT_TRUE(form->TabLog->isVisibleTo(form));
    EXPECT_FALSE(form->TabSettings->isVisibleTo(form));
    // the destination is the newest path in the history
    EXPECT_EQ(mdlFunctions::ReadTextFile(mdlFunctions::PathHistoryFile()).split("\r\n").value(0), out);
    ASSERT_NE(fakes::Tray().last(), nullptr);
    const auto &balloon = fakes::Tray().last()->balloons.last();
    EXPECT_EQ(balloon.title, mdlModes::g_sProductName + " " + mdlModes::g_sVersion);
    EXPECT_EQ(balloon.text, "Done.");
    EXPECT_EQ(balloon.icon, 1);
    EXPECT_EQ(balloon.timeout, 30);

    // a second run in the same window starts at row 1 again, after an empty line
    engine->calls.clear();
    ASSERT_TRUE(run());
    EXPECT_EQ(engine->calls.value(1), "source " + src + "a.wav");
    // The first run's 8 lines take entries 0 to 7, so entry 8 is the blank line that separates the
    // runs.
    EXPECT_EQ(log().mid(8, 3), QStringList({"", "Preparing to convert: 3 tracks.", "Destination format: MP3"}));
}

TEST_F(ConverterRun, OverwriteQuestionYesNoAndCancel)
{
    openConverter();
    threeRows();
    addRow(src + "d.wav", "d.wav");
    for (const char *name : {"a", "b", "c"})
        touch(target(name));
    form->chkPlaySound->setChecked(true);
    // a is overwritten, b is skipped without conversion, and Cancel at c ends the whole run before
    // d.
    answer({vbYes, vbNo, vbCancel});
    ASSERT_TRUE(run());

    ASSERT_EQ(boxes().size(), 3);
    EXPECT_EQ(boxes()[0].text, "The file: '" + target("a") + "' already exists.\r\n\r\nOverwrite it?");
    EXPECT_EQ(boxes()[0].buttons, vbYesNoCancel | vbInformation);
    EXPECT_EQ(
        log(),
        QStringList({"Preparing to convert: 4 tracks.", "Destination format: MP3", "Start to convert: a.wav...",
                     "File already exists.", "Overwrite it...", "Done.", "Start to convert: b.wav...",
                     "File already exists.", "Start to convert: c.wav...", "File already exists.", "Aborted.", ""}));
    // only the first row was converted; the fourth was never prepared
    EXPECT_EQ(engine->started, 1);
    EXPECT_EQ(form->Caption(), "Aborted.");
    EXPECT_EQ(form->lblCurrentTrack->text(), "Aborted.");
    EXPECT_EQ(balloons(), QStringList({"Aborted."}));
    // The end sound is played only when a run ends Done, as the next test shows.
    EXPECT_TRUE(fakes::Sound().played.isEmpty());
    EXPECT_TRUE(form->cmdConvert->isEnabled());
}

TEST_F(ConverterRun, NoToEveryRowStillEndsDoneWithTheEndActions)
{
    openConverter();
    threeRows();
    for (const char *name : {"a", "b", "c"})
        touch(target(name));
    form->chkPlaySound->setChecked(true);
    // Skipping every row still counts as a finished run, so the end actions run.
    answer({vbNo, vbNo, vbNo});
    ASSERT_TRUE(run());
    EXPECT_EQ(engine->started, 0);
    EXPECT_EQ(form->Caption(), "Done.");
    EXPECT_EQ(form->MousePointer(), platform::vbDefault);
    EXPECT_EQ(balloons(), QStringList({"Done."}));
    EXPECT_EQ(fakes::Sound().played, QStringList({"/sounds/end.wav"}));
    // a skipped row never counts as converted
    EXPECT_EQ(QString::fromUtf8(testenv::ReadFile(target("a"))), "old");
}

TEST_F(ConverterRun, OverwriteTickedAsksNothing)
{
    openConverter();
    threeRows();
    touch(target("b"));
    // With overwrite ticked, the existing b target is replaced without a question.
    form->chkOverWrite->setChecked(true);
    ASSERT_TRUE(run());
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_EQ(engine->started, 3);
    EXPECT_FALSE(log().contains("File already exists."));
}

TEST_F(ConverterRun, RangesReachTheComponentAfterTheSource)
{
    openConverter();
    addRow(src + "long.wav", "long.wav", "00:10:00", 65, 30);
    addRow(src + "whole.wav", "whole.wav");
    ASSERT_TRUE(run());
    // mid(1) drops the format call. A ranged row sends start and length between its source and its
    // destination, and a whole row sends neither.
    EXPECT_EQ(engine->calls.mid(1),
              QStringList({"source " + src + "long.wav", "start 65", "length 30", "dest " + out + "long.wav.mp3",
                           "convert", "source " + src + "whole.wav", "dest " + out + "whole.wav.mp3", "convert"}));
}

TEST_F(ConverterRun, FailedRowsAreLoggedAndOnlyTheTurnOffIsSkipped)
{
    // The main window is opened so that [FILE_RECORDED] and [FILE_SIZE] can take their values from
    // its grid. The expected arguments show they come from its last row.
    open();
    main->cGrid1->SetCell(1, COL_ITEM_NAME, "first.mp3");
    main->cGrid1->SetCell(2, COL_ITEM_NAME, "last one.mp3");
    main->cGrid1->SetCell(2, COL_SIZE, "1.20 MB");
    // Both passes run every end action, except that turn-off is offered only when no row failed.
    for (const bool failing : {true, false}) {
        SCOPED_TRACE(failing ? "a row fails" : "no row fails");
        openConverter();
        threeRows();
        if (failing)
            engine->errors.insert(src + "c.wav", {7, "The file cannot be read."});
        // The quotes keep "last one.mp3" as one argument despite its space.
        mdlOptions::g_sAppNotice = "/usr/bin/notify-end \"[FILE_RECORDED]\" [FILE_SIZE] [PROG_NAME]";
        for (QCheckBox *box :
             {form->chkPlaySound, form->chkOpenDestFolder, form->chkNoticeApp, form->chkTurnOffComputer})
            box->setChecked(true);
        form->chkCreateSubFolder->setChecked(true);
        form->txtUndeForlder->setText("Album");
        cancelTurnOffWhenShown();
        fakes::Shell().opened.clear();
        fakes::Launcher().calls.clear();
        fakes::Sound().played.clear();
        ASSERT_TRUE(run());

        EXPECT_EQ(log().contains("Error: The file cannot be read.(7)"), failing);
        EXPECT_EQ(form->Caption(), "Done.");
        EXPECT_EQ(engine->started, 3);
        EXPECT_EQ(fakes::Sound().played, QStringList({"/sounds/end.wav"}));
        // The opened folder is the created subfolder, with a trailing slash.
        EXPECT_EQ(fakes::Shell().opened, QStringList({out + "Album/"}));
        EXPECT_TRUE(QFileInfo(out + "Album").isDir());
        ASSERT_EQ(fakes::Launcher().calls.size(), 1);
        EXPECT_EQ(fakes::Launcher().calls[0].program, "/usr/bin/notify-end");
        EXPECT_EQ(fakes::Launcher().calls[0].arguments,
                  QStringList({"last one.mp3", "1.20 MB", mdlModes::g_sProductName}));
        EXPECT_EQ(turnOffShown, failing ? 0 : 1);
        EXPECT_TRUE(fakes::Power().requests.isEmpty());
        form->Unload();
        // Reset so the second pass counts its own turn-off prompt.
        turnOffShown = 0;
    }
}

TEST_F(ConverterRun, AFolderTheDesktopCannotOpenIsNamedInTheLogWithoutHoldingUpTheEnd)
{
    openConverter();
    threeRows();
    form->chkOpenDestFolder->setChecked(true);
    form->chkTurnOffComputer->setChecked(true);
    // The desktop reports that the folder could not be opened.
    fakes::Shell().result = false;
    cancelTurnOffWhenShown();
    ASSERT_TRUE(run());
    EXPECT_EQ(fakes::Shell().opened, QStringList({out}));
    EXPECT_TRUE(log().contains("The folder " + out + " could not be opened.")) << log().join('\n').toStdString();
    // The failure is logged instead of shown in a box, so the countdown is not held up.
    EXPECT_TRUE(boxes().isEmpty()); // no box waits for an answer before the turn-off countdown
    EXPECT_EQ(turnOffShown, 1);
}

TEST_F(ConverterRun, ErrorOnTheLastRowStillEndsDone)
{
    openConverter();
    threeRows();
    engine->errors.insert(src + "c.wav", {3, "Bad."});
    ASSERT_TRUE(run());
    // An error on the final row is the last log line before the closing empty entry, and the run
    // still ends Done.
    EXPECT_EQ(log().mid(log().size() - 3), QStringList({"Start to convert: c.wav...", "Error: Bad.(3)", ""}));
    EXPECT_EQ(form->lblCurrentTrack->text(), "Done.");
    EXPECT_EQ(balloons(), QStringList({"Done."}));
}

TEST_F(ConverterRun, ProgressCaptionAndTimeLeft)
{
    openConverter();
    // Four rows of 1 min 40 s, which is 100 s each.
    for (const char *name : {"a", "b", "c", "d"})
        addRow(src + name + ".wav", QString::fromLatin1(name) + ".wav", "00:01:40");
    // Set directly to the 400 s that the four rows add up to.
    form->g_ltmrItemSecsTotal = 400;
    // While hold is set, a row ends only when finishDone, finishAborted or finishError is called.
    engine->hold = true;
    form->cmdConvert_Click();
    ASSERT_TRUE(form->IsBusy());

    // before any progress: no estimate, the label keeps its text
    form->Timer1_Timer();
    EXPECT_EQ(form->lblTimeLeft->text(), "Time Left: 00:00:00");
    const QString before = form->Caption();
    engine->progress(0);
    EXPECT_EQ(form->Caption(), before);

    engine->finishDone();
    ASSERT_EQ(engine->started, 2);
    engine->progress(25);
    // Row 1 is complete (100 s) and row 2 is at 25%, so the total is 125 of 400. The caption shows
    // 25% of the row and 125/400 = 31.25% of the run.
    EXPECT_EQ(form->prgTotal->Value(), 125);
    EXPECT_EQ(form->prgTotal->Max(), 400);
    EXPECT_EQ(form->prgCurrnet->Value(), 25);
    EXPECT_EQ(form->Caption(), "Converting... [ 25% / 31.25% ]");
    // 3 s for 125 of 400 s: 6.6 s left
    form->Timer1_Timer();
    EXPECT_EQ(form->lblTimeLeft->text(), "Time Left: 00:00:07");

    engine->finishDone();
    engine->progress(50);
    // Two rows done plus half of row 3 gives 250 of 400, which is 62.5%.
    EXPECT_EQ(form->Caption(), "Converting... [ 50% / 62.5% ]");
    while (form->IsBusy())
        engine->finishDone();

    // a second run estimates from its own totals, not the first run's
    form->cmdConvert_Click();
    engine->progress(50);
    form->Timer1_Timer();
    // 50 of 400 s after 2 s leaves 350 × 2 / 50 = 14 s.
    EXPECT_EQ(form->lblTimeLeft->text(), "Time Left: 00:00:14");
    // half of the first of three rows: the whole-run share is not rounded
    while (form->IsBusy())
        engine->finishDone();
    // Three rows remain, so half of the first one is 50 of 300, or 16.666…%, printed unrounded.
    form->cGrid1->RemoveRow(4);
    form->cmdConvert_Click();
    engine->progress(50);
    EXPECT_EQ(form->Caption(), "Converting... [ 50% / 16.6666666666667% ]");
}

TEST_F(ConverterRun, TimeLeftStopsOnTheTickAfterTheRunEnded)
{
    openConverter();
    addRow(src + "a.wav", "a.wav", "01:02:05");
    addRow(src + "b.wav", "b.wav", "01:02:05");
    // Each row is 1 h 2 min 5 s = 3725 s.
    form->g_ltmrItemSecsTotal = 2 * 3725;
    engine->hold = true;
    form->cmdConvert_Click();
    engine->progress(50); // 1862.5 s rounds to 1862
    form->Timer1_Timer(); // 2 s for 1862 s
    // 2 × (7450 − 1862) / 1862 ≈ 6.002, which shows as 6 s.
    EXPECT_EQ(form->lblTimeLeft->text(), "Time Left: 00:00:06");
    engine->finishAborted();
    // Once the run has ended, the next tick resets the label and stops the timer.
    form->Timer1_Timer();
    EXPECT_EQ(form->lblTimeLeft->text(), "Time Left: 00:00:00");
    EXPECT_FALSE(form->Timer1->isActive());
}

TEST_F(ConverterRun, CancelAtTheOverwriteQuestionStopsTheTimeLeft)
{
    openConverter();
    addRow(src + "a.wav", "a.wav", "00:01:40");
    addRow(src + "b.wav", "b.wav", "00:01:40");
    touch(target("b"));
    form->g_ltmrItemSecsTotal = 200;
    engine->hold = true;
    answer({vbCancel});
    form->cmdConvert_Click();
    engine->progress(50);
    form->Timer1_Timer();
    // Since 2 × 150 / 50 = 6.
    ASSERT_EQ(form->lblTimeLeft->text(), "Time Left: 00:00:06"); // 2 s for 50 of 200 s
    // Row a ends and row b's target exists, so the queued Cancel ends the run.
    engine->finishDone();

    ASSERT_FALSE(form->IsBusy());
    EXPECT_EQ(form->Caption(), "Aborted.");
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_EQ(form->lblTimeLeft->text(), "Time Left: 00:00:00");
}

TEST_F(ConverterRun, AbortAsksOnlyWhileBusy)
{
    openConverter();
    threeRows();
    // When idle, Abort does nothing and asks nothing.
    form->cmdAbort_Click();
    EXPECT_TRUE(boxes().isEmpty());

    engine->hold = true;
    form->cmdConvert_Click();
    answer({vbNo});
    form->cmdAbort_Click();
    ASSERT_EQ(boxes().size(), 1);
    // The question text is padded with 38 spaces.
    EXPECT_EQ(boxes()[0].text, "Abort operation?" + QString(38, ' '));
    EXPECT_EQ(boxes()[0].buttons, vbYesNo | vbInformation);
    // Answering No leaves the run and the component untouched.
    EXPECT_EQ(engine->aborts, 0);
    EXPECT_TRUE(form->IsBusy());

    answer({vbYes});
    form->cmdAbort_Click();
    EXPECT_EQ(engine->aborts, 1);
    EXPECT_EQ(balloons(), QStringList({"Aborted."}));
    // The timer stops as soon as Abort is confirmed, before the run has wound down.
    EXPECT_FALSE(form->Timer1->isActive());
    // The run ends asynchronously after the component is aborted, so the test waits up to 5 s.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->IsBusy(); }, 5000));
    EXPECT_EQ(log().mid(log().size() - 2), QStringList({"Aborted.", ""}));
    EXPECT_EQ(form->Caption(), "Aborted.");
    EXPECT_EQ(engine->started, 1);

    // a new run starts again at row 1
    engine->calls.clear();
    form->cmdConvert_Click();
    EXPECT_EQ(engine->calls.value(1), "source " + src + "a.wav");
}

TEST_F(ConverterRun, AbortBeforeARowStartsEndsTheRun)
{
    openConverter();
    threeRows();
    form->chkPlaySound->setChecked(true);
    // the user confirms Abort while row 2 is being prepared
    engine->onSource = [this](const QString &path) {
        if (path.endsWith("b.wav")) {
            answer({vbYes});
            form->cmdAbort_Click();
        }
    };
    ASSERT_TRUE(run());
    // Row 2 never started, and because the run ended Aborted no end sound was played.
    EXPECT_EQ(engine->started, 1);
    EXPECT_EQ(log().mid(log().size() - 3), QStringList({"Start to convert: b.wav...", "Aborted.", ""}));
    EXPECT_EQ(form->Caption(), "Aborted.");
    EXPECT_EQ(balloons(), QStringList({"Aborted."}));
    EXPECT_TRUE(fakes::Sound().played.isEmpty());
}

TEST_F(ConverterRun, TheWindowStaysWhileBusy)
{
    openConverter();
    threeRows();
    engine->hold = true;
    form->cmdConvert_Click();
    EXPECT_FALSE(form->cmdExit->isEnabled());
    // While busy, Unload refuses and the component is not released.
    EXPECT_FALSE(form->Unload());
    EXPECT_EQ(platform::Forms::loaded<g_frmConverter>(), form);
    EXPECT_EQ(engine->releases, 0);
    engine->finishDone();
    engine->finishDone();
    engine->finishDone();
    // After the third row ends the run is over, so the window closes and the component is released
    // exactly once.
    EXPECT_TRUE(form->Unload());
    EXPECT_EQ(engine->releases, 1);
    EXPECT_EQ(platform::Forms::loaded<g_frmConverter>(), nullptr);
}

TEST_F(ConverterRun, TargetsThatWouldHarmAFileAreRowErrors)
{
    openConverter();
    form->chkOverWrite->setChecked(true);
    form->chkTurnOffComputer->setChecked(true);
    cancelTurnOffWhenShown();
    // The item name alone is the target name, so each row's name is checked as given.
    usePattern("[item_name]");
    // the source itself, a link to it and another name for it
    const QString self = testenv::WriteFile(out + "self.mp3", "keep");
    const QString linked = testenv::WriteFile(src + "linked.mp3", "keep");
    // A symbolic link in the destination that points at the source.
    ASSERT_TRUE(QFile::link(linked, out + "link.mp3"));
    const QString hard = testenv::WriteFile(src + "hard.mp3", "keep");
    // A hard link gives the source a second name inside the destination.
    ASSERT_EQ(::link(QFile::encodeName(hard).constData(), QFile::encodeName(out + "hard.mp3").constData()), 0);
    addRow(self, "self.mp3");
    addRow(linked, "link.mp3");
    addRow(hard, "hard.mp3");
    // names that would leave the destination, or name no file
    addRow(src + "x.wav", "..");
    addRow(src + "y.wav", "");
    // According to the expected destination, slashes in this name become '-', so it stays inside
    // the destination and is converted.
    addRow(src + "z.wav", "../../z.mp3");
    ASSERT_TRUE(run());

    QStringList errors;
    for (const QString &line : log())
        if (line.startsWith("Error: "))
            errors << line;
    // The errors appear in row order, one for each harmful row. Overwrite being ticked does not
    // let any of them through.
    EXPECT_EQ(errors,
              QStringList({"Error: The target is the source file itself: " + out + "self.mp3",
                           "Error: The target is the source file itself: " + out + "link.mp3",
                           "Error: The target is the source file itself: " + out + "hard.mp3",
                           "Error: The file name leads outside the destination folder: ..",
                           "Error: The file name format gives an empty name."}));
    // only the last row, whose name stays inside, was converted
    EXPECT_EQ(engine->calls.mid(engine->calls.size() - 3),
              QStringList({"source " + src + "z.wav", "dest " + out + "..-..-z.mp3", "convert"}));
    // None of the three sources was touched.
    for (const QString &file : {self, linked, hard})
        EXPECT_EQ(QString::fromUtf8(testenv::ReadFile(file)), "keep");
    EXPECT_EQ(form->Caption(), "Done.");
    // Rows failed, so no turn-off was offered.
    EXPECT_EQ(turnOffShown, 0);
}

// ---- what keeps a run from going on when it must not -----------------------------------------------

TEST_F(ConverterRun, AnErrorWhileNoRowRunsMovesNothing)
{
    openConverter();
    threeRows();
    // the component reports a fault of its own while the window waits
    engine->finishError(5, "The device went away.");
    EXPECT_TRUE(form->txtLog->toPlainText().isEmpty());
    EXPECT_EQ(engine->started, 0);
    EXPECT_FALSE(form->IsBusy());
    EXPECT_EQ(form->lblCurrentTrack->text(), "Ready.");

    // nor after a run has ended
    ASSERT_TRUE(run());
    const QStringList after = log();
    engine->finishError(5, "The device went away.");
    EXPECT_EQ(log(), after);
    EXPECT_EQ(engine->started, 3);
    EXPECT_EQ(form->Caption(), "Done.");
}

TEST_F(ConverterRun, AnAbortAnsweredAfterTheRunEndedChangesNothing)
{
    openConverter();
    threeRows();
    engine->hold = true;
    form->cmdConvert_Click();
    engine->finishDone();
    engine->finishDone();
    // the last row ends while the question is still open
    fakes::MessageBox().onShow = [this](const QString &text) {
        if (text.startsWith("Abort operation?"))
            engine->finishDone();
    };
    answer({vbYes});
    form->cmdAbort_Click();
    fakes::MessageBox().onShow = nullptr;
    EXPECT_FALSE(form->IsBusy());
    // By the time Yes is read the run has ended, so there is nothing to abort and it stays Done.
    EXPECT_EQ(engine->aborts, 0);
    EXPECT_EQ(balloons(), QStringList({"Done."}));
    EXPECT_EQ(form->lblCurrentTrack->text(), "Done.");
    EXPECT_FALSE(form->Timer1->isActive());
}

TEST_F(ConverterRun, AnAbortedRunWhoseLastRowEndedAnywayRunsNoEndOfJobAction)
{
    openConverter();
    threeRows();
    mdlOptions::g_sAppNotice = "/usr/bin/notify-end";
    for (QCheckBox *box : {form->chkPlaySound, form->chkOpenDestFolder, form->chkNoticeApp, form->chkTurnOffComputer})
        box->setChecked(true);
    cancelTurnOffWhenShown();
    fakes::Shell().opened.clear();
    fakes::Launcher().calls.clear();
    fakes::Sound().played.clear();
    engine->hold = true;
    form->cmdConvert_Click();
    engine->finishDone();
    engine->finishDone();
    // the last row is complete in the component when the user confirms Abort, and it says Done
    engine->running = false;
    answer({vbYes});
    form->cmdAbort_Click();
    engine->finishDone();
    EXPECT_FALSE(form->IsBusy());
    // The late Done is logged, but the run still ends Aborted.
    EXPECT_EQ(log().mid(log().size() - 4), QStringList({"Start to convert: c.wav...", "Done.", "Aborted.", ""}));
    EXPECT_EQ(form->lblCurrentTrack->text(), "Aborted.");
    EXPECT_EQ(form->Caption(), "Aborted.");
    EXPECT_EQ(balloons(), QStringList({"Aborted."}));
    // Waits 50 ms so that any end action queued by the late Done would have shown up before the
    // checks below.
    QTest::qWait(50);
    EXPECT_TRUE(fakes::Sound().played.isEmpty());
    EXPECT_TRUE(fakes::Shell().opened.isEmpty());
    EXPECT_TRUE(fakes::Launcher().calls.isEmpty());
    EXPECT_EQ(turnOffShown, 0);
}
