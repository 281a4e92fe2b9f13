// Two running copies on one items list file: each save takes in what the other saved since, so
// nothing either copy saved is lost, and the list a copy shows is the list its file holds.
#include "app/mdlModes.h"
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "lists/GridRows.h"
#include "lists/ItemRow.h"
#include "lists/ItemsListFile.h"
#include "lists/ItemsListSync.h"
#include "lists/ListFileLock.h"
#include "lists/mdlTree.h"
#include "platform/cGrid.h"
#include "support/AudioFixtures.h"
#include "support/ChildProcess.h"
#include "platform/InputHold.h"
#include "support/FileRights.h"
#include "support/ListItems.h"
#include "support/LockRules.h"
#include "support/StopAtReplacement.h"
#include "support/TestEnv.h"
#include "support/UnnamedFiles.h"
#include "engines/OutputFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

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
    ASSERT_TRUE(mdlTree::RenameListFile(list, renamed));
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
    if (qEnvironmentVariableIsSet("CORVANE_TEST_STOP_AT_REPLACEMENT"))
        fixtures::StopAtReplacement(list);
    std::printf("saving\n");
    std::fflush(stdout);
    const ItemsListSync::Saved saved = copy.sync.Save(&copy.grid, list, converter.get(), false);
    std::printf("written=%d\nrows=%s\nbusy=%d\nfailure=%d\ntext=%s\nfreedBy=%s\n", int(saved.written),
                qPrintable(rowsOf(copy.grid).join(' ')), int(saved.busy), int(saved.failure),
                qPrintable(saved.failureText), qPrintable(saved.freedBy));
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

// A helper process of this binary, started with the environment values given added; it runs on
// beside the test. prepare, when given, sets the process up before it starts.
std::unique_ptr<testenv::ChildProcess> startChild(const char *name, const QMap<QString, QString> &values,
                                                  const std::function<void(testenv::ProgramStart &)> &prepare = {})
{
    testenv::ProgramStart how;
    if (prepare)
        prepare(how);
    QStringList environment;
    for (auto it = values.begin(); it != values.end(); ++it)
        environment << it.key() + '=' + it.value();
    return testenv::StartChild(name, environment, how);
}

// Another copy that takes the lists' lock and keeps it until it is killed.
int ChildHoldListLock()
{
    const ListFileLock lock(qEnvironmentVariable("CORVANE_TEST_LIST"));
    std::printf("locked\n");
    std::fflush(stdout);
    ::pause();
    return 0;
}
const bool childHoldListLock = testenv::RegisterChild("hold-list-lock", ChildHoldListLock);

// The hidden files beside the list that its saves name their new files by before the rename.
QStringList hiddenParts(const QString &folder)
{
    return QDir(folder).entryList({".Songs.flst.*.part"}, QDir::Files | QDir::Hidden);
}

// A save killed between the hidden name's link and the rename leaves that file beside the list
// (the list whole, the lock free): the next save of the list removes it, or the next start does.
// A hidden file a copy is writing is left to it.
TEST_F(ListCopies, WhatASaveKilledAtTheReplacementLeftIsRemovedByTheNextSaveOrStart)
{
    for (const bool atStart : {false, true}) {
        SCOPED_TRACE(atStart ? "the next start" : "the next save");
        Copy a;
        load(a);
        add(a, atStart ? "one" : "uno");
        const QByteArray before = testenv::ReadFile(list);
        const auto killed = startChild(
            "add-to-list",
            {{"CORVANE_TEST_LIST", list}, {"CORVANE_TEST_ADD", wav("two")}, {"CORVANE_TEST_STOP_AT_REPLACEMENT", "1"}});
        ASSERT_TRUE(killed->WaitForFinished(60000));
        EXPECT_NE(killed->EndSignal(), 0);
        ASSERT_EQ(hiddenParts(folder).size(), 1);
        EXPECT_EQ(testenv::ReadFile(list), before);
        EXPECT_FALSE(ListFileLock(list, 0).Busy());

        // a copy writing its list where the file system has no unnamed files
        engines::OutputFile writing;
        {
            const fixtures::WithoutUnnamedFiles noUnnamed;
            QString why;
            ASSERT_TRUE(writing.Create(list, &why)) << why.toStdString();
        }
        ASSERT_EQ(hiddenParts(folder).size(), 2);
        if (atStart) {
            ItemsListSync::RemoveStaleParts(folder);
        } else {
            EXPECT_TRUE(add(a, "three").written);
            EXPECT_EQ(stored(), QStringList({"uno+", "three+"}));
        }
        const QStringList left = hiddenParts(folder);
        ASSERT_EQ(left.size(), 1);
        writing.Discard();
        EXPECT_TRUE(hiddenParts(folder).isEmpty());
    }
}

