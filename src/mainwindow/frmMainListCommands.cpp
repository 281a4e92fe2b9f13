// The commands on the items lists of the tree and on the rows of the files grid. Each returns false
// when it stops at a guard, so that the dispatcher leaves the info grid alone.
#include "mainwindow/frmMain.h"

#include "app/g_frmFileCopy.h"
#include "app/mdlCommDialog.h"
#include "app/mdlFunctions.h"
#include "app/mdlOptions.h"
#include "cd/g_frmFreeDB.h"
#include "lists/ItemRow.h"
#include "platform/Forms.h"
#include "platform/MsgBox.h"
#include "platform/Services.h"
#include "platform/cContextMenu.h"
#include "platform/cGrid.h"
#include "platform/cTreeView.h"

#include <QLabel>
#include <QTimer>

using namespace mdlOptions;

using platform::Forms;
using namespace ItemRow;

namespace {
QString blanks(int n)
{
    return QString(n, QLatin1Char(' '));
}
} // namespace

// ---- items lists ---------------------------------------------------------------------------

bool frmMain::cmdAddFiles()
{
    const QString key = selectedKey();
    if (IsCDNode(key)) {
        MsgBox(QStringLiteral("Adding new items to the Audio CD List is not possible.") + blanks(20),
               vbOKOnly | vbInformation);
        return false;
    }
    // a root, or no node at all, has no list to add to
    if (key.isEmpty() || IsMainNode(key))
        return false;
    AddFiles();
    activateWindow();
    return true;
}

bool frmMain::cmdNewItemsList()
{
    if (IsCDNode(selectedKey()))
        return false;
    NewItemsList();
    return true;
}

bool frmMain::cmdRenameItemsList()
{
    const platform::cTreeItem *node = cTreeView1->SelectedItem();
    if (!node || IsMainNode(node->Key()) || node->Text() == QLatin1String("Items Lists"))
        return false;
    // the name is edited in the list properties window
    m_cMenu_Click(m_cMenu->IndexOfKey(QStringLiteral("Items List Properties")));
    return true;
}

bool frmMain::cmdRemoveItemsList()
{
    const QString key = selectedKey();
    if (key.isEmpty() || IsMainNode(key) || IsCDNode(key))
        return false;
    RemoveItemsList();
    return true;
}

bool frmMain::cmdItemsListProperties()
{
    platform::cTreeItem *node = cTreeView1->SelectedItem();
    if (!node || IsMainNode(node->Key()))
        return false;
    ShowItemsListProperties(node);
    return true;
}

bool frmMain::cmdOpenDestinationFolder()
{
    // the folder that holds the lists
    OpenDestFolder(g_sMainFolder);
    return true;
}

// ---- rows of the files grid ----------------------------------------------------------------

bool frmMain::cmdSaveAs()
{
    if (IsCDNode(selectedKey())) {
        MsgBox(QStringLiteral("Nothing to save.") + blanks(20), vbOKOnly | vbInformation);
        return false;
    }
    const int row = cGrid1->SelectedRow();
    if (cGrid1->Rows() == 0 || row < 1)
        return false;
    const QString ext = mdlFunctions::GetFileExt(CellByKey(cGrid1, row, Key(COL_ITEM_NAME)));
    mdlCommDialog::g_OFN.Filter = QStringLiteral("Audio Files (*.") + ext + QStringLiteral(")") + QChar(0)
        + QStringLiteral("*.") + ext + QChar(0);
    mdlCommDialog::g_OFN.Title = QStringLiteral("Save As");
    mdlCommDialog::g_OFN.DefaultExt = ext;
    const mdlCommDialog::OpenFileResult chosen = mdlCommDialog::ShowSave(this, QString(), true);
    if (chosen.Cancelled || chosen.Files.isEmpty())
        return true;
    g_frmFileCopy *copy = Forms::get<g_frmFileCopy>();
    copy->g_sSourceFile = CellByKey(cGrid1, row, Key(COL_FILE));
    copy->g_sDestFile = chosen.Files.first();
    copy->lblFrom->setText(copy->g_sSourceFile);
    copy->lblTo->setText(copy->g_sDestFile);
    copy->tmrStart->start();
    copy->Show(platform::vbModal);
    return true;
}

bool frmMain::cmdRenameItem()
{
    if (cGrid1->Rows() == 0)
        return false;
    releaseOnTop();
    cGrid1_DblClick(cGrid1->SelectedRow(), cGrid1->SelectedCol());
    return true;
}

bool frmMain::cmdMarkUnmarkAll()
{
    MarkAllItems(!IsAnyItemMarked());
    return true;
}

bool frmMain::cmdRemoveItem()
{
    if (IsCDNode(selectedKey())) {
        MsgBox(QStringLiteral("Cannot remove items from Audio CD.") + blanks(20), vbOKOnly | vbInformation);
        return false;
    }
    if (cGrid1->Rows() == 0)
        return false;
    // the rows go 50 ms later, once the menu has closed
    m_sPendingRemove = QStringLiteral("Item");
    tmrRemove->start();
    return true;
}

bool frmMain::cmdClearTheList()
{
    if (cGrid1->Rows() == 0)
        return false;
    m_sPendingRemove = QStringLiteral("All");
    tmrRemove->start();
    return true;
}

bool frmMain::cmdMove(const QString &key)
{
    const qint32 rows = cGrid1->Rows();
    if (rows == 0)
        return false;
    const qint32 sel = cGrid1->SelectedRow();
    if (key == QLatin1String("Move Up") && sel > 1)
        ReplaceRow(-1);
    else if (key == QLatin1String("Move Down") && sel >= 1 && sel < rows)
        ReplaceRow(1);
    else if (key == QLatin1String("Move To First") && rows > 1 && sel >= 1)
        ReplaceRow(1 - sel);
    else if (key == QLatin1String("Move To Last") && rows > 1 && sel >= 1 && sel < rows)
        ReplaceRow(rows - sel);
    // a move or not, the list is written
    SaveGridToFile();
    return true;
}

bool frmMain::cmdFreeDB()
{
    releaseOnTop();
    if (cGrid1->Rows() == 0)
        return false;
    if (!IsCDNode(selectedKey())) {
        MsgBox(QStringLiteral("Select the CD drive to get the information about.") + blanks(18),
               vbOKOnly | vbInformation);
        return false;
    }
    // One lookup at a time: the automatic lookup of a reloaded drive waits for the open one.
    if (m_bLookingUp)
        return false;
    m_bLookingUp = true;
    SetMousePointer(platform::vbHourglass);
    // the drive poll waits too, so a disc swapped meanwhile is not given this disc's titles
    tmrCDs->stop();
    g_frmFreeDB *lookup = Forms::get<g_frmFreeDB>();
    if (lookup->GetFreeDB())
        lookup->Show(platform::vbModal);
    if (IsCDNode(selectedKey()))
        tmrCDs->start();
    m_bLookingUp = false;
    SetMousePointer(platform::vbDefault);
    return true;
}

bool frmMain::cmdOpenDefaultPlayer()
{
    releaseOnTop();
    const int row = cGrid1->SelectedRow();
    const QString file = row >= 1 ? CellByKey(cGrid1, row, Key(COL_FILE)) : QString();
    if (!file.isEmpty())
        platform::Services::Shell().Open(file);
    return true;
}
