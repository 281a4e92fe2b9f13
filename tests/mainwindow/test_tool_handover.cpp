// The tool commands of the main window: each key's checks and messages, what its window receives
// before it is shown, the rows it gets, and the CD-drive poll around it. Tools whose windows are
// built elsewhere are driven through stand-in windows.
#include "app/mdlFileSystem.h"
#include "app/mdlFunctions.h"
#include "app/mdlMain.h"
#include "app/mdlSupportedDestination.h"
#include "convert/AudioOutputSettings.h"
#include "convert/g_frmAudioEditorProc.h"
#include "engines/Engines.h"
#include "lists/GridRows.h"
#include "platform/OwnFolders.h"
#include "platform/ProgramFolder.h"
#include "platform/cStatusBar.h"
#include "support/CdImageFixture.h"
#include "support/MainListsFixture.h"
#include "support/ScriptedConverter.h"
#include "support/StandInToolWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QtEndian>

using namespace mdlModes;

using namespace ItemRow;
using fixtures::StandIn;
using fixtures::StandInToolWindow;
using platform::Forms;

namespace {

// What a stand-in job window holds when it is shown; the window is then closed.
struct Shown {
    bool shown = false;
    // Starts true so a window shown while tmrCDs is stopped reads false.
    bool pollRunning = true;
    QString caption, title, label, sizePanel, timePanel, subFolder, cdName, target, fileToSplit, dataSize;
    bool dataSizeBold = false;
    // -1 means the window was never shown to set it.
    qint32 seconds = -1;
    QStringList rows; // "Item Name|mark icon"
    QString drive;
    bool drivesEnabled = true, ejectEnabled = true;
    QStringList driveSelections;
    // -1 marks values never read from the progress bar.
    int barMax = -1, barValue = -1;
    QColor barColor;
    QStringList codecSources;
    QString codecSource;
};

class ToolHandOver : public fixtures::MainListsTest
{
protected:
    void SetUp() override
    {
        MainListsTest::SetUp();
        mdlSupportedDestination::InitDestinationFlags();
    }

    // Fills one grid row directly: mark icon, name, time, the path "/music/"+name, range "1", byte
    // size and artist. The defaults give 10 seconds and 1000 bytes.
    void addItem(int row, const QString &name, bool marked, const QString &time = "00:00:10",
                 const QString &bytes = "1000")
    {
        main->cGrid1->SetCell(row, COL_INC, QString(), ICON_CELL_FORMAT, marked ? ICON_MARKED : ICON_UNMARKED);
        main->cGrid1->SetCell(row, COL_ITEM_NAME, name);
        main->cGrid1->SetCell(row, COL_TIME, time);
        main->cGrid1->SetCell(row, COL_FILE, "/music/" + name);
        main->cGrid1->SetCell(row, COL_RANGE_ALL, "1");
        main->cGrid1->SetCell(row, COL_BYTES_SIZE, bytes);
        main->cGrid1->SetCell(row, COL_TAG_ARTIST, "Artist " + name);
    }

