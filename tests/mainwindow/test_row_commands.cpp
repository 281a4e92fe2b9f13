// Marks, moves, removal and clearing of the files grid's rows: each change rewrites the list file.
#include "lists/ItemsListFile.h"
#include "tags/g_frmItem.h"
#include "support/MainListsFixture.h"

#include <QItemSelectionModel>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <QTimer>

using namespace ItemRow;

namespace {

class RowCommands : public fixtures::MainListsTest
{
protected:
    // marks as the list file holds them
    QString storedMarks() const
    {
        QString out;
        for (const QString &record : listText().split("<ITEM>").mid(1))
            out += main->GetTagValue("Inc", record);
        return out;
    }
    void select(const QList<int> &rows)
    {
        main->cGrid1->SetSelectedRow(rows.first());
        for (int r : rows.mid(1))
            main->cGrid1->selectionModel()->select(main->cGrid1->model()->index(r - 1, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    void runRemovalTimer()
    {
        EXPECT_TRUE(main->tmrRemove->isActive());
        EXPECT_TRUE(QTest::qWaitFor([this] { return !main->tmrRemove->isActive(); }, 5000));
    }
};

// Pressing in column 1 at x=150 flips the selected row's mark. Rows 1 and 3 still read marked
// afterwards, so only row 2's mark changed and the file was rewritten at once.
TEST_F(RowCommands, MarksByPressAndMarkUnmarkAll)
{
    openList({"a", "b", "c"});
    main->cGrid1->SetSelectedRow(2);
    main->cGrid1->SetSelectedCol(1);
    // The stored marks read "101" next, which shows that row 2 alone lost its mark.
    main->cGrid1_MouseDown(1, 0, 150, 10);
    EXPECT_EQ(icon(2, COL_INC), ICON_UNMARKED);
    EXPECT_EQ(storedMarks(), "101");
    main->cGrid1_MouseDown(1, 0, 400, 10); // too far right: nothing
    EXPECT_EQ(storedMarks(), "101");
    main->cGrid1->SetSelectedCol(3);
    main->cGrid1_MouseDown(1, 0, 150, 10); // another column: no mark changes
    EXPECT_EQ(storedMarks(), "101");

    // Two rows are still marked after the press, so the toggle-all command clears marks rather
    // than setting them.
    EXPECT_EQ(main->GetMarkedItemsCount(), 2);
    command("MarkUnmark All"); // a mark exists: every mark goes
    EXPECT_EQ(storedMarks(), "000");
    EXPECT_FALSE(main->IsAnyItemMarked());
    // With no mark left, the same command marks every row.
    command("MarkUnmark All");
    EXPECT_EQ(storedMarks(), "111");
    EXPECT_EQ(main->GetMarkedItemsCount(), 3);
}

TEST_F(RowCommands, FourMoves)
{
    // Case: list size, 1-based row selected before the command, expected name order afterwards,
    // and the row the selection should land on.
    struct Case {
        const char *command;
        int rows, selected;
        QStringList order;
        int selectedAfter;
    } cases[] = {
        {"Move Up", 3, 1, {"a", "b", "c"}, 1},
        {"Move Up", 3, 3, {"a", "c", "b"}, 2},
        {"Move Down", 3, 3, {"a", "b", "c"}, 3},
        {"Move Down", 3, 1, {"b", "a", "c"}, 2},
        {"Move To First", 6, 5, {"e", "b", "c", "d", "a", "f"}, 1},
        {"Move To Last", 5, 2, {"a", "e", "c", "d", "b"}, 5},
        {"Move To Last", 5, 5, {"a", "b", "c", "d", "e"}, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.command) + " from row " + std::to_string(c.selected));
        openList(QStringList({"a", "b", "c", "d", "e", "f"}).mid(0, c.rows));
        main->cGrid1->SetCell(c.selected, COL_INC, QString(), ICON_CELL_FORMAT, ICON_UNMARKED); // the mark travels
        main->cGrid1->SetSelectedRow(c.selected);
        QFile::remove(list()); // every move rewrites the file, a swap or not
        command(c.command);
        EXPECT_EQ(names(), c.order);
        EXPECT_EQ(storedNames(), c.order);
        EXPECT_EQ(main->cGrid1->SelectedRow(), c.selectedAfter);
        // Checking the mark and type icons at the new row shows the whole row moved, not only its
        // name.
        EXPECT_EQ(icon(c.selectedAfter, COL_INC), ICON_UNMARKED);
        EXPECT_EQ(icon(c.selectedAfter, COL_TYPE), ICON_AUDIO);
        // Unloads every form before the next case opens its own list.
        testenv::UnloadAllForms();
    }
}

TEST_F(RowCommands, RemoveItemAsksThenRemovesTheSelectedRows)
{
    openList({"a", "b", "c", "d"});
    select({2, 4});
    // This first attempt is refused; the message names only "b", the first of the two selected
    // rows.
    fakes::MessageBox().answers.enqueue(vbNo);
    command("Remove Item");
    // The command only records which removal is pending; the deletion and its question happen when
    // tmrRemove fires.
    EXPECT_EQ(main->m_sPendingRemove, "Item");
    runRemovalTimer();
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().first().text, "This operation will erase the b under the 'Songs'.\r\n\r\nContinue?");
    EXPECT_EQ(boxes().first().buttons, vbYesNo | vbInformation);
    EXPECT_EQ(names(), QStringList({"a", "b", "c", "d"}));

    // Selects the same rows again before the second attempt, which has no answer queued; rows 2
    // and 4 go and the file is rewritten.
    select({2, 4});
    command("Remove Item");
    runRemovalTimer();
    EXPECT_EQ(names(), QStringList({"a", "c"}));
    EXPECT_EQ(storedNames(), QStringList({"a", "c"}));
    // After removing rows 2 and 4 of four, the selection lands on row 2.
    EXPECT_EQ(main->cGrid1->SelectedRow(), 2);

    // With confirmation off, removing the last rows asks nothing and leaves an empty grid, a list
    // file of just "\r\n", and the empty-list message shown.
    mdlOptions::g_bConfirmErase = false;
    boxes().clear();
    select({1, 2});
    command("Remove Item");
    runRemovalTimer();
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_EQ(main->cGrid1->Rows(), 0);
    EXPECT_EQ(listText(), "\r\n");
    EXPECT_FALSE(main->picEmptyMsg->isHidden());
}

TEST_F(RowCommands, ClearTheListAlwaysAsks)
{
    openList({"a", "b"});
    // Clearing asks even with erase confirmation off, using the exclamation icon instead of the
    // information icon.
    mdlOptions::g_bConfirmErase = false;
    fakes::MessageBox().answers.enqueue(vbNo);
    command("Clear the List");
    runRemovalTimer();
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().first().text,
              "This operation will erase all the items under the 'Songs' list.\r\n\r\nAre you sure?");
    EXPECT_EQ(boxes().first().buttons, vbYesNo | vbExclamation);
    EXPECT_EQ(main->cGrid1->Rows(), 2);

