// The popup-menu tree: groups, items, keys, captions, icons and the edition's gates; the image
// lists every window takes its pictures from.
#include "mainwindow/frmMainImages.h"
#include "platform/cImageList.h"
#include "support/MainListsFixture.h"

#include <QMenu>

using namespace mdlModes;

namespace {

// The fixture's helpers read the main window's popup-menu tree through m_cMenu. Items are numbered
// from 1 to Count() inclusive, and 0 stands for "none".
class Menus : public fixtures::MainListsTest
{
protected:
    // Collects, in index order, every item whose ParentOf is 0. These are the top-level groups
    // that the tests compare by key.
    QList<int> roots() const
    {
        QList<int> out;
        for (int i = 1; i <= main->m_cMenu->Count(); ++i)
            if (main->m_cMenu->ParentOf(i) == 0)
                out << i;
        return out;
    }
    // "caption|key" of a group's items, in order
    QStringList group(const char *rootKey) const
    {
        QStringList out;
        // IndexOfKey finds the group's root and GroupItems gives its children in order. Joining
        // caption and key with "|" lets one comparison check both, including the keys that
        // separators carry.
        for (int i : main->m_cMenu->GroupItems(main->m_cMenu->IndexOfKey(QLatin1String(rootKey))))
            out << main->m_cMenu->Caption(i) + "|" + main->m_cMenu->KeyAt(i);
        return out;
    }
    // Keeps only the text before the first "|", so a caption that itself held a "|" would be cut
    // short.
    QStringList captions(const char *rootKey) const
    {
        QStringList out;
        for (const QString &item : group(rootKey))
            out << item.section('|', 0, 0);
        return out;
    }
};

// Checks that there are twelve groups in a fixed order and that only the first five roots are
// visible.
TEST_F(Menus, GroupsInOrderWithTheirRootsShownOrHidden)
{
    open();
    QStringList keys, shown;
    for (int root : roots()) {
        keys << main->m_cMenu->KeyAt(root);
        if (main->m_cMenu->Visible(root))
            shown << main->m_cMenu->KeyAt(root);
    }
    EXPECT_EQ(keys,
              QStringList({"mnuFileTop", "mnuEditTop", "Tools", "mnuOptionsTop", "Mode", "Options", "Help", "mnuSysTry",
                           "Player", "mnuProjects", "mnuFilesList", "mnuAdd"}));
    EXPECT_EQ(shown, QStringList({"mnuFileTop", "mnuEditTop", "Tools", "mnuOptionsTop", "Mode"}));
    // Two roots share the caption "Options" (at(3) is mnuOptionsTop, at(5) is Options). A caption
    // alone does not identify a group, which is why the helpers look groups up by key.
    EXPECT_EQ(main->m_cMenu->Caption(roots().at(5)), "Options");
    EXPECT_EQ(main->m_cMenu->Caption(roots().at(3)), "Options");
}

// The expected lists are the menus built under the modes the fixture starts with, before any
// edition flag is changed.
TEST_F(Menus, ThisEditionsItems)
{
    open();
    EXPECT_TRUE(group("mnuEditTop").isEmpty());
    EXPECT_TRUE(group("mnuOptionsTop").isEmpty());
    // Separator keys such as "mnuFile(4)" and "st1" repeat across groups, so keys are not unique
    // within the tree.
    EXPECT_EQ(group("mnuFileTop"), QStringList({"Remove|Remove", "-|mnuFile(4)", "Exit|Exit"}));
    EXPECT_EQ(captions("Tools"),
              QStringList({"-",
                           "Audio Converter",
                           "ACM Converter",
                           "-",
                           "Audio Joiner",
                           "Audio Splitter",
                           "-",
                           "Audio Analyser",
                           "Audio Recorder",
                           "-",
                           "Audio CD Maker",
                           "Audio CD Ripper",
                           "-",
                           "MP3 CD Maker",
                           "WMA CD Maker",
                           "-",
                           "MP3 Tags Editor",
                           "-",
                           "Text To Speech",
                           "-",
                           "Master Volume",
                           "-",
                           "Notes"}));
    EXPECT_EQ(group("Mode"),
              QStringList({"Transparent|Transparent", "On Top|On Top", "-|mnuFile(4)", "Minimize|Minimize",
                           "Go to SysTray|GoSysTray", "-|mnuFile(4)", "Exit|Exit"}));
    // The trailing padding is part of the caption: "General" followed by 21 spaces must match
    // exactly, as must the padded "Help Topics" and "Exit" below.
    EXPECT_EQ(group("Options"),
              QStringList({"General" + QString(21, ' ') + "|General", "-|Options Line1", "Events|Events", "View|View",
                           "-|Options Line2", "ID3 Tags|ID3 Tags", "-|Options Line2", "Advanced|Advanced"}));
    EXPECT_EQ(group("Help"),
              QStringList(
                  {"Help Topics" + QString(5, ' ') + "|HelpTopic", "Support|Support", "-|mnuFile(4)", "About|About"}));
    EXPECT_EQ(group("mnuSysTry"), QStringList({"Exit" + QString(22, ' ') + "|RC Exit", "-|st1", "Hide|RC Open"}));
    EXPECT_EQ(group("Player"), QStringList({"System Player|Open Default Player"}));
    EXPECT_EQ(
        group("mnuProjects"),
        QStringList({"New Items List|New Items List", "Rename Items List|Rename Items List",
                     "Remove Items List|Remove Items List", "-|st4", "Items List Properties|Items List Properties",
                     "Open Destination Folder|Open Destination Folder"}));
    EXPECT_EQ(
        group("mnuFilesList"),
        QStringList({"Mark/Unmark All|MarkUnmark All", "-|st1", "Move Up|Move Up", "Move Down|Move Down", "-|st1",
                     "Move To First|Move To First", "Move To Last|Move To Last", "-|st1", "Edit|Rename Item",
                     "Save As...|Save As", "-|st1", "Audio Analyser|Audio Analyser", "-|st1", "Remove Item|Remove Item",
                     "-|ClearLine", "Remove All|Clear the List", "-|st1", "FreeDB|FreeDB"}));
    EXPECT_EQ(group("mnuAdd"), QStringList({"Add Files|Add Files", "-|st1", "Add Directories|Add Directories"}));

    // no CD duplicator in this edition, anywhere
    EXPECT_EQ(main->m_cMenu->IndexOfKey("Audio CD Duplicator"), 0);
    // The captions are checked too, because an empty key lookup alone would not rule out the
    // caption appearing under some other key.
    for (int i = 1; i <= main->m_cMenu->Count(); ++i)
        EXPECT_NE(main->m_cMenu->Caption(i), "Audio CD Duplicator");
}

TEST_F(Menus, KeysIconsAndTheShownGroup)
{
    open();
    platform::cContextMenu *menu = main->m_cMenu;
    // the first of two items with one key
    EXPECT_EQ(menu->ParentOf(menu->IndexOfKey("Exit")), menu->IndexOfKey("mnuFileTop"));
    // "Audio Analyser" is a key in both Tools and mnuFilesList. Tools comes earlier in the tree,
    // so the lookup lands there, matching the first-match rule shown for Exit.
    EXPECT_EQ(menu->ParentOf(menu->IndexOfKey("Audio Analyser")), menu->IndexOfKey("Tools"));
    EXPECT_EQ(menu->IndexOfKey("Main"), 0);
    EXPECT_EQ(menu->KeyAt(menu->IndexOfKey("Save As")), "Save As");
    // These are indexes into the menu image list, and -1 means the item has no picture. "Clear the
    // List" and "RC Exit" share picture 27.
    const QPair<const char *, int> icons[] = {
        {"Move Up", 0},      {"Remove Item", 3},     {"Notes", 8},    {"ID3 Tags", 18},        {"FreeDB", 22},
        {"Rename Item", 32}, {"Add Files", 39},      {"On Top", 53},  {"Audio CD Ripper", 25}, {"Clear the List", 27},
        {"RC Exit", 27},     {"Text To Speech", 82}, {"Support", -1}, {"RC Open", -1}};
    for (const auto &icon : icons)
        EXPECT_EQ(menu->IconIndex(menu->IndexOfKey(icon.first)), icon.second) << icon.first;
    // No item starts checked, including the Transparent and On Top toggles in Mode.
    for (int i = 1; i <= menu->Count(); ++i)
        EXPECT_FALSE(menu->Checked(i));

    // a shown group offers exactly its items, separators as lines
    QMenu *files = menu->MenuOf(menu->IndexOfKey("Move Up"));
    ASSERT_NE(files, nullptr);
    QStringList shown;
    // Separators are mapped to "-" so the shown actions can be compared directly with captions().
    for (QAction *a : files->actions())
        shown << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(shown, captions("mnuFilesList"));
    // The first action, "Mark/Unmark All", must carry its picture in the shown menu and not only
    // in the tree.
    EXPECT_FALSE(files->actions().first()->icon().isNull());
}

// The menu is built at open(), so each case resets the modes, changes the g_lInc flags and only
// then opens a fresh window.
TEST_F(Menus, EditionGates)
{
    struct Case {
        const char *name;
        std::function<void()> edition;
        const char *rootKey;
        QStringList expected;
    } cases[] = {
        {"every tool out",
         [] {
             // With every tool flag set to 0, Tools keeps only Master Volume, Notes and the three
             // separators given in the expected list.
             for (qint32 *flag : {&g_lIncConverter, &g_lIncJoiner, &g_lIncSplitter, &g_lIncRecorder, &g_lIncAnalyser,
                                  &g_lIncCDBurner, &g_lIncCDRipper, &g_lIncTagsEditor, &g_lIncMP3CDMaker,
                                  &g_lIncWMACDMaker, &g_lIncACMConverter, &g_lIncTTS, &g_lIncCDDuplicator})
                 *flag = 0;
         },
         "Tools",
         {"-", "-", "Master Volume", "-", "Notes"}},
        {"the duplicator alone of the CD tools",
         [] {
             // With burner and ripper off but the duplicator on, the duplicator follows Audio
             // Recorder in that section. The separator and the CD Maker/Ripper lines vanish.
             g_lIncCDBurner = g_lIncCDRipper = 0;
             g_lIncCDDuplicator = 1;
         },
         "Tools",
         {"-",
          "Audio Converter",
          "ACM Converter",
          "-",
          "Audio Joiner",
          "Audio Splitter",
          "-",
          "Audio Analyser",
          "Audio Recorder",
          "Audio CD Duplicator",
          "-",
          "MP3 CD Maker",
          "WMA CD Maker",
          "-",
          "MP3 Tags Editor",
          "-",
          "Text To Speech",
          "-",
          "Master Volume",
          "-",
          "Notes"}},
        {"no analyser, no ripper",
         [] { g_lIncAnalyser = g_lIncCDRipper = 0; },
         "mnuFilesList",
         {"Mark/Unmark All", "-", "Move Up", "Move Down", "-", "Move To First", "Move To Last", "-", "Edit",
          "Save As...", "-", "Remove Item", "-", "Remove All"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // InitModes restores the default flags before each case, so one case's edition does not
        // leak into the next.
        mdlModes::InitModes();
        c.edition();
        open();
        EXPECT_EQ(captions(c.rootKey), c.expected);
        // Unloading the forms lets the next open() build a new window with a new menu.
        testenv::UnloadAllForms();
    }
    // Restores the default flags for the tests that run after this one.
    mdlModes::InitModes();
}

TEST_F(Menus, EveryPictureInUseIsThere)
{
    using frmMainImages::List;
    open();
    // These are the number of slots in each image list the window draws from.
    const QPair<List, int> counts[] = {{List::Menu, 85}, {List::Grid, 5}, {List::Player, 4}, {List::General, 30}};
    for (const auto &count : counts) {
        EXPECT_EQ(frmMainImages::Count(count.first), count.second);
        for (int index : frmMainImages::Indexes(count.first))
            EXPECT_FALSE(frmMainImages::Icon(count.first, index).isNull()) << int(count.first) << " " << index;
    }
    EXPECT_EQ(main->imgMenu->Count(), 85);
    EXPECT_EQ(main->imgGrid->Count(), 5);
    // The grid list has 5 slots but only 0, 1, 3 and 4 are in use. Count reports slots, while
    // Indexes reports the pictures that are used.
    EXPECT_EQ(frmMainImages::Indexes(List::Grid), QList<int>({0, 1, 3, 4}));
    // every item's picture
    for (int i = 1; i <= main->m_cMenu->Count(); ++i) {
        // Items with IconIndex -1 have no picture and are skipped.
        if (main->m_cMenu->IconIndex(i) >= 0) {
            EXPECT_FALSE(main->imgMenu->Icon(main->m_cMenu->IconIndex(i)).isNull())
                << main->m_cMenu->KeyAt(i).toStdString();
        }
    }
}

} // namespace
