// The splitter's run over a scripted component: where the pieces start and end, the refusals of
// a piece under a second, the log of two runs, progress and title, tags, Abort and the unload
// guard.
#include "SplitterFixture.h"

#include "app/mdlModes.h"
#include "platform/ProgressBarControl.h"
#include "platform/cTabControl.h"

#include <QDate>
#include <QLabel>
#include <QPushButton>

using namespace ItemRow;

namespace {

// Adds two helpers to the splitter fixture: the scripted source path under src, and the refusal
// text. The refusal text ends in seven blanks, and a box's text must match it exactly.
class SplitterRun : public fixtures::SplitterTest
{
protected:
    QString song() const { return src + "Song.wav"; }
    QString tooShort() const { return "Source file length is to small." + QString(7, ' '); }
};

} // namespace

// Each case gives a source length in ms, the mode, the number as typed, the expected start/length
// pairs and the expected maximum of the total bar. For example, 62000 ms in 6 parts makes 10.333 s
// pieces. They start at 0, 10.33, 20.67, 31, 41.33 and 51.67 s, which round to 0, 10, 21, 31, 41
// and 52, so the lengths are the differences 10, 11, 10, 10, 11 and -1.
TEST_F(SplitterRun, PiecesCoverTheSourceOnce)
{
    const struct {
        qint32 ms;
        bool parts;
        const char *number;
        QStringList ranges; // start/length in whole seconds, -1 to the end
        // In parts mode this is 100 per part (600 for 6, 400 for 4). In seconds mode it is the
        // source over the typed length times 100: 25 s over 10.5 s gives 238, although the ranges
        // still use whole 10-second pieces. In seconds mode the last piece keeps its full length
        // instead of -1.
        int max;
    } cases[] = {
        {60000, true, "6", {"0/10", "10/10", "20/10", "30/10", "40/10", "50/-1"}, 600},
        {62000, true, "6", {"0/10", "10/11", "21/10", "31/10", "41/11", "52/-1"}, 600},
        {62500, true, "6", {"0/10", "10/11", "21/10", "31/11", "42/10", "52/-1"}, 600},
        {59600, true, "2", {"0/30", "30/-1"}, 200},
        // halves go to the even second: 1.25 s pieces start at 0, 1, 2.5 and 3.75 s
        {5000, true, "4", {"0/1", "1/1", "2/2", "4/-1"}, 400},
        {3000, true, "2", {"0/2", "2/-1"}, 200},
        {60000, true, "6.5", {"0/10", "10/10", "20/10", "30/10", "40/10", "50/-1"}, 600},
        {25000, false, "10", {"0/10", "10/10", "20/10"}, 250},
        {25000, false, "10.5", {"0/10", "10/10", "20/10"}, 238},
        {25000, false, "24", {"0/24", "24/24"}, 104},
        {25000,
         false,
         "1",
         {"0/1",  "1/1",  "2/1",  "3/1",  "4/1",  "5/1",  "6/1",  "7/1",  "8/1",  "9/1",  "10/1", "11/1", "12/1",
          "13/1", "14/1", "15/1", "16/1", "17/1", "18/1", "19/1", "20/1", "21/1", "22/1", "23/1", "24/1"},
         2500},
    };
    // Each case opens a fresh window and unloads it at the end. The started count of the scripted
    // component must equal the number of ranges, so each piece is started once.
    for (const auto &c : cases) {
        SCOPED_TRACE(QString("%1 ms, %2 %3").arg(c.ms).arg(c.parts ? "parts" : "seconds", c.number).toStdString());
        openSplitter(song(), true, c.ms);
        // "6.5" parts gives the same six pieces as "6".
        c.parts ? byParts(c.number) : bySeconds(c.number);
        ASSERT_TRUE(split());
        EXPECT_TRUE(boxes().isEmpty());
        EXPECT_EQ(ranges(), c.ranges);
        EXPECT_EQ(scripted->started, c.ranges.size());
        EXPECT_EQ(splitter->prgTotal->Max(), c.max);
        EXPECT_EQ(splitter->lblCurrentTrack->text(), "Done.");
        splitter->Unload();
    }
}

