// The main window beside another running copy on the same items list: each change it saves takes
// in first what the other copy saved, shows it in the grid, and says so.
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "lists/ItemsListFile.h"
#include "lists/ItemsListSync.h"
#include "lists/g_frmDirProperties.h"
#include "platform/cStatusBar.h"
#include "support/ListItems.h"
#include "support/MainListsFixture.h"
#include "tags/g_frmItem.h"

#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <functional>

using namespace ItemRow;

namespace {

// The other copy: its own grid over the same list file, changed and saved as that copy's window would.
class OtherCopy
{
public:
    // The copy owns its converter engine through m_converter, created with no parent, so the
    // engine goes away with the copy at the end of each test or loop pass.
    explicit OtherCopy(const QString &list) : m_list(list), m_converter(Engines::NewConverterEngine(nullptr))
    {
        // The grid gets its columns before Load, so that the rows read from the list file have
        // columns to fill.
        SetGridColumns(&grid);
        // The copy reads the list as it is on disk at this moment, after the main window has
        // already opened the same file.
        m_sync.Load(&grid, m_list, m_converter.get(), false);
    }
    // The row is added and saved at once, so the list file already holds this copy's item when the
    // main window next saves.
    void add(const QString &file, const QString &name)
    {
        fixtures::AddListItem(grid, file, name);
        save();
    }
    // ASSERT_TRUE in a void helper returns only from save, not from the calling test, so a failed
    // write shows up as a failure here and the test goes on.
    void save() { ASSERT_TRUE(m_sync.Save(&grid, m_list, m_converter.get(), false).written); }

