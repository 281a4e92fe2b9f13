// The main window's info grid, list summary and list saving.
#include "app/mdlModes.h"
#include "app/mdlOptions.h"
#include "lists/ItemRow.h"
#include "mainwindow/frmMain.h"
#include "platform/Forms.h"
#include "platform/cGrid.h"
#include "platform/cStatusBar.h"
#include "platform/cToolbarHost.h"
#include "platform/cTreeView.h"
#include "support/AudioFixtures.h"
#include "support/Mp3Fixture.h"
#include "support/FormsReset.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QTest>
#include "platform/cContextMenu.h"
#include <QLabel>
#include "platform/ProgressBarControl.h"
#include <gtest/gtest.h>

using namespace ItemRow;
using platform::Forms;

namespace {

// Unlike the other suites, this fixture sets up modes, registry and a new folder itself and builds
// the grid rows by hand through addFile.
class MainLists : public testing::Test
{
protected:
    void SetUp() override
    {
        mdlModes::InitModes();
        testenv::ClearRegistry();
        testenv::CreateSettingsRoot();
        folder = testenv::NewFolder("main");
        main = Forms::get<frmMain>();
    }
    void TearDown() override { testenv::UnloadAllForms(); }

    void addFile(const QString &path, const QString &name, const QString &time)
    {
        platform::cGrid *g = main->cGrid1;
        // Grid rows are 1-based, so a new row goes at Rows() + 1.
        const int row = g->Rows() + 1;
        g->SetCell(row, COL_INC, QString(), ICON_CELL_FORMAT, ICON_MARKED);
        g->SetCell(row, COL_TYPE, QString(), ICON_CELL_FORMAT, ICON_AUDIO);
        g->SetCell(row, COL_ITEM_NAME, name);
        g->SetCell(row, COL_SIZE, "1.00 KB");
        g->SetCell(row, COL_TIME, time);
        g->SetCell(row, COL_CREATED, "2026-12-14 08:00:00");
        g->SetCell(row, COL_RANGE, "All");
        g->SetCell(row, COL_FILE, path);
        g->SetCell(row, COL_RANGE_ALL, "1");
        // COL_SIZE is fixed text, while COL_BYTES_SIZE comes from the real file size, so totals
        // are computed from the files on disk.
        g->SetCell(row, COL_BYTES_SIZE, QString::number(QFile(path).size()));
    }

    QStringList infoColumn(int col) const
    {
        QStringList out;
        // Info grid rows run from 1 to Rows(), the same 1-based order as the main grid.
        for (int r = 1; r <= main->cGridInfo->Rows(); ++r)
            out << main->cGridInfo->CellText(r, col);
        return out;
    }

