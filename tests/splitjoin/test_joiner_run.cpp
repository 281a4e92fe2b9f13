// The joiner's run over a recording component: what the component is asked in which order, the
// joined file's name, progress, the three ends of a join, Abort, the overwrite question and the
// rows that cannot be joined.
#include "splitjoin/JoinerFixture.h"

#include "app/mdlModes.h"
#include "platform/ProgressBarControl.h"
#include "platform/cTabControl.h"

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <unistd.h>

using namespace mdlModes;

using namespace ItemRow;

namespace {

// Each test opens the joiner before calling threeRows, so the rows go into the open window's grid.
// The three paths are kept so that assertions can match them against the "add" calls the recording
// component logs.
class JoinerRun : public fixtures::JoinerTest
{
protected:
    // Three sources: a.wav whole, b.mp3 from 60 s for 90 s, c.ogg whole.
    void threeRows()
    {
        a = addSource("a.wav");
        // A row with a range is handed over as its start and length in seconds ("add <b> 60 90").
        // A whole-file row goes over as "-1 -1".
        b = addSource("b.mp3", 60, 90);
        c = addSource("c.ogg");
    }
    // These hold the paths addSource returned, in grid order a, b, c.
    QString a, b, c;
};

} // namespace

// Only row 1's tags reach the component. The calls come in a fixed order: the format, then its
// extension, the seven tags, one add per row in grid order, dest, and start last.
TEST_F(JoinerRun, HandsTheWholeJobToTheComponentInOrder)
{
    openJoiner();
    threeRows();
    // With the format this run uses, [dest_extension] expands to "mp3", so the target becomes out
    // + "Mix.mp3".
    form->txtJoinedFileName->setText("Mix.[dest_extension]");
    setTag(1, COL_TAG_ALBUM, "Album [YEAR]");
    setTag(1, COL_TAG_ARTIST, "Artist");
    // Only [PROG_NAME], [PROG_VERSION], [YEAR] and [TRACK_NUM] are expanded in tags. As the
    // expected calls show, [SOURCE_NAME], [ITEM_NAME] and [RANGE] reach the component as written.
    setTag(1, COL_TAG_COMMENT, "by [PROG_NAME] [PROG_VERSION] of [SOURCE_NAME]");
    setTag(1, COL_TAG_GEN, "Genre");
    setTag(1, COL_TAG_TITLE, "[ITEM_NAME] [RANGE]");
    setTag(1, COL_TAG_TRACK, "[TRACK_NUM]");
    setTag(1, COL_TAG_YEAR, "[YEAR]");
    // the other rows' tags are not read
    setTag(2, COL_TAG_ARTIST, "Someone else");
    // Nothing below is meaningful unless the run goes through, so a failed run stops the test
    // here.
    ASSERT_TRUE(run());

    // The year is read at test time, so the expected "album" and "year" calls follow the clock of
    // the run.
    const QString year = QString::number(QDate::currentDate().year());
    const QString target = out + "Mix.mp3";
    EXPECT_EQ(engine->calls,
              QStringList({"format 3", "mp3", "album Album " + year, "artist Artist",
                           "comment by " + g_sProductName + " " + g_sVersion + " of [SOURCE_NAME]", "genre Genre",
                           "title [ITEM_NAME] [RANGE]", "track 1", "year " + year, "add " + a + " -1 -1",
                           "add " + b + " 60 90", "add " + c + " -1 -1", "dest " + target, "start"}));
    // Items are logged from the component's progress events, not when they are handed over. The
    // log of this run therefore names only c.ogg.
    EXPECT_EQ(log(),
              QStringList({"Preparing to join: 3 tracks.", "Destination format: MP3", "Add c.ogg...", "Done.", ""}));
    // The run switches the window to its Log tab.
    EXPECT_EQ(form->cTabControl1->SelectedKey(), "Log");
    EXPECT_EQ(form->lblCurrentTrack->text(), "Done.");
    // The total bar counts 100 per item, so three items make a maximum of 300, and "Done." fills
    // it.
    EXPECT_EQ(form->prgTotal->Max(), 300);
    EXPECT_EQ(form->prgTotal->Value(), 300);
    EXPECT_EQ(balloons(), QStringList({"Done."}));
    // The destination folder becomes the first CRLF-separated line of the history file.
    EXPECT_EQ(mdlFunctions::ReadTextFile(mdlFunctions::PathHistoryFile()).split("\r\n").value(0), out);

    // the next run empties the component's list first, one removal of item 1 per item it holds,
    // after an empty line in the log; a range cell with a half goes to the even second
    engine->calls.clear();
    // Range cells are rounded half to even: 2.5 gives 2 and " 3.5" gives 4. The leading space is
    // accepted.
    form->cGrid1->SetCell(2, COL_RANGE_START_TIME, "2.5");
    form->cGrid1->SetCell(2, COL_RANGE_LENGTH_TIME, " 3.5");
    ASSERT_TRUE(run());
    // mid(9) skips the format call, the extension call and the seven tag calls (2 + 7 = 9). The
    // list then starts at the three "remove 1" calls, one per item the component held from the
    // first run.
    EXPECT_EQ(engine->calls.mid(9),
              QStringList({"remove 1", "remove 1", "remove 1", "add " + a + " -1 -1", "add " + b + " 2 4",
                           "add " + c + " -1 -1", "dest " + target, "start"}));
    // The component holds three items again, not six, because the removals emptied it before the
    // new adds.
    EXPECT_EQ(engine->ItemCount(), 3);
    // The first run's log ends at index 4 with an empty line ("Done." is at 3). The second run's
    // "Preparing" line follows it directly at index 5.
    EXPECT_EQ(log().mid(3, 3), QStringList({"Done.", "", "Preparing to join: 3 tracks."}));
}