// Seconds mode gives the "at least 1 second" text for 0, 0.4, 0.5 and -3. A piece as long as the
// source or longer, or a text that is no number, gets the short-source text. Parts mode answers
// every refusal with the short-source text, including one part, pieces under a second (5000 ms in
// 6 parts is 0.83 s) and a 0 ms source.
TEST_F(SplitterRun, APieceUnderASecondIsRefusedBeforeAnythingStarts)
{
    const QString atLeast = "The piece length must be at least 1 second.";
    const struct {
        qint32 ms;
        bool parts;
        const char *number;
        QString message;
    } cases[] = {
        {25000, false, "25", tooShort()}, {25000, false, "25.2", tooShort()}, {25000, false, "x", tooShort()},
        {25000, false, "", tooShort()},   {25000, false, "0", atLeast},       {25000, false, "0.4", atLeast},
        {25000, false, "0.5", atLeast},   {25000, false, "-3", atLeast},      {25000, false, "1e400", tooShort()},
        {5000, true, "6", tooShort()},    {60000, true, "0", tooShort()},     {60000, true, "0.4", tooShort()},
        {60000, true, "-2", tooShort()},  {60000, true, "x", tooShort()},     {60000, true, "61", tooShort()},
        {60000, true, "1", tooShort()},   {1000, true, " 1 ", tooShort()},    {60000, true, "1.4", tooShort()},
        {0, true, "6", tooShort()},       {0, false, "10", tooShort()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString("%1 ms, %2 \"%3\"").arg(c.ms).arg(c.parts ? "parts" : "seconds", c.number).toStdString());
        boxes().clear();
        openSplitter(song(), true, c.ms);
        c.parts ? byParts(c.number) : bySeconds(c.number);
        // Play-sound is on, so the empty played list proves that a refusal makes no sound.
        splitter->chkPlaySound->setChecked(true);
        fakes::Sound().played.clear();
        // A refusal must leave Convert and Exit enabled and the label at "Ready.". Nothing is
        // started on the component.
        splitter->cmdConvert_Click();
        ASSERT_EQ(boxes().size(), 1);
        EXPECT_EQ(boxes()[0].text, c.message);
        EXPECT_EQ(boxes()[0].buttons, vbOKOnly | vbInformation);
        EXPECT_EQ(scripted->started, 0);
        EXPECT_TRUE(splitter->cmdConvert->isEnabled());
        EXPECT_TRUE(splitter->cmdExit->isEnabled());
        EXPECT_EQ(splitter->lblCurrentTrack->text(), "Ready.");
        EXPECT_TRUE(fakes::Sound().played.isEmpty());
        splitter->Unload();
    }

    // a text that is no number, or one part, never falls back on the previous run's pieces
    boxes().clear();
    // A full 6-piece run comes first, so that a later refusal can be shown to start none of those
    // six pieces again.
    openSplitter(song(), true, 60000);
    ASSERT_TRUE(split());
    EXPECT_EQ(scripted->started, 6);
    for (const char *number : {"x", "1"}) {
        SCOPED_TRACE(number);
        boxes().clear();
        byParts(number);
        splitter->cmdConvert_Click();
        ASSERT_EQ(boxes().size(), 1);
        EXPECT_EQ(boxes()[0].text, tooShort());
        EXPECT_EQ(boxes()[0].buttons, vbOKOnly | vbInformation);
        EXPECT_EQ(scripted->started, 6);
    }
}