    QString folder;
    frmMain *main = nullptr;
};

TEST_F(MainLists, InfoGridDescribesTheSelectedItem)
{
    main->GetFileInfoToGridInfo();
    // With no rows selected or present, the info grid holds no rows, not even labels.
    EXPECT_EQ(main->cGridInfo->Rows(), 0); // an empty list shows no labels at all

    const QString wav = fixtures::WriteWav(folder + "tone.wav", 22050, 1, 16, 1.0);
    const QString mp3 = fixtures::WriteMp3(folder + "tone.mp3", 44100, 2, 1.0, 128);
    ASSERT_FALSE(mp3.isEmpty());
    addFile(wav, "Tone", "00:00:01");
    addFile(mp3, "Song", "00:00:01");
    addFile(folder + "noextension", "Bare", "00:00:00");

    main->cGrid1->SetSelectedRow(1);
    main->GetFileInfoToGridInfo();
    EXPECT_EQ(infoColumn(1),
              QStringList({"File Name", "Total Time", "File Size", "Created", "Format", "Samples", "Bitrate",
                           "Channels", "Item"}));
    EXPECT_EQ(infoColumn(2),
              QStringList({"Tone", "00:00:01", "1.00 KB", "2026-12-14 08:00:00", "WAV", "22050", "353", "MONO", "1"}));

    main->cGrid1->SetSelectedRow(2); // a selection change refreshes the grid by itself
    const QStringList values = infoColumn(2);
    ASSERT_EQ(values.size(), 9);
    EXPECT_EQ(values[0], "Song");
    EXPECT_EQ(values[4], "MP3");
    EXPECT_EQ(values[5], "44100");
    EXPECT_EQ(values[6], "128");
    EXPECT_EQ(values[7], "STEREO");
    EXPECT_EQ(values[8], "2");

    main->cGrid1->SetSelectedRow(3);
    // A file with no extension gets an empty format cell.
    EXPECT_EQ(infoColumn(2).value(4), ""); // no extension, no format
}

TEST_F(MainLists, SummaryCountsEveryRow)
{
    main->DisplayGridInfoStatusBar();
    EXPECT_EQ(main->cStatusBar1->PanelText("Items List Properties"), "0 Items, 0 KB, 00:00:00");

    const QString wav = fixtures::WriteWav(folder + "long.wav", 8000, 1, 16, 75.0);
    addFile(wav, "Long", "00:01:15");
    // An unmarked row still counts in the summary.
    main->cGrid1->SetCell(1, COL_INC, QString(), ICON_CELL_FORMAT, ICON_UNMARKED); // marks do not count
    main->DisplayGridInfoStatusBar();
    EXPECT_EQ(main->cStatusBar1->PanelText("Items List Properties"),
              "1 Items, " + main->GetTotalSize(false) + ", 00:01:15");
    // A 75-second file at 8000 samples a second, 16 bits, mono is about 1,200,000 bytes; divided
    // by 1,048,576 that gives the expected 1.14 MB.
    EXPECT_EQ(main->GetTotalSize(false), "1.14 MB");
}

TEST_F(MainLists, ListsAreSavedOnlyWhileAnItemsListIsSelected)
{
    const QString listPath = folder + "Mine.flst";
    platform::cTreeItem *root = main->cTreeView1->AddNode("##MAINITEMS" + folder, "Items Lists", 17);
    platform::cTreeItem *list = main->cTreeView1->AddNode(listPath, "Mine", 42, 43, root);
    platform::cTreeItem *cd = main->cTreeView1->AddNode("##CDD:", "D:", 25);
    addFile(fixtures::WriteWav(folder + "x.wav", 8000, 1, 16, 0.5), "X", "00:00:01");

    // With the root or a drive node selected, saving writes no file.
    for (platform::cTreeItem *node : {root, cd}) {
        main->cTreeView1->SetSelectedItem(node);
        main->SaveGridToFile();
        EXPECT_FALSE(QFile::exists(listPath));
    }
    main->cTreeView1->SetSelectedItem(list);
    main->SaveGridToFile();
    EXPECT_TRUE(testenv::ReadFile(listPath).contains("<Item Name>X</Item Name>"));
}

TEST_F(MainLists, LoadingAListFillsTheGridAndTheHint)
{
    const QString listPath = folder + "Load.flst";
    testenv::WriteFile(listPath, "\r\n");
    main->LoadItemsListFile(listPath);
    EXPECT_EQ(main->cGrid1->Rows(), 0);
    // An empty list shows the add-or-drag hint in place of rows.
    EXPECT_FALSE(main->picEmptyMsg->isHidden());
    EXPECT_EQ(main->lblAddorDrag->text(), "Add or Drag and Drop audio items to here.");

    const QString wav = fixtures::WriteWav(folder + "l.wav", 8000, 1, 16, 3.0);
    testenv::WriteFile(listPath,
                       ("<ITEM><Inc>1</Inc><Type>Audio</Type><Item Name>L</Item Name><COL_FILE>" + wav
                        + "</COL_FILE><COL_RANGE_ALL>1</COL_RANGE_ALL></ITEM>\r\n")
                           .toUtf8());
    main->LoadItemsListFile(listPath);
    ASSERT_EQ(main->cGrid1->Rows(), 1);
    EXPECT_TRUE(main->picEmptyMsg->isHidden());
    EXPECT_EQ(main->cGrid1->SelectedRow(), 1);
    EXPECT_EQ(main->cStatusBar1->PanelText("Main"), "Ready.");
    EXPECT_EQ(main->cGridInfo->CellText(1, 2), "L");
    // After a load with one row, that row is selected, the info grid shows its name, and the
    // progress bar is hidden again.
    EXPECT_TRUE(main->prgStatus->isHidden());
}

TEST_F(MainLists, StatusPanelsAndNotes)
{
    QStringList keys;
    for (int i = 1; i <= main->cStatusBar1->PanelCount(); ++i)
        keys << main->cStatusBar1->PanelKey(i);
    EXPECT_EQ(keys, QStringList({"Main", "Items List Properties", "Notes", "Master Volume"}));
    // The Notes panel shows the same text that GetNotesToStatus returns.
    EXPECT_EQ(main->cStatusBar1->PanelText("Notes"), main->GetNotesToStatus());
}

} // namespace

namespace {

// twips of a control's place, as the layout computes them (a pixel is 15 twips)
qint64 topOf(const QWidget *w)
{
    // The y value is widened to qint64 before the multiplication, so the result is in twips as the
    // layout uses them.
    return qint64(w->y()) * 15;
}
qint64 heightOf(const QWidget *w)
{
    return qint64(w->height()) * 15;
}
qint64 widthOf(const QWidget *w)
{
    return qint64(w->width()) * 15;
}

// The destructor puts the two display options back when the test ends, whatever values the test
// left in them.
struct ViewOptions {
    bool title;
    bool player;
    ~ViewOptions()
    {
        mdlOptions::g_bDisplayTitle = title;
        mdlOptions::g_bDisplayPlayer = player;
    }
};

} // namespace

