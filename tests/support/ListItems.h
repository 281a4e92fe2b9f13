#pragma once
// Rows of a grid of items as the program's own windows write them.
#include "lists/ItemRow.h"
#include "platform/cGrid.h"

#include <QString>

namespace fixtures {

// An item as the add-files window adds it: marked, the whole file.
inline void AddListItem(platform::cGrid &grid, const QString &file, const QString &name)
{
    using namespace ItemRow;
    const int row = grid.Rows() + 1;
    grid.SetCell(row, COL_INC, QString(), ICON_CELL_FORMAT, ICON_MARKED);
    grid.SetCell(row, COL_TYPE, QString(), ICON_CELL_FORMAT, ICON_AUDIO);
    grid.SetCell(row, COL_ITEM_NAME, name);
    grid.SetCell(row, COL_FILE, file);
    grid.SetCell(row, COL_RANGE_ALL, "1");
    grid.SetCell(row, COL_RANGE, "All");
}

} // namespace fixtures
