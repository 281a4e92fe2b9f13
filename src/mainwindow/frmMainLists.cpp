// The lists tree, the list files and the files grid with its rows.
#include "mainwindow/frmMain.h"

#include "app/mdlFileSystem.h"
#include "app/mdlFunctions.h"
#include "app/mdlModes.h"
#include "app/mdlOptions.h"
#include "engines/CdRipperEngine.h"
#include "engines/PlayerEngine.h"
#include "lists/GridRows.h"
#include "lists/ItemRow.h"
#include "lists/ItemMeasurer.h"
#include "lists/ItemsListFile.h"
#include "lists/ItemsListSync.h"
#include "lists/CdTrackRows.h"
#include "lists/g_frmDirProperties.h"
#include "tags/g_frmItem.h"
#include "lists/g_frmStat.h"
#include "lists/mdlTree.h"
#include "app/mdlCommDialog.h"
#include "app/mdlOnTop.h"
#include "app/mdlSupportedFormats.h"
#include "platform/MsgBox.h"
#include "platform/Forms.h"
#include "platform/InputHold.h"
#include "platform/Twips.h"
#include "platform/ProgressBarControl.h"
#include "platform/cContextMenu.h"
#include "platform/cGrid.h"
#include "platform/cStatusBar.h"
#include "platform/cTreeView.h"

#include <QApplication>
#include <QLineEdit>
#include <QFile>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QLabel>
#include <QTimer>

using namespace mdlModes;
using namespace mdlOptions;

using platform::Forms;
using platform::MoveTwips;
using platform::PixelsToTwips;
using platform::TwipsToPixels;
using namespace ItemRow;

// ---- the files grid ------------------------------------------------------------------------

void frmMain::SetGridColumns(platform::cGrid *grid)
{
    // ItemRow lays out the columns of the files grid; the grid then takes the window's image list
    // imgGrid, the one its cell icons are drawn from.
    ItemRow::SetGridColumns(grid, false);
    grid->SetImageList(imgGrid);
}

qint32 frmMain::GetTypeIconIndex(const QString &typeText) const
{
    return ItemRow::GetTypeIconIndex(typeText);
}

// Hands the two grids to GridRows and returns its result; the same module serves the totals, bold
// and mark members below, each of them given cGrid1.
qint32 frmMain::CopyGridRows(platform::cGrid *source, platform::cGrid *dest, bool bMarkedOnly)
{
    return GridRows::CopyGridRows(source, dest, bMarkedOnly);
}

QString frmMain::GetTotalTime(bool bMarkedOnly) const
{
    return GridRows::GetTotalTime(cGrid1, bMarkedOnly);
}
QString frmMain::GetTotalSize(bool bMarkedOnly) const
{
    return GridRows::GetTotalSize(cGrid1, bMarkedOnly);
}
void frmMain::SetRowBold(qint32 lRow, bool bBold)
{
    GridRows::SetRowBold(cGrid1, lRow, bBold);
}
void frmMain::SetRowUnBold()
{
    GridRows::SetRowUnBold(cGrid1);
}
qint32 frmMain::GetMarkedItemsCount() const
{
    return GridRows::MarkedCount(cGrid1);
}

// ---- list files ----------------------------------------------------------------------------

bool frmMain::IsMainNode(const QString &key) const
{
    // A root node's key begins with "##MAIN"; the test is case-sensitive and looks only at that
    // prefix.
    return key.startsWith(QLatin1String("##MAIN"));
}
bool frmMain::IsCDNode(const QString &key) const
{
    // A drive node's key begins with "##CD"; the key of an items list is a file path instead.
    return key.left(4) == QLatin1String("##CD");
}
QString frmMain::GetCDNameNode(const QString &key) const
{
    // The two characters after the "##CD" prefix: a key "##CDE:" gives "E:", which
    // GetSelectedCDDriveIndex compares with the first two characters of each drive name.
    return key.mid(4, 2);
}

// True only for a selected node whose key is neither empty, a root nor a drive. Such a key is the
// list file's full path, as setTree builds it, so path receives the file to save.
bool frmMain::selectedNodeIsItemsList(QString *path) const
{
    platform::cTreeItem *node = cTreeView1->SelectedItem();
    if (!node)
        return false;
    const QString key = node->Key();
    if (key.isEmpty() || IsMainNode(key) || IsCDNode(key))
        return false;
    if (path)
        *path = key;
    return true;
}

namespace {
// The items named, in quotes: the first few, then how many more.
QString itemNames(const QStringList &items)
{
    // Five items a, b, c, d and e read "a", "b", "c" and 2 more.
    constexpr int kNamed = 3;
    QStringList quoted;
    for (const QString &item : items.mid(0, kNamed))
        quoted << QLatin1Char('"') + item + QLatin1Char('"');
    QString text = quoted.join(QStringLiteral(", "));
    if (items.size() > kNamed)
        text += QStringLiteral(" and ") + QString::number(items.size() - kNamed) + QStringLiteral(" more");
    return text;
}

// What a save kept of an item that one copy removed or both changed, for the status bar.
QString mergeNote(const ItemsListSync::Saved &saved)
{
    // Each non-empty set adds one sentence. When all three are empty the result is empty, and
    // saveList then leaves the status bar as it is.
    QStringList notes;
    if (!saved.keptHere.isEmpty())
        notes << QStringLiteral("Kept ") + itemNames(saved.keptHere)
                + QStringLiteral(": changed here, removed by another copy.");
    if (!saved.keptThere.isEmpty())
        notes << QStringLiteral("Kept ") + itemNames(saved.keptThere)
                + QStringLiteral(": removed here, changed by another copy.");
    if (!saved.conflicts.isEmpty())
        notes << QStringLiteral("Kept this copy's change of ") + itemNames(saved.conflicts)
                + QStringLiteral(": another copy changed it too.");
    return notes.join(QLatin1Char(' '));
}

// The name of the list of that file, as its node shows it.
QString listName(const platform::cTreeView *tree, const QString &path)
{
    // Where no node has that key, the file name without its extension stands in: ".../Rock.lst"
    // gives "Rock".
    const platform::cTreeItem *node = tree->Node(path);
    return node ? node->Text() : mdlFunctions::RemoveExtension(mdlFunctions::GetFileName(path));
}

// Why a save wrote nothing, as a sentence goes on after "could not be saved: "; empty where it
// has no cause to name.
QString whyNotSaved(const ItemsListSync::Saved &saved, const QString &path)
{
    using Failure = ItemsListSync::Saved::Failure;
    // A busy lock comes first and is told in ListFileLock's words, whatever failure the save also
    // reports.
    if (saved.busy)
        return ListFileLock::BusyText();
    switch (saved.failure) {
    case Failure::FolderNotWritable:
        return QStringLiteral("the folder \"") + mdlFunctions::GetFolderPart(path)
            + QStringLiteral("\" cannot be written");
    case Failure::DiskFull: return QStringLiteral("the disk is full");
    case Failure::Other:
    // For these two causes the save carries its own wording in failureText.
    case Failure::LockFileShut: return saved.failureText;
    case Failure::None: break;
    }
    return QString();
}

// What saves a change a save could not write, as the message that says why ends.
QString whenSaved(const ItemsListSync::Saved &saved)
{
    using Failure = ItemsListSync::Saved::Failure;
    // a cause that stays until someone mends it: no next change alone saves the list
    const QString once = saved.busy                   ? QString()
        : saved.failure == Failure::FolderNotWritable ? QStringLiteral("the folder can be written")
        : saved.failure == Failure::DiskFull          ? QStringLiteral("the disk has room")
        : saved.failure == Failure::LockFileShut      ? QStringLiteral("that file can be opened")
                                                      : QString();
    // Busy, or any other cause, can clear by itself, so only the next change is named. A cause
    // that stays names what must change first, then the three moments that retry, and then freedBy
    // when the save gave one.
    if (once.isEmpty())
        return QStringLiteral("Your change is kept here and is saved with your next change to the list.");
    const QString when = QStringLiteral("Your change is kept here and is saved once ") + once
        + QStringLiteral(": with your next change to the list, when another list is shown, or at exit.");
    return saved.freedBy.isEmpty() ? when : when + QLatin1Char(' ') + saved.freedBy;
}

// What a save of the shown list met that the user has to know. notWritten: why the list could
// not be written, when that is told here.
void tellOfSave(const ItemsListSync::Saved &saved, const QString &name, const QString &notWritten)
{
    // Up to four separate messages, in this order. One save can raise several of them, for example
    // a change that both conflicted and recreated the file.
    if (!notWritten.isEmpty())
        MsgBox(QStringLiteral("The items list '") + name + QStringLiteral("' could not be saved: ") + notWritten
                   + QStringLiteral(". ") + whenSaved(saved),
               vbOKOnly | vbExclamation);
    if (saved.unreadable)
        MsgBox(QStringLiteral("The items list '") + name
                   + QStringLiteral("' was changed by another program and can no longer be read as an items list. "
                                    "Your change was not saved, and the file is left as it is."),
               vbOKOnly | vbExclamation);
    if (!saved.conflicts.isEmpty()) {
        // With 13 conflicts the message lists ten names, one per line, followed by "and 3 more".
        constexpr int kNamed = 10;
        QString names = saved.conflicts.mid(0, kNamed).join(QStringLiteral("\r\n"));
        if (saved.conflicts.size() > kNamed)
            names +=
                QStringLiteral("\r\nand ") + QString::number(saved.conflicts.size() - kNamed) + QStringLiteral(" more");
        MsgBox(QStringLiteral("Another copy of ") + g_sProductName
                   + QStringLiteral(" changed these items of the list '") + name + QStringLiteral("' too:\r\n\r\n")
                   + names + QStringLiteral("\r\n\r\nWhere both changed the same detail, your change was kept."),
               vbOKOnly | vbInformation);
    }
    if (saved.recreated)
        MsgBox(QStringLiteral("The items list '") + name
                   + QStringLiteral(
                       "' had been deleted or renamed by another program. It was saved again with its items."),
               vbOKOnly | vbInformation);
}
} // namespace

