// The main window's five toolbars and its status bar. None runs a command of its own: a button or
// a panel runs the popup-menu item of its key, or opens a group of the popup menu below itself.
#include "mainwindow/frmMain.h"

#include "app/mdlModes.h"
#include "platform/ProgramFolder.h"
#include "platform/Twips.h"
#include "platform/cContextMenu.h"
#include "platform/cReBar.h"
#include "platform/cStatusBar.h"
#include "platform/cToolbar.h"
#include "platform/cToolbarHost.h"

#include <QAction>
#include <QLabel>
#include <QPixmap>

using namespace mdlModes;

using platform::cToolbar;
using platform::TwipsToPixels;

namespace {

// The edition's main tool on the top toolbar: its key is also its tooltip.
struct MainTool {
    // Must equal g_sAppInc exactly for this entry's button to be put on the top toolbar.
    const char *appInc;
    // Serves as the button's key and tooltip, and tlbrTop_ButtonClick hands it to runKey
    // unchanged, so it has to be a key of the popup menu too.
    const char *key;
    const char *caption;
    // Index into imgMenu, the image list the top toolbar is given before its buttons are added.
    int icon;
};
// The appInc strings are all distinct, so buildToolbars adds at most one of these buttons;
// tlbrTop_ButtonClick still scans every entry, so any of these keys reaching it runs its menu
// item.
const MainTool kMainTools[] = {
    {"lAppIncConverter", "Audio Converter", "Convert", 7},
    {"lAppIncJoin", "Audio Joiner", "Join", 64},
    {"lAppIncSplit", "Audio Splitter", "Splitter", 63},
    {"lAppIncEditor", "Audio Analyser", "Editor", 62},
    {"lAppIncMicRec", "Audio Recorder", "Recorder", 70},
    {"lAppIncCDBurner", "Audio CD Maker", "Burn", 73},
    {"lAppIncCDRipper", "Audio CD Ripper", "CD Ripper", 25},
    {"lAppIncACMConverter", "ACM Converter", "Converter", 61},
    {"lAppIncMP3Burner", "MP3 CD Maker", "Burn MP3", 72},
    {"lAppIncWMABurner", "WMA CD Maker", "Burn WMA", 72},
    {"lAppIncTTS", "Text To Speech", "TTS", 82},
};

// The drop-down buttons of the top toolbar: the group each shows (named by one of its items) and
// the key that opens it from the keyboard.
struct DropDown {
    const char *key;
    // Key of a popup-menu item; showGroup turns it into a menu index so the popup shows the group
    // holding that item.
    const char *anchor;
    QKeyCombination keys;
};
// Each key must match a drop-down button's key on tlbrTop, not its tooltip: the mode button's
// tooltip is "Modes" but its key is "Mode".
const DropDown kDropDowns[] = {
    {"Items List", "Save As", Qt::ALT | Qt::Key_I}, {"Tools", "Notes", Qt::ALT | Qt::Key_T},
    {"Options", "ID3 Tags", Qt::ALT | Qt::Key_O},   {"Mode", "Transparent", Qt::ALT | Qt::Key_M},
    {"Help", "About", Qt::ALT | Qt::Key_H},
};

void separator(cToolbar *toolbar)
{
    // An empty key and icon -1 mark the entry as a pure spacer with nothing to click.
    toolbar->AddButton(QString(), -1, 0, QString(), cToolbar::tbrSeparator, QString());
}

// A plain button whose tooltip is its key.
void plain(cToolbar *toolbar, const char *key, int icon, const QString &caption = QString())
{
    // The key is passed twice, as the tooltip text and as the button key that the click handlers
    // send to runKey.
    toolbar->AddButton(QLatin1String(key), icon, 0, caption, cToolbar::tbrDefault, QLatin1String(key));
}

} // namespace