TEST_F(MainLists, LayoutFollowsTheTitleAndPlayerOptions)
{
    const ViewOptions keep{mdlOptions::g_bDisplayTitle, mdlOptions::g_bDisplayPlayer};
    mdlOptions::g_bDisplayTitle = true;
    mdlOptions::g_bDisplayPlayer = true;
    main->Form_Resize();
    // design places: toolbar host 40 below the strip, the grid and the tree under the list title strip
    EXPECT_NEAR(topOf(main->cToolbarHost1), 535, 15);
    EXPECT_NEAR(topOf(main->picTitleList), topOf(main->cToolbarHost1) + heightOf(main->cToolbarHost1), 15);
    EXPECT_NEAR(topOf(main->cGrid1), 1550, 15);
    EXPECT_EQ(topOf(main->cTreeView1), topOf(main->cGrid1));
    EXPECT_TRUE(main->cGridInfo->isVisibleTo(main));
    EXPECT_NEAR(widthOf(main->cGridInfo), 3495, 15);
    EXPECT_EQ(main->cGridInfo->x(), main->cGrid1->x() + main->cGrid1->width());
    EXPECT_EQ(main->cGridInfo->y(), main->cGrid1->y());
    // The info grid is the grid's height minus the playback panel below it.
    EXPECT_NEAR(heightOf(main->cGridInfo), heightOf(main->cGrid1) - heightOf(main->picPlayback), 15);
    const qint64 gridWidth = widthOf(main->cGrid1);
    const qint64 gridHeight = heightOf(main->cGrid1);

    mdlOptions::g_bDisplayTitle = false;
    mdlOptions::g_bDisplayPlayer = false;
    main->Form_Resize();
    EXPECT_FALSE(main->picTitle->isVisibleTo(main));
    // With the title hidden the toolbar moves from 535 up to 160, which is 375 twips, and the grid
    // grows by the same 375.
    EXPECT_NEAR(topOf(main->cToolbarHost1), 160, 15);
    EXPECT_NEAR(heightOf(main->cGrid1), gridHeight + 375, 15);
    EXPECT_FALSE(main->cGridInfo->isVisibleTo(main));
    EXPECT_FALSE(main->picPlayback->isVisibleTo(main));
    // With the info grid hidden, the grid takes over its 3495 twips of width.
    EXPECT_NEAR(widthOf(main->cGrid1), gridWidth + 3495, 15);
    EXPECT_EQ(main->picList->width(), main->cGrid1->width());
}

TEST_F(MainLists, TheSplitterBarDropsOnTheGridOrTheTree)
{
    // on the screen as a whole, where the pointer can reach every part
    main->setGeometry(0, 0, 760, 500);
    main->Show(platform::vbModeless);
    QWidget *bar = main->picResizer;
    const auto dragTo = [bar](QWidget *target, const QPoint &at) {
        // The press is on the bar itself; the release point is mapped from the target widget
        // through screen coordinates into the bar's own coordinates.
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(1, 20));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, bar->mapFromGlobal(target->mapToGlobal(at)));
    };
    // over the grid: the tree's right edge comes under the pointer
    const int dropAt = main->cGrid1->x() + 40;
    dragTo(main->cGrid1, QPoint(40, 40));
    // 2535 + 120 + 40 × 15 − 60 = 3195 twips, where 40 × 15 is the 40-pixel drop point in twips.
    EXPECT_EQ(main->Places().cTreeView1.Width, 2535 + 120 + 40 * 15 - 60);
    EXPECT_EQ(main->cTreeView1->x() + main->cTreeView1->width(), dropAt);
    // over the tree, near its left edge: never narrower than 1000
    dragTo(main->cTreeView1, QPoint(10, 40));
    // A drop 10 pixels into the tree would make it narrower than 1000, so the width is held at
    // 1000.
    EXPECT_EQ(main->Places().cTreeView1.Width, 1000);
    // over the info grid: nothing
    dragTo(main->cGridInfo, QPoint(10, 10));
    // A release over the info grid leaves the width at the previous 1000.
    EXPECT_EQ(main->Places().cTreeView1.Width, 1000);
}

TEST_F(MainLists, TheMenuStyleFollowsItsOption)
{
    struct Restore {
        // The option is set back to false at the end of the test, whatever its value was before.
        ~Restore() { mdlOptions::g_bMenuXPStyle = false; }
    } restore;
    mdlOptions::g_bMenuXPStyle = true;
    main->Form_Resize();
    EXPECT_TRUE(main->m_cMenu->XPStyle());
    mdlOptions::g_bMenuXPStyle = false;
    main->Form_Resize();
    EXPECT_FALSE(main->m_cMenu->XPStyle());
}
