// A change the list's save could not write (another copy held the lists' lock all the while, a
// lists folder that cannot be written) is said, stays marked unsaved, and is saved before the
// grid leaves the list; where it still cannot be, the user chooses to try again or to let it go.
#include "lists/ListFileLock.h"
#include "platform/cStatusBar.h"
#include "support/FileRights.h"
#include "support/MainListsFixture.h"

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <fcntl.h>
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
        const QString wav = fixtures::WriteWav(testenv::NewFolder("more") + name + ".wav", 8000, 1, 16, 0.2);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(wav)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(main->cGrid1->viewport(), &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(main->cGrid1->viewport(), &drop);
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
    fakes::MessageBox().answers.enqueue(vbNo);
    click("Tour");
    ASSERT_EQ(boxes().size(), 4);
    EXPECT_EQ(boxes().last().text, askBusy);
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

} // namespace