    // Runs the command of a key with the stand-in job window; returns what it showed.
    Shown launch(const char *key)
    {
        Shown s;
        // The callback copies the window's captions, panels, progress bar, drive combo, codec list
        // and each grid row as "name|mark icon" while it is shown, then unloads it so the command
        // can return.
        const QPointer<QTimer> watch = whenShown<StandInToolWindow>([&s, this](StandInToolWindow *w) {
            s.shown = true;
            s.pollRunning = main->tmrCDs->isActive();
            s.caption = w->Caption();
            s.title = w->lblTitle->text();
            s.label = w->lblFilesToConvert->text();
            s.sizePanel = w->cStatusBar1->PanelText(QStringLiteral("Total Size"));
            s.timePanel = w->cStatusBar1->PanelText(QStringLiteral("Total Time"));
            s.subFolder = w->txtUndeForlder->text();
            s.cdName = w->txtCDName->text();
            s.target = w->cboTargetFormat->currentText();
            s.fileToSplit = w->g_sFileToSplit;
            s.dataSize = w->lblDataSize->text();
            s.dataSizeBold = w->lblDataSize->font().bold();
            s.seconds = w->g_ltmrItemSecsTotal;
            for (int r = 1; r <= w->cGrid1->Rows(); ++r)
                s.rows << w->cGrid1->CellText(r, COL_ITEM_NAME) + "|"
                        + QString::number(w->cGrid1->CellIcon(r, COL_INC));
            s.drive = w->cboDevices->currentText();
            s.drivesEnabled = w->cboDevices->isEnabled();
            s.ejectEnabled = w->cmdOpenCD->isEnabled();
            s.driveSelections = w->driveSelections;
            s.barMax = w->prgSize->Max();
            s.barValue = w->prgSize->Value();
            s.barColor = w->prgSize->palette().color(QPalette::Highlight);
            for (int i = 0; i < w->cboBestAccordItem->count(); ++i)
                s.codecSources << w->cboBestAccordItem->itemText(i);
            s.codecSource = w->cboBestAccordItem->currentText();
            w->Unload();
        });
        // Marked before the key runs, so infoGridRefreshed() afterwards tells whether the command
        // refreshed the info grid.
        markInfoGrid();
        runKey(key);
        // a refused command shows no window: the watch must not fill a later launch's s
        delete watch;
        return s;
    }

    // Runs a tool key as its menu item does; the duplicator, which this edition offers in no menu or
    // toolbar, straight through the hand-over (so without the dispatcher's closing refresh).
    void runKey(const char *key)
    {
        // IndexOfKey above 0 means the menu holds the key; otherwise the key goes straight to
        // HandOver.
        if (main->m_cMenu->IndexOfKey(QLatin1String(key)) > 0)
            command(key);
        else
            JobLaunch::HandOver(main, QLatin1String(key));
    }

    // A main window on the drive of a generated disc of the given track lengths (seconds).
    platform::cTreeItem *openOnDisc(const QList<int> &seconds, int drives = 1)
    {
        const QString images = testenv::NewFolder("images");
        QList<fixtures::CdTrack> tracks;
        for (int s : seconds)
            tracks.append({true, 75 * s});
        QStringList cues;
        for (int d = 0; d < drives; ++d)
            cues << fixtures::MakeCdImage(images, QStringLiteral("disc%1").arg(d), tracks);
        // The cue paths are joined with ':' into the start-up argument. The last drive under the
        // Audio CDs root is then clicked, so its tracks fill the grid.
        open(cues.join(':').toLocal8Bit());
        platform::cTreeItem *drive =
            mdlTree::g_nodAudioCDsRoot->Children().value(mdlTree::g_nodAudioCDsRoot->ChildCount() - 1);
        main->cTreeView1_NodeClick(drive);
        return drive;
    }

    // Returns an empty string when no box was shown, so checks fail on the text rather than
    // crashing.
    QString lastBox() { return boxes().isEmpty() ? QString() : boxes().last().text; }
};

// The root message, padded with 40 spaces.
const QString kRootMessage = "Select the Items List." + QString(40, ' ');

} // namespace

