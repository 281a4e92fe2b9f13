#pragma once
#include <QString>
#include <QtGlobal>

namespace platform {
class cGrid;
class cStatusBar;
} // namespace platform

// Handing rows to a tool window, totals, and the playing row's bold type.
namespace GridRows {

// Marked rows packed from row 1 without marks, or (bMarkedOnly false) every row with its mark.
qint32 CopyGridRows(platform::cGrid *source, platform::cGrid *dest, bool bMarkedOnly);

// Whole seconds of all (or the marked) rows: "Time" of whole items, the range length of the others.
qint64 TotalSeconds(const platform::cGrid *grid, bool bMarkedOnly);
QString GetTotalTime(const platform::cGrid *grid, bool bMarkedOnly);

// Bytes of all (or the marked) rows, as the display text of a total size.
qint64 TotalBytes(const platform::cGrid *grid, bool bMarkedOnly);
QString GetTotalSize(const platform::cGrid *grid, bool bMarkedOnly);

void SetRowBold(platform::cGrid *grid, qint32 lRow, bool bBold);
void SetRowUnBold(platform::cGrid *grid);

// Writes the marked rows' totals into a tool window's status panels: "Total Time: h:mm:ss" into
// the panel keyed "Total Time" and "Total Size: ..." into the one keyed "Total Size". Returns the
// total seconds, the tool's own count of the time it has to work through.
qint64 SetToolTotals(platform::cStatusBar *toolStatus, const platform::cGrid *files);

// Number of marked rows.
qint32 MarkedCount(const platform::cGrid *grid);
bool IsAnyItemMarked(const platform::cGrid *grid);

// Sets (or clears) the mark of every row, data tracks included.
void MarkAllItems(platform::cGrid *grid, bool bMark);

// Flips the mark of one row.
void ToggleMark(platform::cGrid *grid, qint32 row);

// Exchanges the selected row with the row lMove places away and selects it there. The whole row
// travels, type icon included, so a CD's data track keeps its data icon. Always 0.
qint32 ReplaceRow(platform::cGrid *grid, qint32 lMove);

// Removes every selected row; returns how many went.
qint32 RemoveSelectedRows(platform::cGrid *grid);

} // namespace GridRows