// A ticked sub folder is created under the output folder and placed between the folder and the
// file name. The name "Mix" has no extension and is kept as written.
TEST_F(JoinerRun, TheSubFolderIsCreatedAndJoinedToTheTarget)
{
    openJoiner();
    threeRows();
    form->txtJoinedFileName->setText("Mix");
    form->chkCreateSubFolder->setChecked(true);
    form->txtUndeForlder->setText("Joined");
    ASSERT_TRUE(run());
    EXPECT_TRUE(QFileInfo(out + "Joined").isDir());
    EXPECT_TRUE(engine->calls.contains("dest " + out + "Joined/Mix"));
}

TEST_F(JoinerRun, TheJoinedFileName)
{
    openJoiner();
    // The expected date is the short date text with each slash turned into a dash. The time part
    // is matched as three two-digit fields.
    const QString date = mdlFunctions::ShortDateText(QDate::currentDate()).replace('/', '-');
    const QRegularExpression design("^Joined_File-" + QRegularExpression::escape(date)
                                    + "-\\d\\d-\\d\\d-\\d\\d\\.mp3$");
    EXPECT_TRUE(design.match(form->ExpandFileNameTemplate("Joined_File-[date]-[time].[dest_extension]")).hasMatch())
        << form->ExpandFileNameTemplate("Joined_File-[date]-[time].[dest_extension]").toStdString();

    // Each case sets the target format by combo index and expands one template.
    const struct {
        int format;
        const char *name, *expanded;
    } cases[] = {
        {1, "Mix.[dest_extension]", "Mix.acm"},
        {4, "Mix.[dest_extension]", "Mix.ogg"},
        {2, "Plain name.wav", "Plain name.wav"},
        {2, "No point", "No point"},
        // the template's own extension, in lower case
        {2, "Mix-[source_extension].WAV", "Mix-wav.WAV"},
        {2, "[source_extension]", ""},
        // the joiner knows no other token
        {2, "[123][file_name][item_name][convert_extension].x", "[123][file_name][item_name][convert_extension].x"},
        // no entry: the extension stays as written
        {-1, "Mix.[dest_extension]", "Mix.[dest_extension]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Index -1 leaves the combo without an entry, so [dest_extension] cannot be resolved and
        // stays in the name.
        form->cboTargetFormat->setCurrentIndex(c.format);
        EXPECT_EQ(form->ExpandFileNameTemplate(c.name), c.expanded);
    }
}

// After the run starts, progress is driven by hand. A progress event carries an item number
// (counted from 1) and a percent.
TEST_F(JoinerRun, ProgressMovesTheBarsAndNamesEachItemOnce)
{
    openJoiner();
    threeRows();
    // hold keeps the recording component from finishing by itself, so the test controls every
    // event until finishDone.
    engine->hold = true;
    form->cmdConvert_Click();
    ASSERT_TRUE(form->IsBusy());
    EXPECT_EQ(form->lblCurrentTrack->text(), "Processing...");
    EXPECT_EQ(form->Caption(), "Audio Joiner");

    // below 1 % nothing at all happens
    const qint32 before = form->prgTotal->Value();
    // Item 1 at 0 % moves neither the bar nor the caption, and the log keeps the size it had right
    // after the start.
    engine->progress(1, 0);
    EXPECT_EQ(form->prgTotal->Value(), before);
    EXPECT_EQ(form->Caption(), "Audio Joiner");
    EXPECT_EQ(log().size(), 3);

    // The total bar is (item - 1) * 100 + percent: (2 - 1) * 100 + 40 = 140. Sending 40 twice
    // still logs b.mp3 only once.
    for (int percent : {10, 40, 40})
        engine->progress(2, percent);
    EXPECT_EQ(form->prgCurrnet->Value(), 40);
    EXPECT_EQ(form->prgTotal->Value(), 140);
    EXPECT_EQ(form->prgTotal->Max(), 300);
    EXPECT_EQ(form->lblFilesToConvert->text(), "Files: 2/3");
    EXPECT_EQ(form->Caption(), g_sProductName + " " + g_sVersion);
    EXPECT_EQ(log().count("Add b.mp3..."), 1);
    // A new item number logs that item's name, so c.ogg follows b.mp3 directly.
    engine->progress(3, 5);
    EXPECT_EQ(log().mid(2, 2), QStringList({"Add b.mp3...", "Add c.ogg..."}));
    engine->finishDone();
}

// An error re-enables the buttons but leaves the status at "Processing..." and the total bar at
// 30, which is (1 - 1) * 100 + 30. No balloon appears and no sound plays.
TEST_F(JoinerRun, AnErrorEndsTheJoinWithoutTheEndActions)
{
    openJoiner();
    threeRows();
    form->chkPlaySound->setChecked(true);
    form->chkTurnOffComputer->setChecked(true);
    cancelTurnOffWhenShown();
    engine->hold = true;
    form->cmdConvert_Click();
    engine->progress(1, 30);
    // The message and code are logged as "Error: abc(5)".
    engine->finishError(5, "abc");

    EXPECT_EQ(log().mid(log().size() - 2), QStringList({"Error: abc(5)", ""}));
    EXPECT_TRUE(form->cmdConvert->isEnabled());
    EXPECT_TRUE(form->cmdExit->isEnabled());
    EXPECT_EQ(form->lblCurrentTrack->text(), "Processing...");
    EXPECT_EQ(form->prgTotal->Value(), 30);
    EXPECT_TRUE(balloons().isEmpty());
    EXPECT_TRUE(fakes::Sound().played.isEmpty());
    // The test waits 30 ms so that a turn-off prompt shown later than the error would still be
    // counted. None is.
    QTest::qWait(30);
    EXPECT_EQ(turnOffShown, 0);
}

// The state is captured at the moment the turn-off prompt appears. By then the balloon, the
// status, the enabled buttons and the end sound are in place. "Done." is not yet logged and the
// bar still shows the last progress.
TEST_F(JoinerRun, DoneShowsItselfBeforeTheEndActionsAndFillsTheBarsAfter)
{
    openJoiner();
    threeRows();
    form->chkPlaySound->setChecked(true);
    form->chkTurnOffComputer->setChecked(true);
    struct {
        QStringList balloons;
        QString status;
        bool enabled = false, loggedDone = true;
        int total = -1;
        QStringList sounds;
    } seen;
    onTurnOff = [&] {
        seen.balloons = balloons();
        seen.status = form->lblCurrentTrack->text();
        seen.enabled = form->cmdConvert->isEnabled() && form->cmdExit->isEnabled();
        seen.loggedDone = log().contains("Done.");
        seen.total = form->prgTotal->Value();
        seen.sounds = fakes::Sound().played;
    };
    cancelTurnOffWhenShown();
    engine->hold = true;
    form->cmdConvert_Click();
    engine->progress(1, 50);
    // After the prompt, "Done." and an empty line are logged and the bars are filled: the total to
    // 300 and the current bar to 100.
    engine->finishDone(false);

    EXPECT_EQ(turnOffShown, 1);
    EXPECT_EQ(seen.balloons, QStringList({"Done."}));
    EXPECT_EQ(seen.status, "Done.");
    EXPECT_TRUE(seen.enabled);
    EXPECT_FALSE(seen.loggedDone);
    EXPECT_EQ(seen.total, 50);
    EXPECT_EQ(seen.sounds, QStringList({"/sounds/end.wav"}));
    EXPECT_EQ(log().mid(log().size() - 2), QStringList({"Done.", ""}));
    EXPECT_EQ(form->prgTotal->Value(), 300);
    EXPECT_EQ(form->prgCurrnet->Value(), 100);
}

// With no run, Abort shows no question at all.
TEST_F(JoinerRun, AbortAsksOnlyWhileAJoinRuns)
{
    openJoiner();
    threeRows();
    form->cmdAbort_Click();
    EXPECT_TRUE(boxes().isEmpty());

    engine->hold = true;
    form->cmdConvert_Click();
    // answer queues the reply for the next message box. "No" leaves the join running and sends
    // nothing after "start".
    answer({vbNo});
    form->cmdAbort_Click();
    ASSERT_EQ(boxes().size(), 1);
    // The question text ends with 38 spaces of padding.
    EXPECT_EQ(boxes()[0].text, "Abort operation?" + QString(38, ' '));
    EXPECT_EQ(boxes()[0].buttons, vbYesNo | vbInformation);
    EXPECT_EQ(engine->calls.last(), "start");
    EXPECT_TRUE(form->IsBusy());

    answer({vbYes});
    form->cmdAbort_Click();
    // "Yes" sends "abort" and then "stop". The tray balloon appears at once, while the busy state,
    // the buttons, the log and the status wait for the component's end event, for up to 5 s here.
    EXPECT_EQ(engine->calls.mid(engine->calls.size() - 2), QStringList({"abort", "stop"}));
    // the tray at once; the buttons, the log and the status with the component's event
    EXPECT_EQ(balloons(), QStringList({"Aborted."}));
    EXPECT_TRUE(form->IsBusy());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->IsBusy(); }, 5000));
    EXPECT_TRUE(form->cmdExit->isEnabled());
    EXPECT_EQ(log().mid(log().size() - 2), QStringList({"Aborted.", ""}));
    EXPECT_EQ(form->lblCurrentTrack->text(), "Aborted.");
}

