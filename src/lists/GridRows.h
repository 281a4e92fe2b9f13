#pragma once
#include <QString>
#include <QtGlobal>

namespace platform {
class cGrid;
}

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

// Number of marked rows.
qint32 MarkedCount(const platform::cGrid *grid);

} // namespace GridRows
