// Two running copies on one items list file: each save takes in what the other saved since, so
// nothing either copy saved is lost, and the list a copy shows is the list its file holds.
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "lists/GridRows.h"
#include "lists/ItemRow.h"
#include "lists/ItemsListFile.h"
#include "lists/ItemsListSync.h"
#include "lists/mdlTree.h"
#include "platform/cGrid.h"
#include "support/AudioFixtures.h"
#include "support/ListItems.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace ItemRow;
using platform::cGrid;

namespace {

// Each row as "name", "name+" when marked, and its range when it has one.
QStringList rowsOf(const cGrid &grid)
{
    QStringList out;
    for (int r = 1; r <= grid.Rows(); ++r) {
        QString row = grid.CellText(r, COL_ITEM_NAME) + (grid.CellIcon(r, COL_INC) == ICON_MARKED ? "+" : "");
        if (grid.CellText(r, COL_RANGE_ALL) == "0")
            row += " " + grid.CellText(r, COL_RANGE);
        out << row;
    }
    return out;
}

// One running copy: its grid and its hold on the list file.
struct Copy {
    Copy() { SetGridColumns(&grid); }
    cGrid grid;
    ItemsListSync sync;
};

class ListCopies : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = testenv::NewFolder("copies");
        list = folder + "Songs.flst";
        converter.reset(Engines::NewConverterEngine(nullptr));
        testenv::WriteFile(list, "\r\n");
    }
    QString wav(const QString &name)
    {
        const QString path = folder + name + ".wav";
        return QFileInfo::exists(path) ? path : fixtures::WriteWav(path, 8000, 1, 16, 0.2);
    }
    void load(Copy &c, const QString &path = {})
    {
        c.sync.Load(&c.grid, path.isEmpty() ? list : path, converter.get(), false);
    }
    ItemsListSync::Saved save(Copy &c, const QString &path = {})
    {
        return c.sync.Save(&c.grid, path.isEmpty() ? list : path, converter.get(), false);
    }
    ItemsListSync::Saved add(Copy &c, const QString &name, const QString &path = {})
    {
        fixtures::AddListItem(c.grid, wav(name), name);
        return save(c, path);
    }
    // the list as a copy started now would show it
    QStringList stored(const QString &path = {})
    {
        cGrid fresh;
        SetGridColumns(&fresh);
        ItemsListFile::LoadGridFromFile(&fresh, path.isEmpty() ? list : path, converter.get(), false);
        return rowsOf(fresh);
    }

    QString folder, list;
    std::unique_ptr<ConverterEngine> converter;
};

TEST_F(ListCopies, AnItemAnotherCopyAddedIsKeptAndShown)
{
    Copy a, b;
    load(a);
    EXPECT_FALSE(add(a, "one").tookIn);
    load(b);
    EXPECT_FALSE(add(b, "two").tookIn);

    const ItemsListSync::Saved saved = add(a, "three");
    EXPECT_TRUE(saved.written);
    EXPECT_TRUE(saved.tookIn);
    EXPECT_TRUE(saved.conflicts.isEmpty());
    EXPECT_EQ(rowsOf(a.grid), QStringList({"one+", "two+", "three+"}));
    EXPECT_EQ(stored(), QStringList({"one+", "two+", "three+"}));

    // the other copy takes the third in with its next change
    EXPECT_TRUE(add(b, "four").tookIn);
    EXPECT_EQ(rowsOf(b.grid), QStringList({"one+", "two+", "three+", "four+"}));
    EXPECT_EQ(stored(), rowsOf(b.grid));
    // and the first copy, with nothing of its own to add, saves what it shows
    EXPECT_TRUE(save(a).tookIn);
    EXPECT_EQ(rowsOf(a.grid), rowsOf(b.grid));
}

