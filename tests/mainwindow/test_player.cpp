// The main window's player: its buttons, slider, labels, timers and graphs, and the next marked
// row. Mostly over a scripted player; the last test plays real files through SDL's dummy output.
#include "engines/Engines.h"
#include "engines/LevelGraphView.h"
#include "support/AudioFixtures.h"
#include "support/FakePlayerEngine.h"
#include "support/MainListsFixture.h"

#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "platform/cStatusBar.h"
#include "platform/cToolbar.h"

#include <cmath>

namespace {

using fixtures::FakePlayerEngine;
using namespace ItemRow;

// One row of the written list. By default a row is marked and plays a 0.3-second sine tone.
struct Item {
    QString name;
    bool marked = true;
    double seconds = 0.3;
    fixtures::Wave wave = fixtures::Wave::Sine;
};

class Player : public fixtures::MainListsTest
{
protected:
    // Starts every test with the go-to-next-item option off and the device index at -1, whatever
    // earlier tests left.
    void SetUp() override
    {
        fixtures::MainListsTest::SetUp();
        mdlOptions::g_bGoToNextItem = false;
        mdlOptions::g_lDeviceIndex = -1;
    }
    void TearDown() override
    {
        // The empty factory removes the fake engine for later tests. The colours and display flags
        // are reset because the graph test changes them.
        fixtures::MainListsTest::TearDown();
        Engines::InstallPlayerEngine({});
        mdlOptions::g_bGoToNextItem = false;
        mdlOptions::g_lAppColor = mdlOptions::g_lTextColor = 0;
        mdlOptions::g_bDisplayAudioGraph = mdlOptions::g_bDisplayPlayer = false;
    }

    // "Songs.flst" with these items, each a WAV file of its own.
    void writeItems(const QList<Item> &items)
    {
        const QString audio = testenv::NewFolder("items");
        QString text;
        for (const Item &item : items) {
            // Each item gets its own WAV file: 22050 Hz, mono, 16-bit, lasting the item's seconds.
            const QString wav = fixtures::WriteWav(audio + item.name + ".wav", 22050, 1, 16, item.seconds, item.wave);
            // One <ITEM> record per row. Inc is 1 for a marked row and 0 otherwise, and COL_FILE
            // points to that row's WAV.
            text += "<ITEM><Inc>" + QString(item.marked ? "1" : "0") + "</Inc><Type>Audio</Type><Item Name>" + item.name
                + "</Item Name><COL_FILE>" + wav + "</COL_FILE><COL_RANGE_ALL>1</COL_RANGE_ALL></ITEM>";
        }
        // All records go on one line ending in CRLF, written as Songs.flst in the fixture's
        // folder.
        testenv::WriteFile(folder + "Songs.flst", (text + "\r\n").toUtf8());
    }
    // the window over the scripted player
    void openFake(const QList<Item> &items)
    {
        // The factory must be installed before open() so that PlayerEngine1 is created as a
        // FakePlayerEngine. The static_cast below depends on this.
        Engines::InstallPlayerEngine([](QObject *parent) { return new FakePlayerEngine(parent); });
        writeItems(items);
        open();
        player = static_cast<FakePlayerEngine *>(main->PlayerEngine1);
        // Clears the calls made while opening, so each test sees only the calls its own actions
        // cause.
        player->calls.clear();
    }
    QStringList rows(int count) const
    {
        QStringList names;
        for (int i = 1; i <= count; ++i)
            names << QString::number(i);
        return names;
    }
    // Names the rows "1" to count and marks only the listed numbers, so items({}, 3) gives three
    // unmarked rows.
    QList<Item> items(const QList<int> &marked, int count)
    {
        QList<Item> list;
        for (int i = 1; i <= count; ++i)
            list << Item{QString::number(i), marked.contains(i)};
        return list;
    }