// A full save of the shown list: not while repainting, and written even when the file is
// unchanged. It is true when nothing selected is an items list.
bool frmMain::SaveGridToFile()
{
    return saveGrid(false);
}

// With a root, a drive or no node selected there is nothing to write. Both flags are cleared and
// success is reported, so callers carry on as after a save.
bool frmMain::saveGrid(bool repainting, bool onlyIfChanged)
{
    QString path;
    if (!selectedNodeIsItemsList(&path)) {
        m_bListTookIn = false;
        m_bSaveSaidWhy = false;
        return true;
    }
    return saveList(path, repainting, onlyIfChanged, true);
}

// Clears both flags first, so that the early return for an unreadable list also leaves them false
// for the callers that read them.
bool frmMain::saveList(const QString &path, bool repainting, bool onlyIfChanged, bool tellWhyNot)
{
    m_bListTookIn = false;
    m_bSaveSaidWhy = false;
    // the grid of a list that could not be read holds none of its items: keep the file
    if (!m_sUnreadableList.isEmpty() && m_sUnreadableList == path)
        return false;
    // a change no save could write yet is written, whatever the file holds
    if (path == m_sUnsavedList)
        onlyIfChanged = false;
    // items another copy added are measured while the windows repaint: neither this one nor a
    // window that saves through it (the item window) may change the list meanwhile
    const platform::InputHold hold(this);
    // The rollbacks below restore m_bSavingList and m_sListWork on every return. While they hold,
    // listWorkUnderWay is true and listLockWait can name this save in its waiting text.
    const platform::InputHold holdCaller(QApplication::activeModalWidget());
    const QScopedValueRollback<bool> saving(m_bSavingList, true);
    const QScopedValueRollback<QString> work(
        m_sListWork, QStringLiteral("Saving '") + listName(cTreeView1, path) + QLatin1Char('\''));
    // Everything after this reads only this result and the pending-change members.
    const ItemsListSync::Saved saved =
        m_listSync->Save(cGrid1, path, ConverterEngine1, g_bCopyID3FromSource, repainting, onlyIfChanged);
    // DoClearTheList reads this to decide whether the grid must be reloaded from the file.
    m_bListTookIn = saved.tookIn;
    platform::cTreeItem *node = cTreeView1->Node(path);
    QString now = path;
    // The save found the file under another name. The node's key and text, the title and the
    // pending path all follow it, so later lookups by path (Node, listName) still find the node.
    if (!saved.movedTo.isEmpty()) {
        now = saved.movedTo;
        if (m_sUnsavedList == path)
            m_sUnsavedList = now;
        if (node) {
            node->SetKey(now);
            node->SetText(mdlFunctions::RemoveExtension(mdlFunctions::GetFileName(now)));
            lblListName->setText(node->Text());
        }
    }
    // The name is taken after the key update, so the messages name the list as its node now shows
    // it.
    const QString name = listName(cTreeView1, now);
    if (saved.unreadable)
        m_sUnreadableList = now;
    // The grid now also holds another copy's items, so the empty hint, both info displays and the
    // status bar are brought up to date.
    if (saved.tookIn) {
        if (cGrid1->Rows() == 0)
            ShowEmptyListHint(QStringLiteral("Add or Drag and Drop audio items to here."));
        else
            picEmptyMsg->hide();
        DisplayGridInfoStatusBar();
        GetFileInfoToGridInfo();
        cStatusBar1->SetPanelText(QStringLiteral("Main"),
                                  QStringLiteral("Another copy's changes to this list were taken in."));
    }
    // This is set after the taken-in text, so a merge note replaces that text in the status bar.
    const QString note = mergeNote(saved);
    if (!note.isEmpty())
        cStatusBar1->SetPanelText(QStringLiteral("Main"), note);
    // What waits to be saved is a change another copy's turn or the disk kept from the file. A
    // list that turned unreadable, or whose name something else took, is never written over. A
    // look for another copy's change alone (onlyIfChanged) that could not be had kept no change.
    const QString why = whyNotSaved(saved, now);
    // the user knows already when the list waits for the same cause: told once until it changes
    const bool toldBefore = !why.isEmpty() && m_sUnsavedList == now && m_sUnsavedWhy == why;
    // A failed full save marks this path as pending, which turns the node italic and sets the
    // status note. A write, or a list found unreadable, clears the mark for this path. A failed
    // onlyIfChanged look changes neither.
    if (!why.isEmpty() && !onlyIfChanged)
        setUnsaved(now, why, saved.freedBy);
    else if ((saved.written || saved.unreadable) && m_sUnsavedList == now)
        setUnsaved(QString());
    // True when the cause was told or was already known. With "the disk is full" twice in a row,
    // the second save shows no message (toldBefore) but still sets this flag.
    m_bSaveSaidWhy = tellWhyNot && !why.isEmpty() && !onlyIfChanged;
    tellOfSave(saved, name, m_bSaveSaidWhy && !toldBefore ? why : QString());
    // An unreadable list always gets its own message from tellOfSave, so it counts as said.
    m_bSaveSaidWhy = m_bSaveSaidWhy || saved.unreadable;
    // Only a real write returns true; the unreadable guard and every failure return false.
    return saved.written;
}