// Another copy writing the list where the file system has no unnamed files: its hidden file stands
// beside the list while it writes ("writing"); a line on its standard input puts it in place.
// Prints "written", or why not.
int ChildWritePart()
{
    const QString list = qEnvironmentVariable("CORVANE_TEST_LIST");
    engines::OutputFile out;
    QString why;
    {
        const fixtures::WithoutUnnamedFiles noUnnamed;
        if (!out.Create(list, &why)) {
            std::printf("%s\n", qPrintable(why));
            return 0;
        }
    }
    if (::write(out.Fd(), "theirs\r\n", 8) != 8)
        return 1;
    std::printf("writing\n");
    std::fflush(stdout);
    char line[64];
    if (!std::fgets(line, sizeof line, stdin))
        return 1;
    const bool written = out.Commit(&why);
    std::printf("%s\n", written ? "written" : qPrintable(why + " " + out.Cause()));
    return 0;
}
const bool childWritePart = testenv::RegisterChild("write-part", ChildWritePart);

// Waits until the child has printed that line; false when it ends or stays silent first.
bool waitForLine(testenv::ChildProcess &child, const QByteArray &line, QByteArray *seen)
{
    const bool printed =
        child.WaitForOutput([&line](const QByteArray &output) { return output.split('\n').contains(line); }, 30000);
    *seen = child.Output();
    return printed;
}

// A child whose standard input stays open: it waits at its gates for a line there.
const auto withInput = [](testenv::ProgramStart &how) { how.inputOpen = true; };

// Where flock follows NFS's rule (an exclusive lock only through a descriptor open for writing),
// a start's sweep and a save's still take what a kill left, and never the file another copy is
// writing: its write is put in place. Where the file system locks nothing, the sweep cannot tell
// a live writer's from a dead one's and takes neither.
TEST_F(ListCopies, NoSweepTakesTheHiddenFileAnotherCopyIsWritingWhateverTheLocks)
{
    const struct {
        const char *name;
        std::optional<fixtures::LockRule::Kind> rule;
    } rules[] = {{"", std::nullopt}, {"nfs", fixtures::LockRule::Nfs}, {"none", fixtures::LockRule::None}};
    for (const auto &r : rules) {
        SCOPED_TRACE(r.rule ? r.name : "the system's locks");
        const QString dir = testenv::NewFolder(QStringLiteral("sweeps-") + r.name);
        const QString songs = dir + "Songs.flst";
        testenv::WriteFile(songs, "\r\n");
        Copy a;
        load(a, songs);
        ASSERT_TRUE(add(a, "one", songs).written);
        const QMap<QString, QString> env{{"CORVANE_TEST_LIST", songs}, {"CORVANE_TEST_LOCK_RULE", r.name}};
        const auto killed = startChild("add-to-list",
                                       {{"CORVANE_TEST_LIST", songs},
                                        {"CORVANE_TEST_ADD", wav("two")},
                                        {"CORVANE_TEST_STOP_AT_REPLACEMENT", "1"}});
        ASSERT_TRUE(killed->WaitForFinished(60000));
        const QStringList dead = hiddenParts(dir);
        ASSERT_EQ(dead.size(), 1);

        const auto writer = startChild("write-part", env, withInput);
        QByteArray seen;
        ASSERT_TRUE(waitForLine(*writer, "writing", &seen)) << seen.toStdString();
        QStringList live = hiddenParts(dir);
        live.removeOne(dead.first());
        ASSERT_EQ(live.size(), 1);
        {
            std::optional<fixtures::LockRule> rule;
            if (r.rule)
                rule.emplace(*r.rule);
            if (r.rule == fixtures::LockRule::None) {
                // the lists take no turns there and save nothing: the sweep of any folder
                engines::OutputFile::RemoveStaleParts(dir, [](const QString &) { return true; });
            } else {
                ItemsListSync::RemoveStaleParts(dir);
                EXPECT_TRUE(add(a, "three", songs).written);
            }
        }
        const QStringList left = hiddenParts(dir);
        EXPECT_TRUE(left.contains(live.first())) << left.join(' ').toStdString();
        EXPECT_EQ(left.contains(dead.first()), r.rule == fixtures::LockRule::None) << left.join(' ').toStdString();

        ASSERT_TRUE(writer->Write("go\n"));
        ASSERT_TRUE(waitForLine(*writer, "written", &seen)) << seen.toStdString();
        EXPECT_TRUE(writer->WaitForFinished(30000));
        EXPECT_EQ(testenv::ReadFile(songs), QByteArray("theirs\r\n"));
    }
}