TEST_F(ListCopies, EveryChangeOfThisCopyIsAppliedToTheOtherCopysFile)
{
    struct Case {
        const char *what;
        std::function<void(cGrid &)> change;
        QStringList merged;
    };
    const Case cases[] = {
        {"remove the selected item",
         [](cGrid &g) {
             g.SetSelectedRow(2);
             GridRows::RemoveSelectedRows(&g);
         },
         {"a+", "c+", "new+"}},
        {"clear the list", [](cGrid &g) { g.Clear(); }, {"new+"}},
        {"move to the first place",
         [](cGrid &g) {
             g.SetSelectedRow(3);
             GridRows::ReplaceRow(&g, -2);
         },
         {"c+", "b+", "a+", "new+"}},
        {"move down",
         [](cGrid &g) {
             g.SetSelectedRow(1);
             GridRows::ReplaceRow(&g, 1);
         },
         {"b+", "a+", "c+", "new+"}},
        {"unmark one", [](cGrid &g) { GridRows::ToggleMark(&g, 2); }, {"a+", "b", "c+", "new+"}},
        {"unmark all", [](cGrid &g) { GridRows::MarkAllItems(&g, false); }, {"a", "b", "c", "new+"}},
        {"rename an item", [](cGrid &g) { g.SetCell(3, COL_ITEM_NAME, "Renamed"); }, {"a+", "b+", "Renamed+", "new+"}},
        {"give an item a range",
         [](cGrid &g) {
             g.SetCell(1, COL_RANGE_ALL, "0");
             g.SetCell(1, COL_RANGE_START_TIME, "0");
             g.SetCell(1, COL_RANGE_LENGTH_TIME, "1");
             g.SetCell(1, COL_RANGE, RangeText(0, 1));
         },
         {"a+ 00:00:00 - 00:00:01", "b+", "c+", "new+"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testenv::WriteFile(list, "\r\n");
        Copy setup;
        load(setup);
        for (const char *name : {"a", "b", "c"})
            fixtures::AddListItem(setup.grid, wav(name), name);
        ASSERT_TRUE(save(setup).written);

        Copy mine, other;
        load(mine);
        load(other);
        add(other, "new");
        c.change(mine.grid);
        const ItemsListSync::Saved saved = save(mine);
        EXPECT_TRUE(saved.written);
        EXPECT_TRUE(saved.tookIn);
        EXPECT_EQ(rowsOf(mine.grid), c.merged);
        EXPECT_EQ(stored(), c.merged);
    }
}

TEST_F(ListCopies, TheFileIsReadAgainOnlyWhenAnotherCopyWroteIt)
{
    Copy a, b;
    load(a);
    add(a, "one");
    add(a, "two");
    qint64 reads = ItemsListSync::Reads();
    add(a, "three");
    save(a);
    EXPECT_EQ(ItemsListSync::Reads(), reads); // its own writes: the file's stamp is enough

    load(b);
    add(b, "four");
    reads = ItemsListSync::Reads();
    EXPECT_TRUE(save(a).tookIn);
    EXPECT_EQ(ItemsListSync::Reads(), reads + 1);
    save(a);
    EXPECT_EQ(ItemsListSync::Reads(), reads + 1);
}

TEST_F(ListCopies, BothCopiesChangingOneDetailKeepThisCopysValueAndSaySo)
{
    Copy setup;
    load(setup);
    fixtures::AddListItem(setup.grid, wav("a"), "a");
    fixtures::AddListItem(setup.grid, wav("b"), "b");
    save(setup);

    Copy mine, other;
    load(mine);
    load(other);
    other.grid.SetCell(1, COL_ITEM_NAME, "Theirs");
    GridRows::ToggleMark(&other.grid, 2);
    save(other);
    mine.grid.SetCell(1, COL_ITEM_NAME, "Mine");
    const ItemsListSync::Saved saved = save(mine);
    EXPECT_EQ(saved.conflicts, QStringList({"Mine"}));
    EXPECT_EQ(rowsOf(mine.grid), QStringList({"Mine+", "b"}));
    EXPECT_EQ(stored(), QStringList({"Mine+", "b"}));
}

TEST_F(ListCopies, AListAnotherCopyRenamedIsFollowedAndOneItDeletedIsWrittenAgain)
{
    Copy a, b;
    load(a);
    add(a, "one");
    load(b);
    const QString renamed = folder + "Renamed.flst";
    ASSERT_TRUE(mdlTree::RenameListFile(list, renamed, nullptr, nullptr));
    b.sync.Renamed(list, renamed);

    const ItemsListSync::Saved moved = add(a, "two");
    EXPECT_EQ(moved.movedTo, renamed);
    EXPECT_TRUE(moved.written);
    EXPECT_FALSE(QFile::exists(list));
    EXPECT_EQ(stored(renamed), QStringList({"one+", "two+"}));
    // the renaming copy knows its own rename: its next save merges, it does not double
    EXPECT_TRUE(add(b, "three", renamed).tookIn);
    EXPECT_EQ(stored(renamed), QStringList({"one+", "two+", "three+"}));

    ASSERT_TRUE(QFile::remove(renamed));
    const ItemsListSync::Saved again = add(b, "four", renamed);
    EXPECT_TRUE(again.recreated);
    EXPECT_TRUE(again.written);
    EXPECT_EQ(stored(renamed), QStringList({"one+", "two+", "three+", "four+"}));

    // an emptied list that was deleted stays deleted
    ASSERT_TRUE(QFile::remove(renamed));
    b.grid.Clear();
    const ItemsListSync::Saved gone = save(b, renamed);
    EXPECT_TRUE(gone.written);
    EXPECT_FALSE(gone.recreated);
    EXPECT_FALSE(QFile::exists(renamed));
}

TEST_F(ListCopies, AFileChangedIntoNoListIsNeverWrittenOver)
{
    Copy a;
    load(a);
    add(a, "one");
    // more records than a list may hold
    QByteArray many;
    for (int i = 0; i <= ItemsListFile::kMaxItems; ++i)
        many += "<ITEM>";
    testenv::WriteFile(list, many);
    const ItemsListSync::Saved saved = add(a, "two");
    EXPECT_FALSE(saved.written);
    EXPECT_TRUE(saved.unreadable);
    EXPECT_EQ(testenv::ReadFile(list), many);
}

TEST_F(ListCopies, OnlyIfChangedWritesNothingOfItsOwn)
{
    Copy a, b;
    load(a);
    add(a, "one");
    const QByteArray before = testenv::ReadFile(list);
    fixtures::AddListItem(a.grid, wav("unsaved"), "unsaved");
    EXPECT_TRUE(a.sync.Save(&a.grid, list, converter.get(), false, false, true).written);
    EXPECT_EQ(testenv::ReadFile(list), before);

    load(b);
    b.grid.SetCell(1, COL_ITEM_NAME, "Uno");
    save(b);
    a.grid.RemoveRow(2);
    const ItemsListSync::Saved saved = a.sync.Save(&a.grid, list, converter.get(), false, false, true);
    EXPECT_TRUE(saved.tookIn);
    EXPECT_EQ(rowsOf(a.grid), QStringList({"Uno+"}));
}

// The other copy in a process of its own: it loads the list, adds one item and saves.
int ChildAddToList()
{
    std::unique_ptr<ConverterEngine> converter(Engines::NewConverterEngine(nullptr));
    Copy copy;
    const QString list = qEnvironmentVariable("CORVANE_TEST_LIST");
    copy.sync.Load(&copy.grid, list, converter.get(), false);
    fixtures::AddListItem(copy.grid, qEnvironmentVariable("CORVANE_TEST_ADD"),
                          QFileInfo(qEnvironmentVariable("CORVANE_TEST_ADD")).baseName());
    const ItemsListSync::Saved saved = copy.sync.Save(&copy.grid, list, converter.get(), false);
    std::printf("written=%d\nrows=%s\n", int(saved.written), qPrintable(rowsOf(copy.grid).join(' ')));
    return 0;
}
const bool childAddToList = testenv::RegisterChild("add-to-list", ChildAddToList);

TEST_F(ListCopies, AnotherProcessesItemIsKept)
{
    Copy a;
    load(a);
    add(a, "one");
    const auto child =
        testenv::RunChildForValues("add-to-list", {"CORVANE_TEST_LIST=" + list, "CORVANE_TEST_ADD=" + wav("two")});
    EXPECT_EQ(child.value("written"), "1");
    EXPECT_EQ(child.value("rows"), "one+ two+");
    EXPECT_TRUE(add(a, "three").tookIn);
    EXPECT_EQ(rowsOf(a.grid), QStringList({"one+", "two+", "three+"}));
    EXPECT_EQ(stored(), rowsOf(a.grid));
}

} // namespace
