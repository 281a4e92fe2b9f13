// A change the list's save could not write (another copy held the lists' lock all the while, a
// lists folder that cannot be written) is said, stays marked unsaved, and is saved before the
// grid leaves the list; where it still cannot be, the user chooses to try again or to let it go.
#include "app/frmOptions.h"
#include "lists/ListFileLock.h"
#include "lists/g_frmDirProperties.h"
#include "platform/cStatusBar.h"
#include "support/FileRights.h"
#include "support/MainListsFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

using namespace ItemRow;

namespace {

// Another running copy's hold on the lists' lock of a folder.
class HeldLock
{
public:
    explicit HeldLock(const QString &list)
        : m_fd(
            ::open(QFile::encodeName(ListFileLock::LockPath(list)).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644))
    {
        EXPECT_GE(m_fd, 0);
        EXPECT_EQ(::flock(m_fd, LOCK_EX), 0);
    }
    ~HeldLock() { ::close(m_fd); }
    HeldLock(const HeldLock &) = delete;
    HeldLock &operator=(const HeldLock &) = delete;

private:
    int m_fd;
};

class UnsavedList : public fixtures::MainListsTest
{
protected:
    // "Songs" of one item, shown, in a lists folder of its own beside "Tour"; a save waits 200 ms
    // for another copy's
    void openSongs()
    {
        folder = testenv::NewFolder("lists");
        mdlOptions::g_sMainFolder = folder;
        testenv::WriteFile(folder + "Tour.flst", "\r\n");
        openList({"a"});
        main->SetListLockWaitMs(200);
        main->show();
        QApplication::setActiveWindow(main);
    }
    platform::cTreeItem *node(const QString &name) const { return main->cTreeView1->Node(folder + name + ".flst"); }
    // a file dropped on the grid
    void add(const QString &name)
    {
        fixtures::DropOnGrid(main, {fixtures::WriteWav(testenv::NewFolder("more") + name + ".wav", 8000, 1, 16, 0.2)});
    }
    // a click on a list of the tree
    void click(const QString &name)
    {
        platform::cTreeItem *n = node(name);
        ASSERT_NE(n, nullptr);
        main->cTreeView1->scrollToItem(n);
        QTest::mouseClick(main->cTreeView1->viewport(), Qt::LeftButton, {},
                          main->cTreeView1->visualItemRect(n).center());
        ASSERT_EQ(main->lblListName->text(), name);
    }
    QString mainPanel() const { return main->cStatusBar1->PanelText("Main"); }
    void expectMarkedUnsaved()
    {
        EXPECT_TRUE(node("Songs")->Italic());
        EXPECT_EQ(mainPanel(), "The items list 'Songs' is not saved.");
    }

