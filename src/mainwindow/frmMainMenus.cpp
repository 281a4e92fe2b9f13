// The main window's popup menus: the groups that its toolbars, grid and tray icon show, and the
// command keys that everything else runs by; with the keyboard shortcuts of the commands.
#include "mainwindow/frmMain.h"

#include "app/mdlModes.h"
#include "app/mdlOptions.h"
#include "platform/cContextMenu.h"
#include "platform/cGrid.h"

#include <QAction>
#include <QKeySequence>

using namespace mdlOptions;

namespace {

// One top-level menu: its caption is the text shown, and its key is what items() entries name in
// their group field to be placed under it.
struct Group {
    const char *caption;
    // Matched against Item::group with qstrcmp, so a group and its items must spell the key
    // identically.
    const char *key;
    bool visible; // the roots of the groups the toolbars and the tray show are hidden
};

// Roots are added in this order, so the visible groups appear in this sequence. Two groups share
// the caption "Options" but have different keys, so they are separate roots: "Options" collects
// the options items, while "mnuOptionsTop" (like "mnuEditTop") has no matching items in the table.
const Group kGroups[] = {
    {"File", "mnuFileTop", true},
    {"Edit", "mnuEditTop", true},
    {"Tools", "Tools", true},
    {"Options", "mnuOptionsTop", true},
    {"Mode", "Mode", true},
    {"Options", "Options", false},
    {"Help", "Help", false},
    {"mnuSysTry", "mnuSysTry", false},
    {"Player", "Player", false},
    {"mnuProjects", "mnuProjects", false},
    {"mnuFilesList", "mnuFilesList", false},
    {"mnuAdd", "mnuAdd", false},
};

// An item is added when any of its edition flags is 1; an item with none is always added.
struct Item {
    // Key of the group this item goes under; an item whose group matches no kGroups key is never
    // added.
    const char *group;
    // The literal "-" marks a separator. Trailing spaces are part of the text: "General" padded by
    // 21 becomes 28 characters, "Help Topics" becomes 16, and the tray "Exit" becomes 26.
    QString caption;
    // Command key used for lookup by IndexOfKey. Keys repeat in the table, for example "Exit",
    // "Audio Analyser" and the separator keys such as "st1".
    const char *key;
    // Index into the image list set on the menu; -1 means no image.
    int icon;
    // Pointers, not values, so the flags are read when SetMenus runs. An edition set after that
    // does not change the menus.
    QList<const qint32 *> flags;
};

// Table order is the order items appear within each group. A separator carries the flags of the
// items beside it: the converter separator uses both converter flags, so it is added if either
// converter is. The CD separator checks only the burner and ripper flags, so with only
// g_lIncCDDuplicator at 1 the duplicator is added without the separator before it.
QList<Item> items()
{
    using namespace mdlModes;
    const QString sep = QStringLiteral("-");
    return {
        {"mnuFileTop", QStringLiteral("Remove"), "Remove", 4, {}},
        {"mnuFileTop", sep, "mnuFile(4)", -1, {}},
        {"mnuFileTop", QStringLiteral("Exit"), "Exit", -1, {}},

        {"Tools", sep, "mnuFile(4)", -1, {&g_lIncConverter, &g_lIncACMConverter}},
        {"Tools", QStringLiteral("Audio Converter"), "Audio Converter", 60, {&g_lIncConverter}},
        {"Tools", QStringLiteral("ACM Converter"), "ACM Converter", 61, {&g_lIncACMConverter}},
        {"Tools", sep, "mnuFile(4)", -1, {&g_lIncJoiner, &g_lIncSplitter}},
        {"Tools", QStringLiteral("Audio Joiner"), "Audio Joiner", 64, {&g_lIncJoiner}},
        {"Tools", QStringLiteral("Audio Splitter"), "Audio Splitter", 63, {&g_lIncSplitter}},
        {"Tools", sep, "mnuFile(4)", -1, {&g_lIncAnalyser, &g_lIncRecorder}},
        {"Tools", QStringLiteral("Audio Analyser"), "Audio Analyser", 62, {&g_lIncAnalyser}},
        {"Tools", QStringLiteral("Audio Recorder"), "Audio Recorder", 70, {&g_lIncRecorder}},
        {"Tools", sep, "mnuFile(4)", -1, {&g_lIncCDBurner, &g_lIncCDRipper}},
        {"Tools", QStringLiteral("Audio CD Duplicator"), "Audio CD Duplicator", 83, {&g_lIncCDDuplicator}},
        {"Tools", QStringLiteral("Audio CD Maker"), "Audio CD Maker", 73, {&g_lIncCDBurner}},
        {"Tools", QStringLiteral("Audio CD Ripper"), "Audio CD Ripper", 25, {&g_lIncCDRipper}},
        {"Tools", sep, "mnuFile(4)", -1, {&g_lIncMP3CDMaker, &g_lIncWMACDMaker}},
        {"Tools", QStringLiteral("MP3 CD Maker"), "MP3 CD Maker", 72, {&g_lIncMP3CDMaker}},
        {"Tools", QStringLiteral("WMA CD Maker"), "WMA CD Maker", 72, {&g_lIncWMACDMaker}},
        {"Tools", sep, "mnuFile(4)", -1, {}},
        {"Tools", QStringLiteral("MP3 Tags Editor"), "MP3 Tags Editor", 6, {&g_lIncTagsEditor}},
        {"Tools", sep, "mnuFile(4)", -1, {}},
        {"Tools", QStringLiteral("Text To Speech"), "Text To Speech", 82, {&g_lIncTTS}},
        {"Tools", sep, "mnuFile(4)", -1, {&g_lIncTTS}},
        {"Tools", QStringLiteral("Master Volume"), "Master Volume", 79, {}},
        {"Tools", sep, "mnuFile(4)", -1, {}},
        {"Tools", QStringLiteral("Notes"), "Notes", 8, {}},

        {"Mode", QStringLiteral("Transparent"), "Transparent", 11, {}},
        {"Mode", QStringLiteral("On Top"), "On Top", 53, {}},
        {"Mode", sep, "mnuFile(4)", -1, {}},
        {"Mode", QStringLiteral("Minimize"), "Minimize", 76, {}},
        {"Mode", QStringLiteral("Go to SysTray"), "GoSysTray", 77, {}},
        {"Mode", sep, "mnuFile(4)", -1, {}},
        {"Mode", QStringLiteral("Exit"), "Exit", 78, {}},

        {"Options", QStringLiteral("General") + QString(21, QLatin1Char(' ')), "General", 9, {}},
        {"Options", sep, "Options Line1", -1, {}},
        {"Options", QStringLiteral("Events"), "Events", 10, {}},
        {"Options", QStringLiteral("View"), "View", 11, {}},
        {"Options", sep, "Options Line2", -1, {}},
        {"Options", QStringLiteral("ID3 Tags"), "ID3 Tags", 18, {}},
        {"Options", sep, "Options Line2", -1, {}},
        {"Options", QStringLiteral("Advanced"), "Advanced", 59, {}},

        {"Help", QStringLiteral("Help Topics") + QString(5, QLatin1Char(' ')), "HelpTopic", 12, {}},
        {"Help", QStringLiteral("Support"), "Support", -1, {}},
        {"Help", sep, "mnuFile(4)", -1, {}},
        {"Help", QStringLiteral("About"), "About", 22, {}},

        {"mnuSysTry", QStringLiteral("Exit") + QString(22, QLatin1Char(' ')), "RC Exit", 27, {}},
        {"mnuSysTry", sep, "st1", -1, {}},
        {"mnuSysTry", QStringLiteral("Hide"), "RC Open", -1, {}},

        {"Player", QStringLiteral("System Player"), "Open Default Player", 38, {}},

        {"mnuProjects", QStringLiteral("New Items List"), "New Items List", 48, {}},
        {"mnuProjects", QStringLiteral("Rename Items List"), "Rename Items List", 49, {}},
        {"mnuProjects", QStringLiteral("Remove Items List"), "Remove Items List", 50, {}},
        {"mnuProjects", sep, "st4", -1, {}},
        {"mnuProjects", QStringLiteral("Items List Properties"), "Items List Properties", 51, {}},
        {"mnuProjects", QStringLiteral("Open Destination Folder"), "Open Destination Folder", 4, {}},

        {"mnuFilesList", QStringLiteral("Mark/Unmark All"), "MarkUnmark All", 74, {}},
        {"mnuFilesList", sep, "st1", -1, {}},
        {"mnuFilesList", QStringLiteral("Move Up"), "Move Up", 0, {}},
        {"mnuFilesList", QStringLiteral("Move Down"), "Move Down", 1, {}},
        {"mnuFilesList", sep, "st1", -1, {}},
        {"mnuFilesList", QStringLiteral("Move To First"), "Move To First", 80, {}},
        {"mnuFilesList", QStringLiteral("Move To Last"), "Move To Last", 81, {}},
        {"mnuFilesList", sep, "st1", -1, {}},
        {"mnuFilesList", QStringLiteral("Edit"), "Rename Item", 32, {}},
        {"mnuFilesList", QStringLiteral("Save As..."), "Save As", 5, {}},
        {"mnuFilesList", sep, "st1", -1, {}},
        {"mnuFilesList", QStringLiteral("Audio Analyser"), "Audio Analyser", 62, {&g_lIncAnalyser}},
        {"mnuFilesList", sep, "st1", -1, {&g_lIncAnalyser}},
        {"mnuFilesList", QStringLiteral("Remove Item"), "Remove Item", 3, {}},
        {"mnuFilesList", sep, "ClearLine", -1, {}},
        {"mnuFilesList", QStringLiteral("Remove All"), "Clear the List", 27, {}},
        {"mnuFilesList", sep, "st1", -1, {&g_lIncCDRipper}},
        {"mnuFilesList", QStringLiteral("FreeDB"), "FreeDB", 22, {&g_lIncCDRipper}},

        {"mnuAdd", QStringLiteral("Add Files"), "Add Files", 39, {}},
        {"mnuAdd", sep, "st1", -1, {}},
        {"mnuAdd", QStringLiteral("Add Directories"), "Add Directories", 4, {}},
    };
}

// Decides whether an item is added: true for an empty list, otherwise true only if some flag
// equals exactly 1. For example, {&g_lIncConverter, &g_lIncACMConverter} with values 0 and 1 gives
// true, but a lone flag holding 2 gives false.
bool included(const QList<const qint32 *> &flags)
{
    if (flags.isEmpty())
        return true;
    // Stops at the first flag equal to 1, so the order of flags does not change the result.
    for (const qint32 *flag : flags)
        if (*flag == 1)
            return true;
    return false;
}

// Keyboard shortcuts, shown beside their items. The row commands work while the files grid has
// the focus; the others anywhere in the window.
struct Shortcut {
    // Must equal an Item key; it is resolved to a menu index both when the shortcut is bound and
    // again each time it fires.
    const char *key;
    QKeySequence keys;
    // True parents the action to cGrid1 with a widget-with-children context, so the keys fire only
    // while the grid or a child of it has focus. False binds the action to the whole window.
    bool gridOnly;
};

QList<Shortcut> shortcuts()
{
    return {
        {"Add Files", QKeySequence(Qt::Key_Insert), false},
        {"New Items List", QKeySequence(Qt::CTRL | Qt::Key_N), false},
        {"Rename Items List", QKeySequence(Qt::Key_F2), false},
        {"Items List Properties", QKeySequence(Qt::ALT | Qt::Key_Return), false},
        {"MarkUnmark All", QKeySequence(Qt::CTRL | Qt::Key_M), true},
        {"Move Up", QKeySequence(Qt::CTRL | Qt::Key_Up), true},
        {"Move Down", QKeySequence(Qt::CTRL | Qt::Key_Down), true},
        {"Move To First", QKeySequence(Qt::CTRL | Qt::Key_Home), true},
        {"Move To Last", QKeySequence(Qt::CTRL | Qt::Key_End), true},
        {"Rename Item", QKeySequence(Qt::CTRL | Qt::Key_E), true},
        {"Save As", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), true},
        {"Remove Item", QKeySequence(Qt::Key_Delete), true},
        {"Clear the List", QKeySequence(Qt::SHIFT | Qt::Key_Delete), true},
        {"Notes", QKeySequence(Qt::CTRL | Qt::Key_J), false},
        {"HelpTopic", QKeySequence(Qt::Key_F1), false},
        {"Exit", QKeySequence(Qt::CTRL | Qt::Key_Q), false},
    };
}

} // namespace

