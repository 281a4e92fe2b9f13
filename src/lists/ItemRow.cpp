/*
 * Keeps one fixed table of the item columns (key, header, files-grid width and visibility,
 * job-grid width) and small helpers built on it: setting up a grid's columns, mapping type text to
 * an icon, formatting seconds as times and ranges, choosing the bitrate to show, and reading or
 * writing a cell by column key. Column numbers start at 1, so table entry i describes column i +
 * 1.
 */
#include "lists/ItemRow.h"

#include "platform/cGrid.h"

#include <QApplication>
#include <QPalette>

namespace ItemRow {

namespace {
// A width of -1 marks a data column that no grid ever shows.
struct ColumnInfo {
    const char *key;
    const char *header;
    int filesWidth;
    bool filesVisible;
    int jobWidth;
};
// key, header, files-grid width and visibility, job-grid width; the data columns are never shown
const ColumnInfo columns[COLUMN_COUNT] = {
    {"Inc", "Inc", 26, true, 20},
    {"Type", "Type", 40, true, 40},
    {"Item Name", "Item Name", 200, true, 160},
    {"Size", "Size", 80, false, 80},
    {"Time", "Time-Length", 80, false, 80},
    {"Created", "Created", 140, false, 140},
    {"Range", "Range", 120, true, 120},
    {"COL_FILE", "COL_FILE", -1, false, -1},
    {"COL_RANGE_ALL", "COL_RANGE_ALL", -1, false, -1},
    {"COL_RANGE_START_TIME", "COL_RANGE_START_TIME", -1, false, -1},
    {"COL_RANGE_LENGTH_TIME", "COL_RANGE_LENGTH_TIME", -1, false, -1},
    {"COL_BYTES_SIZE", "COL_BYTES_SIZE", -1, false, -1},
    {"COL_TAG_ALBUM", "COL_TAG_ALBUM", -1, false, -1},
    {"COL_TAG_ARTIST", "COL_TAG_ARTIST", -1, false, -1},
    {"COL_TAG_COMMENT", "COL_TAG_COMMENT", -1, false, -1},
    {"COL_TAG_GEN", "COL_TAG_GEN", -1, false, -1},
    {"COL_TAG_YEAR", "COL_TAG_YEAR", -1, false, -1},
    {"COL_TAG_TITLE", "COL_TAG_TITLE", -1, false, -1},
    {"COL_TAG_TRACK", "COL_TAG_TRACK", -1, false, -1},
    {"COL_BITRATE", "COL_BITRATE", -1, false, -1},
};
} // namespace

QString Key(int column)
{
    // Column numbers map to entry column - 1, so 3 gives "Item Name"; 0 or anything past
    // COLUMN_COUNT gives empty text.
    return column >= 1 && column <= COLUMN_COUNT ? QLatin1String(columns[column - 1].key) : QString();
}

void SetGridColumns(platform::cGrid *grid, bool jobGrid)
{
    grid->SetRowHeight(24);
    for (int i = 0; i < COLUMN_COUNT; ++i) {
        const ColumnInfo &c = columns[i];
        // i counts from 0 while COL_RANGE (7) is a column number, so i < 7 shows entries 0 to 6 in
        // a job grid, the Range column included.
        const bool visible = jobGrid ? i < COL_RANGE : c.filesVisible;
        const QString header = jobGrid && i == 0 ? QString() : QLatin1String(c.header);
        grid->AddColumn(QLatin1String(c.key), header, 0, -1, jobGrid ? c.jobWidth : c.filesWidth, visible);
    }
    grid->SetupFlagC = true;
    grid->SetGridLines(true);
    grid->SetupFlagB = true;
    grid->SetupFlagA = true;
    grid->SetupFlagE = false;
    grid->SetupColor = QApplication::palette().color(QPalette::WindowText);
    grid->SetHotTrack(true);
    grid->SetupFlagD = false;
}

qint32 GetTypeIconIndex(const QString &typeText)
{
    if (typeText == QLatin1String("Audio"))
        return ICON_AUDIO;
    if (typeText == QLatin1String("Data"))
        return ICON_DATA;
    return 0;
}

QString TwoDigitHMS(qint64 seconds)
{
    const qint64 h = seconds / 3600;
    // Hours are not wrapped: 3725 s gives 1 h, 2 min, 5 s, shown as "01:02:05".
    const qint64 m = (seconds / 60) % 60;
    const qint64 s = seconds % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'));
}

QString RangeText(qint64 startSeconds, qint64 lengthSeconds)
{
    // The end is start plus length: start 60 and length 90 give "00:01:00 - 00:02:30".
    return TwoDigitHMS(startSeconds) + QStringLiteral(" - ") + TwoDigitHMS(startSeconds + lengthSeconds);
}

QString ShownBitrate(const QString &kept, qint32 lookedKbps)
{
    // An empty, "0" or non-numeric kept value converts to 0, so the looked-up bitrate is shown
    // instead.
    return kept.toInt() > 0 ? kept : QString::number(lookedKbps);
}

QString CellByKey(const platform::cGrid *grid, int row, const QString &key)
{
    const int col = grid->ColumnIndex(key);
    // An index of 0 or below is taken as no such column.
    return col > 0 ? grid->CellText(row, col) : QString();
}

void SetCellByKey(platform::cGrid *grid, int row, const QString &key, const QString &text)
{
    const int col = grid->ColumnIndex(key);
    // Without the column, nothing is written.
    if (col > 0)
        grid->SetCell(row, col, text);
}

} // namespace ItemRow