    const QString busy = "The items list 'Songs' could not be saved: another copy of Corvane has been saving the lists "
                         "of its folder all the while. Your change is kept here and is saved with your next change to "
                         "the list.";
    const QString askBusy =
        "The items list 'Songs' could not be saved: another copy of Corvane has been saving the lists of its folder "
        "all the while.\r\n\r\nDo you want to try again? If you choose No, your change to the list is discarded.";
};

TEST_F(UnsavedList, AChangeABusySaveKeptIsSavedBeforeTheGridLeavesTheList)
{
    const std::pair<const char *, std::function<void()>> ways[] = {
        {"a click on another list and back",
         [this] {
             click("Tour");
             click("Songs");
             EXPECT_EQ(names(), QStringList({"a", "new.wav"}));
             EXPECT_FALSE(node("Songs")->Italic());
         }},
        {"Ctrl+N",
         [this] {
             QApplication::setActiveWindow(main);
             QTest::keyClick(main, Qt::Key_N, Qt::ControlModifier);
             EXPECT_EQ(main->lblListName->text(), "New Items List 1");
         }},
        {"Exit", [this] { command("Exit"); }},
    };
    for (const auto &[what, leave] : ways) {
        SCOPED_TRACE(what);
        fakes::InstallAll();
        openSongs();
        {
            const HeldLock other(list());
            add("new");
        }
        ASSERT_EQ(boxes().size(), 1);
        EXPECT_EQ(boxes().first().text, busy);
        EXPECT_EQ(names(), QStringList({"a", "new.wav"}));
        EXPECT_EQ(storedNames(), QStringList({"a"}));
        expectMarkedUnsaved();

        leave();
        EXPECT_EQ(storedNames(), QStringList({"a", "new.wav"}));
        EXPECT_EQ(boxes().size(), 1);
        testenv::UnloadAllForms();
    }
}

TEST_F(UnsavedList, ALockStillHeldWhenTheGridLeavesTheListAsksToTryAgainOrDiscard)
{
    openSongs();
    auto other = std::make_unique<HeldLock>(list());
    add("new");
    ASSERT_EQ(boxes().size(), 1);

    // asked while the other copy still holds it; it lets go before the next try
    fakes::MessageBox().onShow = [&other](const QString &) { other.reset(); };
    fakes::MessageBox().answers.enqueue(vbYes);
    click("Tour");
    ASSERT_EQ(boxes().size(), 2);
    EXPECT_EQ(boxes().last().text, askBusy);
    EXPECT_EQ(boxes().last().buttons, vbYesNo | vbExclamation);
    EXPECT_EQ(storedNames(), QStringList({"a", "new.wav"}));
    EXPECT_FALSE(node("Songs")->Italic());
    EXPECT_EQ(main->cGrid1->Rows(), 0);

    // No lets the change go: the file keeps what it held
    fakes::MessageBox().onShow = nullptr;
    click("Songs");
    other = std::make_unique<HeldLock>(list());
    add("more");
    // the list's properties window, open meanwhile, follows what the list holds
    main->ShowItemsListProperties(node("Songs"));
    g_frmDirProperties *properties = platform::Forms::loaded<g_frmDirProperties>();
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->lblContain->text().left(8), "3 Items,");
    fakes::MessageBox().answers.enqueue(vbNo);
    click("Tour");
    ASSERT_EQ(boxes().size(), 4);
    EXPECT_EQ(boxes().last().text, askBusy);
    EXPECT_EQ(properties->lblContain->text().left(8), "2 Items,");
    other.reset();
    EXPECT_FALSE(node("Songs")->Italic());
    click("Songs");
    EXPECT_EQ(names(), QStringList({"a", "new.wav"}));
    EXPECT_EQ(storedNames(), names());
    EXPECT_EQ(boxes().size(), 4);
}

TEST_F(UnsavedList, AListsFolderThatCannotBeWrittenSaysSoOnceAndWhatSavesTheChange)
{
    openSongs();
    const QByteArray before = testenv::ReadFile(list());
    const QString readOnly = "The items list 'Songs' could not be saved: the folder \"" + folder
        + "\" cannot be written. Your change is kept here and is saved once the folder can be written: with your "
          "next change to the list, when another list is shown, or at exit.";
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    {
        // the superuser (as CI runs) writes any folder: not while this holds
        const fixtures::WithoutOverrideRights ordinaryUser;
        add("new");
        ASSERT_EQ(boxes().size(), 1);
        EXPECT_EQ(boxes().first().text, readOnly);
        EXPECT_EQ(names(), QStringList({"a", "new.wav"}));
        expectMarkedUnsaved();
        // the same cause again: the list stays marked, and the message is not repeated
        command("MarkUnmark All");
        EXPECT_EQ(boxes().size(), 1);
        expectMarkedUnsaved();
        EXPECT_TRUE(main->LastSaveSaidWhy());
        EXPECT_EQ(icon(1, COL_INC), ICON_UNMARKED);
        EXPECT_EQ(testenv::ReadFile(list()), before);
    }
    // writable again: the switch to another list saves both changes
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    click("Tour");
    EXPECT_EQ(storedNames(), QStringList({"a", "new.wav"}));
    EXPECT_TRUE(listText().contains("<Inc>0</Inc>"));
    EXPECT_FALSE(listText().contains("<Inc>1</Inc>"));
    EXPECT_EQ(boxes().size(), 1);

    // once saved, the next failure is told again
    click("Songs");
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    {
        const fixtures::WithoutOverrideRights ordinaryUser;
        command("MarkUnmark All");
    }
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_EQ(boxes().size(), 2);
    EXPECT_EQ(boxes().last().text, readOnly);
}