// The component's calls come in a fixed order. The format and open calls come once per run. Then
// each piece gets tags, source, start, length, dest and convert. A piece name is Part_ with its
// number, then the source name and the format's extension in capitals.
TEST_F(SplitterRun, TwoRunsInOneWindow)
{
    openSplitter(song(), true, 20000);
    byParts("2");
    ASSERT_TRUE(split());
    const QStringList one = {"Preparing to split: Song.wav..", "Destination format: WAV",
                             "Start to split: Song.wav...",    "Done.",
                             "Start to split: Song.wav...",    "Done."};
    EXPECT_EQ(splitLog(), one + QStringList({""}));
    EXPECT_EQ(scripted->calls,
              QStringList({"format 1", "open " + song(), "tags", "source " + song(), "start 0", "length 10",
                           "dest " + out + "Part_1_Song.WAV", "convert", "tags", "source " + song(), "start 10",
                           "length -1", "dest " + out + "Part_2_Song.WAV", "convert"}));
    // Finishing a run switches the tab control to the Log page and shows one "Done." balloon.
    EXPECT_EQ(splitter->cTabControl1->SelectedKey(), "Log");
    EXPECT_TRUE(splitter->TabLog->isVisibleTo(splitter));
    EXPECT_EQ(balloons(), QStringList({"Done."}));
    // the destination went into the path history
    EXPECT_EQ(mdlFunctions::ReadTextFile(mdlFunctions::PathHistoryFile()).split("\r\n").value(0), out);

    // the second run starts at piece 1 again, its lines after an empty one
    scripted->calls.clear();
    // Index 2 is MP3, as the log line "Destination format: MP3" shows.
    splitter->cboTargetFormat->setCurrentIndex(2);
    ASSERT_TRUE(split());
    EXPECT_EQ(splitLog(),
              one
                  + QStringList({"", "Preparing to split: Song.wav..", "Destination format: MP3",
                                 "Start to split: Song.wav...", "Done.", "Start to split: Song.wav...", "Done.", ""}));
    // Index 6 is the first dest call of the new run: format, open, tags, source, start and length
    // come before it, so the run again opens the source first.
    EXPECT_EQ(scripted->calls.value(6), "dest " + out + "Part_1_Song.MP3");
    EXPECT_EQ(balloons(), QStringList({"Done.", "Done."}));
}

// The source name loses its last three characters and takes the format's extension: "a.flac"
// becomes "a.fMP3", and "Song.wav" becomes "Song.WAV".
TEST_F(SplitterRun, PieceNames)
{
    openSplitter(src + "a.flac", true, 20000);
    byParts("2");
    splitter->cboTargetFormat->setCurrentIndex(2);
    ASSERT_TRUE(split());
    EXPECT_TRUE(scripted->calls.contains("dest " + out + "Part_1_a.fMP3"));
    EXPECT_TRUE(scripted->calls.contains("dest " + out + "Part_2_a.fMP3"));

    // no format chosen: refused before anything starts
    splitter->cboTargetFormat->setCurrentIndex(-1);
    splitter->g_sFileToSplit = src + "Song.mp3";
    scripted->calls.clear();
    ASSERT_TRUE(split());
    EXPECT_TRUE(scripted->calls.isEmpty());
    ASSERT_FALSE(boxes().isEmpty());
    EXPECT_EQ(boxes().last().text, "Select the audio format to convert to.");

    // into the sub-folder, which the run creates
    splitter->cboTargetFormat->setCurrentIndex(0);
    splitter->chkCreateSubFolder->setChecked(true);
    splitter->txtUndeForlder->setText("Live Set");
    // The sub-folder name goes between the destination and the piece name, and the run creates the
    // folder on disk.
    ASSERT_TRUE(split());
    EXPECT_TRUE(QFileInfo(out + "Live Set").isDir());
    EXPECT_TRUE(scripted->calls.contains("dest " + out + "Live Set/Part_2_Song.WAV"));
}

