// A list that takes a while to load: the window keeps painting meanwhile, but what the user does
// to it cannot change the list under the load.
#include "engines/Engines.h"
#include "support/FakeConverterEngine.h"
#include "platform/ProgressBarControl.h"
#include "support/MainListsFixture.h"

#include <QTest>
#include <QThread>

using namespace ItemRow;
using platform::Forms;

namespace {

// Every file reads as one second of audio, a little slowly, on the window's own thread.
class SlowConverter : public fixtures::FakeConverterEngine
{
public:
    using FakeConverterEngine::FakeConverterEngine;
    qint32 OpenFile(const QString &) override
    {
        QThread::msleep(40);
        return 0;
    }
    qint32 DurationMs() const override { return 1000; }
};

class ListLoad : public fixtures::MainListsTest
{
protected:
    void SetUp() override
    {
        MainListsTest::SetUp();
        Engines::InstallConverterEngine([](QObject *parent) { return new SlowConverter(parent); });
        writeList({"one", "two", "three", "four", "five", "six"});
        open();
        main->Show(platform::vbModeless);
        list = main->cTreeView1->SelectedItem();
    }
    void TearDown() override
    {
        MainListsTest::TearDown();
        Engines::InstallConverterEngine({});
    }

    // Runs `during` once from a timer while the selected list loads again.
    bool duringLoad(const std::function<void()> &during)
    {
        bool ran = false;
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (ran || main->prgStatus->isHidden())
                return;
            ran = true;
            during();
        });
        timer.start();
        main->cTreeView1_NodeClick(list);
        return ran;
    }

    platform::cTreeItem *list = nullptr;
};

TEST_F(ListLoad, ClicksKeysCommandsAndCloseWaitOrAreRefusedUntilTheListIsIn)
{
    ASSERT_EQ(names(), QStringList({"one", "two", "three", "four", "five", "six"}));
    const QByteArray stored = testenv::ReadFile(folder + "Songs.flst");
    boxes().clear();

    const bool ran = duringLoad([this] {
        // a click on a row's mark, Delete on the grid, a command from a menu, the close box
        const QRect mark = main->cGrid1->visualRect(main->cGrid1->model()->index(0, 0));
        QTest::mouseClick(main->cGrid1->viewport(), Qt::LeftButton, {}, mark.center());
        main->cGrid1->setFocus();
        QTest::keyClick(main->cGrid1, Qt::Key_Delete);
        command("MarkUnmark All");
        main->close();
    });
    ASSERT_TRUE(ran) << "the window took no turn while the list loaded";

    // the whole list, as stored, and no question was asked
    EXPECT_EQ(names(), QStringList({"one", "two", "three", "four", "five", "six"}));
    for (int r = 1; r <= 6; ++r)
        EXPECT_EQ(icon(r, COL_INC), ICON_MARKED) << r;
    EXPECT_EQ(testenv::ReadFile(folder + "Songs.flst"), stored);
    EXPECT_TRUE(boxes().isEmpty());
    // the close was kept for the end of the load
    ASSERT_NE(Forms::loaded<frmMain>(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([] { return Forms::loaded<frmMain>() == nullptr; }, 2000));
}

TEST_F(ListLoad, ARemovalAskedForJustBeforeALoadWaitsForTheWholeList)
{
    mdlOptions::g_bConfirmErase = false;
    command("Remove Item");
    // the load outlasts the removal's 50 ms timer; the removal then takes the row the load selects
    main->cTreeView1_NodeClick(list);
    ASSERT_EQ(main->cGrid1->Rows(), 6);
    ASSERT_TRUE(QTest::qWaitFor([this] { return main->cGrid1->Rows() == 5; }, 2000));
    EXPECT_EQ(names(), QStringList({"two", "three", "four", "five", "six"}));
    // the list file holds every other row
    const QString stored = QString::fromUtf8(testenv::ReadFile(folder + "Songs.flst"));
    EXPECT_EQ(stored.count("<ITEM>"), 5);
    EXPECT_FALSE(stored.contains("<Item Name>one</Item Name>"));
}

} // namespace