// The list changed on disk since this copy read it (so the look for another copy's change needs
// the lock), and another copy holds the lock: the look says nothing and marks nothing, the removal
// waits for its turn, and no list shown afterwards brings the file back. Where the turn never
// comes, the list stays as it is, and says why.
TEST_F(UnsavedList, ARemovedListStaysRemovedWhateverTheLockMeets)
{
    for (const bool letsGo : {true, false}) {
        SCOPED_TRACE(letsGo ? "the other copy lets go during the question" : "the other copy keeps the lock");
        fakes::InstallAll();
        openSongs();
        writeList({"a", "b"}); // another copy's change
        const QByteArray theirs = testenv::ReadFile(list());
        auto other = std::make_unique<HeldLock>(list());
        if (letsGo)
            fakes::MessageBox().onShow = [&other](const QString &) { other.reset(); };
        fakes::MessageBox().answers.enqueue(vbYes);
        command("Remove Items List");
        fakes::MessageBox().onShow = nullptr;
        ASSERT_GE(boxes().size(), 1);
        EXPECT_EQ(boxes().first().text,
                  "This operation will erase all the items under the 'Songs.flst', are you sure?");
        EXPECT_FALSE(main->ListUnsaved());
        if (letsGo) {
            EXPECT_EQ(boxes().size(), 1);
            EXPECT_EQ(node("Songs"), nullptr);
            EXPECT_EQ(main->lblListName->text(), "Tour");
        } else {
            ASSERT_EQ(boxes().size(), 2);
            EXPECT_EQ(boxes().last().text,
                      "The items list 'Songs' could not be removed: another copy of Corvane has been saving the "
                      "lists of its folder all the while.");
            ASSERT_NE(node("Songs"), nullptr);
            EXPECT_FALSE(node("Songs")->Italic());
            other.reset();
            click("Tour");
        }
        click("Tour");
        if (letsGo)
            EXPECT_FALSE(QFile::exists(list()));
        else
            EXPECT_EQ(testenv::ReadFile(list()), theirs);
        testenv::UnloadAllForms();
    }
}

// A rename of a list that holds a change no save wrote, while another copy holds the lock: the
// change is never let go for the rename. Refused, the rename says why and the change stays (and
// is saved under the old name once the lock is free); where the lock comes free during the wait,
// the list takes the new name and the change is saved under it.
TEST_F(UnsavedList, ARenameOfAnUnsavedListUnderTheLockKeepsTheChange)
{
    openSongs();
    auto other = std::make_unique<HeldLock>(list());
    add("new");
    ASSERT_EQ(boxes().size(), 1);
    main->ShowItemsListProperties(node("Songs"));
    g_frmDirProperties *properties = platform::Forms::loaded<g_frmDirProperties>();
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->lblContain->text().left(8), "2 Items,");
    properties->txtFolderName->setText("Renamed");
    properties->cmdOk_Click();
    ASSERT_EQ(boxes().size(), 2);
    EXPECT_EQ(boxes().last().text,
              "The items list 'Songs' could not be renamed: another copy of Corvane has been saving the lists of its "
              "folder all the while. Your change to the list is kept here.");
    EXPECT_FALSE(QFile::exists(folder + "Renamed.flst"));
    EXPECT_EQ(names(), QStringList({"a", "new.wav"}));
    expectMarkedUnsaved();
    properties->cmdCancel_Click();
    other.reset();
    click("Tour");
    EXPECT_EQ(storedNames(), QStringList({"a", "new.wav"}));

    // the other copy lets go while the rename waits for it
    click("Songs");
    other = std::make_unique<HeldLock>(list());
    add("more");
    ASSERT_EQ(boxes().size(), 3);
    QTimer::singleShot(50, [&other] { other.reset(); });
    bool cancel = false;
    main->cTreeView1_AfterLabelEdit(node("Songs"), "Renamed", cancel);
    EXPECT_FALSE(cancel);
    EXPECT_EQ(boxes().size(), 3);
    EXPECT_FALSE(QFile::exists(list()));
    const QString renamed = folder + "Renamed.flst";
    EXPECT_TRUE(QString::fromUtf8(testenv::ReadFile(renamed)).contains("<Item Name>more.wav</Item Name>"));
    ASSERT_NE(node("Renamed"), nullptr);
    EXPECT_FALSE(node("Renamed")->Italic());
    EXPECT_FALSE(main->ListUnsaved());
    EXPECT_EQ(names(), QStringList({"a", "new.wav", "more.wav"}));
}