// Each tool is tried three ways: with no marks, with an empty list, and on the lists root. Each
// try must be refused with that tool's own message.
TEST_F(ToolHandOver, EachToolRefusesWithItsOwnMessages)
{
    const struct {
        const char *key;
        QString marks;
    } tools[] = {
        {"ACM Converter", "Mark the items to convert." + QString(29, ' ')},
        {"MP3 CD Maker", "Mark the items to burn." + QString(29, ' ')},
        {"WMA CD Maker", "Mark the items to burn." + QString(29, ' ')},
        {"Audio CD Maker", "Mark the items to burn." + QString(29, ' ')},
        {"Audio Joiner", "Mark the items to join." + QString(29, ' ')},
        {"Audio Splitter", "Mark the items to split." + QString(29, ' ')},
        {"Audio Analyser", "Mark the item to edit." + QString(29, ' ')},
    };
    open();
    platform::cTreeItem *list = main->cTreeView1->SelectedItem();
    for (const auto &tool : tools) {
        SCOPED_TRACE(tool.key);
        StandIn<StandInToolWindow> window(tool.key);
        StandIn<fixtures::StandInEditorWindow> editor("Audio Analyser");
        boxes().clear();
        // Clicking the list again undoes the previous pass, which left the root selected.
        main->cTreeView1_NodeClick(list);
        addItem(1, "a.mp3", false);

        // no marks
        EXPECT_FALSE(launch(tool.key).shown);
        EXPECT_EQ(lastBox(), tool.marks);
        EXPECT_EQ(boxes().last().buttons, vbOKOnly | vbInformation);
        EXPECT_EQ(boxes().last().title, g_sProductName + " " + g_sVersion);
        EXPECT_FALSE(infoGridRefreshed());

        // an empty list: the add-files dialog instead
        main->cGrid1->Clear();
        // An empty list shows no box; it asks for the open-files dialog, so the box count stays at
        // the single marks message.
        const qsizetype dialogs = fakes::CommonDialog().openRequests.size();
        EXPECT_FALSE(launch(tool.key).shown);
        EXPECT_EQ(fakes::CommonDialog().openRequests.size(), dialogs + 1);
        EXPECT_EQ(boxes().size(), 1);

        // a root: its message, then its first list opens
        main->cTreeView1->SetSelectedItem(mdlTree::g_nodItemsListsRoot);
        EXPECT_FALSE(launch(tool.key).shown);
        EXPECT_EQ(lastBox(), kRootMessage);
        EXPECT_EQ(main->cTreeView1->SelectedItem(), list);
        EXPECT_EQ(Forms::loaded<StandInToolWindow>(), nullptr);
        EXPECT_EQ(Forms::loaded<fixtures::StandInEditorWindow>(), nullptr);
    }
}

TEST_F(ToolHandOver, EveryToolKeyHasItsWindow)
{
    for (const char *key : {"Audio Converter", "ACM Converter", "MP3 CD Maker", "WMA CD Maker", "Audio CD Ripper",
                            "Audio Joiner", "Audio Splitter", "Audio CD Maker", "Audio Analyser", "Audio CD Duplicator",
                            "Audio Recorder", "Text To Speech"}) {
        SCOPED_TRACE(key);
        // Each of the twelve keys has a window loader; an unknown key gets none.
        EXPECT_TRUE(JobLaunch::ToolWindowLoader(key));
    }
    EXPECT_FALSE(JobLaunch::ToolWindowLoader("No Such Tool"));
}

TEST_F(ToolHandOver, TheAcmConverterOffersEveryFileAsACodecSource)
{
    StandIn<StandInToolWindow> window("ACM Converter");
    open();
    // files e.mp3 ... a.mp3 in rows 1 to 5; rows 2 and 5 marked; row 4 selected
    for (int r = 1; r <= 5; ++r)
        addItem(r, QStringLiteral("%1.mp3").arg(QChar('f' - r)), r == 2 || r == 5, "00:01:00");
    main->cGrid1->SetSelectedRow(4);

    const Shown s = launch("ACM Converter");
    ASSERT_TRUE(s.shown);
    EXPECT_EQ(s.label, "2 items to convert.");
    EXPECT_EQ(s.seconds, 120);
    EXPECT_EQ(s.timePanel, "Total Time: 0:02:00");
    // The sub-folder is the list's name with spaces turned to dashes.
    EXPECT_EQ(s.subFolder, main->cTreeView1->SelectedItem()->Text().replace(' ', '-'));
    // The window's grid gets the marked rows without mark icons.
    EXPECT_EQ(s.rows, QStringList({"d.mp3|-1", "a.mp3|-1"}));
    // The codec sources are every file in the list, sorted, then "All ACM Codecs"; the selected
    // row 4 (b.mp3) is preselected.
    EXPECT_EQ(s.codecSources,
              QStringList(
                  {"/music/a.mp3", "/music/b.mp3", "/music/c.mp3", "/music/d.mp3", "/music/e.mp3", "All ACM Codecs"}));
    EXPECT_EQ(s.codecSource, "/music/b.mp3");
}