// At most one list is pending. Moving the mark to another path, or clearing it, takes the italic
// and tooltip off the old node. The status text resets to "Ready." only while it still shows the
// old note, so a newer message stays. The same path keeps its marks and takes the new why and
// freedBy.
void frmMain::setUnsaved(const QString &path, const QString &why, const QString &freedBy)
{
    if (!m_sUnsavedList.isEmpty() && m_sUnsavedList != path) {
        if (platform::cTreeItem *node = cTreeView1->Node(m_sUnsavedList)) {
            node->SetItalic(false);
            node->setToolTip(0, QString());
        }
        if (cStatusBar1->PanelText(QStringLiteral("Main")) == m_sUnsavedNote)
            cStatusBar1->SetPanelText(QStringLiteral("Main"), QStringLiteral("Ready."));
    }
    m_sUnsavedList = path;
    m_sUnsavedWhy = why;
    m_sUnsavedFreedBy = freedBy;
    if (path.isEmpty())
        return;
    platform::cTreeItem *node = cTreeView1->Node(path);
    if (node) {
        node->SetItalic(true);
        node->setToolTip(0, QStringLiteral("Your change to this list is not saved yet."));
    }
    m_sUnsavedNote =
        QStringLiteral("The items list '") + listName(cTreeView1, path) + QStringLiteral("' is not saved.");
    cStatusBar1->SetPanelText(QStringLiteral("Main"), m_sUnsavedNote);
}

// Writes the status text of a lock wait. While waiting, it names the work under way, for example
// "Saving 'Rock': waiting for another copy of ...". After a wait that gave up while a change is
// pending, the pending note comes back.
void frmMain::listLockWait(bool waiting, bool got)
{
    const QString waitedFor = QStringLiteral("another copy of ") + g_sProductName;
    QString text;
    if (waiting)
        text = (m_sListWork.isEmpty() ? QStringLiteral("Waiting") : m_sListWork + QStringLiteral(": waiting"))
            + QStringLiteral(" for ") + waitedFor + QStringLiteral(", which is saving the lists of this folder...");
    else if (got)
        text = QStringLiteral("The wait for ") + waitedFor + QStringLiteral(" is over.");
    else if (!m_sUnsavedList.isEmpty())
        text = m_sUnsavedNote; // still so: what waited says why in a message of its own
    else
        text = QStringLiteral("Gave up waiting for ") + waitedFor + QLatin1Char('.');
    cStatusBar1->SetPanelText(QStringLiteral("Main"), text);
}

// Each pass is a full, silent save (tellWhyNot false), since the question here says why. The loop
// ends when the save writes, when the pending mark goes (an unreadable list clears it) or when
// asking is not allowed.
void frmMain::SaveUnsavedList(bool programEnds, bool canAsk)
{
    while (!m_sUnsavedList.isEmpty()) {
        const QString unsaved = m_sUnsavedList; // the save may change the member
        if (saveList(unsaved, true, false, false) || m_sUnsavedList.isEmpty() || !canAsk)
            return;
        // where it is now, should another copy have renamed it
        const QString path = m_sUnsavedList;
        const QString freedBy = m_sUnsavedFreedBy;
        const int answer = MsgBox(QStringLiteral("The items list '") + listName(cTreeView1, path)
                                      + QStringLiteral("' could not be saved: ") + m_sUnsavedWhy + QLatin1Char('.')
                                      + (freedBy.isEmpty() ? QString() : QLatin1Char(' ') + freedBy)
                                      + QStringLiteral("\r\n\r\nDo you want to try again? If you choose No, your "
                                                       "change to the list is discarded."),
                                  vbYesNo | vbExclamation);
        // Yes repeats the loop. When the save named what frees the file, the loop first waits up
        // to the lock wait time for the lock file to open.
        if (answer == vbYes) {
            // a lock file shut to this user is waited for as a busy lock is, not tried again at once
            if (!freedBy.isEmpty()) {
                const platform::InputHold hold(this);
                cStatusBar1->SetPanelText(QStringLiteral("Main"),
                                          QStringLiteral("Saving '") + listName(cTreeView1, path)
                                              + QStringLiteral("': waiting for its folder's lock file to open..."));
                ListFileLock::WaitUntilOpen(path, m_listSync->LockWaitMs(), ListFileLock::KeepWindowsGoing);
                cStatusBar1->SetPanelText(QStringLiteral("Main"), m_sUnsavedNote);
            }
            continue;
        }
        // No drops the pending change.
        setUnsaved(QString());
        // the grid shows the list as its file holds it again, and so does its properties window
        // where that is open on it (the grid may be on its way to another list)
        if (!programEnds && (selectedKey() == path || propertiesShow(path))) {
            LoadItemsListFile(path);
            countInProperties(path);
        }
        return;
    }
}

// The same wait time bounds the lock waits of saves, renames, removals and the retry above.
void frmMain::SetListLockWaitMs(int ms)
{
    m_listSync->SetLockWaitMs(ms);
}

// Forwards to ItemsListFile.
QString frmMain::GetTagValue(const QString &tag, const QString &record) const
{
    return ItemsListFile::GetTagValue(tag, record);
}

// True during a load, a save or an add through g_frmStat. tmrRemove_Timer and tmrCDs_Timer wait
// while it holds.
bool frmMain::listWorkUnderWay() const
{
    return m_bLoadingList || m_bSavingList || g_frmStat::Adding();
}

void frmMain::LoadItemsListFile(const QString &path)
{
    // The load lets the event loop run: the window repaints, but takes no clicks, keys or drops
    // until the grid holds the whole list.
    const platform::InputHold hold(this);
    const QScopedValueRollback<bool> loading(m_bLoadingList, true);
    SetMousePointer(platform::vbHourglass);
    // The old list's rows go first, so a load that finds nothing leaves an empty grid.
    cGrid1->Clear();
    cGrid1->SetRedraw(false);
    cGrid1->SetRedraw(true);
    cGrid1->SetImageList(imgGrid);
    // While this bar shows, cTreeView1_NodeClick ignores clicks, so another list cannot be loaded
    // into the grid mid-load.
    prgStatus->show();
    cGrid1->SetRedraw(false);

    // a file this user may not read loads as empty: the save's look at it (ItemsListSync) keeps it
    // from being written over, and says why
    m_sUnreadableList.clear();

    // The callback receives the current row and the record count, and resets the bar's maximum on
    // each call.
    const auto result = m_listSync->Load(cGrid1, path, ConverterEngine1, mdlOptions::g_bCopyID3FromSource,
                                         [this](int row, int records) {
                                             prgStatus->SetMax(records);
                                             prgStatus->SetValue(row);
                                         });
    if (result.tooLarge) {
        // shown as empty, so it must never be written over
        m_sUnreadableList = path;
        MsgBox(QStringLiteral("The items list file \"") + path
                   + QStringLiteral(
                       "\" is too large to be an items list (over 64 MB). It was not loaded and is left as it is."),
               vbOKOnly | vbExclamation);
    }
    // An empty grid turns redraw back on before the hint covers it. Otherwise the last or the
    // first row is selected, as the option says.
    if (cGrid1->Rows() == 0) {
        cGrid1->SetRedraw(true);
        ShowEmptyListHint(QStringLiteral("Add or Drag and Drop audio items to here."));
    } else {
        picEmptyMsg->hide();
        lblAddorDrag->setText(QStringLiteral("Insert an Audio CD to the CD drive."));
        lblAddorDrag->adjustSize();
        cGrid1->SetRedraw(true);
        cGrid1->SetSelectedRow(mdlOptions::g_bSelectTheLastItem ? cGrid1->Rows() : 1);
        cStatusBar1->SetPanelText(QStringLiteral("Main"), QStringLiteral("Ready."));
    }
    GetFileInfoToGridInfo();
    DisplayGridInfoStatusBar();
    // Hiding the bar makes the tree take clicks again.
    prgStatus->hide();
    SetMousePointer(platform::vbDefault);
}

