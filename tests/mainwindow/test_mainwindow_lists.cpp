// The main window's info grid, list summary and list saving.
#include "app/mdlModes.h"
#include "lists/ItemRow.h"
#include "mainwindow/frmMain.h"
#include "platform/Forms.h"
#include "platform/cGrid.h"
#include "platform/cStatusBar.h"
#include "platform/cTreeView.h"
#include "support/AudioFixtures.h"
#include "support/Mp3Fixture.h"
#include "support/FormsReset.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QLabel>
#include "platform/ProgressBarControl.h"
#include <gtest/gtest.h>

using namespace ItemRow;
using platform::Forms;

namespace {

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
        g->SetCell(row, COL_BYTES_SIZE, QString::number(QFile(path).size()));
    }

    QStringList infoColumn(int col) const
    {
        QStringList out;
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
    EXPECT_EQ(main->cGridInfo->Rows(), 0); // an empty list shows no labels at all

    const QString wav = fixtures::WriteWav(folder + "tone.wav", 22050, 1, 16, 1.0);
    const QString mp3 = fixtures::WriteMp3(folder + "tone.mp3", 44100, 2, 1.0, 128);
    ASSERT_FALSE(mp3.isEmpty());
    addFile(wav, "Tone", "00:00:01");
    addFile(mp3, "Song", "00:00:01");
    addFile(folder + "noextension", "Bare", "00:00:00");

    main->cGrid1->SetSelectedRow(1);
    main->GetFileInfoToGridInfo();
    EXPECT_EQ(infoColumn(1), QStringList({"File Name", "Total Time", "File Size", "Created", "Format", "Samples",
                                          "Bitrate", "Channels", "Item"}));
    EXPECT_EQ(infoColumn(2), QStringList({"Tone", "00:00:01", "1.00 KB", "2026-12-14 08:00:00", "WAV", "22050",
                                          "353", "MONO", "1"}));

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
    EXPECT_EQ(infoColumn(2).value(4), ""); // no extension, no format
}

TEST_F(MainLists, SummaryCountsEveryRow)
{
    main->DisplayGridInfoStatusBar();
    EXPECT_EQ(main->cStatusBar1->PanelText("Items List Properties"), "0 Items, 0 KB, 00:00:00");

    const QString wav = fixtures::WriteWav(folder + "long.wav", 8000, 1, 16, 75.0);
    addFile(wav, "Long", "00:01:15");
    main->cGrid1->SetCell(1, COL_INC, QString(), ICON_CELL_FORMAT, ICON_UNMARKED); // marks do not count
    main->DisplayGridInfoStatusBar();
    EXPECT_EQ(main->cStatusBar1->PanelText("Items List Properties"),
              "1 Items, " + main->GetTotalSize(false) + ", 00:01:15");
    EXPECT_EQ(main->GetTotalSize(false), "1.14 MB");
}

TEST_F(MainLists, ListsAreSavedOnlyWhileAnItemsListIsSelected)
{
    const QString listPath = folder + "Mine.flst";
    platform::cTreeItem *root = main->cTreeView1->AddNode("##MAINITEMS" + folder, "Items Lists", 17);
    platform::cTreeItem *list = main->cTreeView1->AddNode(listPath, "Mine", 42, 43, root);
    platform::cTreeItem *cd = main->cTreeView1->AddNode("##CDD:", "D:", 25);
    addFile(fixtures::WriteWav(folder + "x.wav", 8000, 1, 16, 0.5), "X", "00:00:01");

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
    EXPECT_FALSE(main->picEmptyMsg->isHidden());
    EXPECT_EQ(main->lblAddorDrag->text(), "Add or Drag and Drop audio items to here.");

    const QString wav = fixtures::WriteWav(folder + "l.wav", 8000, 1, 16, 3.0);
    testenv::WriteFile(listPath, ("<ITEM><Inc>1</Inc><Type>Audio</Type><Item Name>L</Item Name><COL_FILE>" + wav
                                  + "</COL_FILE><COL_RANGE_ALL>1</COL_RANGE_ALL></ITEM>\r\n")
                                     .toUtf8());
    main->LoadItemsListFile(listPath);
    ASSERT_EQ(main->cGrid1->Rows(), 1);
    EXPECT_TRUE(main->picEmptyMsg->isHidden());
    EXPECT_EQ(main->cGrid1->SelectedRow(), 1);
    EXPECT_EQ(main->cStatusBar1->PanelText("Main"), "Ready.");
    EXPECT_EQ(main->cGridInfo->CellText(1, 2), "L");
    EXPECT_TRUE(main->prgStatus->isHidden());
}

TEST_F(MainLists, StatusPanelsAndNotes)
{
    QStringList keys;
    for (int i = 1; i <= main->cStatusBar1->PanelCount(); ++i)
        keys << main->cStatusBar1->PanelKey(i);
    EXPECT_EQ(keys, QStringList({"Main", "Items List Properties", "Notes", "Master Volume"}));
    EXPECT_EQ(main->cStatusBar1->PanelText("Notes"), main->GetNotesToStatus());
}

} // namespace