TEST_F(ToolHandOver, TheDataDiscMakerIsTitledAndSetByItsKey)
{
    const struct {
        const char *key;
        QString target;
    } makers[] = {
        {"MP3 CD Maker", "MP3 - MPEG-1 Audio Layer 3 (*.mp3)"},
        {"WMA CD Maker", "WMA - Windows Media Audio files (*.wma)"},
    };
    open();
    bool cancel = false;
    // The rename gives "Road Trip; Vol. 2". Both the semicolon and each space become dashes, so
    // the CD name is "Road-Trip--Vol.-2".
    main->cTreeView1_AfterLabelEdit(main->cTreeView1->SelectedItem(), "Road Trip; Vol. 2", cancel);
    addItem(1, "a.mp3", true, "00:05:07", "2048");
    addItem(2, "b.mp3", false);
    addItem(3, "c.wav", true, "00:00:03", "100000");
    for (const auto &maker : makers) {
        SCOPED_TRACE(maker.key);
        StandIn<StandInToolWindow> window(maker.key);
        const Shown s = launch(maker.key);
        ASSERT_TRUE(s.shown);
        EXPECT_EQ(s.title, maker.key);
        EXPECT_EQ(s.caption, maker.key);
        EXPECT_EQ(s.label, "2 items to burn.");
        EXPECT_EQ(s.target, maker.target);
        // Only marked rows count: 5:07 plus 0:03 is 310 seconds, and 2048 plus 100000 is 102048
        // bytes; b.mp3 is left out.
        EXPECT_EQ(s.seconds, 310);
        EXPECT_EQ(s.timePanel, "Total Time: 0:05:10");
        EXPECT_EQ(s.sizePanel, "Total Size: " + mdlMain::FormatByteCount(102048));
        EXPECT_EQ(s.cdName, "Road-Trip--Vol.-2");
        EXPECT_EQ(s.subFolder, "");
        EXPECT_EQ(s.rows, QStringList({"a.mp3|-1", "c.wav|-1"}));
        EXPECT_TRUE(infoGridRefreshed());
    }
}

TEST_F(ToolHandOver, TheRipperNeedsACdDrive)
{
    StandIn<StandInToolWindow> window("Audio CD Ripper");
    platform::cTreeItem *drive = openOnDisc({2, 3});
    platform::cTreeItem *firstList = mdlTree::g_nodItemsListsRoot->Children().value(0);
    ASSERT_NE(firstList, nullptr);

    // on an items list: its message, then the first drive opens
    main->cTreeView1_NodeClick(firstList);
    // Collapsed first so the check shows that the refusal expands the CD root again.
    mdlTree::g_nodAudioCDsRoot->SetExpanded(false);
    EXPECT_FALSE(launch("Audio CD Ripper").shown);
    EXPECT_EQ(lastBox(), "Select the the Audio CD device to rip from." + QString(40, ' '));
    EXPECT_TRUE(mdlTree::g_nodAudioCDsRoot->Expanded());
    EXPECT_EQ(main->cTreeView1->SelectedItem(), mdlTree::g_nodAudioCDsRoot->Children().value(0));
    // The drive's two tracks load into the grid once the first drive opens.
    EXPECT_EQ(main->cGrid1->Rows(), 2);

    // on the items-lists root: the ripper's root message, and the first list opens
    main->cTreeView1->SetSelectedItem(mdlTree::g_nodItemsListsRoot);
    EXPECT_FALSE(launch("Audio CD Ripper").shown);
    EXPECT_EQ(lastBox(), "Select the Items List of the CD." + QString(40, ' '));
    EXPECT_EQ(main->cTreeView1->SelectedItem(), firstList);

    // a drive whose track list is empty: the marks message, never the add-files dialog
    main->cTreeView1_NodeClick(drive);
    main->cGrid1->Clear();
    EXPECT_FALSE(launch("Audio CD Ripper").shown);
    EXPECT_EQ(lastBox(), "Mark the items to rip." + QString(29, ' '));
    EXPECT_TRUE(fakes::CommonDialog().openRequests.isEmpty());
    // One box for each of the three refusals, and none for the dialog.
    EXPECT_EQ(boxes().size(), 3);
    EXPECT_EQ(Forms::loaded<StandInToolWindow>(), nullptr);
}

