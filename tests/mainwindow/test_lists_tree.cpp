// The lists tree: nodes from the lists folder, new lists, in-place renames and removal.
#include "support/AudioFixtures.h"
#include "support/MainListsFixture.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>

using namespace ItemRow;

namespace {

class ListsTree : public fixtures::MainListsTest
{
protected:
    // Builds one stored list line for a marked audio item covering the whole file, in the same
    // form the list files use.
    QString record(const QString &wav, const QString &name)
    {
        return "<ITEM><Inc>1</Inc><Type>Audio</Type><Item Name>" + name + "</Item Name><COL_FILE>" + wav
            + "</COL_FILE><COL_RANGE_ALL>1</COL_RANGE_ALL></ITEM>";
    }
};

TEST_F(ListsTree, NodesAndKeysComeFromTheListsFolder)
{
    // Only visible files ending in .flst become nodes: notes.txt, .hidden.flst and the sub.flst
    // folder are left out.
    for (const char *name : {"b.flst", "a.flst", "My.Songs.flst", "notes.txt", ".hidden.flst"})
        testenv::WriteFile(folder + name, "\r\n");
    QDir().mkpath(folder + "sub.flst");
    open();

    platform::cTreeItem *root = mdlTree::g_nodItemsListsRoot;
    ASSERT_NE(root, nullptr);
    // The root's key is "##MAINITEMS" followed by the folder path.
    EXPECT_EQ(root->Key(), "##MAINITEMS" + folder);
    EXPECT_EQ(root->Text(), "Items Lists");
    // Nodes are sorted by name, and "My.Songs.flst" shows as "MySongs" while its key keeps the
    // full file path.
    EXPECT_EQ(childTexts(root), QStringList({"a", "b", "MySongs"}));
    EXPECT_EQ(root->Child(2)->Key(), folder + "My.Songs.flst");
    EXPECT_EQ(main->cTreeView1->Nodes().value(1), root->FirstChild()); // the first list is node 2
    ASSERT_NE(mdlTree::g_nodAudioCDsRoot, nullptr);
    EXPECT_EQ(mdlTree::g_nodAudioCDsRoot->Key(), "##MAINCDSAudio CDs");
    EXPECT_EQ(mdlTree::g_nodAudioCDsRoot->Text(), "Audio CDs");

    // the window opens on the first list
    EXPECT_EQ(main->cTreeView1->SelectedItem(), root->FirstChild());
    EXPECT_EQ(main->lblListName->text(), "a");

    // "##CDD:" counts as a drive node, while the "##MAINCDS" root counts as a main node and not as
    // a drive.
    EXPECT_TRUE(main->IsCDNode("##CDD:"));
    EXPECT_FALSE(main->IsCDNode("##MAINCDSAudio CDs"));
    EXPECT_TRUE(main->IsMainNode("##MAINCDSAudio CDs"));
    EXPECT_TRUE(main->IsMainNode("##MAINITEMS" + folder));
    // From "##CDE: drive" the drive name taken is "E:".
    EXPECT_EQ(main->GetCDNameNode("##CDE: drive"), "E:");

    // a root click empties the grid and keeps the title
    main->cTreeView1_NodeClick(root);
    EXPECT_EQ(main->cGrid1->Rows(), 0);
    EXPECT_EQ(main->lblListName->text(), "a");
}

TEST_F(ListsTree, AMissingFolderIsMadeWithItsFirstList)
{
    // Two nested folders that do not exist yet are both made on open.
    mdlOptions::g_sMainFolder = folder + "deep/er/";
    open();
    const QString first = folder + "deep/er/New Items List 1.flst";
    ASSERT_TRUE(QFile::exists(first));
    // The first list is created empty, 0 bytes.
    EXPECT_EQ(QFile(first).size(), 0);
    EXPECT_EQ(childTexts(mdlTree::g_nodItemsListsRoot), QStringList({"New Items List 1"}));
    EXPECT_EQ(main->cTreeView1->SelectedItem()->Key(), first);
}

TEST_F(ListsTree, NewItemsListTakesTheFirstFreeNumberAndStartsEditing)
{
    testenv::WriteFile(folder + "New Items List 1.flst", "");
    // The name check ignores letter case, so numbers 1 and 2 are both taken and the new list gets
    // 3.
    testenv::WriteFile(folder + "new items list 2.FLST", ""); // taken too: names differ only in case
    EXPECT_EQ(mdlTree::GetNewItemsListFileName(folder), "New Items List 3.flst");

    open();
    command("New Items List");
    platform::cTreeItem *node = main->cTreeView1->SelectedItem();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Key(), folder + "New Items List 3.flst");
    EXPECT_EQ(node->Text(), "New Items List 3");
    EXPECT_TRUE(QFile::exists(folder + "New Items List 3.flst"));
    // The new node is opened for in-place editing: LabelEdit is on and a line editor sits in the
    // tree's viewport.
    EXPECT_TRUE(main->LabelEdit());
    EXPECT_FALSE(main->cTreeView1->viewport()->findChildren<QLineEdit *>().isEmpty()); // in-place editing
}

