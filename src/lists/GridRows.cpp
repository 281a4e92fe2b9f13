/*
 * Row helpers for item grids: copying rows to a tool's grid, summing time and size, bolding,
 * marking, moving and removing rows. A row is marked when its COL_INC cell shows ICON_MARKED, and
 * every bMarkedOnly filter checks that same icon. Rows and columns count from 1. Writes that span
 * many rows turn redraw off first and back on after, so the grid repaints once.
 */
#include "lists/GridRows.h"

#include "app/mdlFunctions.h"
#include "app/mdlMain.h"
#include "lists/ItemRow.h"
#include "platform/cGrid.h"
#include "platform/cStatusBar.h"

#include <QFont>

using platform::cGrid;
using namespace ItemRow;

namespace GridRows {

namespace {
bool isMarked(const cGrid *grid, int row)
{
    // The mark column is looked up by key on each call, so it is found wherever it sits in a grid.
    return grid->CellIcon(row, grid->ColumnIndex(ItemRow::Key(ItemRow::COL_INC))) == ItemRow::ICON_MARKED;
}

QFont rowFont(bool bold)
{
    // All cells share one font, Tahoma 8 pt, and differ only in weight.
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    f.setBold(bold);
    return f;
}
} // namespace

qint32 CopyGridRows(cGrid *source, cGrid *dest, bool bMarkedOnly)
{
    // When there is nothing to copy, the function returns before redraw is turned off, so dest is
    // left as it was.
    if (!source || !dest || source->Rows() == 0)
        return 0;
    dest->SetRedraw(false);
    const int destInc = dest->ColumnIndex(ItemRow::Key(ItemRow::COL_INC));
    const int lastCol = source->Columns();
    if (bMarkedOnly) {
        int n = 0;
        for (int row = 1; row <= source->Rows(); ++row) {
            if (!isMarked(source, row))
                continue;
            // n counts only marked rows, so marked source rows 2 and 5 land in dest rows 1 and 2,
            // with no mark written.
            ++n;
            // Columns are copied by index, not key, so dest must share the source's column layout;
            // copying starts at column 2.
            for (int col = 2; col <= lastCol; ++col)
                dest->SetCell(n, col, source->CellText(row, col));
        }
        // A row is selected only when at least one was copied.
        if (n > 0)
            dest->SetSelectedRow(1);
    } else {
        const int srcInc = source->ColumnIndex(ItemRow::Key(ItemRow::COL_INC));
        for (int row = 1; row <= source->Rows(); ++row) {
            // In this mode each row's mark icon travels with it, set into dest's own mark column.
            dest->SetCell(row, destInc, QString(), ItemRow::ICON_CELL_FORMAT, source->CellIcon(row, srcInc));
            for (int col = 2; col <= lastCol; ++col)
                dest->SetCell(row, col, source->CellText(row, col));
        }
        dest->SetSelectedRow(1);
    }
    dest->SetRedraw(true);
    // Always 0, whether or not anything was copied.
    return 0;
}

qint64 TotalSeconds(const cGrid *grid, bool bMarkedOnly)
{
    qint64 sum = 0;
    for (int row = 1; row <= grid->Rows(); ++row) {
        if (bMarkedOnly && !isMarked(grid, row))
            continue;
        // Whole items ("1") count by their h:m:s time, and others by their range length in
        // seconds.
        if (ItemRow::CellByKey(grid, row, ItemRow::Key(ItemRow::COL_RANGE_ALL)) == QLatin1String("1")) {
            sum += mdlFunctions::TimeToSeconds(ItemRow::CellByKey(grid, row, ItemRow::Key(ItemRow::COL_TIME)));
        } else {
            bool ok = false;
            const double length =
                ItemRow::CellByKey(grid, row, ItemRow::Key(ItemRow::COL_RANGE_LENGTH_TIME)).toDouble(&ok);
            if (ok)
                sum = mdlFunctions::RoundHalfEven(double(sum) + length);
        }
    }
    return sum;
}

QString GetTotalTime(const cGrid *grid, bool bMarkedOnly)
{
    return QString::number(TotalSeconds(grid, bMarkedOnly));
}

qint64 TotalBytes(const cGrid *grid, bool bMarkedOnly)
{
    // 64-bit: lists of large files pass 2 GiB easily
    qint64 sum = 0;
    for (int row = 1; row <= grid->Rows(); ++row) {
        if (bMarkedOnly && !isMarked(grid, row))
            continue;
        bool ok = false;
        const qint64 bytes = ItemRow::CellByKey(grid, row, ItemRow::Key(ItemRow::COL_BYTES_SIZE)).toLongLong(&ok);
        // Sizes that are unparseable, zero or negative add nothing.
        if (ok && bytes > 0)
            sum += bytes;
    }
    return sum;
}

QString GetTotalSize(const cGrid *grid, bool bMarkedOnly)
{
    return mdlMain::FormatByteCount(TotalBytes(grid, bMarkedOnly));
}

void SetRowBold(cGrid *grid, qint32 lRow, bool bBold)
{
    // A row number outside the grid does nothing.
    if (lRow < 1 || lRow > grid->Rows())
        return;
    const QFont f = rowFont(bBold);
    for (int col = 1; col <= grid->Columns(); ++col)
        grid->SetCellFont(lRow, col, f);
}

void SetRowUnBold(cGrid *grid)
{
    // Every cell of every row goes back to normal weight, whichever row was bold.
    const QFont f = rowFont(false);
    grid->SetRedraw(false);
    for (int row = 1; row <= grid->Rows(); ++row)
        for (int col = 1; col <= grid->Columns(); ++col)
            grid->SetCellFont(row, col, f);
    grid->SetRedraw(true);
}

qint64 SetToolTotals(platform::cStatusBar *toolStatus, const cGrid *files)
{
    // Only marked rows count; the seconds are narrowed to qint32 for FormatHMS but returned in
    // full.
    const qint64 seconds = TotalSeconds(files, true);
    toolStatus->SetPanelText(QStringLiteral("Total Time"),
                             QStringLiteral("Total Time: ") + mdlFunctions::FormatHMS(qint32(seconds)));
    toolStatus->SetPanelText(QStringLiteral("Total Size"), QStringLiteral("Total Size: ") + GetTotalSize(files, true));
    return seconds;
}

qint32 MarkedCount(const cGrid *grid)
{
    qint32 n = 0;
    for (int row = 1; row <= grid->Rows(); ++row)
        if (isMarked(grid, row))
            ++n;
    return n;
}

bool IsAnyItemMarked(const cGrid *grid)
{
    // Stops at the first marked row instead of counting them all as MarkedCount does.
    for (int row = 1; row <= grid->Rows(); ++row)
        if (isMarked(grid, row))
            return true;
    return false;
}

void MarkAllItems(cGrid *grid, bool bMark)
{
    const int inc = grid->ColumnIndex(Key(COL_INC));
    // An index below 1 is taken as no mark column, and the grid is left untouched.
    if (inc < 1)
        return;
    grid->SetRedraw(false);
    for (int row = 1; row <= grid->Rows(); ++row)
        grid->SetCellIcon(row, inc, bMark ? ICON_MARKED : ICON_UNMARKED);
    grid->SetRedraw(true);
}

void ToggleMark(cGrid *grid, qint32 row)
{
    const int inc = grid->ColumnIndex(Key(COL_INC));
    if (inc < 1 || row < 1 || row > grid->Rows())
        return;
    // Any icon other than ICON_MARKED counts as unmarked, so such a row becomes marked.
    grid->SetCellIcon(row, inc, grid->CellIcon(row, inc) == ICON_MARKED ? ICON_UNMARKED : ICON_MARKED);
}

qint32 ReplaceRow(cGrid *grid, qint32 lMove)
{
    const int selected = grid->SelectedRow();
    const int target = selected + lMove;
    // No selection (below 1) or a target outside the grid does nothing; with row 3 selected and
    // lMove -1, rows 3 and 2 swap and row 2 is selected.
    if (selected < 1 || target < 1 || target > grid->Rows())
        return 0;
    grid->SetRedraw(false);
    grid->SwapRows(selected, target, 1);
    grid->SetSelectedRow(target);
    grid->SetRedraw(true);
    return 0;
}

qint32 RemoveSelectedRows(cGrid *grid)
{
    // the selection is read once, before any row goes, and the rows all leave in one pass
    const QList<int> rows = grid->SelectedRows();
    grid->SetRedraw(false);
    grid->RemoveRows(rows);
    grid->SetRedraw(true);
    // The count is of the selection as read before any row was removed.
    return qint32(rows.size());
}

} // namespace GridRows
