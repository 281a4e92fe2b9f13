// CD drives as lists: a generated BIN/CUE image stands in for a drive holding an audio CD.
#include "engines/CdRipperEngine.h"
#include "engines/DriveTable.h"
#include "platform/ProgressBarControl.h"
#include "support/CdImageFixture.h"
#include "support/MainListsFixture.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

using namespace ItemRow;
using fixtures::CdTrack;

namespace {

class CdLists : public fixtures::MainListsTest
{
protected:
    void SetUp() override
    {
        fixtures::MainListsTest::SetUp();
        testenv::WriteFile(folder + "a.flst", "\r\n");
        images = testenv::NewFolder("images");
        cue = fixtures::MakeCdImage(images, "disc", {{true, 75 * 3}, {true, 75 * 2}, {false, 75}});
        open(cue.toLocal8Bit());
        // the image drive follows the machine's own drives, if it has any
        letter = DriveTable::Load().Readers().last().letter;
    }
    platform::cTreeItem *driveNode() const
    {
        return mdlTree::g_nodAudioCDsRoot->Children().value(-1 + mdlTree::g_nodAudioCDsRoot->ChildCount());
    }
    void takeOut() { QFile::rename(cue, cue + ".out"); }
    void putBack() { QFile::rename(cue + ".out", cue); }

    QString images, cue, letter;
};

TEST_F(CdLists, ADriveNodeListsTheTracks)
{
    platform::cTreeItem *drive = driveNode();
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->Text(), letter);
    EXPECT_EQ(drive->Key(), "##CD" + letter + " disc.cue");
    EXPECT_FALSE(main->tmrCDs->isActive());

    main->cTreeView1_NodeClick(drive);
    EXPECT_TRUE(main->tmrCDs->isActive());
    EXPECT_EQ(main->tmrCDs->interval(), 5000);
    EXPECT_EQ(main->lblListName->text(), letter);
    ASSERT_EQ(names(), QStringList({"Track01.cda", "Track02.cda", "Track03.cda"}));
    EXPECT_EQ(cell(1, COL_FILE), letter + "/Track01.cda");
    EXPECT_EQ(cell(1, COL_TIME), "00:00:03");
    EXPECT_EQ(cell(1, COL_BYTES_SIZE), "529200");
    EXPECT_EQ(cell(2, COL_RANGE), "All");
    EXPECT_EQ(cell(2, COL_RANGE_ALL), "1");
    EXPECT_FALSE(cell(1, COL_CREATED).isEmpty()); // a track has no file date: listed now
    EXPECT_EQ(QList<int>({icon(1, COL_INC), icon(2, COL_INC), icon(3, COL_INC)}), QList<int>({1, 1, 0}));
    EXPECT_EQ(QList<int>({icon(1, COL_TYPE), icon(2, COL_TYPE), icon(3, COL_TYPE)}), QList<int>({3, 3, 4}));
    EXPECT_TRUE(main->prgStatus->isHidden());
    EXPECT_EQ(main->cGrid1->SelectedRow(), 1);

    // a data track is neither marked by a press nor edited
    main->cGrid1->SetSelectedRow(3);
    main->cGrid1->SetSelectedCol(1);
    main->cGrid1_MouseDown(1, 0, 100, 10);
    EXPECT_EQ(icon(3, COL_INC), ICON_UNMARKED);
    main->cGrid1_DblClick(3, 3);
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().first().text, "Cannot edit a data track." + QString(36, ' '));

    // the type icon moves with its row
    command("Move Up");
    EXPECT_EQ(cell(2, COL_ITEM_NAME), "Track03.cda");
    EXPECT_EQ(icon(2, COL_TYPE), ICON_DATA);
    EXPECT_EQ(icon(3, COL_TYPE), ICON_AUDIO);

    boxes().clear();
    command("Remove Item");
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().first().text, "Cannot remove items from Audio CD." + QString(20, ' '));
    EXPECT_FALSE(main->tmrRemove->isActive());

    // an items list switches the poll off again
    main->cTreeView1_NodeClick(mdlTree::g_nodItemsListsRoot->FirstChild());
    EXPECT_FALSE(main->tmrCDs->isActive());
}

TEST_F(CdLists, ThePollFollowsTheDisc)
{
    platform::cTreeItem *drive = driveNode();
    main->cTreeView1_NodeClick(drive);
    ASSERT_EQ(main->cGrid1->Rows(), 3);
    drive->SetText("Artist - Album");

    takeOut();
    main->tmrCDs_Timer();
    EXPECT_EQ(main->cGrid1->Rows(), 0);
    EXPECT_FALSE(main->picEmptyMsg->isHidden());
    EXPECT_EQ(main->lblAddorDrag->text(), "Insert an Audio CD to the CD drive.");
    EXPECT_EQ(drive->Text(), letter);

    putBack();
    main->tmrCDs_Timer();
    EXPECT_EQ(main->cGrid1->Rows(), 3);
    EXPECT_TRUE(main->picEmptyMsg->isHidden());
}

TEST_F(CdLists, SelectFirstAudioCD)
{
    takeOut();
    main->SelectFirstAudioCD(); // no disc anywhere: nothing happens
    EXPECT_EQ(main->cTreeView1->SelectedItem(), mdlTree::g_nodItemsListsRoot->FirstChild());
    putBack();
    main->SelectFirstAudioCD();
    EXPECT_EQ(main->cTreeView1->SelectedItem(), driveNode());
    EXPECT_EQ(main->cGrid1->Rows(), 3);
}

TEST_F(CdLists, ReaderErrorsAndTheLookupCommand)
{
    emit main->CdRipperEngine1->Error(2, "The disc cannot be read");
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().first().text, "The disc cannot be read (2)");
    EXPECT_EQ(boxes().first().buttons, vbOKOnly);

    // the lookup asks for a drive when a list is selected (the grid must have rows)
    main->cGrid1->SetCell(1, COL_ITEM_NAME, "x");
    boxes().clear();
    command("FreeDB");
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().first().text, "Select the CD drive to get the information about." + QString(18, ' '));

    // the automatic lookup runs through the command and asks for no drive on one (here no
    // server answers, so it only says that)
    mdlOptions::g_bAutoFreeDB = true;
    boxes().clear();
    main->cTreeView1_NodeClick(driveNode());
    EXPECT_EQ(main->cGrid1->Rows(), 3);
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_TRUE(boxes().first().text.startsWith("There is no internet connection."));
}

} // namespace