    command("Clear the List");
    runRemovalTimer();
    EXPECT_EQ(main->cGrid1->Rows(), 0);
    EXPECT_EQ(testenv::ReadFile(list()), "\r\n");
    EXPECT_FALSE(main->picEmptyMsg->isHidden());
    EXPECT_EQ(main->lblAddorDrag->text(), "Add or Drag and Drop audio items to here.");
}

TEST_F(RowCommands, ExitAsksWhenSetAndClearsTheListWhenSet)
{
    struct Options {
        // Resets both exit options when the test ends, even if an ASSERT leaves it early.
        ~Options() { mdlOptions::g_bConfirmExit = mdlOptions::g_bClearOnExit = false; }
    } restore;
    openList({"a", "b"});
    mdlOptions::g_bConfirmExit = true;
    mdlOptions::g_bClearOnExit = true;
    fakes::MessageBox().answers.enqueue(vbNo);
    // A refused exit returns false, leaves g_bUnloading unset and keeps the list file intact.
    EXPECT_FALSE(main->Unload());
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().first().text,
              "Are you sure you want to exit '" + mdlModes::g_sProductName + " " + mdlModes::g_sVersion + "' ?");
    EXPECT_EQ(boxes().first().buttons, vbYesNo | vbInformation);
    EXPECT_FALSE(mdlMain::g_bUnloading);
    EXPECT_EQ(storedNames(), QStringList({"a", "b"}));