// After an aborted run, the next run's progress on item 1 logs "Add a.wav..." again. The record of
// which items were already named starts over with each run.
TEST_F(JoinerRun, EveryRunNamesItsFirstItem)
{
    openJoiner();
    threeRows();
    engine->hold = true;
    form->cmdConvert_Click();
    engine->progress(1, 10);
    engine->finishAborted();
    form->cmdConvert_Click();
    engine->progress(1, 10);
    engine->finishDone(false);
    EXPECT_EQ(log().count("Add a.wav..."), 2);
}

// The question comes after the component has received its tags and list, so it holds three items
// whichever answer is given. Only "Yes" logs "Overwrite it..." and starts the join. "No" and
// "Cancel" end the run identically, with the status "Ready.".
TEST_F(JoinerRun, TheOverwriteQuestionIsAlwaysAsked)
{
    const struct {
        int answer;
        bool started;
        QStringList tail;
    } cases[] = {
        {vbYes, true, {"File already exists.", "Overwrite it...", "Add c.ogg...", "Done.", ""}},
        {vbNo, false, {"File already exists.", ""}},
        {vbCancel, false, {"File already exists.", ""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        openJoiner();
        threeRows();
        form->txtJoinedFileName->setText("Mix.[dest_extension]");
        testenv::WriteFile(out + "Mix.mp3", "old");
        answer({c.answer});
        ASSERT_TRUE(run());
        ASSERT_EQ(boxes().size(), 1);
        EXPECT_EQ(boxes()[0].text, "The file: '" + out + "Mix.mp3' already exists.\r\n\r\nOverwrite it?");
        EXPECT_EQ(boxes()[0].buttons, vbYesNoCancel | vbInformation);
        EXPECT_EQ(engine->started, c.started ? 1 : 0);
        EXPECT_EQ(log().mid(2), c.tail);
        // the component holds the tags and the list either way
        EXPECT_EQ(engine->ItemCount(), 3);
        EXPECT_TRUE(form->cmdConvert->isEnabled());
        EXPECT_EQ(form->lblCurrentTrack->text(), c.started ? "Done." : "Ready.");
        // Each case unloads the window and clears the recorded boxes, so the next case opens a
        // fresh window and counts its own box.
        form->Unload();
        boxes().clear();
    }
}

// A target named with a leading dot is still found and asked about. A folder with the target's
// name is not asked about, so boxes stays at 1 and the join starts.
TEST_F(JoinerRun, AHiddenFileIsAskedAboutAndAFolderIsNot)
{
    openJoiner();
    threeRows();
    form->txtJoinedFileName->setText(".mix");
    testenv::WriteFile(out + ".mix", "old");
    answer({vbNo});
    ASSERT_TRUE(run());
    EXPECT_EQ(boxes().size(), 1);
    EXPECT_EQ(engine->started, 0);

    form->txtJoinedFileName->setText("Folder");
    QDir(out).mkdir("Folder");
    ASSERT_TRUE(run());
    EXPECT_EQ(boxes().size(), 1);
    EXPECT_EQ(engine->started, 1);
}

// Rows that fail are logged as "Cannot add" and skipped, while the rows after them are still
// handed over. The run then ends before dest and start, before the overwrite question on the
// existing "Mix", and with the status "Ready.".
TEST_F(JoinerRun, ARowThatCannotBeAddedStopsTheRunBeforeTheStart)
{
    openJoiner();
    threeRows();
    // a range cell that is no number, and a file that is gone
    form->cGrid1->SetCell(2, COL_RANGE_LENGTH_TIME, "abc");
    addRow(src + "gone.wav", "gone.wav");
    form->txtJoinedFileName->setText("Mix");
    testenv::WriteFile(out + "Mix", "old");
    ASSERT_TRUE(run());

    EXPECT_EQ(log(),
              QStringList({"Preparing to join: 4 tracks.", "Destination format: MP3", "Cannot add b.mp3",
                           "Cannot add gone.wav", ""}));
    // the bad row is not handed over at all; the rows after it still are, each to be told of
    EXPECT_TRUE(engine->calls.filter("add " + b).isEmpty());
    EXPECT_TRUE(engine->calls.contains("add " + c + " -1 -1"));
    EXPECT_EQ(engine->started, 0);
    EXPECT_FALSE(engine->calls.last().startsWith("dest"));
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_TRUE(form->cmdConvert->isEnabled());
    EXPECT_TRUE(form->cmdExit->isEnabled());
    EXPECT_EQ(form->lblCurrentTrack->text(), "Ready.");
    EXPECT_TRUE(balloons().isEmpty());
}

// A target that names a source, directly, through a hard link or through a symbolic link, is
// refused with an error. This happens before the overwrite question and before dest, so the queued
// "Yes" is never used.
TEST_F(JoinerRun, ATargetThatIsOneOfTheItemsIsRefusedBeforeTheQuestion)
{
    // the first item by its own path, another name for the second, a link to the third
    for (const char *name : {"a.wav", "hard.wav", "link.wav"}) {
        SCOPED_TRACE(name);
        openJoiner();
        threeRows();
        // Links left by the previous iteration are removed first, because creating a link fails
        // when the name already exists.
        QFile::remove(src + "hard.wav");
        QFile::remove(src + "link.wav");
        // link gives b's data a second name, hard.wav, in the source folder.
        ASSERT_EQ(::link(QFile::encodeName(b).constData(), QFile::encodeName(src + "hard.wav").constData()), 0);
        ASSERT_TRUE(QFile::link(c, src + "link.wav"));
        // The destination is set to the source folder, so the target is src + name.
        form->txtToPath->setEditText(src);
        form->txtJoinedFileName->setText(name);
        answer({vbYes});
        ASSERT_TRUE(run());

        const QString target = src + name;
        EXPECT_EQ(log(),
                  QStringList({"Preparing to join: 3 tracks.", "Destination format: MP3",
                               "Error: The target is the source file itself: " + target, ""}));
        EXPECT_TRUE(boxes().isEmpty());
        EXPECT_EQ(engine->started, 0);
        EXPECT_TRUE(engine->calls.filter("dest").isEmpty());
        // Every source still holds the bytes addSource wrote.
        for (const QString &item : {a, b, c})
            EXPECT_EQ(testenv::ReadFile(item), "RIFF");
        EXPECT_TRUE(form->cmdConvert->isEnabled());
        EXPECT_TRUE(form->cmdExit->isEnabled());
        EXPECT_TRUE(balloons().isEmpty());
        form->Unload();
    }
}