// Builds every group and its edition-filtered items in one pass, closes the menu with Finish, and
// only then binds shortcuts, because addShortcuts finds items by key and needs them to exist
// already.
void frmMain::SetMenus()
{
    // The style is turned off while the font is set, then set to g_bMenuXPStyle. Whatever the
    // starting state, the menu ends with the user's option.
    m_cMenu->SetXPStyle(false);
    QFont tahoma(QStringLiteral("Tahoma"));
    m_cMenu->SetFont(tahoma);
    m_cMenu->SetXPStyle(g_bMenuXPStyle);
    m_cMenu->SetImageList(imgMenu);
    const QList<Item> all = items();
    for (const Group &group : kGroups) {
        // The root is added with parent 0 and no image; its returned index becomes the parent of
        // the group's items.
        const int root =
            m_cMenu->AddItem(QLatin1String(group.caption), QString(), 0, 0, -1, false, true, QLatin1String(group.key));
        // Scans the whole item table for each group, keeping table order among the matches.
        for (const Item &item : all)
            if (qstrcmp(item.group, group.key) == 0 && included(item.flags))
                m_cMenu->AddItem(item.caption, QString(), 0, root, item.icon, false, true, QLatin1String(item.key));
        // The root stays in the menu with its items; it is only hidden from the menu's own
        // display.
        if (!group.visible)
            m_cMenu->SetVisible(root, false);
    }
    m_cMenu->Finish(-1);
    addShortcuts();
}