TEST_F(ToolHandOver, TheRipperGetsEveryTrackAndIsLockedOnTheDrive)
{
    StandIn<StandInToolWindow> window("Audio CD Ripper");
    // two drives; the second is selected
    platform::cTreeItem *drive = openOnDisc({2, 3, 4}, 2);
    // openOnDisc selected the last of two drives; its three tracks are in the grid.
    ASSERT_EQ(main->cGrid1->Rows(), 3);
    main->cGrid1->SetCellIcon(2, COL_INC, ICON_UNMARKED);

    const Shown s = launch("Audio CD Ripper");
    ASSERT_TRUE(s.shown);
    // Only marked tracks count: 2 + 4 seconds with track 2 unmarked. The window still receives
    // every track with its mark icon.
    EXPECT_EQ(s.label, "2 items to convert.");
    EXPECT_EQ(s.seconds, 6);
    EXPECT_EQ(s.timePanel, "Total Time: 0:00:06");
    EXPECT_EQ(s.rows, QStringList({"Track01.cda|1", "Track02.cda|0", "Track03.cda|1"}));
    EXPECT_EQ(s.subFolder, mdlFunctions::MakeLegalFileName(drive->Text()));
    EXPECT_TRUE(s.drive.startsWith(main->GetCDNameNode(drive->Key())));
    // Only the drive's own entry is selected, and the drive combo and eject button are disabled
    // while the window is shown.
    EXPECT_EQ(s.driveSelections, QStringList({s.drive}));
    EXPECT_FALSE(s.drivesEnabled);
    EXPECT_FALSE(s.ejectEnabled);
    // The CD poll is stopped while the ripper is shown and runs again afterwards.
    EXPECT_FALSE(s.pollRunning);
    EXPECT_TRUE(main->tmrCDs->isActive());
    EXPECT_TRUE(infoGridRefreshed());
}

TEST_F(ToolHandOver, TheRipperNeverOpensOnADriveItDoesNotList)
{
    StandIn<StandInToolWindow> window("Audio CD Ripper");
    platform::cTreeItem *drive = openOnDisc({2});
    whenShown<StandInToolWindow>([](StandInToolWindow *w) { w->Unload(); });
    // the window's list holds another drive only
    JobLaunch::InstallToolWindow("Audio CD Ripper", [] {
        StandInToolWindow *w = Forms::get<StandInToolWindow>();
        w->cboDevices->clear();
        w->cboDevices->addItem("Z: Elsewhere");
        return w->Parts();
    });
    markInfoGrid();
    command("Audio CD Ripper");
    EXPECT_EQ(lastBox(), "The Audio CD device " + main->GetCDNameNode(drive->Key()) + " is not available.");
    EXPECT_EQ(Forms::loaded<StandInToolWindow>(), nullptr);
    EXPECT_FALSE(infoGridRefreshed());
    EXPECT_TRUE(main->tmrCDs->isActive());
}

TEST_F(ToolHandOver, TheJoinerNeedsTwoMarkedRows)
{
    StandIn<StandInToolWindow> window("Audio Joiner");
    open();
    addItem(1, "a.mp3", true, "00:01:00");
    addItem(2, "b.mp3", false, "00:02:00");
    // With one mark the joiner refuses with a padded message followed by a blank line.
    EXPECT_FALSE(launch("Audio Joiner").shown);
    EXPECT_EQ(lastBox(), "Nothing to join." + QString(55, ' ') + "\r\n\r\n");

    main->cGrid1->SetCellIcon(2, COL_INC, ICON_MARKED);
    const Shown s = launch("Audio Joiner");
    ASSERT_TRUE(s.shown);
    EXPECT_EQ(s.label, "2 items to join.");
    EXPECT_EQ(s.rows, QStringList({"a.mp3|-1", "b.mp3|-1"}));
    // The time panel sums both rows to 3:00, while the window's own seconds counter stays 0.
    EXPECT_EQ(s.timePanel, "Total Time: 0:03:00");
    // the joiner keeps no total of its own
    EXPECT_EQ(s.seconds, 0);
}