    fakes::MessageBox().answers.enqueue(vbYes);
    EXPECT_TRUE(main->Unload());
    EXPECT_EQ(testenv::ReadFile(list()), "\r\n");
    // Set back by hand so later tests start with it false.
    mdlMain::g_bUnloading = false;
}

TEST_F(RowCommands, DoubleClickOpensTheItemWindowOnItsRow)
{
    openList({"a", "b"});
    main->cGrid1->SetSelectedRow(2);
    int shownRow = 0;
    // Queued before the command so it fires while the item window is up; it reads the window's row
    // and closes it. If no window is loaded, shownRow stays 0.
    QTimer::singleShot(0, [&shownRow] {
        if (g_frmItem *item = platform::Forms::loaded<g_frmItem>()) {
            shownRow = item->lItem;
            item->cmdExit_Click();
        }
    });
    command("Rename Item");
    EXPECT_EQ(shownRow, 2);
    EXPECT_EQ(platform::Forms::loaded<g_frmItem>(), nullptr);
}

TEST_F(RowCommands, OpenDestinationFolderOffersToCreateAMissingOne)
{
    openList({"a"});
    const QString missing = folder + "out/new";
    fakes::MessageBox().answers.enqueue(vbNo);
    main->OpenDestFolder(missing);
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().first().text,
              "The folder " + missing + "/ does not exist." + QString(44, ' ')
                  + "\r\n\r\nWould you like to create it?");
    EXPECT_TRUE(fakes::Shell().opened.isEmpty());
    // The second call, with no answer queued, creates the folder and opens it with a trailing
    // slash.
    main->OpenDestFolder(missing);
    EXPECT_TRUE(QFileInfo(missing).isDir());
    EXPECT_EQ(fakes::Shell().opened, QStringList({missing + "/"}));

    // a desktop with no program for folders: the user learns where the folder is
    const qsizetype before = boxes().size();
    fakes::Shell().result = false;
    main->OpenDestFolder(missing);
    ASSERT_EQ(boxes().size(), before + 1);
    EXPECT_EQ(boxes().last().text, "The folder " + missing + "/ could not be opened.");
    EXPECT_EQ(boxes().last().buttons, vbOKOnly | vbInformation);
}

} // namespace

TEST_F(RowCommands, AListFileTooLargeToReadIsReportedAndNeverWrittenOver)
{
    // large and without a record: no list
    testenv::WriteFile(list(), QByteArray("not a list"));
    // 100 bytes past the limit; the resize pads the short text file with zero bytes.
    const qint64 size = ItemsListFile::kMaxFileBytes + 100;
    ASSERT_TRUE(QFile::resize(list(), size));
    open();
    EXPECT_EQ(main->cGrid1->Rows(), 0);
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().first().text,
              "The items list file \"" + list()
                  + "\" is too large to be an items list (over 64 MB). It was not loaded and is "
                    "left as it is.");
    fakes::MessageBox().answers.enqueue(vbYes);
    command("Clear the List");
    // Lets the removal timer run; the file keeps its full size, so clearing never wrote over it.
    QTest::qWait(100);
    EXPECT_EQ(QFileInfo(list()).size(), size);
}