// adjustSize fits the label to its new text; raise keeps the panel above the grid it covers.
void frmMain::ShowEmptyListHint(const QString &hint)
{
    lblAddorDrag->setText(hint);
    lblAddorDrag->adjustSize();
    picEmptyMsg->show();
    picEmptyMsg->raise();
}

// ---- info grid and summary -----------------------------------------------------------------

void frmMain::SetGridInfoColumns()
{
    // The info grid is two columns of name/value pairs, with no header and no selection, and only
    // shows data.
    cGridInfo->AddColumn(QStringLiteral("Name"), QStringLiteral("Name"), 0, -1, 70);
    cGridInfo->AddColumn(QStringLiteral("Value"), QStringLiteral("Value"), 0, -1, 130);
    cGridInfo->SetRowHeight(20);
    cGridInfo->SetGridLines(true);
    cGridInfo->SetupFlagB = true;
    cGridInfo->SetupFlagC = true;
    cGridInfo->SetupFlagE = false;
    cGridInfo->SetHeaderVisible(false);
    cGridInfo->setSelectionMode(QAbstractItemView::NoSelection);
}

// It is cleared first, so an empty list leaves the info grid empty.
void frmMain::GetFileInfoToGridInfo()
{
    cGridInfo->Clear();
    if (cGrid1->Rows() == 0)
        return;
    cGridInfo->SetRedraw(false);
    const int row = cGrid1->SelectedRow();
    // When no row is selected (row < 1), every cell reads empty.
    const auto cell = [&](int column) { return row >= 1 ? CellByKey(cGrid1, row, Key(column)) : QString(); };
    const QString file = cell(COL_FILE);
    // DescribeInPlayer returns 0 when the player opened the file. Only then is the row's bitrate
    // passed to ShownBitrate.
    const bool opened = DescribeInPlayer(file) == 0;
    // One channel shows as MONO; any other count, or no engine, shows as STEREO.
    const QString channels =
        PlayerEngine1 && PlayerEngine1->Channels() == 1 ? QStringLiteral("MONO") : QStringLiteral("STEREO");
    const QPair<QString, QString> rows[] = {
        {QStringLiteral("File Name"), cell(COL_ITEM_NAME)},
        {QStringLiteral("Total Time"), cell(COL_TIME)},
        {QStringLiteral("File Size"), cell(COL_SIZE)},
        {QStringLiteral("Created"), cell(COL_CREATED)},
        {QStringLiteral("Format"), mdlFunctions::GetFileExt(file).toUpper()},
        {QStringLiteral("Samples"), PlayerEngine1 ? QString::number(PlayerEngine1->Samples()) : QString()},
        {QStringLiteral("Bitrate"),
         PlayerEngine1 ? ShownBitrate(opened ? cell(COL_BITRATE) : QString(), PlayerEngine1->Bitrate()) : QString()},
        {QStringLiteral("Channels"), channels},
        {QStringLiteral("Item"), row >= 1 ? QString::number(row) : QString()},
    };
    // Each pair goes into a new last row, so the nine rows appear in the array's order.
    for (const auto &pair : rows) {
        const int r = cGridInfo->Rows() + 1;
        cGridInfo->SetCell(r, 1, pair.first);
        cGridInfo->SetCell(r, 2, pair.second);
    }
    cGridInfo->SetRedraw(true);
    SetMousePointer(platform::vbDefault);
}

// For 12 rows the panel reads "12 Items, <total size>, <hh:mm:ss>"; an empty grid reads a fixed "0
// Items, 0 KB, 00:00:00". An open properties window for the selected list then copies it.
void frmMain::DisplayGridInfoStatusBar()
{
    const QString key = QStringLiteral("Items List Properties");
    const QString text = cGrid1->Rows() == 0 ? QStringLiteral("0") + QStringLiteral(" Items, 0 KB, 00:00:00")
                                             : QString::number(cGrid1->Rows()) + QStringLiteral(" Items, ")
            + GetTotalSize(false) + QStringLiteral(", ") + TwoDigitHMS(GridRows::TotalSeconds(cGrid1, false));
    cStatusBar1->SetPanelText(key, text);
    countInProperties(selectedKey());
}

// True only while a properties window is loaded for exactly this key; an empty key never matches.
bool frmMain::propertiesShow(const QString &key) const
{
    const g_frmDirProperties *properties = Forms::loaded<g_frmDirProperties>();
    return properties && !key.isEmpty() && properties->m_sNodeKey == key;
}

// This copies the status panel, so it must run after DisplayGridInfoStatusBar has set that panel.
void frmMain::countInProperties(const QString &key)
{
    // what the grid holds now, as the status bar counts it
    if (propertiesShow(key))
        Forms::loaded<g_frmDirProperties>()->lblContain->setText(
            cStatusBar1->PanelText(QStringLiteral("Items List Properties")));
}

void frmMain::cGrid1_SelectionChange(int, int)
{
    GetFileInfoToGridInfo();
}
// Turns redraw back on whenever the grid asks for a redraw.
void frmMain::cGrid1_RedrawNeeded(int)
{
    cGrid1->SetRedraw(true);
}

// m_sPendingRemove says which removal waits: "Item" or "All".
void frmMain::tmrRemove_Timer()
{
    // a removal asked for just before a load or an add began waits for its end
    if (listWorkUnderWay()) {
        // The timer is started again, so the check repeats at the next tick until the work has
        // ended.
        tmrRemove->start();
        return;
    }
    // Stopped before the removal, whose questions run their own event loop, so it cannot fire
    // again meanwhile.
    tmrRemove->stop();
    if (m_sPendingRemove == QLatin1String("All"))
        ClearTheList();
    else if (m_sPendingRemove == QLatin1String("Item"))
        RemoveItems();
}

// Empty when no node is selected, which the guards treat like a root.
QString frmMain::selectedKey() const
{
    const platform::cTreeItem *node = cTreeView1->SelectedItem();
    return node ? node->Key() : QString();
}

// ---- the lists tree ------------------------------------------------------------------------

