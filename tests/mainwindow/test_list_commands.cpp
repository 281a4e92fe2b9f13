// The items-list and item commands: their guards, messages and what they hand over.
#include "app/g_frmFileCopy.h"
#include "lists/g_frmDirProperties.h"
#include "support/MainListsFixture.h"

#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {

// Opens the main window on a written list. It also records every command key that frmMain
// dispatches in reached, so tests can see which further commands a command routes to.
class ListCommands : public fixtures::MainListsTest
{
protected:
    void openList(const QStringList &items)
    {
        writeList(items);
        open();
        // Connected only after open(), so that only commands issued by the test itself are
        // recorded.
        QObject::connect(main, &frmMain::CommandDispatched, [this](const QString &key) { reached << key; });
    }
    platform::cTreeItem *addDrive()
    {
        // Adds and selects a drive node under the Audio CDs root. It is the node on which list
        // commands refuse or show messages.
        platform::cTreeItem *drive = main->cTreeView1->AddNode("##CDD:", "D:", 25, 25, mdlTree::g_nodAudioCDsRoot);
        main->cTreeView1->SetSelectedItem(drive);
        return drive;
    }
    QStringList reached;
};

TEST_F(ListCommands, NewItemsListTakesTheFirstFreeNumberFromAnyNodeButADrive)
{
    // Numbers 1 and 3 are taken, so the first free number is 2. The later calls then get 4 from
    // the CD root, and nothing from a drive.
    testenv::WriteFile(folder + "New Items List 1.flst", "\r\n");
    testenv::WriteFile(folder + "New Items List 3.flst", "\r\n");
    openList({"a"});
    main->cTreeView1->SetSelectedItem(mdlTree::g_nodItemsListsRoot);
    command("New Items List");
    platform::cTreeItem *node = main->cTreeView1->SelectedItem();
    EXPECT_EQ(node->Key(), folder + "New Items List 2.flst");
    EXPECT_EQ(node->Text(), "New Items List 2");
    // The new list file is created empty. Its label is left open for editing, which shows as a
    // line edit in the tree's viewport.
    EXPECT_EQ(QFile(folder + "New Items List 2.flst").size(), 0);
    EXPECT_FALSE(main->cTreeView1->viewport()->findChildren<QLineEdit *>().isEmpty());

    main->cTreeView1->SetSelectedItem(mdlTree::g_nodAudioCDsRoot);
    command("New Items List");
    EXPECT_TRUE(QFile::exists(folder + "New Items List 4.flst"));

    addDrive();
    command("New Items List");
    EXPECT_FALSE(QFile::exists(folder + "New Items List 5.flst"));
}

TEST_F(ListCommands, RenameItemsListOpensThePropertiesThroughTheDispatcher)
{
    openList({"a"});
    command("Rename Items List");
    // On a list, Rename dispatches Items List Properties. That dialog shows the list's name
    // without the .flst extension.
    EXPECT_EQ(reached, QStringList({"Rename Items List", "Items List Properties"}));
    g_frmDirProperties *properties = platform::Forms::loaded<g_frmDirProperties>();
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->txtFolderName->text(), "Songs");
    platform::Forms::unload<g_frmDirProperties>();

    // the root: nothing; a drive: the properties all the same
    reached.clear();
    main->cTreeView1->SetSelectedItem(mdlTree::g_nodItemsListsRoot);
    command("Rename Items List");
    EXPECT_EQ(reached, QStringList({"Rename Items List"}));
    EXPECT_EQ(platform::Forms::loaded<g_frmDirProperties>(), nullptr);
    addDrive();
    command("Rename Items List");
    EXPECT_NE(platform::Forms::loaded<g_frmDirProperties>(), nullptr);
}

TEST_F(ListCommands, RowCommandsOnAnEmptyListDoNothing)
{
    // The file holds only a line break, so the grid has no rows.
    testenv::WriteFile(folder + "Songs.flst", "\r\n");
    open();
    // For each key on the empty list, the command must neither refresh the info grid nor start the
    // remove timer. After the loop, there must be no box, no save request and no change to the
    // file.
    for (const char *key : {"Move Up", "Move Down", "Move To First", "Move To Last", "Save As", "Rename Item",
                            "Remove Item", "Clear the List", "FreeDB"}) {
        SCOPED_TRACE(key);
        markInfoGrid();
        command(key);
        EXPECT_FALSE(infoGridRefreshed());
        EXPECT_FALSE(main->tmrRemove->isActive());
    }
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_TRUE(fakes::CommonDialog().saveRequests.isEmpty());
    EXPECT_EQ(testenv::ReadFile(folder + "Songs.flst"), "\r\n");
}

