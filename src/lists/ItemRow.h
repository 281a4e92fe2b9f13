#pragma once
#include <QString>
#include <QtGlobal>

namespace platform {
class cGrid;
}

// The 20 cells of one item, in the fixed column order every grid of items shares: rows are copied
// and swapped between grids by column number.
namespace ItemRow {

enum Column : int {
    COL_INC = 1,
    COL_TYPE,
    COL_ITEM_NAME,
    COL_SIZE,
    COL_TIME,
    COL_CREATED,
    COL_RANGE,
    COL_FILE,
    COL_RANGE_ALL,
    COL_RANGE_START_TIME,
    COL_RANGE_LENGTH_TIME,
    COL_BYTES_SIZE,
    COL_TAG_ALBUM,
    COL_TAG_ARTIST,
    COL_TAG_COMMENT,
    COL_TAG_GEN,
    COL_TAG_YEAR,
    COL_TAG_TITLE,
    COL_TAG_TRACK,
    // the file's bitrate in kbit/s as the measure that made the row found it; kept in no list file
    COL_BITRATE,
    COLUMN_COUNT = COL_BITRATE
};

// Column keys, by column.
QString Key(int column);

// Cell format of icon cells, as the writers pass it.
constexpr int ICON_CELL_FORMAT = 0x40020;

// Icons of the grids' image list.
constexpr int ICON_UNMARKED = 0;
constexpr int ICON_MARKED = 1;
constexpr int ICON_AUDIO = 3;
constexpr int ICON_DATA = 4;

// Sets up the columns of the files grid, or of a tool window's job grid.
void SetGridColumns(platform::cGrid *grid, bool jobGrid = false);

// "Audio" 3, "Data" 4, anything else 0 (exact comparison).
qint32 GetTypeIconIndex(const QString &typeText);

// "HH:mm:ss - HH:mm:ss" for a range of whole seconds.
QString RangeText(qint64 startSeconds, qint64 lengthSeconds);

// Seconds as "HH:MM:SS" (two-digit hours, more digits from 100 hours on).
QString TwoDigitHMS(qint64 seconds);

// The bitrate shown for a row's file: the one its measure found (a file whose first frame cannot
// speak for the rest is walked there, off the window's thread), else `lookedKbps`, what a look from
// the window's thread tells. `kept` is the row's COL_BITRATE, or empty where the file did not open.
QString ShownBitrate(const QString &kept, qint32 lookedKbps);

// The cell text of the column with this key in a row (empty when the grid lacks the column).
QString CellByKey(const platform::cGrid *grid, int row, const QString &key);
void SetCellByKey(platform::cGrid *grid, int row, const QString &key, const QString &text);

} // namespace ItemRow