// A copy whose hidden file is made but not yet locked (held there as long as the test likes): no
// sweep sees it as a part a kill left, and its write is put in place. One a kill left at that
// step goes once it is ten minutes old.
TEST_F(ListCopies, AHiddenFileBetweenItsMakingAndItsLockIsLeftToItsWriter)
{
    Copy a;
    load(a);
    ASSERT_TRUE(add(a, "one").written);
    const QString old = folder + ".Songs.flst.k3.opening";
    testenv::WriteFile(old, "x");
    const timespec before[2] = {{::time(nullptr) - 11 * 60, 0}, {::time(nullptr) - 11 * 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(old).constData(), before, 0), 0);

    const auto writer =
        startChild("write-part", {{"CORVANE_TEST_LIST", list}, {"CORVANE_TEST_LOCK_GATE", "1"}}, withInput);
    QByteArray seen;
    ASSERT_TRUE(waitForLine(*writer, "locking", &seen)) << seen.toStdString();
    const auto hidden = [this] { return QDir(folder).entryList({".Songs.flst.*"}, QDir::Files | QDir::Hidden); };
    ASSERT_EQ(hidden().size(), 2) << hidden().join(' ').toStdString();
    ItemsListSync::RemoveStaleParts(folder);
    EXPECT_TRUE(add(a, "two").written);
    const QStringList left = hidden();
    ASSERT_EQ(left.size(), 1);
    EXPECT_NE(left.first().toStdString(), ".Songs.flst.k3.opening");

    ASSERT_TRUE(writer->Write("go\n"));
    ASSERT_TRUE(waitForLine(*writer, "writing", &seen)) << seen.toStdString();
    ItemsListSync::RemoveStaleParts(folder);
    ASSERT_TRUE(writer->Write("go\n"));
    ASSERT_TRUE(waitForLine(*writer, "written", &seen)) << seen.toStdString();
    EXPECT_TRUE(writer->WaitForFinished(30000));
    EXPECT_EQ(testenv::ReadFile(list), QByteArray("theirs\r\n"));
    EXPECT_TRUE(hidden().isEmpty());
}