    platform::cGrid grid;

private:
    QString m_list;
    std::unique_ptr<ConverterEngine> m_converter;
    ItemsListSync m_sync;
};

class ListCopies : public fixtures::MainListsTest
{
protected:
    // Each file goes in its own new folder named after the item, so two calls such as
    // wav("theirs") and wav("mine") never share a path.
    QString wav(const QString &name) const
    {
        return fixtures::WriteWav(testenv::NewFolder("more-" + name) + name + ".wav", 8000, 1, 16, 0.2);
    }
    // The "Main" panel is where the window reports that another copy's changes were taken in,
    // which the tests compare with tookIn.
    QString mainPanel() const { return main->cStatusBar1->PanelText("Main"); }
    void runRemovalTimer()
    {
        // Remove Item and Clear the List finish their work from tmrRemove rather than inside the
        // command, so checks must wait up to 5 seconds for that timer to stop.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !main->tmrRemove->isActive(); }, 5000));
    }
    const QString tookIn = "Another copy's changes to this list were taken in.";
};

// The other copy's item is saved after the main window opened a and b, so the drop's save must
// read it in before adding its own row.
TEST_F(ListCopies, AFileDroppedHereKeepsTheItemAnotherCopyAddedAndShowsIt)
{
    openList({"a", "b"});
    OtherCopy other(list());
    other.add(wav("theirs"), "theirs");

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(wav("mine"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(main->cGrid1->viewport(), &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(main->cGrid1->viewport(), &drop);

    // The other copy's row comes before the dropped file, and the dropped file is named by its
    // file name with extension, unlike the name given through add.
    EXPECT_EQ(names(), QStringList({"a", "b", "theirs", "mine.wav"}));
    EXPECT_EQ(storedNames(), names());
    EXPECT_EQ(mainPanel(), tookIn);
    // The summary counts the taken-in row too: two opened, one from the other copy and one dropped
    // make 4.
    EXPECT_EQ(main->cStatusBar1->PanelText("Items List Properties").left(8), "4 Items,");
    EXPECT_NE(cell(3, COL_TIME), ""); // measured as a load measures it
    // A merge with no detail changed by both copies reports only in the status panel, with no
    // message box.
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(ListCopies, RowCommandsApplyThisCopysChangeToWhatTheOtherCopySaved)
{
    struct Case {
        const char *what;
        std::function<void()> change;
        QStringList merged;
    };
    const Case cases[] = {
        {"remove an item",
         [this] {
             // g_bConfirmErase is switched off so removing row 1 ("a") asks nothing. Of a, b, c
             // plus the other copy's x, that leaves b, c, x.
             mdlOptions::g_bConfirmErase = false;
             main->cGrid1->SetSelectedRow(1);
             command("Remove Item");
             runRemovalTimer();
         },
         {"b", "c", "x"}},
        {"clear the list",
         [this] {
             // Clear the List asks first, and the queued Yes answers it. Only the rows this copy
             // had are cleared, so the other copy's x survives.
             fakes::MessageBox().answers.enqueue(vbYes);
             command("Clear the List");
             runRemovalTimer();
         },
         {"x"}},
        {"move to the first place",
         [this] {
             // Row 2 is "b"; moved first over the merged rows it gives b, a, c, x.
             main->cGrid1->SetSelectedRow(2);
             command("Move To First");
         },
         {"b", "a", "c", "x"}},
        {"unmark all", [this] { command("MarkUnmark All"); }, {"a", "b", "c", "x"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a fresh a, b, c list and a fresh other copy that adds x, and
        // unloads all forms at the end so the next case opens a new window.
        openList({"a", "b", "c"});
        OtherCopy other(list());
        other.add(wav("x"), "x");
        c.change();
        EXPECT_EQ(names(), c.merged);
        EXPECT_EQ(storedNames(), c.merged);
        EXPECT_EQ(mainPanel(), tookIn);
        testenv::UnloadAllForms();
    }
}

TEST_F(ListCopies, TheItemWindowFollowsItsItemAndReportsADetailBothChanged)
{
    openList({"a", "b", "c"});
    OtherCopy other(list());
    // the other copy removes the first item and renames the third
    other.grid.RemoveRow(1);
    // Rows are 1-based: after row 1 ("a") is removed, the rows are b and c, so row 2 here is "c".
    other.grid.SetCell(2, COL_ITEM_NAME, "Theirs");
    other.save();

    // Row 3 of the main window is still "c", the same item the other copy renamed.
    main->cGrid1->SetSelectedRow(3);
    g_frmItem *item = platform::Forms::get<g_frmItem>();
    item->txtItemName->setText("Mine");
    item->cmdApply->click();
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().first().text,
              "Another copy of Corvane changed these items of the list 'Songs' too:\r\n\r\n"
              "Mine\r\n\r\nWhere both changed the same detail, your change was kept.");
    // The other copy's removal of "a" is taken in, and where both renamed "c" this window's "Mine"
    // wins.
    EXPECT_EQ(names(), QStringList({"b", "Mine"}));
    EXPECT_EQ(storedNames(), names());
    // the window is on its item, now the second row
    EXPECT_EQ(main->cGrid1->SelectedRow(), 2);
    EXPECT_EQ(item->txtItemName->text(), "Mine");
    item->txtItemName->setText("Mine again");
    item->cmdApply->click();
    // A second apply must write row 2, not the stale row 3, so the stored list is b and "Mine
    // again".
    EXPECT_EQ(storedNames(), QStringList({"b", "Mine again"}));
}

TEST_F(ListCopies, AnItemOneCopyRemovedAndTheOtherChangedIsKeptAndTheStatusBarNamesIt)
{
    struct Case {
        const char *what;
        std::function<void(OtherCopy &)> theirs;
        std::function<void()> mine;
        QStringList merged;
        QString status;
    };
    const Case cases[] = {
        {"removed there, renamed here",
         [](OtherCopy &o) { o.grid.RemoveRow(2); },
         [this] {
             main->cGrid1->SetSelectedRow(2);
             g_frmItem *item = platform::Forms::get<g_frmItem>();
             item->txtItemName->setText("Mine");
             item->cmdOK->click();
         },
         {"a", "Mine", "c"},
         "Kept \"Mine\": changed here, removed by another copy."},
        {"renamed there, removed here",
         [](OtherCopy &o) { o.grid.SetCell(2, COL_ITEM_NAME, "Theirs"); },
         [this] {
             mdlOptions::g_bConfirmErase = false;
             main->cGrid1->SetSelectedRow(2);
             command("Remove Item");
             runRemovalTimer();
         },
         {"a", "Theirs", "c"},
         "Kept \"Theirs\": removed here, changed by another copy."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each pass starts from a, b, c, and the other copy's change is saved before this window
        // acts, so its save has to merge.
        openList({"a", "b", "c"});
        OtherCopy other(list());
        c.theirs(other);
        other.save();
        c.mine();
        EXPECT_EQ(names(), c.merged);
        EXPECT_EQ(storedNames(), c.merged);
        EXPECT_EQ(mainPanel(), c.status);
        EXPECT_TRUE(boxes().isEmpty());
        testenv::UnloadAllForms();
    }
}

TEST_F(ListCopies, RemovingTheListAsksWithTheOtherCopysItemsShown)
{
    // A second list is written so that Songs is not the last list, since the last list is never
    // removed.
    testenv::WriteFile(folder + "Other.flst", "\r\n");
    writeList({});
    open();
    platform::cTreeItem *songs = main->cTreeView1->Node(list());
    ASSERT_NE(songs, nullptr);
    main->cTreeView1_NodeClick(songs);
    // Songs is empty here; a list with no items would be removed without asking.
    ASSERT_EQ(main->cGrid1->Rows(), 0);
    OtherCopy other(list());
    other.add(wav("x"), "x");

    fakes::MessageBox().answers.enqueue(vbNo);
    command("Remove Items List");
    ASSERT_EQ(boxes().size(), 1);
    // The question appears because the merged list now holds the other copy's x, and the No answer
    // keeps the file and the grid showing x.
    EXPECT_EQ(boxes().first().text, "This operation will erase all the items under the 'Songs.flst', are you sure?");
    EXPECT_EQ(names(), QStringList({"x"}));
    EXPECT_TRUE(QFile::exists(list()));
}

TEST_F(ListCopies, AListRenamedOrDeletedByAnotherCopy)
{
    openList({"a"});
    // renamed: the node follows
    const QString renamed = folder + "Renamed.flst";
    // The file is renamed behind the window's back; the next save finds it under its new name and
    // moves the node, key and title to it.
    ASSERT_TRUE(mdlTree::RenameListFile(list(), renamed));
    command("MarkUnmark All");
    platform::cTreeItem *node = main->cTreeView1->SelectedItem();
    EXPECT_EQ(node->Key(), renamed);
    EXPECT_EQ(node->Text(), "Renamed");
    EXPECT_EQ(main->lblListName->text(), "Renamed");
    // MarkUnmark All toggles the single item's mark, so after the first toggle it is stored
    // unmarked (0) and after the second marked again (1).
    EXPECT_TRUE(testenv::ReadFile(renamed).contains("<Inc>0</Inc>"));
    EXPECT_TRUE(boxes().isEmpty());

    // deleted: written again, with a word
    ASSERT_TRUE(QFile::remove(renamed));
    command("MarkUnmark All");
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().first().text,
              "The items list 'Renamed' had been deleted or renamed by another program. It was saved again with its "
              "items.");
    EXPECT_TRUE(testenv::ReadFile(renamed).contains("<Inc>1</Inc>"));
}

TEST_F(ListCopies, AListChangedIntoNoListIsLeftAsItIsAndSaidSo)
{
    openList({"a"});
    QByteArray many;
    // The loop runs from 0 to kMaxItems inclusive, so it writes one item tag more than the limit;
    // a limit of N gives N+1 tags.
    for (int i = 0; i <= ItemsListFile::kMaxItems; ++i)
        many += "<ITEM>";
    testenv::WriteFile(list(), many);
    command("MarkUnmark All");
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().first().text,
              "The items list 'Songs' was changed by another program and can no longer be read "
              "as an items list. Your change was not saved, and the file is left as it is.");
    // An OK-only box with the exclamation icon: the user is told, not asked.
    EXPECT_EQ(boxes().first().buttons, vbOKOnly | vbExclamation);
    command("MarkUnmark All");
    // The second save is refused silently, and the file stays byte for byte as written.
    EXPECT_EQ(boxes().size(), 1); // refused from then on, without asking again
    EXPECT_EQ(testenv::ReadFile(list()), many);
}

TEST_F(ListCopies, ARenameInThePropertiesWindowIsKnownToTheNextSave)
{
    openList({"a"});
    g_frmDirProperties *properties = nullptr;
    main->ShowItemsListProperties(main->cTreeView1->SelectedItem());
    properties = platform::Forms::loaded<g_frmDirProperties>();
    ASSERT_NE(properties, nullptr);
    properties->txtFolderName->setText("Renamed");
    properties->cmdOk_Click();
    const QString renamed = folder + "Renamed.flst";
    ASSERT_TRUE(QFile::exists(renamed));

    OtherCopy other(renamed);
    other.add(wav("x"), "x");
    command("MarkUnmark All");
    // A single "a" shows that the save after the properties rename treats Renamed.flst as the list
    // it had loaded, and adds only x.
    EXPECT_EQ(names(), QStringList({"a", "x"})); // merged, not doubled
    EXPECT_EQ(main->cTreeView1->SelectedItem()->Key(), renamed);
}

} // namespace
