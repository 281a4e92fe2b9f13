// The five toolbars and the status panels: their buttons, and what a click runs.
#include "app/frmOptions.h"
#include "app/g_frmNotes.h"
#include "app/mdlOnTop.h"
#include "lists/g_frmDirProperties.h"
#include "platform/Twips.h"
#include "platform/cStatusBar.h"
#include "platform/cToolbar.h"
#include "platform/cToolbarHost.h"
#include "splitjoin/g_frmSplitter.h"
#include "support/MainListsFixture.h"

#include <QApplication>
#include <QMenu>
#include <QToolButton>

using namespace mdlModes;

using platform::cToolbar;

namespace {

// key, caption, tooltip, picture and style of each button ("-" for a separator)
QStringList buttons(const cToolbar *bar)
{
    QStringList out;
    // ButtonCount and the index are 1-based, so the loop runs from 1 up to and including
    // ButtonCount. A separator becomes a bare "-", so its other fields are never compared.
    for (int i = 1; i <= bar->ButtonCount(); ++i) {
        if (bar->ButtonStyle(i) == cToolbar::tbrSeparator) {
            out << "-";
            continue;
        }
        // The fields are joined as key|caption|tooltip|image|style. An empty caption leaves two
        // bars side by side, as in "New Items List||New Items List|48|0".
        out << QStringList({bar->ButtonKey(i), bar->ButtonCaption(i), bar->ButtonToolTip(i),
                            QString::number(bar->ButtonImage(i)), QString::number(bar->ButtonStyle(i))})
                   .join('|');
    }
    return out;
}

// Only the first field of each entry is kept, and a separator's "-" passes through unchanged.
// Tests that compare only which buttons an edition shows, and in what order, use this.
QStringList keys(const cToolbar *bar)
{
    QStringList out;
    for (const QString &b : buttons(bar))
        out << b.section('|', 0, 0);
    return out;
}

class Toolbars : public fixtures::MainListsTest
{
protected:
    // Holds every key that CommandDispatched sends, in the order sent. It stays empty until watch
    // has been called.
    QStringList reached;
    // The connection needs main, so call this after open(). Commands dispatched before it are not
    // recorded.
    void watch()
    {
        QObject::connect(main, &frmMain::CommandDispatched, [this](const QString &key) { reached << key; });
    }
    // Writes items named "1" to the given count and opens that list; for example, openList(3)
    // gives the rows "1", "2", "3".
    void openList(int items)
    {
        QStringList names;
        for (int i = 1; i <= items; ++i)
            names << QString::number(i);
        writeList(names);
        open();
    }
};

TEST_F(Toolbars, TheButtonsOfThisEdition)
{
    open();
    EXPECT_EQ(buttons(main->tlbrTop),
              QStringList({"Add|  Add File(s)  |Add Files(s) to The Items List|2|0", "-",
                           "Items List|Items List|Items List|39|8", "-", "Audio Converter|Convert|Audio Converter|7|0",
                           "Tools|Tools|Tools|19|8", "-", "Options|Options|Options|9|8", "-", "Mode|Mode|Modes|45|8",
                           "Help|Help|Help|12|8"}));
    EXPECT_EQ(buttons(main->tlbrProjects),
              QStringList({"New Items List||New Items List|48|0", "Rename Items List||Rename Items List|49|0",
                           "Remove Items List||Remove Items List|50|0", "-",
                           "Items List Properties||Items List Properties|51|0"}));
    EXPECT_EQ(buttons(main->tlbrList),
              QStringList({"Add Files||Add File(s)|2|0", "-", "MarkUnmark All||Mark/Unmark All|74|0", "-",
                           "Move Up||Move Item Up|0|0", "Move Down||Move Item Down|1|0", "-",
                           "Move To First||Move Item To First|80|0", "Move To Last||Move Item To Last|81|0", "-",
                           "Rename Item||Edit Item|32|0", "-", "Save As||Save Item As|5|0", "-",
                           "Remove Item||Remove Item|3|0", "Clear the List||Remove All|27|0", "-",
                           "FreeDB||Get FreeDB Information About CD|22|0"}));
    EXPECT_EQ(buttons(main->tlbrPlayButtons), QStringList({"Play||Play|0|0", "Pause||Pause|1|2", "Stop||Stop|2|0"}));
    EXPECT_EQ(
        buttons(main->tlbrRecorder),
        QStringList({"Audio Converter|Convert|Audio Converter|19|0", "ACM Converter|Convert|ACM Converter|21|0", "-",
                     "Audio Joiner|Join|Audio Joiner|23|0", "Audio Splitter|Splitter|Audio Splitter|22|0", "-",
                     "Audio Analyser|Analyser|Audio Analyser|20|0", "Audio Recorder|Recorder|Audio Recorder|24|0", "-",
                     "Audio CD Ripper|CD Ripper|Audio CD Ripper|25|0", "Audio CD Maker|CD Burner|Audio CD Maker|27|0",
                     "-", "MP3 CD Maker|Burn MP3|MP3 CD Maker|26|0", "WMA CD Maker|Burn WMA|WMA CD Maker|26|0",
                     "Text To Speech|TTS|Text To Speech|28|0"}));
    // 13 additions of 1000 and 2 of 100 to the host's 1575
    EXPECT_EQ(platform::PixelsToTwips(main->cToolbarHostRecorder->width()), 14775);
    EXPECT_EQ(main->cToolbarHostRecorder->height(), platform::TwipsToPixels(760));
    // Each bar has its own icon size: 16 on the top bar, 24 on the play bar and 26 on the tools
    // bar.
    EXPECT_EQ(main->tlbrTop->iconSize(), QSize(16, 16));
    EXPECT_EQ(main->tlbrPlayButtons->iconSize(), QSize(24, 24));
    EXPECT_EQ(main->tlbrRecorder->iconSize(), QSize(26, 26));
}

TEST_F(Toolbars, OtherEditions)
{
    // edition changes the include flags after InitModes has reset them. top, list and tools hold
    // the expected keys of three bars, and toolsHost holds the tools host's expected width in
    // twips.
    struct Case {
        const char *name;
        std::function<void()> edition;
        QStringList top, list, tools;
        qint64 toolsHost;
    } cases[] = {
        {"no items lists, no ripper",
         [] { g_lIncItemsList = g_lIncCDRipper = 0; },
         {"Items List", "-", "Audio Converter", "Tools", "-", "Options", "-", "Mode", "Help"},
         {"MarkUnmark All", "-", "Move Up", "Move Down", "-", "Move To First", "Move To Last", "-", "Rename Item", "-",
          "Save As", "-", "Remove Item", "Clear the List"},
         {"Audio Converter", "ACM Converter", "-", "Audio Joiner", "Audio Splitter", "-", "Audio Analyser",
          "Audio Recorder", "-", "Audio CD Maker", "-", "MP3 CD Maker", "WMA CD Maker", "Text To Speech"},
         1575 + 12 * 1000 + 2 * 100},
        {"a main tool outside the table, every tool out",
         [] {
             // A main tool name that matches no entry in the table: the top bar then shows no main
             // tool button, only "Add", "Items List", "Tools", "Options", "Mode" and "Help".
             g_sAppInc = QStringLiteral("lAppIncNothing");
             // With every tool flag at 0 the tools bar has no buttons, and its host keeps only its
             // base width of 1575.
             for (qint32 *flag : {&g_lIncConverter, &g_lIncJoiner, &g_lIncSplitter, &g_lIncRecorder, &g_lIncAnalyser,
                                  &g_lIncCDBurner, &g_lIncCDRipper, &g_lIncMP3CDMaker, &g_lIncWMACDMaker,
                                  &g_lIncACMConverter, &g_lIncTTS, &g_lIncCDDuplicator})
                 *flag = 0;
         },
         {"Add", "-", "Items List", "-", "Tools", "-", "Options", "-", "Mode", "Help"},
         {"Add Files", "-", "MarkUnmark All", "-", "Move Up", "Move Down", "-", "Move To First", "Move To Last", "-",
          "Rename Item", "-", "Save As", "-", "Remove Item", "Clear the List"},
         {},
         1575},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the edition globals that the previous case changed, so that each case starts from
        // the default edition.
        mdlModes::InitModes();
        c.edition();
        open();
        EXPECT_EQ(keys(main->tlbrTop), c.top);
        EXPECT_EQ(keys(main->tlbrList), c.list);
        EXPECT_EQ(keys(main->tlbrRecorder), c.tools);
        // The expected width is converted to pixels here. In the first case that is 1575 + 12000 +
        // 200 = 13775 twips, which is 1000 fewer than the full edition's 14775.
        EXPECT_EQ(main->cToolbarHostRecorder->width(), platform::TwipsToPixels(c.toolsHost));
        // Unloads the window so that the next open() builds a new one from the next case's flags.
        testenv::UnloadAllForms();
    }
    // Restores the default edition for the tests that run after this one.
    mdlModes::InitModes();
}

TEST_F(Toolbars, AMainToolThatIsNotIncludedRunsNothing)
{
    // The main tool is the joiner, but the joiner is excluded: the top bar still shows a "Join"
    // button, and clicking it must dispatch nothing.
    g_sAppInc = QStringLiteral("lAppIncJoin");
    g_lIncJoiner = 0;
    open();
    watch();
    const int button = main->tlbrTop->ButtonIndex("Audio Joiner");
    ASSERT_GT(button, 0);
    EXPECT_EQ(main->tlbrTop->ButtonCaption(button), "Join");
    main->tlbrTop_ButtonClick(button);
    EXPECT_TRUE(reached.isEmpty());
    mdlModes::InitModes();
}

TEST_F(Toolbars, ClicksRunTheirKeysAndReleaseOnTopWhereTheySay)
{
    openList(3);
    watch();
    main->Show(platform::vbModeless);
    // Row 3 is selected so that "Move Up" swaps it with row 2, giving the order 1, 3, 2 checked
    // below.
    main->cGrid1->SetSelectedRow(3);
    // The window starts on top so the test can tell which buttons release that and which keep it.
    main->SetOnTop(true);
    // the splitter reads the Options dialog, loaded first as at start-up, with the test's lists folder
    platform::Forms::get<frmOptions>();
    mdlOptions::g_sMainFolder = folder;
    // Closes the splitter as soon as it is shown, so the tools click returns to the test.
    whenShown<g_frmSplitter>([](g_frmSplitter *splitter) { splitter->cmdExit_Click(); });
    // a tools button leaves the window on top
    main->tlbrRecorder->Button(main->tlbrRecorder->ButtonIndex("Audio Splitter"))->click();
    EXPECT_TRUE(mdlOnTop::IsFormOnTop(main));
    // a files-list button takes it out first, then moves the row
    main->tlbrList->Button(main->tlbrList->ButtonIndex("Move Up"))->click();
    EXPECT_FALSE(mdlOnTop::IsFormOnTop(main));
    EXPECT_FALSE(main->m_cMenu->Checked(main->m_cMenu->IndexOfKey("On Top")));
    EXPECT_EQ(names(), QStringList({"1", "3", "2"}));
    main->tlbrProjects->Button(main->tlbrProjects->ButtonIndex("New Items List"))->click();
    // the new list is empty: the converter asks for files instead
    main->tlbrTop->Button(main->tlbrTop->ButtonIndex("Audio Converter"))->click();
    // "Add Files" follows "Audio Converter" because the converter runs on the empty new list and
    // passes the request on.
    EXPECT_EQ(reached, QStringList({"Audio Splitter", "Move Up", "New Items List", "Audio Converter", "Add Files"}));
    EXPECT_TRUE(QFile::exists(folder + "New Items List 1.flst"));
    // That forwarded "Add Files" is the only file dialog requested so far.
    EXPECT_EQ(fakes::CommonDialog().openRequests.size(), 1);

    // "Add" runs "Add Files"
    main->tlbrTop->Button(main->tlbrTop->ButtonIndex("Add"))->click();
    EXPECT_EQ(reached.last(), "Add Files");
    EXPECT_EQ(fakes::CommonDialog().openRequests.size(), 2);
}

TEST_F(Toolbars, StatusPanels)
{
    open();
    watch();
    platform::cStatusBar *bar = main->cStatusBar1;
    // A click on the Main panel dispatches nothing. Each of the other three panels dispatches its
    // own key, as the final list of reached keys shows.
    main->cStatusBar1_PanelClick(bar->PanelIndex("Main"));
    EXPECT_TRUE(reached.isEmpty());
    main->cStatusBar1_PanelClick(bar->PanelIndex("Master Volume"));
    // Master Volume starts the mixer program through the launcher, exactly once.
    ASSERT_EQ(fakes::Launcher().calls.size(), 1);
    EXPECT_EQ(fakes::Launcher().calls.first().program, frmMain::MixerProgram);
    main->cStatusBar1_PanelClick(bar->PanelIndex("Notes"));
    ASSERT_NE(platform::Forms::loaded<g_frmNotes>(), nullptr);
    EXPECT_TRUE(platform::Forms::loaded<g_frmNotes>()->isVisible());
    main->cStatusBar1_PanelClick(bar->PanelIndex("Items List Properties"));
    EXPECT_NE(platform::Forms::loaded<g_frmDirProperties>(), nullptr);
    EXPECT_EQ(reached, QStringList({"Master Volume", "Notes", "Items List Properties"}));
}

TEST_F(Toolbars, ADropDownShowsItsGroupBelowTheButtonByClickOrArrow)
{
    open();
    main->Show(platform::vbModeless);
    // The first item is compared with its trailing spaces: 21 after "General" and 5 after "Help
    // Topics", as the menu texts carry them.
    const struct {
        const char *button;
        QString firstItem;
    } cases[] = {{"Items List", "Mark/Unmark All"},
                 {"Tools", "Audio Converter"},
                 {"Options", "General" + QString(21, ' ')},
                 {"Mode", "Transparent"},
                 {"Help", "Help Topics" + QString(5, ' ')}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        const int button = main->tlbrTop->ButtonIndex(c.button);
        int x = 0, y = 0;
        // x and y are filled through the references with the button's position, which the menu's
        // place is checked against.
        main->tlbrTop->GetButtonPosition(button, x, y);
        QList<QPoint> places;
        // The popup is opened once by a plain click and once by the arrow. Both must open the same
        // menu at the same place.
        for (bool arrow : {false, true}) {
            if (arrow)
                emit main->tlbrTop->ButtonDropDown(button);
            else
                emit main->tlbrTop->ButtonClick(button);
            // The menu is found as the active popup. If no QMenu opened, ASSERT_NE stops this
            // case.
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            QStringList texts;
            for (QAction *a : menu->actions())
                if (!a->isSeparator())
                    texts << a->text();
            EXPECT_EQ(texts.value(0), c.firstItem);
            places << menu->pos();
            // Closing the menu lets the next emit's popup become the active one.
            menu->close();
        }
        EXPECT_EQ(places.value(0), places.value(1));
        // Both ways of opening must put the menu exactly at the position GetButtonPosition
        // reported.
        EXPECT_EQ(places.value(0), QPoint(x, y));
    }
}

} // namespace