// SetToolsToolbar runs first because it sets the recorder host's width while adding buttons; only
// the height is then set here, from 760 twips, keeping that width.
void frmMain::buildToolbars()
{
    // tools toolbar
    SetToolsToolbar();
    cToolbarHostRecorder->AddToolbar(tlbrRecorder);
    cToolbarHostRecorder->resize(cToolbarHostRecorder->width(), TwipsToPixels(760));

    // top toolbar
    tlbrTop->SetImageList(imgMenu);
    tlbrTop->BuildToolbar(16, false, true, true);
    // The Add button and its separator appear only when g_lIncItemsList is exactly 1; the list
    // toolbar below follows the same rule.
    if (g_lIncItemsList == 1) {
        tlbrTop->AddButton(QStringLiteral("Add Files(s) to The Items List"), 2, 0, QStringLiteral("  Add File(s)  "),
                           cToolbar::tbrDefault, QStringLiteral("Add"));
        separator(tlbrTop);
    }
    tlbrTop->AddButton(QStringLiteral("Items List"), 39, 0, QStringLiteral("Items List"), cToolbar::tbrDropDown,
                       QStringLiteral("Items List"));
    separator(tlbrTop);
    for (const MainTool &tool : kMainTools)
        if (g_sAppInc == QLatin1String(tool.appInc))
            plain(tlbrTop, tool.key, tool.icon, QLatin1String(tool.caption));
    tlbrTop->AddButton(QStringLiteral("Tools"), 19, 0, QStringLiteral("Tools"), cToolbar::tbrDropDown,
                       QStringLiteral("Tools"));
    separator(tlbrTop);
    tlbrTop->AddButton(QStringLiteral("Options"), 9, 0, QStringLiteral("Options"), cToolbar::tbrDropDown,
                       QStringLiteral("Options"));
    separator(tlbrTop);
    tlbrTop->AddButton(QStringLiteral("Modes"), 45, 0, QStringLiteral("Mode"), cToolbar::tbrDropDown,
                       QStringLiteral("Mode"));
    tlbrTop->AddButton(QStringLiteral("Help"), 12, 0, QStringLiteral("Help"), cToolbar::tbrDropDown,
                       QStringLiteral("Help"));
    // Each shortcut lives on a QAction added to the window, so pressing it, e.g. Alt+T, opens the
    // same group at the same button position that a click on the drop-down would.
    for (const DropDown &d : kDropDowns) {
        auto *open = new QAction(this);
        open->setShortcut(d.keys);
        const QString key = QLatin1String(d.key), anchor = QLatin1String(d.anchor);
        connect(open, &QAction::triggered, this,
                [this, key, anchor] { showGroup(tlbrTop, tlbrTop->ButtonIndex(key), anchor); });
        addAction(open);
    }

    // the hosts take a toolbar picture only when the edition names one
    const QString picture = platform::ProgramFolder() + QStringLiteral("tbbg.bmp");
    // Each call writes the picture holder's pixmap to tbbg.bmp again, and a host gets the picture
    // only when that pixmap has height and the save succeeds.
    const auto background = [&](platform::cToolbarHost *host) {
        if (picToolBarJPGPicHolder->pixmap().height() > 0 && picToolBarJPGPicHolder->pixmap().save(picture, "BMP"))
            host->SetPictureFile(picture);
    };
    background(cToolbarHost1);
    cToolbarHost1->AddToolbar(tlbrTop);
    m_places.cToolbarHost1.Height = 740;

    // items-lists toolbar
    tlbrProjects->SetImageList(imgMenu);
    tlbrProjects->BuildToolbar(16, false, true, true);
    plain(tlbrProjects, "New Items List", 48);
    plain(tlbrProjects, "Rename Items List", 49);
    plain(tlbrProjects, "Remove Items List", 50);
    separator(tlbrProjects);
    plain(tlbrProjects, "Items List Properties", 51);
    background(tlbrProjectsHost);
    tlbrProjectsHost->AddToolbar(tlbrProjects);

    // files-list toolbar, in its band under the grid
    tlbrList->SetImageList(imgMenu);
    tlbrList->BuildToolbar(16, false, true, true);
    // Tooltip first, key second in AddButton, and no caption, so these buttons show only their
    // icon.
    const auto row = [this](const char *key, const char *tip, int icon) {
        tlbrList->AddButton(QLatin1String(tip), icon, 0, QString(), cToolbar::tbrDefault, QLatin1String(key));
    };
    if (g_lIncItemsList == 1) {
        row("Add Files", "Add File(s)", 2);
        separator(tlbrList);
    }
    row("MarkUnmark All", "Mark/Unmark All", 74);
    separator(tlbrList);
    row("Move Up", "Move Item Up", 0);
    row("Move Down", "Move Item Down", 1);
    separator(tlbrList);
    row("Move To First", "Move Item To First", 80);
    row("Move To Last", "Move Item To Last", 81);
    separator(tlbrList);
    row("Rename Item", "Edit Item", 32);
    separator(tlbrList);
    row("Save As", "Save Item As", 5);
    separator(tlbrList);
    row("Remove Item", "Remove Item", 3);
    row("Clear the List", "Remove All", 27);
    if (g_lIncCDRipper == 1) {
        separator(tlbrList);
        row("FreeDB", "Get FreeDB Information About CD", 22);
    }
    rbrList->BuildRebar(picList);
    rbrList->AddBand(tlbrList, QString(), QStringLiteral("Toolbar1"));

    // player toolbar
    tlbrPlayButtons->SetImageList(imgPlayer);
    tlbrPlayButtons->BuildToolbar(24, false, false, true);
    plain(tlbrPlayButtons, "Play", 0);
    // A check button keeps its pressed state; the player code reads that state after the click has
    // toggled it, and releasePauseButton clears it.
    tlbrPlayButtons->AddButton(QStringLiteral("Pause"), 1, 0, QString(), cToolbar::tbrCheck, QStringLiteral("Pause"));
    plain(tlbrPlayButtons, "Stop", 2);
    cToolbarHostPlayer->AddToolbar(tlbrPlayButtons);
    cToolbarHostPlayer->resize(cToolbarHostPlayer->width(), TwipsToPixels(500));
}