// A lock file an older copy left for another user alone: the save names the file and its user and
// what would open it, without promising the next change; leaving the list asks once, and a try
// again waits for the file to open as for a busy lock. The file itself is never removed here.
TEST_F(UnsavedList, ALockFileShutToThisUserNamesItsUserAndWhatOpensIt)
{
    openSongs();
    const QString lock = ListFileLock::LockPath(list());
    const QByteArray lockName = QFile::encodeName(lock);
    const auto shut = [&] {
        QFile::remove(lock);
        testenv::WriteFile(lock, "");
        ASSERT_EQ(::chmod(lockName.constData(), 0600), 0);
        ASSERT_EQ(::chown(lockName.constData(), 61001, 61000), 0);
    };
    shut();
    const QString owner = "the user with the id 61001";
    const QString why = "could not be saved: the lock file \"" + lock + "\" belongs to " + owner
        + " and cannot be opened: Permission denied.";
    const QString opens = "A copy of Corvane run by " + owner
        + " opens that file to you when it saves a list in this folder. You can also remove that hidden file, "
          "while "
        + owner + " runs no copy of Corvane.";
    const QString told = "The items list 'Songs' " + why
        + " Your change is kept here and is saved once that file can be opened: with your next change to the list, "
          "when another list is shown, or at exit. "
        + opens;
    const QString asked = "The items list 'Songs' " + why + " " + opens
        + "\r\n\r\nDo you want to try again? If you choose No, your change to the list is discarded.";

    const fixtures::WithoutOverrideRights ordinaryUser;
    add("new");
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(boxes().first().text, told);
    expectMarkedUnsaved();
    command("MarkUnmark All");
    EXPECT_EQ(boxes().size(), 1);

    // asked once; during the wait that Yes starts, the owner's copy saves and so opens the file
    QString during;
    fakes::MessageBox().onShow = [&](const QString &) {
        QTimer::singleShot(50, [&] {
            during = mainPanel();
            ::chmod(lockName.constData(), 0664);
        });
    };
    fakes::MessageBox().answers.enqueue(vbYes);
    click("Tour");
    fakes::MessageBox().onShow = nullptr;
    ASSERT_EQ(boxes().size(), 2);
    EXPECT_EQ(boxes().last().text, asked);
    EXPECT_EQ(storedNames(), QStringList({"a", "new.wav"}));
    EXPECT_FALSE(node("Songs")->Italic());
    EXPECT_EQ(during, "Saving 'Songs': waiting for its folder's lock file to open...");
    EXPECT_FALSE(mainPanel().contains("waiting"));

    // shut again, and No: the change goes, asked once, and the lock file stays as it was
    click("Songs");
    shut();
    add("more");
    ASSERT_EQ(boxes().size(), 3);
    EXPECT_EQ(boxes().last().text, told);
    fakes::MessageBox().answers.enqueue(vbNo);
    click("Tour");
    ASSERT_EQ(boxes().size(), 4);
    EXPECT_EQ(boxes().last().text, asked);
    EXPECT_EQ(storedNames(), QStringList({"a", "new.wav"}));
    struct stat st {};
    ASSERT_EQ(::stat(lockName.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, 61001u);
}

// While a save waits for another copy's turn the status bar says what waits and for what, and then
// that the wait is over.
TEST_F(UnsavedList, TheStatusBarSaysASaveWaitsForTheLock)
{
    openSongs();
    main->SetListLockWaitMs(10000);
    auto other = std::make_unique<HeldLock>(list());
    // the other copy lets go once the status bar has said so (timers turn while a save waits)
    QString during;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!mainPanel().contains("waiting"))
            return;
        during = mainPanel();
        other.reset();
        watch.stop();
    });
    watch.start(10);
    add("new");
    EXPECT_EQ(during,
              "Saving 'Songs': waiting for another copy of Corvane, which is saving the lists of this folder...");
    EXPECT_EQ(mainPanel(), "The wait for another copy of Corvane is over.");
    EXPECT_EQ(storedNames(), QStringList({"a", "new.wav"}));
    EXPECT_TRUE(boxes().isEmpty());
}