TEST_F(ListCopies, ASaveWaitsForAnotherCopysTurnAndSaysSoWhenItNeverEnds)
{
    Copy a;
    load(a);
    add(a, "one");
    const QByteArray before = testenv::ReadFile(list);
    a.sync.SetLockWaitMs(300);

    // a copy that keeps the lock: nothing is written, and the change stays for the next save
    const int held = ::open(QFile::encodeName(ListFileLock::LockPath(list)).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const ItemsListSync::Saved busy = add(a, "two");
    EXPECT_TRUE(busy.busy);
    EXPECT_FALSE(busy.written);
    EXPECT_EQ(testenv::ReadFile(list), before);
    ::close(held);
    EXPECT_TRUE(add(a, "three").written);
    EXPECT_EQ(stored(), QStringList({"one+", "two+", "three+"}));

    // a copy that died holding it keeps no one waiting
    const auto child = startChild("hold-list-lock", {{"CORVANE_TEST_LIST", list}});
    ASSERT_TRUE(child->WaitForOutput("locked\n", 30000));
    EXPECT_TRUE(add(a, "four").busy);
    child->Kill();
    EXPECT_TRUE(add(a, "five").written);
    EXPECT_EQ(stored(), QStringList({"one+", "two+", "three+", "four+", "five+"}));
}

// The items of one copy in a grid: those named after its tag ("a-3", "a-3 v7", "a-new12").
QStringList ownItems(const cGrid &grid, const QString &tag)
{
    QStringList own = rowsOf(grid).filter(QRegularExpression("^" + tag + "-"));
    own.sort();
    return own;
}

// A copy in a process of its own that changes only its own items, saving after each change: it
// renames one of them or adds one, in turn. Prints how many saves reported written, and its own
// items as of its last save reported written.
int ChildChangeOwnItems()
{
    std::unique_ptr<ConverterEngine> converter(Engines::NewConverterEngine(nullptr));
    const QString list = qEnvironmentVariable("CORVANE_TEST_LIST");
    const QString tag = qEnvironmentVariable("CORVANE_TEST_TAG");
    const QString files = qEnvironmentVariable("CORVANE_TEST_FILES");
    const int saves = qEnvironmentVariableIntValue("CORVANE_TEST_SAVES");
    Copy copy;
    copy.sync.Load(&copy.grid, list, converter.get(), false);
    int written = 0;
    QStringList lastWritten;
    for (int n = 0; n < saves; ++n) {
        if (n % 2 == 0) {
            fixtures::AddListItem(copy.grid, files + QString("add%1.wav").arg(n), tag + QString("-new%1").arg(n));
        } else {
            QList<int> own;
            for (int r = 1; r <= copy.grid.Rows(); ++r)
                if (copy.grid.CellText(r, COL_ITEM_NAME).startsWith(tag + "-"))
                    own << r;
            const int row = own.at(n % own.size());
            const QString name = copy.grid.CellText(row, COL_ITEM_NAME).section(' ', 0, 0);
            copy.grid.SetCell(row, COL_ITEM_NAME, name + QString(" v%1").arg(n));
        }
        if (copy.sync.Save(&copy.grid, list, converter.get(), false).written) {
            ++written;
            lastWritten = ownItems(copy.grid, tag);
        }
    }
    std::printf("written=%d\nown=%s\n", written, qPrintable(lastWritten.join('|')));
    return 0;
}
const bool childChangeOwnItems = testenv::RegisterChild("change-own-items", ChildChangeOwnItems);

TEST_F(ListCopies, TwoProcessesSavingAtOnceLoseNoSaveTheyWereToldWasWritten)
{
    constexpr int kSaves = 24;
    const QStringList tags = {"a", "b"};
    QMap<QString, QString> filesOf;
    for (const QString &tag : tags) {
        filesOf[tag] = testenv::NewFolder("files-" + tag);
        for (int n = 0; n < kSaves; n += 2)
            fixtures::WriteWav(filesOf[tag] + QString("add%1.wav").arg(n), 8000, 1, 16, 0.05);
    }
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // a list of 60 items, half of each copy
        testenv::WriteFile(list, "\r\n");
        Copy setup;
        load(setup);
        for (int i = 0; i < 30; ++i)
            for (const QString &tag : tags)
                fixtures::AddListItem(setup.grid, wav(tag + QString("-item%1").arg(i)), tag + QString("-%1").arg(i));
        ASSERT_TRUE(save(setup).written);

        std::vector<std::unique_ptr<testenv::ChildProcess>> children;
        for (const QString &tag : tags)
            children.push_back(startChild("change-own-items",
                                          {{"CORVANE_TEST_LIST", list},
                                           {"CORVANE_TEST_TAG", tag},
                                           {"CORVANE_TEST_FILES", filesOf[tag]},
                                           {"CORVANE_TEST_SAVES", QString::number(kSaves)}}));
        QStringList reported;
        for (size_t k = 0; k < children.size(); ++k) {
            testenv::ChildProcess &child = *children[k];
            ASSERT_TRUE(child.WaitForFinished(120000)) << child.Errors().toStdString();
            ASSERT_EQ(child.ExitCode(), 0) << child.Errors().toStdString();
            const QString out = QString::fromUtf8(child.Output());
            const QString written = out.section("written=", 1).section('\n', 0, 0);
            const QString own = out.section("own=", 1).section('\n', 0, 0);
            EXPECT_EQ(written, QString::number(kSaves)) << tags[k].toStdString();
            reported << own;
        }
        Copy after;
        load(after);
        for (int k = 0; k < tags.size(); ++k)
            EXPECT_EQ(ownItems(after.grid, tags[k]).join('|').toStdString(), reported.at(k).toStdString());
    }
}

// A copy whose lists folder is a small file system of its own, full: it adds an item and saves.
int ChildSaveToFullDisk()
{
    std::unique_ptr<ConverterEngine> converter(Engines::NewConverterEngine(nullptr));
    const QString folder = qEnvironmentVariable("CORVANE_TEST_FOLDER");
    const QString list = folder + "Songs.flst";
    testenv::WriteFile(list, "\r\n");
    Copy copy;
    copy.sync.Load(&copy.grid, list, converter.get(), false);
    QFile filler(folder + "filler");
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 3;
    const QByteArray block(64 * 1024, 'x');
    while (filler.write(block) > 0) {}
    fixtures::AddListItem(copy.grid, qEnvironmentVariable("CORVANE_TEST_ADD"), "two");
    const ItemsListSync::Saved saved = copy.sync.Save(&copy.grid, list, converter.get(), false);
    std::printf("written=%d\nfailure=%d\ntext=%s\nrows=%d\n", int(saved.written), int(saved.failure),
                qPrintable(saved.failureText), copy.grid.Rows());
    return 0;
}
const bool childSaveToFullDisk = testenv::RegisterChild("save-to-full-disk", ChildSaveToFullDisk);

