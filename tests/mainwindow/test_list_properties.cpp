// The items list properties window: its checks, and the rename of the list it was opened for.
#include "lists/g_frmDirProperties.h"
#include "platform/cStatusBar.h"
#include "support/MainListsFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

class ListProperties : public fixtures::MainListsTest
{
protected:
    // Returns the loaded properties window, or nullptr once it has closed, which the tests use to
    // tell whether OK closed it.
    g_frmDirProperties *window() const { return platform::Forms::loaded<g_frmDirProperties>(); }
    // Children are counted from 0 here: listNode(0) is the first list in the tree.
    platform::cTreeItem *listNode(int i) const { return mdlTree::g_nodItemsListsRoot->Child(i); }
    // Types the name and presses OK in one step, the way every check in these tests submits a
    // name.
    void ok(const QString &name)
    {
        window()->txtFolderName->setText(name);
        window()->cmdOk_Click();
    }
};

TEST_F(ListProperties, ChecksTheNameAndRenamesTheListItWasOpenedFor)
{
    // With lists a and b, "a" sorts first and is the list the window opens for.
    testenv::WriteFile(folder + "a.flst", "\r\n");
    testenv::WriteFile(folder + "b.flst", "\r\n");
    open();
    command("Items List Properties");
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_FALSE(window()->isModal());
    EXPECT_EQ(window()->txtFolderName->text(), "a");
    EXPECT_EQ(window()->txtPath->toPlainText(), folder + "a.flst");
    EXPECT_EQ(window()->lblContain->text(), "0 Items, 0 KB, 00:00:00");

    // The empty and illegal name messages are expected with 42 trailing spaces; the duplicate
    // message has none.
    const QString blanks42(42, ' ');
    struct Case {
        QString typed, message;
    } refused[] = {
        {"   ", "Empty Item Name." + blanks42},
        {"x|y", "Illegal Item Name." + blanks42},
        {"B", "Folder name already exists, please select a different name."},
        {"A", "Folder name already exists, please select a different name."},
    };
    for (const Case &c : refused) {
        boxes().clear();
        ok(c.typed);
        ASSERT_EQ(boxes().size(), 1) << c.typed.toStdString();
        EXPECT_EQ(boxes().first().text, c.message);
        EXPECT_NE(window(), nullptr); // stays open
        EXPECT_TRUE(QFile::exists(folder + "a.flst"));
    }

    // another list is loaded meanwhile: the window still renames "a"
    main->cTreeView1_NodeClick(listNode(1));
    // Leading and trailing blanks are dropped, so the file becomes "Road Trip.flst".
    ok("  Road Trip ");
    EXPECT_EQ(window(), nullptr);
    EXPECT_TRUE(QFile::exists(folder + "Road Trip.flst"));
    EXPECT_FALSE(QFile::exists(folder + "a.flst"));
    EXPECT_TRUE(QFile::exists(folder + "b.flst"));
    // The node for "a" is renamed even though "b" is now the loaded list.
    EXPECT_EQ(listNode(0)->Key(), folder + "Road Trip.flst");
    EXPECT_EQ(listNode(0)->Text(), "Road Trip");
    EXPECT_EQ(listNode(1)->Text(), "b");
    EXPECT_EQ(main->lblListName->text(), "b"); // the title shows the loaded list
}

TEST_F(ListProperties, AFailedRenameChangesNothing)
{
    testenv::WriteFile(folder + "a.flst", "\r\n");
    open();
    main->lblListName_Click(); // the title opens the window too
    ASSERT_NE(window(), nullptr);
    // The file is removed behind the open window, so the rename fails with the system's error
    // text.
    QFile::remove(folder + "a.flst");
    ok("c");
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().first().text, "The items list 'a' could not be renamed: No such file or directory.");
    // After the failure the node keeps its old key and text, and the title keeps its old name.
    EXPECT_EQ(listNode(0)->Key(), folder + "a.flst");
    EXPECT_EQ(listNode(0)->Text(), "a");
    EXPECT_EQ(main->lblListName->text(), "a");
}

TEST_F(ListProperties, ADriveNodeChangesOnlyItsText)
{
    testenv::WriteFile(folder + "a.flst", "\r\n");
    open();
    // A drive node's key is not a file path, so its properties window shows the key itself as the
    // path.
    platform::cTreeItem *drive = main->cTreeView1->AddNode("##CDD:", "D:", 25, 25, mdlTree::g_nodAudioCDsRoot);
    main->cTreeView1->SetSelectedItem(drive);
    main->lblListName->setText("D:");
    command("Items List Properties");
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->txtPath->toPlainText(), "##CDD:");
    // OK on a drive node changes only its text and the title; the key stays "##CDD:" and no file
    // is renamed.
    ok("Artist - Album");
    EXPECT_EQ(drive->Text(), "Artist - Album");
    EXPECT_EQ(drive->Key(), "##CDD:");
    EXPECT_EQ(main->lblListName->text(), "Artist - Album");

    main->cTreeView1->SetSelectedItem(mdlTree::g_nodItemsListsRoot); // a root gets no window
    command("Items List Properties");
    EXPECT_EQ(window(), nullptr);
}

} // namespace