// hold keeps each piece running until finishDone, so the test can send progress to a piece that is
// still running.
TEST_F(SplitterRun, ProgressMovesTheBarsAndTheTitle)
{
    openSplitter(song(), true, 30000);
    byParts("3");
    scripted->hold = true;
    splitter->cmdConvert_Click();
    ASSERT_TRUE(splitter->IsBusy());
    scripted->progress(0);
    // A progress of 0 leaves the design caption. The first nonzero progress sets the product name
    // and version.
    EXPECT_EQ(splitter->Caption(), "Audio Splitter");
    scripted->progress(40);
    EXPECT_EQ(splitter->prgCurrnet->Value(), 40);
    EXPECT_EQ(splitter->prgTotal->Value(), 40);
    EXPECT_EQ(splitter->Caption(), mdlModes::g_sProductName + " " + mdlModes::g_sVersion);
    scripted->finishDone();
    scripted->progress(30);
    // The total bar adds 100 for each finished piece to the current percent: 100 + 30 = 130.
    EXPECT_EQ(splitter->prgTotal->Value(), 130);
    EXPECT_EQ(splitter->prgCurrnet->Value(), 30);
    EXPECT_EQ(splitter->lblCurrentTrack->text(), "Song.wav");
    scripted->finishDone();
    scripted->finishDone();
    EXPECT_FALSE(splitter->IsBusy());
    // the title stays; the bars keep what the last progress set
    EXPECT_EQ(splitter->Caption(), mdlModes::g_sProductName + " " + mdlModes::g_sVersion);
    // 300 is the maximum for 3 parts, 3 × 100.
    EXPECT_EQ(splitter->prgTotal->Value(), 300);
    EXPECT_EQ(splitter->lblCurrentTrack->text(), "Done.");
}

// Row one's tag cells apply to every piece.
TEST_F(SplitterRun, EveryPieceGetsTheTagsOfRowOne)
{
    openSplitter(song(), true, 20000);
    byParts("2");
    splitter->cGrid1->SetCell(1, COL_TAG_ARTIST, "[PROG_NAME] [PROG_VERSION]");
    splitter->cGrid1->SetCell(1, COL_TAG_TITLE, "[SOURCE_NAME] [ITEM_NAME] [RANGE]");
    splitter->cGrid1->SetCell(1, COL_TAG_TRACK, "[TRACK_NUM]");
    splitter->cGrid1->SetCell(1, COL_TAG_YEAR, "[YEAR]");
    splitter->cGrid1->SetCell(1, COL_TAG_ALBUM, "Album [track_num]");
    splitter->cGrid1->SetCell(1, COL_TAG_COMMENT, "[DATE]");
    splitter->cGrid1->SetCell(1, COL_TAG_GEN, "Rock");
    QStringList tracks;
    // The track tag is read at each source call, because the getters after the run only show the
    // last piece's tags.
    scripted->onSource = [&](const QString &) { tracks << scripted->TagTrack(); };
    ASSERT_TRUE(split());
    // [TRACK_NUM] gives 1 to both pieces. Upper-case [PROG_NAME], [PROG_VERSION], [YEAR] and
    // [DATE] are expanded. The title placeholders and lower-case [track_num] stay as typed.
    EXPECT_EQ(tracks, QStringList({"1", "1"}));
    EXPECT_EQ(scripted->TagArtist(), mdlModes::g_sProductName + " " + mdlModes::g_sVersion);
    EXPECT_EQ(scripted->TagTitle(), "[SOURCE_NAME] [ITEM_NAME] [RANGE]");
    EXPECT_EQ(scripted->TagYear(), QString::number(QDate::currentDate().year()));
    EXPECT_EQ(scripted->TagAlbum(), "Album [track_num]");
    EXPECT_EQ(scripted->TagComment(), mdlFunctions::ShortDateText(QDate::currentDate()));
    EXPECT_EQ(scripted->TagGenre(), "Rock");
}