TEST_F(ToolHandOver, TheSplitterGetsTheSelectedRowMarkedOrNot)
{
    StandIn<StandInToolWindow> window("Audio Splitter");
    open();
    for (int r = 1; r <= 5; ++r)
        addItem(r, QStringLiteral("%1.mp3").arg(QChar('a' + r - 1)), r == 2, QStringLiteral("00:0%1:05").arg(r),
                QString::number(r * 100000));
    // Row 5 is selected but only row 2 is marked; the splitter takes the selected row.
    main->cGrid1->SetSelectedRow(5);

    const Shown s = launch("Audio Splitter");
    ASSERT_TRUE(s.shown);
    EXPECT_EQ(s.label, "Split: e.mp3");
    // The time panel shows the row's time text as it stands, with two-digit hours.
    EXPECT_EQ(s.timePanel, "Total Time: 00:05:05");
    EXPECT_EQ(s.sizePanel, "Total Size: " + mdlFileSystem::FormatFileSize(500000));
    EXPECT_EQ(s.fileToSplit, "/music/e.mp3");
    EXPECT_EQ(s.rows, QStringList({"e.mp3|-1"}));
    EXPECT_EQ(s.seconds, 0);
}

TEST_F(ToolHandOver, TheCdMakerWeighsTheMinutesAgainstEightyMinutes)
{
    const struct {
        const char *time;
        int minutes;
        bool over;
    } cases[] = {{"01:20:00", 80, false}, {"01:20:01", 80, true}, {"00:01:29", 1, false}, {"00:01:30", 2, false}};
    open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.time);
        StandIn<StandInToolWindow> window("Audio CD Maker");
        addItem(1, "a.wav", true, c.time);
        const Shown s = launch("Audio CD Maker");
        ASSERT_TRUE(s.shown);
        const QString m = QString::number(c.minutes);
        EXPECT_EQ(s.label, "1 items to burn (" + m + " minutes).");
        EXPECT_EQ(s.sizePanel, m + " Min / 80 Min.");
        EXPECT_EQ(s.timePanel, "");
        // The bar reaches 83 while the label's limit reads 80. It turns red and the size message
        // turns bold only when the data is over.
        EXPECT_EQ(s.barMax, 83);
        EXPECT_EQ(s.barValue, c.minutes);
        EXPECT_EQ(s.barColor == QColor(255, 0, 0), c.over);
        EXPECT_EQ(s.dataSize,
                  c.over ? QString("Data is to big (more then 80 min). Please remove some tracks.")
                         : "Data Size: 1 files, " + m + " Min / 80 Min.");
        EXPECT_EQ(s.dataSizeBold, c.over);
        EXPECT_EQ(s.rows, QStringList({"a.wav|-1"}));
        EXPECT_EQ(s.subFolder, "");
        EXPECT_EQ(s.seconds, 0);
    }
}