TEST_F(ListsTree, InPlaceRenames)
{
    testenv::WriteFile(folder + "a.flst", "\r\n");
    testenv::WriteFile(folder + "b.flst", "\r\n");
    open();
    platform::cTreeItem *a = mdlTree::g_nodItemsListsRoot->FirstChild();
    const QString exists = "The Items List '%1' already exists. Please select a different name.";
    struct Case {
        QString typed;
        bool cancel;
        QString message; // empty: none
    } cases[] = {
        {"", true, ""},
        {"a", false, ""},
        {"B", true, exists.arg("B")},
        {"A", true, exists.arg("A")}, // its own name in other letter case
        {"x:y", true, ""},
    };
    for (const Case &c : cases) {
        boxes().clear();
        bool cancel = false;
        main->cTreeView1_AfterLabelEdit(a, c.typed, cancel);
        EXPECT_EQ(cancel, c.cancel) << c.typed.toStdString();
        EXPECT_EQ(boxes().isEmpty() ? QString() : boxes().first().text, c.message) << c.typed.toStdString();
        // In every one of these cases the node keeps its key and a.flst stays on disk.
        EXPECT_EQ(a->Key(), folder + "a.flst") << c.typed.toStdString();
        EXPECT_TRUE(QFile::exists(folder + "a.flst")) << c.typed.toStdString();
    }

    bool cancel = false;
    main->cTreeView1_AfterLabelEdit(a, "Road Trip", cancel);
    EXPECT_FALSE(cancel);
    EXPECT_EQ(a->Key(), folder + "Road Trip.flst");
    EXPECT_EQ(a->Text(), "Road Trip");
    EXPECT_EQ(main->lblListName->text(), "Road Trip");
    EXPECT_TRUE(QFile::exists(folder + "Road Trip.flst"));
    EXPECT_FALSE(QFile::exists(folder + "a.flst"));
    // After the rename the node stays selected and the title follows the new name.
    EXPECT_EQ(main->cTreeView1->SelectedItem(), a);

    // a file that cannot be renamed: the system's text, nothing changes
    QFile::remove(folder + "Road Trip.flst");
    boxes().clear();
    // cancel is still false from the successful rename, so true here can only come from the failed
    // rename.
    main->cTreeView1_AfterLabelEdit(a, "Other", cancel);
    EXPECT_TRUE(cancel);
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().first().text, "The items list 'Road Trip' could not be renamed: No such file or directory.");
    EXPECT_EQ(a->Key(), folder + "Road Trip.flst");
    EXPECT_EQ(a->Text(), "Road Trip");
    EXPECT_EQ(main->lblListName->text(), "Road Trip");

    // a drive node keeps the text, no file is touched
    platform::cTreeItem *drive = main->cTreeView1->AddNode("##CDD:", "D:", 25, 25, mdlTree::g_nodAudioCDsRoot);
    cancel = false;
    // A drive node's new text is accepted without cancel, since no file stands behind it.
    main->cTreeView1_AfterLabelEdit(drive, "Artist - Album", cancel);
    EXPECT_FALSE(cancel);
}

TEST_F(ListsTree, RemovingAList)
{
    const QString wav = fixtures::WriteWav(folder + "x.wav", 8000, 1, 16, 0.2);
    testenv::WriteFile(folder + "a.flst", (record(wav, "X") + "\r\n").toUtf8());
    open();
    main->cTreeView1->SetSelectedItem(mdlTree::g_nodItemsListsRoot->FirstChild());
    // With only one list, the command does nothing and asks nothing.
    command("Remove Items List"); // the last list stays
    EXPECT_TRUE(QFile::exists(folder + "a.flst"));
    EXPECT_TRUE(boxes().isEmpty());

    testenv::WriteFile(folder + "b.flst", "");
    testenv::WriteFile(folder + "c.flst", "\r\n");
    // setTree rebuilds the tree so the new b and c lists get nodes.
    main->setTree();
    main->cTreeView1_NodeClick(mdlTree::g_nodItemsListsRoot->FirstChild());
    fakes::MessageBox().answers.enqueue(vbNo);
    command("Remove Items List");
    ASSERT_EQ(boxes().size(), 1);
    // a.flst holds one item, so removing it asks first, and the queued No keeps the file.
    EXPECT_EQ(boxes().first().text, "This operation will erase all the items under the 'a.flst', are you sure?");
    EXPECT_EQ(boxes().first().buttons, vbYesNo | vbInformation);
    EXPECT_TRUE(QFile::exists(folder + "a.flst"));

    command("Remove Items List"); // Yes
    EXPECT_FALSE(QFile::exists(folder + "a.flst"));
    EXPECT_EQ(childTexts(mdlTree::g_nodItemsListsRoot), QStringList({"b", "c"}));
    // After the removal the last remaining list, c, is selected and loaded.
    EXPECT_EQ(main->cTreeView1->SelectedItem()->Text(), "c"); // the last list is loaded
    EXPECT_EQ(main->lblListName->text(), "c");

    boxes().clear();
    // c holds only a blank line and no items, so it is removed without a question, leaving b.
    command("Remove Items List"); // an empty list goes without a question
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_FALSE(QFile::exists(folder + "c.flst"));
    EXPECT_EQ(childTexts(mdlTree::g_nodItemsListsRoot), QStringList({"b"}));
}

} // namespace
