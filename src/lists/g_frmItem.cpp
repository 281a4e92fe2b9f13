/*
 * Shows the main window's selected files-grid row as name and value pairs. The constructor builds
 * a two-column grid with no header and an OK button. Form_Load then appends one row per listed
 * column, holding the column's header beside that cell's text.
 */
#include "lists/g_frmItem.h"

#include "lists/ItemRow.h"
#include "mainwindow/frmMain.h"
#include "platform/Forms.h"
#include "platform/Twips.h"
#include "platform/cGrid.h"

#include <QPushButton>

using namespace ItemRow;
using platform::MoveTwips;

g_frmItem::g_frmItem()
{
    SetCaption(QStringLiteral("Item Properties"));
    SetUpDialog(6000, 5400);
    cGridProps = new platform::cGrid(this);
    MoveTwips(cGridProps, 120, 120, 5760, 4500);
    cGridProps->AddColumn(QStringLiteral("Name"), QStringLiteral("Name"), 0, -1, 120);
    cGridProps->AddColumn(QStringLiteral("Value"), QStringLiteral("Value"), 0, -1, 240);
    cGridProps->SetHeaderVisible(false);
    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    MoveTwips(cmdOk, 4320, 4800, 1560, 375);
    cmdOk->setDefault(true);
    connect(cmdOk, &QPushButton::clicked, this, &g_frmItem::cmdOk_Click);
}

void g_frmItem::Form_Load()
{
    frmMain *main = platform::Forms::loaded<frmMain>();
    if (!main)
        return;
    platform::cGrid *grid = main->cGrid1;
    // Rows count from 1: below 1 means no row is selected, so the grid stays empty and the window
    // is not centered.
    m_lRow = grid->SelectedRow();
    if (m_lRow < 1)
        return;
    const int shown[] = {COL_ITEM_NAME, COL_TIME,         COL_SIZE,         COL_CREATED,     COL_RANGE,
                         COL_FILE,      COL_TAG_ALBUM,    COL_TAG_ARTIST,   COL_TAG_COMMENT, COL_TAG_GEN,
                         COL_TAG_YEAR,  COL_TAG_TITLE,    COL_TAG_TRACK};
    for (const int column : shown) {
        // Each listed column appends a row. Its header and cell are found through the column's
        // key, so the main grid's column order does not matter.
        const int r = cGridProps->Rows() + 1;
        cGridProps->SetCell(r, 1, grid->ColumnHeader(grid->ColumnIndex(Key(column))));
        cGridProps->SetCell(r, 2, CellByKey(grid, m_lRow, Key(column)));
    }
    CenterOnScreen();
}

void g_frmItem::cmdOk_Click() { Unload(); }