// Builds the tools toolbar, sizing its host in step with the buttons it adds.
void frmMain::SetToolsToolbar()
{
    tlbrRecorder->SetImageList(imgGeneral);
    tlbrRecorder->BuildToolbar(26, false, true, true);
    // each button and separator widens the host by its amount (twips, kept whole: pixels would
    // round at every step)
    qint64 hostWidth = 1575;
    const auto widen = [this, &hostWidth](qint64 twips) {
        hostWidth += twips;
        cToolbarHostRecorder->resize(TwipsToPixels(hostWidth), cToolbarHostRecorder->height());
    };
    // Only a flag equal to 1 adds the button; any other value, 0 or otherwise, leaves it and its
    // width out.
    const auto tool = [&](const qint32 &flag, const char *key, const char *caption, int icon) {
        if (flag != 1)
            return;
        plain(tlbrRecorder, key, icon, QLatin1String(caption));
        widen(1000);
    };
    // A separator is added only if at least one tool of the group that follows is included, and it
    // widens the host by 1000 or 100 twips as given.
    const auto gap = [&](bool either, qint64 twips) {
        if (!either)
            return;
        separator(tlbrRecorder);
        widen(twips);
    };
    tool(g_lIncConverter, "Audio Converter", "Convert", 19);
    tool(g_lIncACMConverter, "ACM Converter", "Convert", 21);
    gap(g_lIncJoiner == 1 || g_lIncSplitter == 1, 1000);
    tool(g_lIncJoiner, "Audio Joiner", "Join", 23);
    tool(g_lIncSplitter, "Audio Splitter", "Splitter", 22);
    gap(g_lIncRecorder == 1 || g_lIncAnalyser == 1, 100);
    tool(g_lIncAnalyser, "Audio Analyser", "Analyser", 20);
    tool(g_lIncRecorder, "Audio Recorder", "Recorder", 24);
    gap(g_lIncCDRipper == 1 || g_lIncCDBurner == 1, 1000);
    tool(g_lIncCDRipper, "Audio CD Ripper", "CD Ripper", 25);
    tool(g_lIncCDBurner, "Audio CD Maker", "CD Burner", 27);
    tool(g_lIncCDDuplicator, "Audio CD Duplicator", "CD Duplicator", 29);
    gap(g_lIncMP3CDMaker == 1 || g_lIncWMACDMaker == 1, 100);
    tool(g_lIncMP3CDMaker, "MP3 CD Maker", "Burn MP3", 26);
    tool(g_lIncWMACDMaker, "WMA CD Maker", "Burn WMA", 26);
    tool(g_lIncTTS, "Text To Speech", "TTS", 28);
}