TEST_F(ToolHandOver, TheWindowsWithoutChecksOpenAnywhere)
{
    // A disc drive exists, but the lists root is selected with an empty grid, where the checked
    // tools would refuse.
    openOnDisc({2});
    main->cTreeView1->SetSelectedItem(mdlTree::g_nodItemsListsRoot);
    main->cGrid1->Clear();
    for (const char *key : {"Audio CD Duplicator", "Audio Recorder", "Text To Speech"}) {
        SCOPED_TRACE(key);
        StandIn<fixtures::StandInPlainWindow> window(key);
        bool shown = false, pollRunning = true;
        int pointer = -1;
        whenShown<fixtures::StandInPlainWindow>([&](fixtures::StandInPlainWindow *w) {
            shown = true;
            pollRunning = main->tmrCDs->isActive();
            pointer = main->MousePointer();
            w->Unload();
        });
        // The poll is started before each key, so its state at show time reflects that tool alone.
        main->tmrCDs->start();
        markInfoGrid();
        runKey(key);
        EXPECT_TRUE(shown);
        EXPECT_TRUE(boxes().isEmpty());
        // The duplicator runs straight through HandOver, so it skips the dispatcher's refresh.
        EXPECT_EQ(infoGridRefreshed(), QLatin1String(key) != "Audio CD Duplicator");
        EXPECT_EQ(main->MousePointer(), platform::vbDefault);
        // The duplicator stops the poll and shows the hourglass while its window is up. Text To
        // Speech shows the hourglass but keeps the poll; the recorder changes neither. The pointer
        // is back to default afterwards in every case.
        if (QLatin1String(key) == "Audio CD Duplicator") {
            EXPECT_FALSE(pollRunning);
            EXPECT_EQ(pointer, platform::vbHourglass);
        } else {
            EXPECT_TRUE(pollRunning);
            EXPECT_EQ(pointer, QLatin1String(key) == "Text To Speech" ? platform::vbHourglass : platform::vbDefault);
        }
        // on a root the poll does not run again
        EXPECT_EQ(main->tmrCDs->isActive(), QLatin1String(key) != "Audio CD Duplicator");
    }
}

// ---- the audio analyser ----------------------------------------------------------------------------

namespace {

// Opens a list and sets WAV output to 22050 Hz, 16 bits before each test; TearDown removes the
// scripted converter factory.
class AnalyserHandOver : public ToolHandOver
{
protected:
    void SetUp() override
    {
        ToolHandOver::SetUp();
        open();
        AudioOutputSettings = OutputFormatSettings();
        AudioOutputSettings.WavSettings = {22050, 16, 0};
    }
    void TearDown() override
    {
        Engines::InstallConverterEngine({});
        ToolHandOver::TearDown();
    }

    // The converter of the one-file dialog, scripted; counts the dialogs made.
    void scriptConverter(std::function<void(fixtures::ScriptedConverter *)> script = {})
    {
        // Each one-file dialog calls the factory, which makes a fresh ScriptedConverter, counts it
        // and applies the script to it.
        Engines::InstallConverterEngine([this, script](QObject *parent) {
            engine = new fixtures::ScriptedConverter(parent);
            ++converters;
            if (script)
                script(engine);
            return engine;
        });
    }

    // What the editor window holds when it is shown; it is then closed.
    struct Editor {
        bool shown = false;
        bool pollRunning = true;
        QString caption, path;
        QStringList opened;
    };
    // Puts the file in row 1, marked and selected. A 5 ms timer waits for the editor to become
    // visible, records it and unloads it; the timer stops when the function returns.
    Editor analyse(const QString &file, const QString &name)
    {
        addItem(1, name, true);
        main->cGrid1->SetCell(1, COL_FILE, file);
        main->cGrid1->SetSelectedRow(1);
        Editor e;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&e, this] {
            fixtures::StandInEditorWindow *w = Forms::loaded<fixtures::StandInEditorWindow>();
            if (!w || !w->isVisible())
                return;
            e.shown = true;
            e.pollRunning = main->tmrCDs->isActive();
            e.caption = w->Caption();
            e.path = w->txtWavFile->text();
            e.opened = w->EditorEngine1->opened;
            w->Unload();
        });
        timer.start(5);
        markInfoGrid();
        command("Audio Analyser");
        return e;
    }

    StandIn<fixtures::StandInEditorWindow> editor{"Audio Analyser"};
    fixtures::ScriptedConverter *engine = nullptr;
    int converters = 0;
};

} // namespace

TEST_F(AnalyserHandOver, AWavItemOpensAsItIs)
{
    scriptConverter();
    // The extension check ignores case: each form opens unchanged, and no converter is ever made.
    for (const char *name : {"take.wav", "take.WAV", "take.Wav"}) {
        SCOPED_TRACE(name);
        const QString file = "/music/" + QLatin1String(name);
        main->tmrCDs->start();
        const Editor e = analyse(file, "Take One");
        ASSERT_TRUE(e.shown);
        EXPECT_EQ(e.path, file);
        EXPECT_EQ(e.opened, QStringList({file}));
        EXPECT_EQ(e.caption, "Take One");
        EXPECT_FALSE(e.pollRunning);
        EXPECT_TRUE(infoGridRefreshed());
    }
    EXPECT_EQ(converters, 0);
}