QString frmMain::GetNewItemsListFileName(const QString &Folder) const
{
    // Forwards to mdlTree.
    return mdlTree::GetNewItemsListFileName(Folder);
}

void frmMain::setTree()
{
    // A pending change is saved while the tree that keys it still stands. The root pointers are
    // cleared because Clear deletes the nodes they point at.
    SaveUnsavedList();
    cTreeView1->Clear();
    mdlTree::g_nodItemsListsRoot = nullptr;
    mdlTree::g_nodAudioCDsRoot = nullptr;
    const QString folder = g_sMainFolder;
    ItemsListSync::RemoveStaleParts(folder);
    // A folder with no ordinary file in it is created (CreateFolderPath returns 0) and given one
    // new list file, so the tree never starts with no list.
    if (!folder.isEmpty() && !mdlTree::FolderHasOrdinaryFile(folder) && mdlFunctions::CreateFolderPath(folder) == 0)
        mdlTree::CreateListFile(folder + GetNewItemsListFileName(folder));
    // Each list node is keyed by its full path, folder plus file name; that key is what
    // LoadItemsListFile and the saves use.
    if (g_lIncItemsList == 1) {
        platform::cTreeItem *root =
            cTreeView1->AddNode(mdlTree::ItemsListsRootKey(folder), QStringLiteral("Items Lists"), 17, 17);
        mdlTree::g_nodItemsListsRoot = root;
        for (const QString &name : mdlTree::ListFileNames(folder))
            cTreeView1->AddNode(folder + name, mdlFunctions::RemoveExtension(name), 42, 43, root);
        // A root with no list expands nothing and switches label editing on, so the user can name
        // a list.
        if (root && root->ChildCount() > 0)
            root->SetExpanded(true);
        else
            SetLabelEdit(true);
    }
    if (g_lIncCDRipper == 1) {
        // There is one child per drive, in the engine's drive order, showing the drive name's
        // first two characters. tmrCDs_Timer relies on that order.
        platform::cTreeItem *cds = cTreeView1->AddNode(mdlTree::AudioCDsRootKey(), QStringLiteral("Audio CDs"), 71, 71);
        mdlTree::g_nodAudioCDsRoot = cds;
        const qint32 drives = CdRipperEngine1 ? CdRipperEngine1->DriveCount() : 0;
        for (qint32 i = 0; i < drives; ++i) {
            const QString name = CdRipperEngine1->DriveName(i);
            cTreeView1->AddNode(mdlTree::DriveNodeKey(name), name.left(2), 25, 25, cds);
        }
        if (cds)
            cds->SetExpanded(true);
    }
    // Applies the current label-edit mode, which may have just been switched on above, to every
    // node added here.
    SetLabelEdit(m_bLabelEdit);
}

void frmMain::cTreeView1_NodeClick(platform::cTreeItem *node)
{
    // a load under way, or files being added, keep the grid as it is
    if (!node || !prgStatus->isHidden() || g_frmStat::Adding())
        return;
    // A pending change is saved before the grid moves to another list.
    SaveUnsavedList();
    const QString key = node->Key();
    // A root click only empties the grid: nothing is loaded and playback goes on.
    if (IsMainNode(key)) {
        cGrid1->Clear();
        return;
    }
    StopPlay();
    node->SetSelected(true);
    lblListName->setText(node->Text());
    // The drive poll runs only while a drive node is shown.
    tmrCDs->stop();
    if (IsCDNode(key)) {
        tmrCDs->start();
        LoadAudioCDTracks(GetCDNameNode(key));
        // A list load refreshes the info grid itself; the CD path needs this extra call.
        GetFileInfoToGridInfo();
    } else {
        LoadItemsListFile(key);
    }
}

// Both the tree's edit triggers and each node's editable flag follow on, so either one alone is
// not enough to switch editing.
void frmMain::SetLabelEdit(bool on)
{
    m_bLabelEdit = on;
    cTreeView1->setEditTriggers(on ? QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                                   : QAbstractItemView::NoEditTriggers);
    for (platform::cTreeItem *node : cTreeView1->Nodes())
        node->setFlags(on ? node->flags() | Qt::ItemIsEditable : node->flags() & ~Qt::ItemIsEditable);
}

// Makes this one node editable, even while label editing is off elsewhere.
void frmMain::StartLabelEdit(platform::cTreeItem *node)
{
    if (!node)
        return;
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    node->SetSelected(true);
    cTreeView1->editItem(node);
}

// A queued call with zero delay, so the new editor opens after the closing one is gone.
void frmMain::restartLabelEdit(const QString &key)
{
    // the editor that reported is still closing: open the next one afterwards
    QTimer::singleShot(0, this, [this, key] { StartLabelEdit(cTreeView1->Node(key)); });
}

void frmMain::listNodeEdited(const QString &newText)
{
    // The node being edited is the current item. Its text changes only when
    // cTreeView1_AfterLabelEdit does not cancel.
    auto *node = static_cast<platform::cTreeItem *>(cTreeView1->currentItem());
    if (!node)
        return;
    bool cancel = false;
    cTreeView1_AfterLabelEdit(node, newText, cancel);
    if (!cancel && node->Text() != newText)
        node->SetText(newText);
}

// Empty text reopens the editor. A legal new name that no other file has, even in another letter
// case, renames the file. A taken name gets a message and a new edit; an illegal name gets a new
// edit only. Every refusal cancels, so the old text stays.
void frmMain::cTreeView1_AfterLabelEdit(platform::cTreeItem *node, const QString &NewString, bool &Cancel)
{
    if (!node) {
        Cancel = true;
        return;
    }
    const QString key = node->Key();
    if (IsCDNode(key) || IsMainNode(key))
        return;
    if (NewString.isEmpty()) {
        restartLabelEdit(key);
        Cancel = true;
        return;
    }
    if (NewString == node->Text())
        return;
    if (mdlFunctions::IsLegalFileName(NewString)) {
        const QString newPath = mdlTree::ListPathNamed(key, NewString);
        if (!mdlTree::NameExistsIgnoringCase(newPath)) {
            QString refusal;
            if (!RenameItemsList(node, NewString, &refusal)) {
                // nothing changes: the node, its key and the title keep the old name
                MsgBox(refusal, vbOKOnly | vbInformation);
                Cancel = true;
                return;
            }
            // Reloads the grid from the renamed file; the node's key is the new path by now.
            cTreeView1_NodeClick(node);
            return;
        }
        MsgBox(QStringLiteral("The Items List '") + NewString
                   + QStringLiteral("' already exists. Please select a different name."),
               vbOKOnly | vbInformation);
    }
    restartLabelEdit(key);
    Cancel = true;
}

void frmMain::ListFileRenamed(const QString &from, const QString &to)
{
    // Tells the list sync of the new path so that its own state follows the file.
    m_listSync->Renamed(from, to);
}