TEST_F(ListCommands, MessagesOnADriveOrANonDrive)
{
    openList({"a"});
    // FreeDB wants a drive
    command("FreeDB");
    ASSERT_EQ(boxes().size(), 1);
    // Message texts end in padding spaces, 18 here and 20 for the drive messages. Each text is
    // compared with its padding.
    EXPECT_EQ(boxes().last().text, "Select the CD drive to get the information about." + QString(18, ' '));
    EXPECT_EQ(boxes().last().buttons, vbOKOnly | vbInformation);

    // a root takes no files, silently
    main->cTreeView1->SetSelectedItem(mdlTree::g_nodItemsListsRoot);
    command("Add Files");
    EXPECT_EQ(boxes().size(), 1);
    EXPECT_TRUE(fakes::CommonDialog().openRequests.isEmpty());

    addDrive();
    // On a drive, each of these commands shows an information box instead of acting.
    const QPair<const char *, QString> cases[] = {
        {"Add Files", "Adding new items to the Audio CD List is not possible." + QString(20, ' ')},
        {"Save As", "Nothing to save." + QString(20, ' ')},
        {"Remove Item", "Cannot remove items from Audio CD." + QString(20, ' ')},
    };
    for (const auto &c : cases) {
        command(c.first);
        EXPECT_EQ(boxes().last().text, c.second);
        EXPECT_EQ(boxes().last().buttons, vbOKOnly | vbInformation);
    }
    EXPECT_FALSE(main->tmrRemove->isActive());
}

TEST_F(ListCommands, SaveAsCopiesTheItemsFileWhereTheUserChooses)
{
    openList({"live.set.mp3", "bare"});
    const QString target = testenv::NewFolder("copies") + "copy.mp3";

    // cancelled: no copy window
    main->cGrid1->SetSelectedRow(1);
    command("Save As");
    ASSERT_EQ(fakes::CommonDialog().saveRequests.size(), 1);
    const platform::FileDialogRequest request = fakes::CommonDialog().saveRequests.first();
    EXPECT_EQ(request.title, "Save As");
    // The filter is built from the text after the last dot of the item's name: "live.set.mp3"
    // gives mp3. Its parts are separated and ended by NUL characters.
    EXPECT_EQ(request.filter, QString("Audio Files (*.mp3)") + QChar(0) + "*.mp3" + QChar(0));
    EXPECT_EQ(request.defaultExt, "mp3");
    EXPECT_TRUE(request.fileName.isEmpty());
    EXPECT_EQ(platform::Forms::loaded<g_frmFileCopy>(), nullptr);

    // chosen: the item's own file is copied there, whatever the item is called
    fakes::CommonDialog().saveAnswers.enqueue(target);
    command("Save As");
    EXPECT_TRUE(QTest::qWaitFor([] { return platform::Forms::loaded<g_frmFileCopy>() == nullptr; }, 5000));
    // The copy's source is the path in COL_FILE, not the item's displayed name.
    const QString source = main->cGrid1->CellText(1, ItemRow::COL_FILE);
    EXPECT_EQ(testenv::ReadFile(target), testenv::ReadFile(source));

    // a name without a dot
    main->cGrid1->SetSelectedRow(2);
    command("Save As");
    EXPECT_EQ(fakes::CommonDialog().saveRequests.last().filter,
              QString("Audio Files (*.)") + QChar(0) + "*." + QChar(0));
}

TEST_F(ListCommands, OpenDefaultPlayerOpensTheItemsFile)
{
    openList({"a", "b"});
    main->cGrid1->SetSelectedRow(2);
    // The shell receives the file path of the selected row, taken from COL_FILE.
    command("Open Default Player");
    EXPECT_EQ(fakes::Shell().opened, QStringList({main->cGrid1->CellText(2, ItemRow::COL_FILE)}));
}

} // namespace
