// "Audio Converter" from the main window: the checks on the selected list and its marks, and what
// the converter receives before it is shown.
#include "app/mdlFunctions.h"
#include "app/mdlMain.h"
#include "convert/g_frmConverter.h"
#include "lists/GridRows.h"
#include "platform/cStatusBar.h"
#include "support/CdImageFixture.h"
#include "support/MainListsFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>

using namespace mdlModes;

using namespace ItemRow;
using platform::Forms;

namespace {

class ConverterLaunch : public fixtures::MainListsTest
{
protected:
    // Fills the cells these tests rely on: mark icon, name, time, a path under /music/, the
    // whole-range flag and the byte size.
    void addItem(int row, const QString &name, bool marked, const QString &time, const QString &bytes)
    {
        cGrid1()->SetCell(row, COL_INC, QString(), ICON_CELL_FORMAT, marked ? ICON_MARKED : ICON_UNMARKED);
        cGrid1()->SetCell(row, COL_ITEM_NAME, name);
        cGrid1()->SetCell(row, COL_TIME, time);
        cGrid1()->SetCell(row, COL_FILE, "/music/" + name);
        cGrid1()->SetCell(row, COL_RANGE_ALL, "1");
        cGrid1()->SetCell(row, COL_BYTES_SIZE, bytes);
    }
    platform::cGrid *cGrid1() const { return main->cGrid1; }

    // What the converter holds when it is shown; the window is then closed with "Exit".
    struct Shown {
        bool shown = false;
        // pollRunning starts true and seconds at -1, so a launch whose window never appears is not
        // mistaken for one that stopped the poll or counted zero seconds.
        bool pollRunning = true;
        QString label, sizePanel, timePanel, subFolder;
        qint32 seconds = -1;
        QStringList jobNames;
    };
    // command() does not return while the converter is open, so the timer, ticking every 5 ms,
    // reads the window's state and then closes it with Exit.
    Shown launch()
    {
        Shown s;
        auto *timer = new QTimer(main);
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [&s, timer, this] {
            g_frmConverter *w = Forms::loaded<g_frmConverter>();
            // The timer may fire before the form is loaded or visible; it keeps waiting until both
            // are true.
            if (!w || !w->isVisible())
                return;
            // The timer stops before reading anything, so a later tick cannot read the window
            // again while Exit runs.
            timer->stop();
            s.shown = true;
            s.pollRunning = main->tmrCDs->isActive();
            s.label = w->lblFilesToConvert->text();
            s.sizePanel = w->cStatusBar1->PanelText(QStringLiteral("Total Size"));
            s.timePanel = w->cStatusBar1->PanelText(QStringLiteral("Total Time"));
            s.subFolder = w->txtUndeForlder->text();
            s.seconds = w->g_ltmrItemSecsTotal;
            for (int r = 1; r <= w->cGrid1->Rows(); ++r)
                s.jobNames << w->cGrid1->CellText(r, COL_ITEM_NAME) + "|"
                        + QString::number(w->cGrid1->CellIcon(r, COL_INC));
            w->cmdExit_Click();
        });
        timer->start();
        // as the Tools menu runs it
        command("Audio Converter");
        // The timer is deleted after the command returns, so a refused launch, where no window
        // ever appears, leaves no timer running into the next launch.
        delete timer;
        return s;
    }
};

} // namespace