// Options > Advanced > Items List Main Directory: the grid shows the list the new folder's tree
// selects (or none), a change of the old list that no save wrote goes to its own folder first, and
// nothing the user does afterwards reaches the old folder's file.
TEST_F(UnsavedList, ANewListsFolderShowsItsOwnList)
{
    struct Case {
        const char *what;
        QStringList files; // of the new folder
        QString title;     // of the grid
        int rows;
    };
    const Case cases[] = {
        {"an empty folder", {}, "New Items List 1", 0},
        {"a folder of one list", {"Jazz.flst"}, "Jazz", 1},
        {"a folder of no list", {"notes.txt"}, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fakes::InstallAll();
        openSongs();
        {
            const HeldLock other(list());
            add("new");
        }
        ASSERT_TRUE(main->ListUnsaved());
        const QString oldFolder = folder;
        const QString lists = testenv::NewFolder("new-lists");
        for (const QString &file : c.files) {
            QString text;
            if (file.endsWith(".flst")) {
                const QString wav = fixtures::WriteWav(lists + "jazz.wav", 8000, 1, 16, 0.2);
                text = "<ITEM><Inc>1</Inc><Type>Audio</Type><Item Name>jazz</Item Name><COL_FILE>" + wav
                    + "</COL_FILE><COL_RANGE_ALL>1</COL_RANGE_ALL></ITEM>";
            }
            testenv::WriteFile(lists + file, (text + "\r\n").toUtf8());
        }
        frmOptions *options = platform::Forms::get<frmOptions>();
        options->txtToPath->setEditText(lists);
        options->cmdOk_Click();
        ASSERT_EQ(mdlOptions::g_sMainFolder, lists);
        // the old list's change, in the old folder
        EXPECT_EQ(storedNames(), QStringList({"a", "new.wav"}));
        EXPECT_FALSE(main->ListUnsaved());
        const QByteArray old = testenv::ReadFile(list());

        EXPECT_EQ(main->lblListName->text(), c.title);
        EXPECT_EQ(main->cGrid1->Rows(), c.rows);
        add("fresh");
        command("MarkUnmark All");
        EXPECT_EQ(testenv::ReadFile(list()), old);
        if (!c.title.isEmpty()) {
            const QString shown = QString::fromUtf8(testenv::ReadFile(lists + c.title + ".flst"));
            EXPECT_TRUE(shown.contains("<Item Name>fresh.wav</Item Name>"));
            EXPECT_FALSE(shown.contains("<Item Name>a</Item Name>"));
        }
        EXPECT_EQ(boxes().size(), 1);
        folder = oldFolder;
        testenv::UnloadAllForms();
    }
}

} // namespace