TEST_F(SplitterRun, AbortAsksOnlyWhileAPieceRuns)
{
    openSplitter(song(), true, 30000);
    byParts("3");
    splitter->chkPlaySound->setChecked(true);
    // With no run busy, Abort asks nothing.
    splitter->cmdAbort_Click();
    EXPECT_TRUE(boxes().isEmpty());

    scripted->hold = true;
    splitter->cmdConvert_Click();
    // After the first piece is finished the second is running, so Abort has a piece to ask about.
    scripted->finishDone();
    answer({vbNo});
    splitter->cmdAbort_Click();
    ASSERT_EQ(boxes().size(), 1);
    // The question ends in 38 blanks. Answering No leaves the component un-aborted and the window
    // busy.
    EXPECT_EQ(boxes()[0].text, "Abort operation?" + QString(38, ' '));
    EXPECT_EQ(boxes()[0].buttons, vbYesNo | vbInformation);
    EXPECT_EQ(scripted->aborts, 0);
    EXPECT_TRUE(splitter->IsBusy());

    answer({vbYes});
    splitter->cmdAbort_Click();
    EXPECT_EQ(scripted->aborts, 1);
    EXPECT_EQ(balloons(), QStringList({"Aborted."}));
    // The run may end after Abort returns, so the test polls for up to 5 s.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !splitter->IsBusy(); }, 5000));
    EXPECT_EQ(splitLog().mid(splitLog().size() - 3), QStringList({"Start to split: Song.wav...", "Aborted.", ""}));
    EXPECT_EQ(splitter->lblCurrentTrack->text(), "Aborted.");
    // Two pieces were started and the third never was. Only the "Aborted." balloon shows, and no
    // sound is played although play-sound is on.
    EXPECT_EQ(scripted->started, 2);
    EXPECT_EQ(balloons(), QStringList({"Aborted."}));
    EXPECT_TRUE(fakes::Sound().played.isEmpty());
    EXPECT_TRUE(splitter->cmdExit->isEnabled());

    // a new split starts from the beginning of the source
    scripted->calls.clear();
    splitter->cmdConvert_Click();
    EXPECT_EQ(ranges().value(0), "0/10");
}

TEST_F(SplitterRun, AbortWhileAPieceIsPreparedStopsBeforeItStarts)
{
    openSplitter(song(), true, 30000);
    byParts("3");
    // The source call comes before its piece starts. When started is 1, the second piece is being
    // prepared, and the Yes answer is queued before Abort asks.
    scripted->onSource = [this](const QString &) {
        if (scripted->started == 1) {
            answer({vbYes});
            splitter->cmdAbort_Click();
        }
    };
    ASSERT_TRUE(split());
    // The abort lands between preparing a piece and starting it, so the prepared piece never
    // starts.
    EXPECT_EQ(scripted->started, 1);
    EXPECT_EQ(splitLog().mid(splitLog().size() - 3), QStringList({"Start to split: Song.wav...", "Aborted.", ""}));
    EXPECT_EQ(splitter->lblCurrentTrack->text(), "Aborted.");
    EXPECT_EQ(balloons(), QStringList({"Aborted."}));
}

// While a piece is held, Exit is disabled, Unload returns false and close() leaves the form
// loaded, and the component is not released.
TEST_F(SplitterRun, TheWindowStaysWhileBusy)
{
    openSplitter(song(), true, 20000);
    byParts("2");
    scripted->hold = true;
    splitter->cmdConvert_Click();
    EXPECT_FALSE(splitter->cmdExit->isEnabled());
    EXPECT_FALSE(splitter->Unload());
    splitter->close();
    EXPECT_EQ(platform::Forms::loaded<g_frmSplitter>(), splitter);
    EXPECT_EQ(scripted->releases, 0);
    scripted->finishDone();
    scripted->finishDone();
    // Once both pieces are done, Unload succeeds and releases the component exactly once.
    EXPECT_TRUE(splitter->Unload());
    EXPECT_EQ(scripted->releases, 1);
    EXPECT_EQ(platform::Forms::loaded<g_frmSplitter>(), nullptr);
    // The form is unloaded, so the fixture must not use this pointer again.
    splitter = nullptr;
}