// ---- clicks --------------------------------------------------------------------------------

void frmMain::runKey(const QString &key)
{
    // Every toolbar button and status panel goes through here, so a button does exactly what the
    // popup-menu item with the same key does.
    m_cMenu_Click(m_cMenu->IndexOfKey(key));
}

// The button's position, returned through x and y, places the popup, and the anchor's index picks
// the group it shows.
void frmMain::showGroup(cToolbar *toolbar, int Button, const QString &anchor)
{
    int x = 0, y = 0;
    toolbar->GetButtonPosition(Button, x, y);
    m_cMenu->Popup(x, y, m_cMenu->IndexOfKey(anchor));
}

void frmMain::tlbrTop_ButtonClick(int Button)
{
    const QString key = tlbrTop->ButtonKey(Button);
    // When the top toolbar holds a checked "On Top" button, any other top button first turns
    // on-top off, so the menu or window it opens is not kept under the main window.
    if (key != QLatin1String("On Top") && tlbrTop->ButtonChecked(tlbrTop->ButtonIndex(QStringLiteral("On Top"))))
        SetOnTop(false);
    // The Add button's key differs from its menu item's, so it is mapped to "Add Files" by hand.
    if (key == QLatin1String("Add")) {
        runKey(QStringLiteral("Add Files"));
        return;
    }
    // Main-tool keys run their menu item; any other key falls through to the drop-down handling.
    for (const MainTool &tool : kMainTools)
        if (key == QLatin1String(tool.key)) {
            runKey(key);
            return;
        }
    // A click on the body of a drop-down button opens its group just as its arrow does.
    tlbrTop_ButtonDropDown(Button);
}

void frmMain::tlbrTop_ButtonDropDown(int Button)
{
    const QString key = tlbrTop->ButtonKey(Button);
    // Keys in kDropDowns are distinct, so at most one group is shown; a key not in the table shows
    // nothing.
    for (const DropDown &d : kDropDowns)
        if (key == QLatin1String(d.key))
            showGroup(tlbrTop, Button, QLatin1String(d.anchor));
}

void frmMain::tlbrProjects_ButtonClick(int Button)
{
    // Items-list and files-list buttons always turn on-top off; recorder buttons and status panels
    // leave it as it is.
    SetOnTop(false);
    runKey(tlbrProjects->ButtonKey(Button));
}

void frmMain::tlbrList_ButtonClick(int Button)
{
    SetOnTop(false);
    runKey(tlbrList->ButtonKey(Button));
}

void frmMain::tlbrRecorder_ButtonClick(int Button)
{
    runKey(tlbrRecorder->ButtonKey(Button));
}

void frmMain::cStatusBar1_PanelClick(int Panel)
{
    const QString key = cStatusBar1->PanelKey(Panel);
    // Panels without a key only display text, so a click on them does nothing.
    if (key.isEmpty())
        return;
    runKey(key);
}