TEST_F(ListCopies, ASaveThatCannotWriteNamesTheCauseAndKeepsTheGrid)
{
    using Failure = ItemsListSync::Saved::Failure;
    // a folder that cannot be written: the superuser (as CI runs) writes any, but not while it
    // checks as an ordinary user does
    Copy a;
    load(a);
    add(a, "one");
    wav("two");
    const QByteArray before = testenv::ReadFile(list);
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    ItemsListSync::Saved saved;
    {
        const fixtures::WithoutOverrideRights ordinaryUser;
        saved = add(a, "two");
    }
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    EXPECT_FALSE(saved.written);
    EXPECT_EQ(saved.failure, Failure::FolderNotWritable);
    EXPECT_EQ(saved.failureText, "Permission denied");
    EXPECT_EQ(rowsOf(a.grid), QStringList({"one+", "two+"}));
    EXPECT_EQ(testenv::ReadFile(list), before);
    EXPECT_TRUE(save(a).written);
    EXPECT_EQ(stored(), rowsOf(a.grid));
}

TEST_F(ListCopies, ASaveToAFullDiskSaysSoAndKeepsTheGrid)
{
    using Failure = ItemsListSync::Saved::Failure;
    // a copy whose lists folder is a small file system in a mount namespace of its own: the
    // superuser's, or else one of a user namespace of the child's own, where the system allows it
    const QString small = testenv::NewFolder("small-disk");
    const QByteArray mountPoint = QFile::encodeName(small);
    const QByteArray uidMap = QByteArray::number(::geteuid()), gidMap = QByteArray::number(::getegid());
    const auto child = startChild(
        "save-to-full-disk", {{"CORVANE_TEST_FOLDER", small}, {"CORVANE_TEST_ADD", wav("two")}},
        [mountPoint, uidMap, gidMap](testenv::ProgramStart &how) {
            how.beforeExec = [mountPoint, uidMap, gidMap] {
                const auto writeTo = [](const char *path, const QByteArray &text) {
                    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
                    const bool ok = fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == text.size();
                    if (fd >= 0)
                        ::close(fd);
                    return ok;
                };
                // the same user inside as outside, so that the files it makes are its own
                const auto ownUserNamespace = [&] {
                    return ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && writeTo("/proc/self/setgroups", "deny")
                        && writeTo("/proc/self/uid_map", uidMap + ' ' + uidMap + " 1")
                        && writeTo("/proc/self/gid_map", gidMap + ' ' + gidMap + " 1");
                };
                if ((::unshare(CLONE_NEWNS) != 0 && !ownUserNamespace())
                    || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                    || ::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=256k") != 0)
                    ::_exit(125);
            };
        });
    ASSERT_TRUE(child->WaitForFinished(60000));
    if (child->ExitCode() == 125)
        GTEST_SKIP() << "no file system of its own can be mounted here";
    ASSERT_EQ(child->ExitCode(), 0) << child->Errors().toStdString();
    const QString out = QString::fromUtf8(child->Output());
    EXPECT_TRUE(out.contains("written=0\n")) << out.toStdString();
    EXPECT_TRUE(out.contains(QString("failure=%1\n").arg(int(Failure::DiskFull)))) << out.toStdString();
    EXPECT_TRUE(out.contains("rows=1\n")) << out.toStdString();
}

TEST_F(ListCopies, ALockFileMadeHereIsOpenToEveryUserWhoCanWriteTheFolder)
{
    // a umask that shuts every other user out
    const mode_t umask = ::umask(077);
    const std::pair<mode_t, mode_t> cases[] = {{0700, 0644}, {0775, 0664}, {0777, 0666}, {0733, 0666}};
    for (const auto &[folderMode, lockMode] : cases) {
        SCOPED_TRACE(folderMode);
        const QString dir = testenv::NewFolder("lock-mode");
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), folderMode), 0);
        {
            const ListFileLock lock(dir + "Songs.flst");
            EXPECT_FALSE(lock.Busy());
        }
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(ListFileLock::LockPath(dir + "Songs.flst")).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, lockMode);
    }
    ::umask(umask);
}