TEST_F(AnalyserHandOver, AnotherFileIsConvertedIntoTheEditorsWavFirst)
{
    const QString src = testenv::NewFolder("src");
    const QString target = JobLaunch::EditorTempFile();
    // The editor's temporary WAV lives in the program's own tmp folder.
    EXPECT_EQ(target, platform::OwnFolder("tmp") + "tmpeditor.wav");
    for (const QString &file :
         {fixtures::WriteVoc(src + "voice.voc", 8000, 0.5), fixtures::WriteVoc(src + "noext", 8000, 0.5)}) {
        SCOPED_TRACE(file.toStdString());
        // a file left from an earlier run never reaches the editor
        testenv::WriteFile(target, "stale");
        const Editor e = analyse(file, "Voice");
        ASSERT_TRUE(e.shown);
        EXPECT_EQ(e.path, target);
        EXPECT_EQ(e.opened, QStringList({target}));
        const QByteArray wav = testenv::ReadFile(target);
        ASSERT_GT(wav.size(), 44);
        EXPECT_EQ(wav.left(4), "RIFF");
        // A WAV header stores the sample rate at byte 24; 22050 shows the configured output
        // settings were used.
        EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 22050u);
        EXPECT_FALSE(main->g_bAbortedAudioEditor);
    }
}

TEST_F(AnalyserHandOver, OnlyAFinishedConversionOpensTheEditor)
{
    const QString src = testenv::NewFolder("src");
    const QString file = fixtures::WriteVoc(src + "voice.voc", 8000, 0.5);
    const QString target = JobLaunch::EditorTempFile();

    // aborted: the editor stays loaded and hidden; the main window knows
    scriptConverter([](fixtures::ScriptedConverter *c) { c->hold = true; });
    testenv::WriteFile(target, "stale");
    whenShown<g_frmAudioEditorProc>([this](g_frmAudioEditorProc *d) {
        EXPECT_TRUE(QTest::qWaitFor([this] { return engine->running; }));
        d->cmdAbort_Click();
    });
    Editor e = analyse(file, "Voice");
    EXPECT_FALSE(e.shown);
    EXPECT_TRUE(main->g_bAbortedAudioEditor);
    ASSERT_NE(Forms::loaded<fixtures::StandInEditorWindow>(), nullptr);
    EXPECT_FALSE(Forms::loaded<fixtures::StandInEditorWindow>()->isVisible());
    EXPECT_TRUE(boxes().isEmpty());
    // The aborted conversion leaves no temporary file behind.
    EXPECT_FALSE(QFile::exists(target));

    // an error, and the dialog closed with its close box: no editor either, and no abort
    scriptConverter([file](fixtures::ScriptedConverter *c) { c->errors.insert(file, {3, "Unreadable"}); });
    QString error;
    auto *timer = new QTimer(main);
    // Polls until the dialog's label leaves "Preparing...", then records the error and closes the
    // dialog with its close box.
    QObject::connect(timer, &QTimer::timeout, [&error, timer] {
        g_frmAudioEditorProc *d = Forms::loaded<g_frmAudioEditorProc>();
        if (!d || d->lblCurrentTrack->text() == "Preparing...")
            return;
        timer->stop();
        error = d->lblCurrentTrack->text();
        d->close();
    });
    timer->start(5);
    e = analyse(file, "Voice");
    delete timer;
    EXPECT_EQ(error, "Unreadable"); // no number of the converter's after the words
    EXPECT_FALSE(e.shown);
    EXPECT_FALSE(main->g_bAbortedAudioEditor);
    // One converter was made for each of the two analyse calls.
    EXPECT_EQ(converters, 2);
}