bool frmMain::RenameItemsList(platform::cTreeItem *node, const QString &name, QString *refusal)
{
    const QString key = node->Key();
    const QString newPath = mdlTree::ListPathNamed(key, name);
    QString why;
    {
        // This scope ends before the follow-up below, so the save of a pending change is not shown
        // as "Renaming".
        const QScopedValueRollback<QString> work(m_sListWork,
                                                 QStringLiteral("Renaming '") + node->Text() + QLatin1Char('\''));
        // the rename comes first: a change no save wrote yet stays in the grid whatever it meets
        if (!mdlTree::RenameListFile(key, newPath, &why, m_listSync->LockWaitMs())) {
            *refusal = QStringLiteral("The items list '") + node->Text() + QStringLiteral("' could not be renamed: ")
                + why + QLatin1Char('.');
            if (m_sUnsavedList == key)
                *refusal += QStringLiteral(" Your change to the list is kept here.");
            return false;
        }
    }
    // The sync is told, and the node rekeyed, only after the file itself has been renamed.
    ListFileRenamed(key, newPath);
    node->SetKey(newPath);
    node->SetText(name);
    // the title shows the loaded node: it changes only when that is the node renamed
    if (node->Selected())
        lblListName->setText(name);
    // A pending change moves to the new path and is saved there at once.
    if (m_sUnsavedList == key) {
        setUnsaved(newPath, m_sUnsavedWhy, m_sUnsavedFreedBy);
        SaveUnsavedList();
    }
    return true;
}

void frmMain::ShowListsFolder()
{
    setTree();
    const QList<platform::cTreeItem *> nodes = cTreeView1->Nodes();
    // The second node in Nodes() order, or null when there are fewer than two. A main node there
    // means the folder has no list to open.
    platform::cTreeItem *first = nodes.value(1);
    if (first && !IsMainNode(first->Key())) {
        cTreeView1_NodeClick(first);
        return;
    }
    // no list to show: nothing of the old folder's list stays in the grid
    if (first)
        first->SetSelected(true);
    // Nothing from the previous folder stays: the grid, title, info grid and counts are all reset.
    cGrid1->Clear();
    lblListName->clear();
    ShowEmptyListHint(QStringLiteral("Add or Drag and Drop audio items to here."));
    GetFileInfoToGridInfo();
    DisplayGridInfoStatusBar();
}

void frmMain::NewItemsList()
{
    const QString folder = g_sMainFolder;
    // The first root node is the parent of the new list. With no folder or no tree, nothing is
    // done.
    platform::cTreeItem *root = cTreeView1->RootNodes().value(0);
    if (folder.isEmpty() || !root)
        return;
    // A pending change is saved before another list takes the grid.
    SaveUnsavedList();
    mdlFunctions::CreateFolderPath(folder);
    const QString name = GetNewItemsListFileName(folder);
    QString why;
    // When the file cannot be made, the reason comes from CreateListFile and no node is added.
    if (!mdlTree::CreateListFile(folder + name, &why)) {
        MsgBox(why, vbOKOnly | vbInformation);
        return;
    }
    platform::cTreeItem *node = cTreeView1->AddNode(folder + name, mdlFunctions::RemoveExtension(name), 42, 43, root);
    if (!node)
        return;
    root->SetExpanded(true);
    node->SetSelected(true);
    // Loads the new empty list, then opens the editor on its name.
    cTreeView1_NodeClick(node);
    SetLabelEdit(true);
    StartLabelEdit(node);
}

void frmMain::RemoveItemsList()
{
    platform::cTreeItem *root = mdlTree::g_nodItemsListsRoot;
    platform::cTreeItem *node = cTreeView1->SelectedItem();
    // With fewer than two lists nothing is removed, so the folder always keeps at least one list.
    if (!root || !node || root->ChildCount() < 2)
        return;
    if (IsMainNode(node->Key()) || IsCDNode(node->Key()))
        return;
    const QString key = node->Key();
    // What another copy put into the list since is shown before the question (a change of this
    // copy's that no save wrote yet is saved with it). A look that cannot be had changes nothing
    // and says nothing: the removal below meets the same cause and says it.
    saveList(key, false, true, false);
    // Two items give three parts, so the question is asked; a list with no "<ITEM>" goes without
    // it.
    if (mdlFunctions::ReadTextFile(key).split(QStringLiteral("<ITEM>")).size() > 1) {
        const int answer = MsgBox(QStringLiteral("This operation will erase all the items under the '")
                                      + mdlFunctions::GetFileName(key) + QStringLiteral("', are you sure?"),
                                  vbYesNo | vbInformation);
        if (answer != vbYes)
            return;
    }
    QString why;
    {
        const QScopedValueRollback<QString> work(m_sListWork,
                                                 QStringLiteral("Removing '") + node->Text() + QLatin1Char('\''));
        // Waits up to the lock wait time for another copy's lock; if that fails, the file, the
        // node and any pending change all stay.
        if (!mdlTree::RemoveListFile(key, &why, m_listSync->LockWaitMs())) {
            MsgBox(QStringLiteral("The items list '") + node->Text() + QStringLiteral("' could not be removed: ") + why
                       + QLatin1Char('.'),
                   vbOKOnly | vbExclamation);
            return;
        }
    }
    // gone, and so is any change of it that waited to be saved: nothing writes it again
    if (m_sUnsavedList == key)
        setUnsaved(QString());
    // The root kept at least one list, so its last remaining child is shown in place of the
    // removed one.
    cTreeView1->RemoveNode(node);
    if (platform::cTreeItem *last = root->Child(root->ChildCount() - 1))
        cTreeView1_NodeClick(last);
}

// ---- adding files --------------------------------------------------------------------------

void frmMain::addPathsToList(QStringList &paths)
{
    // g_frmStat puts the paths into cGrid1 and is unloaded afterwards. The save runs with
    // repainting on, because many new rows can take the disk some time.
    g_frmStat *stat = Forms::get<g_frmStat>();
    stat->AddFilesToList(paths, cGrid1, this, false);
    Forms::unload<g_frmStat>();
    // thousands of new rows take the disk a while to write
    saveGrid(true);
    DisplayGridInfoStatusBar();
}

void frmMain::AddFiles()
{
    // The window is taken off the top (onTop false) before the file dialog opens.
    bool onTop = false;
    mdlOnTop::SetFormOnTop(this, onTop);
    mdlCommDialog::g_OFN.Filter = mdlSupportedFormats::GetSupportedFilesFilter();
    mdlCommDialog::g_OFN.Title = QStringLiteral("Add audio files");
    const mdlCommDialog::OpenFileResult chosen = mdlCommDialog::ShowOpen(this, true);
    if (chosen.Cancelled)
        return;
    QStringList paths;
    // Folder and name are joined with exactly one slash. Missing and zero-byte files are left out.
    for (const QString &name : chosen.Files) {
        const QString path =
            chosen.Folder.endsWith(QLatin1Char('/')) ? chosen.Folder + name : chosen.Folder + QLatin1Char('/') + name;
        if (QFileInfo(path).size() > 0 && mdlFileSystem::FileExists(path))
            paths << path;
    }
    addPathsToList(paths);
}

void frmMain::cGrid1_OLEDragDrop(const QMimeData *Data)
{
    // Drops are taken only onto a selected items list; roots, drives and no selection ignore them.
    const QString key = selectedKey();
    if (!Data || key.isEmpty() || IsCDNode(key) || IsMainNode(key))
        return;
    QStringList paths;
    for (const QUrl &url : Data->urls()) {
        // only files of this machine; hidden entries are not taken
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        if (info.exists() && info.size() > 0 && !info.fileName().startsWith(QLatin1Char('.')))
            paths << info.absoluteFilePath();
    }
    addPathsToList(paths);
}

// ---- marks, moves and removal --------------------------------------------------------------