// For each shortcut, shows its keys beside the menu item and creates a QAction that runs the same
// click handler the menu uses.
void frmMain::addShortcuts()
{
    for (const Shortcut &s : shortcuts()) {
        const QString key = QLatin1String(s.key);
        const int index = m_cMenu->IndexOfKey(key);
        // An index of 0 is treated as "key not found", so a shortcut whose command is not in the
        // menu is skipped entirely.
        if (index == 0)
            continue;
        // SetShortcut only labels the item; the QAction below is what reacts to the keys.
        m_cMenu->SetShortcut(index, s.keys);
        QWidget *scope = s.gridOnly ? static_cast<QWidget *>(cGrid1) : static_cast<QWidget *>(this);
        // Parented to scope, so the widget that owns the shortcut also owns the action.
        auto *action = new QAction(scope);
        action->setShortcut(s.keys);
        action->setShortcutContext(s.gridOnly ? Qt::WidgetWithChildrenShortcut : Qt::WindowShortcut);
        // The lambda captures the key, not index, and calls IndexOfKey again on each trigger
        // before passing the result to m_cMenu_Click.
        connect(action, &QAction::triggered, this, [this, key] { m_cMenu_Click(m_cMenu->IndexOfKey(key)); });
        scope->addAction(action);
    }
}