TEST_F(ListCopies, ACopyOfAnotherUserWaitsForTheLockThenWrites)
{
    // a folder both users write, outside this run's own folder (which only this user can enter)
    QTemporaryDir shared(QDir::tempPath() + "/corvane-shared-XXXXXX");
    ASSERT_TRUE(shared.isValid());
    const QString dir = shared.path() + "/";
    ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0777), 0);
    const QString sharedList = testenv::WriteFile(dir + "Songs.flst", "\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(sharedList).constData(), 0666), 0);
    const QString item = fixtures::WriteWav(dir + "two.wav", 8000, 1, 16, 0.2);
    // this user's lock file, made as a umask of 022 leaves it: others may only read it
    const int held =
        ::open(QFile::encodeName(ListFileLock::LockPath(sharedList)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::fchmod(held, 0644), 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    bool otherUser = false;
    const auto child =
        startChild("add-to-list", {{"CORVANE_TEST_LIST", sharedList}, {"CORVANE_TEST_ADD", item}},
                   [&otherUser](testenv::ProgramStart &how) { otherUser = fixtures::StartAsOrdinaryUser(how); });
    if (!otherUser) {
        ::close(held);
        child->Kill();
        GTEST_SKIP() << "only the superuser can run a copy as another user";
    }
    // it waits while the lock is held
    if (!child->WaitForOutput("saving\n", 60000)) {
        ::close(held);
        if (child->ExitCode() == 126)
            GTEST_SKIP() << "this system lets no process become another user";
        FAIL() << child->Errors().toStdString();
    }
    EXPECT_FALSE(child->WaitForFinished(1000));
    EXPECT_EQ(testenv::ReadFile(sharedList), "\r\n");
    ::close(held);
    ASSERT_TRUE(child->WaitForFinished(60000));
    EXPECT_EQ(child->ExitCode(), 0) << child->Errors().toStdString();
    EXPECT_TRUE(child->Output().contains("written=1\n"));
    EXPECT_TRUE(testenv::ReadFile(sharedList).contains("<Item Name>two</Item Name>"));
    // written by the other user
    EXPECT_NE(QFileInfo(sharedList).ownerId(), ::geteuid());
}

// Two users of one group on a lists folder, each with a copy of the program in a process of its own
// under a made-up user id (where the tests run as the superuser), and items both can read.
class SharedFolder : public ListCopies
{
protected:
    static constexpr uid_t kFirst = 61001, kSecond = 61002;
    static constexpr gid_t kGroup = 61000;

    void SetUp() override
    {
        ListCopies::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "only the superuser can run copies as other users";
        // in a folder they can enter, outside this run's own folder
        ASSERT_TRUE(shared.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 0755), 0);
        one = fixtures::WriteWav(shared.path() + "/one.wav", 8000, 1, 16, 0.2);
        two = fixtures::WriteWav(shared.path() + "/two.wav", 8000, 1, 16, 0.2);
    }
    // A lists folder of the first user's, of that mode.
    QString listsFolder(const QString &name, mode_t mode)
    {
        const QString dir = shared.path() + "/" + name + "/";
        EXPECT_TRUE(QDir().mkpath(dir));
        EXPECT_EQ(::chown(QFile::encodeName(dir).constData(), kFirst, kGroup), 0);
        EXPECT_EQ(::chmod(QFile::encodeName(dir).constData(), mode), 0);
        return dir;
    }
    // The user's copy, with that umask, that adds the item to the list and saves ("add-to-list").
    static std::unique_ptr<testenv::ChildProcess> startCopy(uid_t user, mode_t umask, const QString &list,
                                                            const QString &item)
    {
        return startChild(
            "add-to-list", {{"CORVANE_TEST_LIST", list}, {"CORVANE_TEST_ADD", item}},
            [user, umask](testenv::ProgramStart &how) { fixtures::StartAsUser(how, user, kGroup, umask); });
    }
    static QMap<QByteArray, QString> valuesOf(const QByteArray &out)
    {
        QMap<QByteArray, QString> values;
        for (const QByteArray &line : out.split('\n'))
            if (line.contains('='))
                values.insert(line.left(line.indexOf('=')), QString::fromUtf8(line.mid(line.indexOf('=') + 1)));
        return values;
    }
    // The copy run to its end: what it printed, empty where it could not become the user.
    static QMap<QByteArray, QString> runCopy(uid_t user, mode_t umask, const QString &list, const QString &item)
    {
        const auto copy = startCopy(user, umask, list, item);
        EXPECT_TRUE(copy->WaitForFinished(60000));
        EXPECT_EQ(copy->ExitCode(), 0) << copy->Errors().toStdString();
        return valuesOf(copy->Output());
    }

    QTemporaryDir shared{QDir::tempPath() + "/corvane-shared-XXXXXX"};
    QString one, two;
};

// The first user makes the list, with the umask of the case; the second adds an item while this
// process holds the lists' lock. The second waits for the lock, then writes, or says which folder or
// file stops it; it is never silent, and never writes without the lock.
TEST_F(SharedFolder, TheSecondUserWaitsThenWritesOrSaysWhatStopsIt)
{
    using Failure = ItemsListSync::Saved::Failure;
    struct Case {
        mode_t umask;
        mode_t folderMode; // the first user's folder
        Failure stops;     // None: the second user writes
        mode_t listMode;   // of the list file the first user made
        // the lock file left for its user alone, as an older copy under that umask made it
        bool privateLock = false;
    };
    const Case cases[] = {
        {022, 02775, Failure::None, 0664},
        {002, 02775, Failure::None, 0664},
        {077, 02775, Failure::None, 0660},
        {022, 0755, Failure::FolderNotWritable, 0644},
        {002, 0755, Failure::FolderNotWritable, 0664},
        {077, 0755, Failure::Other, 0600},
        {077, 02775, Failure::LockFileShut, 0660, true},
        {077, 03775, Failure::LockFileShut, 0660, true}, // sticky: only the owners may remove it
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(
            QString("umask %1, folder %2").arg(c.umask, 3, 8, QChar('0')).arg(c.folderMode, 4, 8).toStdString());
        const QString sharedList = listsFolder(QString("lists%1").arg(++n), c.folderMode) + "Songs.flst";

        const auto first = startCopy(kFirst, c.umask, sharedList, one);
        ASSERT_TRUE(first->WaitForFinished(60000));
        if (first->ExitCode() == 126)
            GTEST_SKIP() << "this system lets no process become another user";
        ASSERT_EQ(first->ExitCode(), 0) << first->Errors().toStdString();
        ASSERT_EQ(valuesOf(first->Output()).value("written"), "1");
        const QFileInfo made(sharedList);
        EXPECT_EQ(made.ownerId(), kFirst);
        EXPECT_EQ(made.groupId(), kGroup);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(sharedList).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.listMode);
        const QByteArray before = testenv::ReadFile(sharedList);
        const QByteArray lockPath = QFile::encodeName(ListFileLock::LockPath(sharedList));
        if (c.privateLock) {
            ASSERT_EQ(::chmod(lockPath.constData(), 0600), 0);
        }

        // this process holds the lists' lock the first user's copy made
        const int held = ::open(lockPath.constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        const auto second = startCopy(kSecond, c.umask, sharedList, two);
        ASSERT_TRUE(second->WaitForOutput("saving\n", 60000)) << second->Errors().toStdString();
        // a copy that can write waits for the lock (one that cannot may say so at once)
        if (c.stops == Failure::None)
            EXPECT_FALSE(second->WaitForFinished(500)) << "not waiting for the lock";
        else
            second->WaitForFinished(500);
        EXPECT_EQ(testenv::ReadFile(sharedList), before);
        ::close(held);
        ASSERT_TRUE(second->WaitForFinished(60000));
        ASSERT_EQ(second->ExitCode(), 0) << second->Errors().toStdString();
        const auto said = valuesOf(second->Output());
        EXPECT_EQ(said.value("busy"), "0");
        EXPECT_EQ(said.value("failure"), QString::number(int(c.stops)));
        if (c.stops == Failure::None) {
            EXPECT_EQ(said.value("written"), "1");
            EXPECT_EQ(stored(sharedList), QStringList({"one+", "two+"}));
            // the replacement is the second user's, and open to the first as the folder is
            ASSERT_EQ(::stat(QFile::encodeName(sharedList).constData(), &st), 0);
            EXPECT_EQ(st.st_uid, kSecond);
            EXPECT_EQ(st.st_gid, kGroup);
            EXPECT_EQ(st.st_mode & 060, 060u);
        } else {
            EXPECT_EQ(said.value("written"), "0");
            EXPECT_EQ(testenv::ReadFile(sharedList), before);
            if (c.stops == Failure::Other) {
                EXPECT_EQ(said.value("text"), "the file \"" + sharedList + "\" cannot be read: Permission denied");
            } else if (c.stops == Failure::FolderNotWritable) {
                EXPECT_EQ(said.value("text"), "Permission denied"); // the folder's, named by the window
            } else if (c.stops == Failure::LockFileShut) {
                // the lock file and its user named, and what would open it; the file is left as it was
                const QString owner = QString("the user with the id %1").arg(kFirst);
                EXPECT_EQ(said.value("text"),
                          "the lock file \"" + QString::fromUtf8(lockPath) + "\" belongs to " + owner
                              + " and cannot be opened: Permission denied");
                const QString remove = (c.folderMode & S_ISVTX)
                    ? "This folder lets only " + owner + " or the folder's owner remove it."
                    : "You can also remove that hidden file, while " + owner + " runs no copy of "
                        + mdlModes::g_sProductName + ".";
                EXPECT_EQ(said.value("freedBy"),
                          "A copy of " + mdlModes::g_sProductName + " run by " + owner
                              + " opens that file to you when it saves a list in this folder. " + remove);
                ASSERT_EQ(::stat(lockPath.constData(), &st), 0);
                EXPECT_EQ(st.st_mode & 07777, 0600u);
                EXPECT_EQ(st.st_uid, kFirst);
            }
            if (c.stops != Failure::LockFileShut) {
                EXPECT_EQ(said.value("freedBy"), "");
            }
        }
    }
}

// A lock file an older copy made for its user alone (0600): another user's copy cannot take the
// lock, so it writes nothing and names the lock file; the next save of the lock file's own user
// opens it up, and then the other user saves.
TEST_F(SharedFolder, ALockFileOnlyItsUserCanOpenStopsTheOthersUntilItsUserSaves)
{
    const QString sharedList = listsFolder("lists", 02775) + "Songs.flst";
    const QByteArray lockPath = QFile::encodeName(ListFileLock::LockPath(sharedList));
    const int made = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(made, 0);
    ASSERT_EQ(::fchmod(made, 0600), 0);
    ASSERT_EQ(::fchown(made, kFirst, kGroup), 0);
    ::close(made);

    auto said = runCopy(kSecond, 022, sharedList, two);
    if (said.isEmpty())
        GTEST_SKIP() << "this system lets no process become another user";
    EXPECT_EQ(said.value("written"), "0");
    EXPECT_EQ(said.value("failure"), QString::number(int(ItemsListSync::Saved::Failure::LockFileShut)));
    EXPECT_EQ(said.value("text"),
              "the lock file \"" + QString::fromUtf8(lockPath) + "\" belongs to the user with the id "
                  + QString::number(kFirst) + " and cannot be opened: Permission denied");
    EXPECT_FALSE(QFile::exists(sharedList));

    EXPECT_EQ(runCopy(kFirst, 022, sharedList, one).value("written"), "1");
    struct stat st {};
    ASSERT_EQ(::stat(lockPath.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    said = runCopy(kSecond, 022, sharedList, two);
    EXPECT_EQ(said.value("written"), "1");
    EXPECT_EQ(stored(sharedList), QStringList({"one+", "two+"}));
}

// A timer or a queued call could open a modal window, which would keep the lock held as long as
// it stayed open: while the lock is held, turns of the event loop only repaint.
TEST_F(ListCopies, WhileTheLockIsHeldTheEventLoopOnlyRepaints)
{
    struct Painted : QWidget {
        int paints = 0;
        void paintEvent(QPaintEvent *) override { ++paints; }
    } window;
    window.resize(60, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QStringList ran;
    const auto turnAWhile = [] {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 100) {
            platform::TurnEventLoopIfDue(QEventLoop::ExcludeUserInputEvents);
            QThread::msleep(5);
        }
    };
    {
        const ListFileLock lock(list);
        ASSERT_FALSE(lock.Busy());
        QTimer::singleShot(0, [&ran] { ran << "queued call"; });
        QTimer::singleShot(1, [&ran] { ran << "timer"; });
        const int before = window.paints;
        window.update();
        turnAWhile();
        EXPECT_GT(window.paints, before);
        EXPECT_TRUE(ran.isEmpty());
    }
    turnAWhile();
    ran.sort();
    EXPECT_EQ(ran, QStringList({"queued call", "timer"}));
}

} // namespace