void frmMain::cGrid1_MouseDown(int Button, int, qint64 X, qint64 Y)
{
    // A right click (Button 2) on a grid with rows opens the menu at the mouse. X and Y are in
    // twips and are turned into pixels, then into screen points.
    const int rows = cGrid1->Rows();
    if (Button == 2 && rows >= 1) {
        const QPoint at = cGrid1->viewport()->mapToGlobal(QPoint(TwipsToPixels(X), TwipsToPixels(Y)));
        m_cMenu->Popup(at.x(), at.y(), m_cMenu->IndexOfKey(QStringLiteral("MarkUnmark All")));
        return;
    }
    // Clicks more than 300 twips from the grid's left edge go no further.
    if (rows == 0 || X > 300)
        return;
    LoadSelectedItemToPlayer();
    const int row = cGrid1->SelectedRow();
    // Data tracks (ICON_DATA) cannot be marked.
    if (row < 1 || cGrid1->CellIcon(row, cGrid1->ColumnIndex(Key(COL_TYPE))) == ICON_DATA)
        return;
    // A click in column 1 toggles the mark and writes the list.
    if (cGrid1->SelectedCol() == 1) {
        GridRows::ToggleMark(cGrid1, row);
        SaveGridToFile();
    }
}

bool frmMain::IsAnyItemMarked() const
{
    return GridRows::IsAnyItemMarked(cGrid1);
}

void frmMain::MarkAllItems(bool bMark)
{
    // Every row takes bMark, and the list is written right away.
    GridRows::MarkAllItems(cGrid1, bMark);
    SaveGridToFile();
}

qint32 frmMain::ReplaceRow(qint32 lMove)
{
    // Moves the selected row by lMove rows: from row 4, cmdMove's "Move To First" passes 1 - 4 =
    // -3.
    return GridRows::ReplaceRow(cGrid1, lMove);
}

void frmMain::stopPlaybackForRemoval()
{
    // Stopping also clears the bold of the playing row.
    if (PlayerEngine1 && PlayerEngine1->IsPlaying()) {
        StopPlay();
        SetRowUnBold();
    }
}

void frmMain::RemoveItems()
{
    stopPlaybackForRemoval();
    if (g_bConfirmErase) {
        // The question names only the selected row's item, even when GridRows removes more than
        // one row.
        const platform::cTreeItem *node = cTreeView1->SelectedItem();
        const QString question = QStringLiteral("This operation will erase the ")
            + CellByKey(cGrid1, cGrid1->SelectedRow(), Key(COL_ITEM_NAME)) + QStringLiteral(" under the '")
            + (node ? node->Text() : QString()) + QStringLiteral("'.") + QStringLiteral("\r\n\r\n")
            + QStringLiteral("Continue?");
        if (MsgBox(question, vbYesNo | vbInformation) != vbYes)
            return;
    }
    // Selection stays at the same index within the new bounds: removing row 5 of 5 leaves four
    // rows, and qBound(1, 5, 4) selects row 4.
    const int selected = cGrid1->SelectedRow();
    GridRows::RemoveSelectedRows(cGrid1);
    if (cGrid1->Rows() > 0)
        cGrid1->SetSelectedRow(qBound(1, selected, cGrid1->Rows()));
    else
        cGrid1->Clear();
    SaveGridToFile();
    DisplayGridInfoStatusBar();
    GetFileInfoToGridInfo();
    if (cGrid1->Rows() == 0) {
        picEmptyMsg->show();
        picEmptyMsg->raise();
    } else {
        picEmptyMsg->hide();
    }
}

void frmMain::ClearTheList()
{
    if (cGrid1->Rows() == 0)
        return;
    stopPlaybackForRemoval();
    // If playback still runs after the stop, the list is kept.
    if (PlayerEngine1 && PlayerEngine1->IsPlaying())
        return;
    const platform::cTreeItem *node = cTreeView1->SelectedItem();
    const QString question = QStringLiteral("This operation will erase all the items under the '")
        + (node ? node->Text() : QString()) + QStringLiteral("' list.") + QStringLiteral("\r\n\r\n")
        + QStringLiteral("Are you sure?");
    if (MsgBox(question, vbYesNo | vbExclamation) != vbYes)
        return;
    DoClearTheList();
}

void frmMain::DoClearTheList()
{
    platform::cTreeItem *node = cTreeView1->SelectedItem();
    // the items shown go; what another copy added since stays, and shows (an unreadable list's
    // items were never shown, so they are not the user's to clear here)
    cGrid1->Clear();
    // The empty grid is saved; items that another copy added meanwhile come back as taken in.
    saveGrid(false);
    cGrid1->SetRedraw(true);
    // A pending change would be lost by a reload, so only the empty view is shown.
    if (!m_sUnsavedList.isEmpty()) {
        // a reload would bring back from the file what the clear took away
        ShowEmptyListHint(QStringLiteral("Add or Drag and Drop audio items to here."));
        DisplayGridInfoStatusBar();
        GetFileInfoToGridInfo();
    } else if (node && !m_bListTookIn) {
        cTreeView1_NodeClick(node);
    }
}

void frmMain::cGrid1_DblClick(qint32 Row, qint32)
{
    // Rows outside 1..Rows(), such as the header or no selection, are ignored.
    if (Row < 1 || Row > cGrid1->Rows())
        return;
    if (cGrid1->CellIcon(Row, cGrid1->ColumnIndex(Key(COL_TYPE))) == ICON_DATA) {
        MsgBox(QStringLiteral("Cannot edit a data track.") + QString(36, QLatin1Char(' ')), vbOKOnly | vbInformation);
        return;
    }
    SetMousePointer(platform::vbHourglass);
    g_frmItem *item = Forms::get<g_frmItem>();
    SetMousePointer(platform::vbDefault);
    item->Show(platform::vbModal);
}

void frmMain::cGridInfo_DblClick()
{
    cGrid1_DblClick(cGrid1->SelectedRow(), cGrid1->SelectedCol());
}

// The player describes the selected file for the info grid and the length label. A selection
// reaches here several times (the row, then a click in its mark column, or another cell of the
// same row): the file is opened again only when it is another file or has changed on disk.
qint32 frmMain::DescribeInPlayer(const QString &file)
{
    // Without an engine the result is -1. The cache key is the path, size and modified time, so a
    // file rewritten on disk is opened again.
    if (!PlayerEngine1)
        return -1;
    const QFileInfo info(file);
    const DescribedFile now{file, info.size(), info.lastModified()};
    if (m_described && *m_described == now)
        return m_describedResult;
    // 0 means opened, as the callers read it.
    m_describedResult = PlayerEngine1->OpenFile(file);
    m_described = now;
    return m_describedResult;
}

void frmMain::LoadSelectedItemToPlayer()
{
    if (cGrid1->Rows() == 0 || !PlayerEngine1)
        return;
    const QString file = CellByKey(cGrid1, cGrid1->SelectedRow(), Key(COL_FILE));
    // A playing file is never replaced by the selection.
    if (file.isEmpty() || PlayerEngine1->IsPlaying())
        return;
    if (!mdlFileSystem::FileExists(file) || DescribeInPlayer(file) != 0)
        return;
    lbTotalLengthSec->setText(PlayerEngine1->FormatSeconds(PlayerLengthSeconds(cGrid1->SelectedRow())));
    lbTotalLengthSec->adjustSize();
    lblCurrentPositionSec->setText(QStringLiteral("0:00:00"));
    lblCurrentPositionSec->adjustSize();
}