    QToolButton *button(const char *key) const
    {
        // Looks a toolbar button up by its key, then fetches it by index.
        return main->tlbrPlayButtons->Button(main->tlbrPlayButtons->ButtonIndex(QLatin1String(key)));
    }
    void click(const char *key) const { button(key)->click(); }
    bool pausePressed() const { return button("Pause")->isChecked(); }
    QString status() const { return main->cStatusBar1->PanelText(QStringLiteral("Main")); }
    int statusIcon() const { return main->cStatusBar1->PanelIcon(QStringLiteral("Main")); }
    QString file(int row) const { return CellByKey(main->cGrid1, row, Key(COL_FILE)); }
    // The line the fake records for a Play call: "Play", the row's file, then -1.
    QString played(int row) const { return "Play " + file(row) + " -1"; }
    bool rowBold(int row) const { return main->cGrid1->CellFont(row, COL_ITEM_NAME).bold(); }
    void select(int row) const { main->cGrid1->SetSelectedRow(row); }
    // lets the queued end of a stop arrive
    static void settle() { QTest::qWait(20); }

    FakePlayerEngine *player = nullptr;
};

TEST_F(Player, PlayShowsTheItemAndTheEndResetsEverything)
{
    openFake(items({}, 3));
    platform::cTreeItem *list = main->cTreeView1->SelectedItem();
    select(2);
    // The length is set before Play because the slider maximum and the total label are taken when
    // playing starts. For example, 3.0 gives a maximum of 3 and "0:00:03".
    player->length = 3.0;
    click("Play");
    EXPECT_EQ(player->calls, QStringList{played(2)});
    EXPECT_EQ(status(), "Playing");
    // The status-bar panel shows picture 38 while playing and 47 once ready again.
    EXPECT_EQ(statusIcon(), 38);
    EXPECT_EQ(main->cSlider1->maximum(), 3);
    EXPECT_EQ(main->lbTotalLengthSec->text(), "0:00:03");
    EXPECT_TRUE(rowBold(2));
    EXPECT_FALSE(rowBold(1));
    EXPECT_TRUE(list->Bold());
    EXPECT_EQ(main->m_nodPlaying, list);
    EXPECT_TRUE(main->tmSlider->isActive());
    EXPECT_TRUE(main->tmrAudioData->isActive());

    // the timers move the slider, the label and the graphs
    player->position = 2;
    player->level = 16384;
    // The timer slots are called directly, so one tick moves the slider and appends exactly one
    // level to the amplitude graph.
    main->tmSlider_Timer();
    main->tmrAudioData_Timer();
    EXPECT_EQ(main->cSlider1->value(), 2);
    EXPECT_EQ(main->lblCurrentPositionSec->text(), "0:00:02");
    EXPECT_EQ(main->LevelGraphAmp->Levels(), QVector<qint32>{16384});

    // A natural end clears the bold marks, both timers, the slider and the graph, but not the
    // total length.
    player->End();
    EXPECT_EQ(status(), "Ready.");
    EXPECT_EQ(statusIcon(), 47);
    EXPECT_FALSE(rowBold(2));
    EXPECT_FALSE(list->Bold());
    EXPECT_FALSE(main->tmSlider->isActive());
    EXPECT_FALSE(main->tmrAudioData->isActive());
    EXPECT_EQ(main->cSlider1->value(), 0);
    EXPECT_EQ(main->lblCurrentPositionSec->text(), "0:00:00");
    EXPECT_EQ(main->lbTotalLengthSec->text(), "0:00:03"); // the length stays
    EXPECT_TRUE(main->LevelGraphAmp->Levels().isEmpty());
}

TEST_F(Player, ARowSelectionOpensItsFileOnce)
{
    openFake(items({}, 3));
    // The selection made while opening is discarded, so only the loads this test triggers are
    // counted.
    player->opened.clear();
    select(2);
    // Moving between cells of the same row must not open the file again.
    main->cGrid1->SetSelectedCol(3); // another cell of the same row
    main->cGrid1->SetSelectedCol(1);
    main->cGrid1_MouseDown(1, 0, 100, 10); // a click in the mark column loads the player
    EXPECT_EQ(player->opened, QStringList{file(2)});

    // another row opens its own file; a file changed on disk since is opened again
    select(3);
    EXPECT_EQ(player->opened, (QStringList{file(2), file(3)}));
    // Appending bytes changes the file on disk, so clicking its row again opens it a second time.
    QFile changed(file(3));
    ASSERT_TRUE(changed.open(QIODevice::Append));
    changed.write("more");
    changed.close();
    main->cGrid1_MouseDown(1, 0, 100, 10);
    EXPECT_EQ(player->opened, (QStringList{file(2), file(3), file(3)}));
}

TEST_F(Player, SliderMaximumIsTheLengthRoundedHalfToEvenAndAtLeastOne)
{
    openFake(items({}, 1));
    // Rounding is half to even with a minimum of 1. For example, 0.5 rounds to 0 and is raised to
    // 1, 2.5 gives 2, 3.5 gives 4, and 0.0 gives 1.
    const QList<QPair<double, int>> cases = {{0.0, 1}, {0.4, 1}, {0.5, 1}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {59.6, 60}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        player->length = c.first;
        click("Play");
        EXPECT_EQ(main->cSlider1->maximum(), c.second);
        // Ending each round resets the player before the next length is tried.
        player->End();
    }
}

TEST_F(Player, PauseResumeAndStop)
{
    openFake(items({}, 2));
    // nothing plays: Pause springs back
    click("Pause");
    EXPECT_FALSE(pausePressed());
    EXPECT_TRUE(player->calls.isEmpty());

    click("Play");
    click("Pause");
    EXPECT_TRUE(pausePressed());
    EXPECT_TRUE(player->paused);
    click("Pause");
    EXPECT_FALSE(pausePressed());
    EXPECT_FALSE(player->paused);

    // Play while paused resumes and does not start the selected row
    click("Pause");
    select(2);
    player->calls.clear();
    click("Play");
    // While paused, Play only resumes. The newly selected row 2 is not started.
    EXPECT_EQ(player->calls, QStringList{"Resume"});
    EXPECT_FALSE(pausePressed());
    EXPECT_TRUE(player->playing);

    // Stop while paused resumes, then stops; the end event resets the rest
    click("Pause");
    player->calls.clear();
    click("Stop");
    // Stopping while paused first resumes and then stops, in that order.
    EXPECT_EQ(player->calls, QStringList({"Resume", "StopPlay"}));
    EXPECT_FALSE(pausePressed());
    EXPECT_EQ(main->m_nodPlaying, nullptr);
    EXPECT_FALSE(main->tmSlider->isActive());
    // The end of a stop arrives queued, so the status and row font reset only after the event loop
    // has run.
    settle();
    EXPECT_EQ(status(), "Ready.");
    EXPECT_FALSE(rowBold(1));
}

TEST_F(Player, PlayOnAnEmptyListDoesNothingEvenWhilePaused)
{
    Engines::InstallPlayerEngine([](QObject *parent) { return new FakePlayerEngine(parent); });
    testenv::WriteFile(folder + "Songs.flst", "\r\n");
    open();
    player = static_cast<FakePlayerEngine *>(main->PlayerEngine1);
    // The engine claims to be playing and paused, yet with no rows, Play neither resumes nor
    // starts anything.
    player->playing = player->paused = true;
    click("Play");
    EXPECT_FALSE(player->calls.contains("Resume"));
    EXPECT_FALSE(player->calls.filter("Play ").size());
}

TEST_F(Player, PlayOnAnotherRowRestartsThere200msLater)
{
    mdlOptions::g_bGoToNextItem = true;
    openFake(items({1, 2, 3}, 3));
    click("Play");
    select(3);
    player->calls.clear();
    click("Play");
    EXPECT_EQ(player->calls, QStringList{"StopPlay"});
    // Playing another row stops the current one and arms tmrPlayer, which starts the new row
    // later.
    EXPECT_TRUE(main->tmrPlayer->isActive());
    // the stopped item's end does not lead to the next marked row: the restart is pending
    settle();
    EXPECT_EQ(player->calls, QStringList{"StopPlay"});
    EXPECT_EQ(status(), "Ready.");
    // Waits up to one second for the delayed Play of row 3.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->calls.size() == 2; }, 1000));
    EXPECT_EQ(player->calls.last(), played(3));
    EXPECT_FALSE(main->tmrPlayer->isActive());
    EXPECT_TRUE(rowBold(3));
    EXPECT_EQ(status(), "Playing");
}

TEST_F(Player, TheNextMarkedRowFollowsOnlyANaturalEnd)
{
    mdlOptions::g_bGoToNextItem = true;
    // Only rows 2 and 5 of six are marked. Ending row 2 moves to row 5, and ending row 5 goes
    // nowhere because row 6 is unmarked.
    openFake(items({2, 5}, 6));
    select(2);
    click("Play");
    player->End();
    EXPECT_EQ(main->cGrid1->SelectedRow(), 5);
    EXPECT_EQ(player->calls.last(), played(5));
    player->End();
    EXPECT_EQ(main->cGrid1->SelectedRow(), 5); // row 6 is not marked
    EXPECT_EQ(player->calls.filter("Play ").size(), 2);

    // from the last row nothing follows
    select(6);
    click("Play");
    player->End();
    // Playing the unmarked last row is allowed, which gives three Play calls. Its end does not
    // move the selection.
    EXPECT_EQ(player->calls.filter("Play ").size(), 3);

    // a command's stop, or another window stopping the player, is no end of the item
    select(2);
    click("Play");
    main->m_cMenu_Click(0);
    settle();
    EXPECT_EQ(main->cGrid1->SelectedRow(), 2);
    click("Play");
    // The engine is stopped directly, as another window would do it, rather than through the main
    // window.
    player->StopPlay();
    settle();
    EXPECT_EQ(main->cGrid1->SelectedRow(), 2);
    // Only the two Plays clicked since row 2 was reselected are added, making five in total.
    // Neither stop leads to a following row.
    EXPECT_EQ(player->calls.filter("Play ").size(), 5);

    // with the option off nothing follows either
    mdlOptions::g_bGoToNextItem = false;
    click("Play");
    player->End();
    EXPECT_EQ(main->cGrid1->SelectedRow(), 2);
}

TEST_F(Player, AMissingFileIsSaidAndTheListReloaded)
{
    openFake(items({}, 3));
    const QString gone = file(2);
    ASSERT_TRUE(QFile::remove(gone));
    select(2);
    click("Play");
    ASSERT_EQ(boxes().size(), 1);
    // The missing file is reported in a message box, nothing is played, and the list is reloaded
    // without row 2.
    EXPECT_EQ(boxes()[0].text, gone + " is not existed.");
    EXPECT_TRUE(player->calls.filter("Play ").isEmpty());
    EXPECT_EQ(names(), QStringList({"1", "3"}));
    EXPECT_EQ(status(), "Ready.");
}

TEST_F(Player, AFailedPlayIsReportedAndChangesNothing)
{
    openFake(items({}, 2));
    // A non-zero play result is passed to ReportError. The window leaves its status, timers, fonts
    // and playing node unchanged.
    player->playResult = 2;
    click("Play");
    EXPECT_EQ(player->calls, QStringList({played(1), "ReportError 2"}));
    EXPECT_EQ(status(), "Ready.");
    EXPECT_FALSE(main->tmSlider->isActive());
    EXPECT_FALSE(main->tmrAudioData->isActive());
    EXPECT_FALSE(rowBold(1));
    EXPECT_EQ(main->m_nodPlaying, nullptr);
}

TEST_F(Player, ReleasingTheSliderSeeksOnlyWhilePlaying)
{
    openFake(items({}, 1));
    // Releasing the slider while nothing plays sends no Seek and does not start the position
    // timer.
    main->cSlider1_SlideStart();
    main->cSlider1->setValue(1);
    main->cSlider1_SlideEnd();
    EXPECT_TRUE(player->calls.isEmpty());
    EXPECT_FALSE(main->tmSlider->isActive());

    player->length = 10;
    click("Play");
    // the user drags the handle: the position timer holds off until it is let go
    QTest::mousePress(main->cSlider1, Qt::LeftButton, {},
                      QPoint(main->cSlider1->width() / 2, main->cSlider1->height() / 2));
    EXPECT_FALSE(main->tmSlider->isActive());
    QTest::mouseRelease(main->cSlider1, Qt::LeftButton, {},
                        QPoint(main->cSlider1->width() / 2, main->cSlider1->height() / 2));
    ASSERT_EQ(player->calls.filter("Seek").size(), 1);
    // mid(5) skips the "Seek " prefix. With a length of 10, the middle is about 5, allowing one
    // second for the handle geometry.
    const int seekTo = player->calls.filter("Seek").first().mid(5).toInt();
    EXPECT_NEAR(seekTo, 5, 1);
    EXPECT_EQ(seekTo, main->cSlider1->value());
    EXPECT_TRUE(main->tmSlider->isActive());
}

TEST_F(Player, GraphsTakeTheOptionColoursAndTheViewOption)
{
    mdlOptions::g_lAppColor = 0x123456;
    mdlOptions::g_lTextColor = 0x00FF00;
    mdlOptions::g_bDisplayAudioGraph = false;
    mdlOptions::g_bDisplayPlayer = true;
    openFake(items({}, 1));
    // Form_Resize applies the view options, so the graphs show or hide only when it runs.
    main->Form_Resize();
    EXPECT_EQ(main->LevelGraphAmp->BackgroundColor(), 0x123456);
    EXPECT_EQ(main->LevelGraphAmp->ForeColor(), 0x00FF00);
    EXPECT_EQ(main->LevelGraphFreq->BackgroundColor(), 0x123456);
    EXPECT_EQ(main->LevelGraphFreq->AltColor(), 0x00FF00);
    EXPECT_EQ(main->LevelGraphAmp->GraphStyle(), LevelGraphView::Amplitude);
    EXPECT_EQ(main->LevelGraphFreq->GraphStyle(), LevelGraphView::Frequency);
    EXPECT_FALSE(main->LevelGraphAmp->isVisibleTo(main));
    mdlOptions::g_bDisplayAudioGraph = true;
    main->Form_Resize();
    EXPECT_TRUE(main->LevelGraphAmp->isVisibleTo(main));
    EXPECT_TRUE(main->LevelGraphFreq->isVisibleTo(main));
    // both inside the player panel, where they can be seen
    for (const LevelGraphView *graph : {main->LevelGraphAmp, main->LevelGraphFreq})
        EXPECT_TRUE(main->picPlayback->rect().contains(graph->geometry())) << graph->geometry().y();
}

// Real playback: the slider and both graphs move, and the next marked item follows.
TEST_F(Player, PlaysRealFilesWithTheSliderAndGraphsMoving)
{
    mdlOptions::g_bGoToNextItem = true;
    // The unmarked middle item must be skipped, going from "first" straight to "last".
    writeItems({Item{"first", true, 1.6}, Item{"skipped", false, 0.2}, Item{"last", true, 0.4}});
    open();
    select(1);
    click("Play");
    ASSERT_EQ(status(), "Playing");
    int sliderTop = 0;
    double peak = 0;
    qint32 level = 0;
    // the tone is 440 Hz at about half scale
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Values are sampled only while row 1 plays. Its 1.6 seconds take the slider to 1 at
            // most.
            if (main->cGrid1->SelectedRow() == 1) {
                sliderTop = qMax(sliderTop, main->cSlider1->value());
                peak = qMax(peak, main->LevelGraphFreq->PeakFrequency());
                if (!main->LevelGraphAmp->Levels().isEmpty())
                    level = qMax(level, main->LevelGraphAmp->Levels().last());
            }
            // Waits until row 3 is selected, which shows that the natural end of row 1 passed over
            // the unmarked row 2.
            return main->cGrid1->SelectedRow() == 3;
        },
        10000));
    EXPECT_EQ(sliderTop, 1);
    EXPECT_NEAR(peak, 440, 5);
    EXPECT_NEAR(level, 16000, 500);
    EXPECT_TRUE(rowBold(3));
    // After "last" ends, nothing follows, so the status returns to Ready while row 3 stays
    // selected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return status() == "Ready."; }, 10000));
    EXPECT_EQ(main->cGrid1->SelectedRow(), 3);
    EXPECT_FALSE(main->PlayerEngine1->IsPlaying());
}

} // namespace

// A look at the selected file that cannot tell its length without reading all of it (the player
// then says 0) shows the length the row was measured at, selected and played.
TEST_F(Player, ASelectedFileOfNoLengthToldShowsItsRowsLength)
{
    // The rows are measured at 4 and 2 seconds. With the player reporting 0, the row's own 4
    // seconds fill the label and the slider maximum.
    openFake({Item{"long", false, 4.0}, Item{"short", false, 2.0}});
    player->length = 0;
    select(1);
    main->LoadSelectedItemToPlayer();
    EXPECT_EQ(main->lbTotalLengthSec->text(), "0:00:04");
    click("Play");
    EXPECT_EQ(main->cSlider1->maximum(), 4);
    EXPECT_EQ(main->lbTotalLengthSec->text(), "0:00:04");
    player->End();
    // Once the player reports a length, that length is shown. Row 2 shows 7 seconds, not its
    // measured 2.
    player->length = 7.0;
    select(2);
    main->LoadSelectedItemToPlayer();
    EXPECT_EQ(main->lbTotalLengthSec->text(), "0:00:07");
}