TEST_F(ConverterLaunch, MarkedRowsReachTheConverter)
{
    open();
    platform::cTreeItem *list = main->cTreeView1->SelectedItem();
    ASSERT_NE(list, nullptr);
    bool cancel = false;
    // The renamed list gives the converter its sub-folder: the spaces and the comma in "My Best,
    // Vol. 2" each become a dash, giving My-Best--Vol.-2.
    main->cTreeView1_AfterLabelEdit(list, "My Best, Vol. 2", cancel);
    ASSERT_EQ(list->Text(), "My Best, Vol. 2");
    addItem(1, "a.mp3", true, "00:05:07", "2048");
    addItem(2, "b.mp3", false, "00:01:00", "1000");
    addItem(3, "c.wav", true, "00:00:03", "100000");
    // The poll is started by hand so the test can see the launch stop it.
    main->tmrCDs->start();

    const Shown s = launch();
    ASSERT_TRUE(s.shown);
    EXPECT_EQ(s.label, "2 items to convert.");
    // Only marked rows count: 00:05:07 plus 00:00:03 is 310 seconds, shown as 0:05:10, and 2048
    // plus 100000 bytes is 102048; b.mp3 is left out.
    EXPECT_EQ(s.seconds, 310);
    EXPECT_EQ(s.timePanel, "Total Time: 0:05:10");
    EXPECT_EQ(s.sizePanel, "Total Size: " + mdlMain::FormatByteCount(102048));
    EXPECT_EQ(s.subFolder, "My-Best--Vol.-2");
    // Each job is recorded as name|icon read from the converter's own grid; both marked rows
    // arrive there with icon -1 in the mark column.
    EXPECT_EQ(s.jobNames, QStringList({"a.mp3|-1", "c.wav|-1"}));
    EXPECT_FALSE(s.pollRunning);
    // an items list is selected: the poll stays off; the window is gone
    EXPECT_FALSE(main->tmrCDs->isActive());
    EXPECT_EQ(Forms::loaded<g_frmConverter>(), nullptr);
    // the files grid is untouched
    EXPECT_EQ(cGrid1()->CellIcon(1, COL_INC), ICON_MARKED);
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(ConverterLaunch, RefusalsOpenNoConverter)
{
    open();
    // no marks
    addItem(1, "a.mp3", false, "00:00:10", "10");
    Shown s = launch();
    EXPECT_FALSE(s.shown);
    ASSERT_EQ(boxes().size(), 1);
    // With no row marked there is one information box, titled with the product name and version,
    // and no converter.
    EXPECT_EQ(boxes()[0].text, "Mark the items to convert." + QString(29, ' '));
    EXPECT_EQ(boxes()[0].buttons, vbOKOnly | vbInformation);
    EXPECT_EQ(boxes()[0].title, g_sProductName + " " + g_sVersion);

    // an empty list: the add-files dialog instead
    cGrid1()->Clear();
    // With the grid cleared, the launch opens the add-files dialog instead and adds no box.
    s = launch();
    EXPECT_FALSE(s.shown);
    EXPECT_EQ(fakes::CommonDialog().openRequests.size(), 1);
    EXPECT_EQ(boxes().size(), 1);

    // a root: its message, then its first list opens
    platform::cTreeItem *first = main->cTreeView1->SelectedItem();
    // On the root, the refusal message comes first and then the first list is selected again.
    main->cTreeView1->SetSelectedItem(mdlTree::g_nodItemsListsRoot);
    s = launch();
    EXPECT_FALSE(s.shown);
    ASSERT_EQ(boxes().size(), 2);
    EXPECT_EQ(boxes()[1].text, "Select the Items List." + QString(40, ' '));
    EXPECT_EQ(main->cTreeView1->SelectedItem(), first);
    EXPECT_EQ(Forms::loaded<g_frmConverter>(), nullptr);
}

TEST_F(ConverterLaunch, TracksOfACdDriveAndThePollAfterwards)
{
    // At 75 sectors per second of CD audio, the two tracks last 2 and 4 seconds; unmarking track 1
    // leaves the 4-second track as the only job.
    const QString cue = fixtures::MakeCdImage(testenv::NewFolder("images"), "disc", {{true, 75 * 2}, {true, 75 * 4}});
    open(cue.toLocal8Bit());
    platform::cTreeItem *drive =
        mdlTree::g_nodAudioCDsRoot->Children().value(mdlTree::g_nodAudioCDsRoot->ChildCount() - 1);
    ASSERT_NE(drive, nullptr);
    main->cTreeView1_NodeClick(drive);
    ASSERT_EQ(cGrid1()->Rows(), 2);
    cGrid1()->SetCellIcon(1, COL_INC, ICON_UNMARKED);

    const Shown s = launch();
    ASSERT_TRUE(s.shown);
    EXPECT_EQ(s.label, "1 items to convert.");
    EXPECT_EQ(s.seconds, 4);
    EXPECT_EQ(s.jobNames, QStringList({"Track02.cda|-1"}));
    // On a drive, the sub-folder is the drive node's text made into a legal file name.
    EXPECT_EQ(s.subFolder, mdlFunctions::MakeLegalFileName(drive->Text()));
    EXPECT_FALSE(s.pollRunning);
    // Unlike an items list, a drive node gets its poll back: it is stopped while the converter is
    // shown and running again afterwards.
    EXPECT_TRUE(main->tmrCDs->isActive());
}