// The player's length of the row's file; where the player could not tell it without reading the
// whole file on the window's thread, the row's, as the list's measurer measured it.
qint32 frmMain::PlayerLengthSeconds(qint32 row) const
{
    // The engine's length when above zero; otherwise the row's time text. The result is rounded
    // half to even, so 187.5 gives 188 and 186.5 gives 186.
    const double seconds = PlayerEngine1->LengthSeconds() > 0
        ? PlayerEngine1->LengthSeconds()
        : double(mdlFunctions::TimeToSeconds(CellByKey(cGrid1, row, Key(COL_TIME))));
    return qint32(platform::RoundHalfEven(seconds));
}

void frmMain::OpenDestFolder(QString sDir)
{
    // A trailing slash is ensured. A user who declines to create the folder gets nothing opened.
    if (!sDir.endsWith(QLatin1Char('/')))
        sDir += QLatin1Char('/');
    if (mdlFunctions::OfferToCreateFolder(sDir) == mdlFunctions::FolderOffer::Declined)
        return;
    mdlFunctions::OpenFolder(this, sDir);
}

// ---- list properties -----------------------------------------------------------------------

void frmMain::ShowItemsListProperties(platform::cTreeItem *node)
{
    if (!node)
        return;
    // The fields are filled before the root check. The "Items Lists" root unloads the window again
    // without showing it.
    g_frmDirProperties *properties = Forms::get<g_frmDirProperties>();
    properties->txtFolderName->setText(node->Text());
    properties->lblContain->setText(cStatusBar1->PanelText(QStringLiteral("Items List Properties")));
    properties->txtPath->setPlainText(node->Key());
    // propertiesShow and countInProperties find the window by this key.
    properties->m_sNodeKey = node->Key();
    if (node->Text() == QLatin1String("Items Lists")) {
        Forms::unload<g_frmDirProperties>();
        return;
    }
    properties->bEditFolderName = true;
    properties->txtFolderName->setEnabled(true);
    properties->Show(platform::vbModeless);
}

void frmMain::lblListName_Click()
{
    const platform::cTreeItem *node = cTreeView1->SelectedItem();
    if (!node || IsMainNode(node->Key()))
        return;
    // Same as choosing "Items List Properties" in the menu.
    m_cMenu_Click(m_cMenu->IndexOfKey(QStringLiteral("Items List Properties")));
}

// ---- CD drives as lists --------------------------------------------------------------------

qint32 frmMain::GetSelectedCDDriveIndex(const QString &) const
{
    // The argument is not used; the drive comes from the selected node. No node or no engine gives
    // -1. No name match gives 0, and several matches give the last of them.
    const platform::cTreeItem *node = cTreeView1->SelectedItem();
    if (!node || !CdRipperEngine1)
        return -1;
    const QString drive = GetCDNameNode(node->Key());
    qint32 index = 0;
    for (qint32 i = 0; i < CdRipperEngine1->DriveCount(); ++i)
        if (CdRipperEngine1->DriveName(i).left(2) == drive)
            index = i;
    return index;
}

void frmMain::LoadAudioCDTracks(const QString &drive)
{
    const QString insert = QStringLiteral("Insert an Audio CD to the CD drive.");
    SetMousePointer(platform::vbHourglass);
    const qint32 d = GetSelectedCDDriveIndex(drive);
    cGrid1->Clear();
    // No drive node or no engine: the hint and an empty count are shown, and the user is told
    // there is no CD.
    if (d < 0) {
        // no drive node to read
        ShowEmptyListHint(insert);
        DisplayGridInfoStatusBar();
        prgStatus->hide();
        SetMousePointer(platform::vbDefault);
        MsgBox(QStringLiteral("There is no CD in the drive."), vbOKOnly | vbInformation);
        return;
    }
    cGrid1->SetRedraw(false);
    // A drive that cannot be selected, or a disc that is not audio, leaves the grid empty.
    if (CdRipperEngine1->SelectDrive(d)) {
        if (!CdRipperEngine1->IsAudioCD()) {
            cGrid1->Clear();
        } else {
            prgStatus->SetMax(CdRipperEngine1->TrackCount());
            prgStatus->show();
            CdTrackRows::AddTrackRows(cGrid1, CdRipperEngine1, drive,
                                      [this](qint32 track, qint32) { prgStatus->SetValue(track); });
        }
    }
    cGrid1->SetRedraw(true);
    if (cGrid1->Rows() > 0) {
        picEmptyMsg->hide();
        cGrid1->SetSelectedRow(g_bSelectTheLastItem ? cGrid1->Rows() : 1);
        cStatusBar1->SetPanelText(QStringLiteral("Main"), QStringLiteral("Ready."));
        DisplayGridInfoStatusBar();
        // Starts a lookup through the menu's "FreeDB" entry, just as a click on it would.
        if (g_bAutoFreeDB)
            m_cMenu_Click(m_cMenu->IndexOfKey(QStringLiteral("FreeDB")));
    } else {
        ShowEmptyListHint(insert);
    }
    DisplayGridInfoStatusBar();
    prgStatus->hide();
    SetMousePointer(platform::vbDefault);
}

void frmMain::tmrCDs_Timer()
{
    platform::cTreeItem *root = mdlTree::g_nodAudioCDsRoot;
    // No poll while a list is loaded, saved or added, or while ItemMeasurer is busy.
    if (!root || !CdRipperEngine1 || listWorkUnderWay() || ItemMeasurer::Busy())
        return;
    const int n = root->ChildCount();
    // Child i - 1 belongs to drive i - 1, as setTree added them in the engine's order.
    for (int i = 1; i <= n; ++i) {
        const qint32 d = i - 1;
        const QString name = CdRipperEngine1->DriveName(d);
        const QString key = mdlTree::DriveNodeKey(name);
        if (!CdRipperEngine1->SelectDrive(d))
            continue;
        platform::cTreeItem *child = root->Child(i - 1);
        if (!child)
            continue;
        const bool selected = selectedKey() == key;
        // A disc with tracks loads into an empty grid of the selected drive; a drive without
        // tracks clears a grid that still shows its rows.
        if (CdRipperEngine1->TrackCount() > 0) {
            if (selected && cGrid1->Rows() == 0)
                cTreeView1_NodeClick(child);
            continue;
        }
        if (selected && cGrid1->Rows() > 0)
            cTreeView1_NodeClick(child);
        // The drive's node text goes back to its two-character name.
        child->SetText(name.left(2));
    }
}

void frmMain::SelectFirstAudioCD()
{
    platform::cTreeItem *root = mdlTree::g_nodAudioCDsRoot;
    if (!root || !CdRipperEngine1)
        return;
    // Opens the first drive, in tree order, that holds tracks.
    for (int i = 1; i <= root->ChildCount(); ++i) {
        if (CdRipperEngine1->SelectDrive(i - 1) && CdRipperEngine1->TrackCount() > 0) {
            cTreeView1_NodeClick(root->Child(i - 1));
            return;
        }
    }
}

void frmMain::CdRipperEngine1_Error(qint32 Code, const QString &Text)
{
    // Text "Read failed" with Code 5 shows "Read failed (5)".
    MsgBox(Text + QStringLiteral(" (") + QString::number(Code) + QStringLiteral(")"), vbOKOnly);
}
