// Handing rows to a tool window, and the totals.
#include "lists/GridRows.h"
#include "lists/ItemRow.h"
#include "platform/cGrid.h"
#include "platform/cStatusBar.h"

#include <gtest/gtest.h>

using namespace ItemRow;
using platform::cGrid;

namespace {

// Appends one row after the current last row, because the row number is Rows() + 1. The mark is an
// icon in COL_INC with empty text. COL_TAG_TRACK stores that row number as text, so a copied row
// can be traced back to its source row.
void addRow(cGrid &g, bool marked, const QString &name, const QString &time, const QString &rangeAll,
            const QString &length, const QString &bytes)
{
    const int row = g.Rows() + 1;
    g.SetCell(row, COL_INC, QString(), ICON_CELL_FORMAT, marked ? ICON_MARKED : ICON_UNMARKED);
    g.SetCell(row, COL_TYPE, QString(), ICON_CELL_FORMAT, ICON_AUDIO);
    g.SetCell(row, COL_ITEM_NAME, name);
    g.SetCell(row, COL_TIME, time);
    g.SetCell(row, COL_RANGE_ALL, rangeAll);
    g.SetCell(row, COL_RANGE_LENGTH_TIME, length);
    g.SetCell(row, COL_BYTES_SIZE, bytes);
    g.SetCell(row, COL_TAG_TRACK, QString::number(row));
}

// Each test gets a files grid of five rows, with rows 2 and 5 marked, each lasting 205 s
// (00:03:25) and 1000 bytes. The job grid gets the column layout chosen by SetGridColumns' second
// argument.
class Rows : public testing::Test
{
protected:
    void SetUp() override
    {
        SetGridColumns(&files);
        SetGridColumns(&job, true);
        for (int i = 1; i <= 5; ++i)
            addRow(files, i == 2 || i == 5, QStringLiteral("Item %1").arg(i), "00:03:25", "1", "", "1000");
    }
    cGrid files, job;
};

TEST_F(Rows, MarkedRowsArePackedWithoutMarks)
{
    // Passing true copies only the marked rows and drops their mark icon (-1). The track tag keeps
    // the source row number (5, not 2). The first copied row is selected.
    EXPECT_EQ(GridRows::CopyGridRows(&files, &job, true), 0);
    ASSERT_EQ(job.Rows(), 2);
    EXPECT_EQ(job.CellText(1, COL_ITEM_NAME), "Item 2");
    EXPECT_EQ(job.CellText(2, COL_ITEM_NAME), "Item 5");
    EXPECT_EQ(job.CellText(2, COL_TAG_TRACK), "5");
    EXPECT_EQ(job.CellIcon(1, COL_INC), -1);
    EXPECT_EQ(job.SelectedRow(), 1);
}

TEST_F(Rows, AllRowsKeepTheirMarks)
{
    // Passing false copies every row and keeps each one's mark icon as it was.
    GridRows::CopyGridRows(&files, &job, false);
    ASSERT_EQ(job.Rows(), 5);
    for (int r = 1; r <= 5; ++r) {
        EXPECT_EQ(job.CellIcon(r, COL_INC), (r == 2 || r == 5) ? ICON_MARKED : ICON_UNMARKED);
        EXPECT_EQ(job.CellText(r, COL_ITEM_NAME), QStringLiteral("Item %1").arg(r));
    }
    EXPECT_EQ(job.SelectedRow(), 1);
}

TEST_F(Rows, NoMarkedRowLeavesTheJobGridEmpty)
{
    cGrid none, dest;
    SetGridColumns(&none);
    SetGridColumns(&dest, true);
    addRow(none, false, "x", "00:00:01", "1", "", "1");
    // With nothing marked, the destination keeps all its columns but gets no rows.
    EXPECT_EQ(GridRows::CopyGridRows(&none, &dest, true), 0);
    EXPECT_EQ(dest.Rows(), 0);
    EXPECT_EQ(dest.Columns(), COLUMN_COUNT);
}

TEST(Totals, TimeAndSize)
{
    cGrid g;
    SetGridColumns(&g);
    EXPECT_EQ(GridRows::GetTotalTime(&g, false), "0");
    EXPECT_EQ(GridRows::GetTotalSize(&g, false), "0");

    addRow(g, true, "whole", "00:03:25", "1", "", "1500000000");
    addRow(g, false, "range", "01:00:00", "0", "30", "1500000000");
    addRow(g, true, "bad", "00:00:10", "0", "abc", "x");
    // A row whose range-all is "1" counts its whole time, and a range row counts its length. So
    // the total is 205 + 30 + 0 = 235, because the unreadable "abc" adds nothing.
    EXPECT_EQ(GridRows::GetTotalTime(&g, false), "235");
    // Passing true counts only the marked rows ("whole" and "bad"), giving 205 + 0 = 205.
    EXPECT_EQ(GridRows::GetTotalTime(&g, true), "205");
    // past 2 GiB the total still counts every byte
    EXPECT_EQ(GridRows::TotalBytes(&g, false), 3000000000LL);
    // 3,000,000,000 / 1024³ ≈ 2.794, shown as "2.79 GB". Marked rows only: 1,500,000,000 / 1024³ ≈
    // 1.397, shown as "1.40 GB".
    EXPECT_EQ(GridRows::GetTotalSize(&g, false), "2.79 GB");
    EXPECT_EQ(GridRows::GetTotalSize(&g, true), "1.40 GB");
}

TEST_F(Rows, ToolTotalsGoIntoThePanelsOfTheirKeys)
{
    platform::cStatusBar bar;
    bar.AddPanel("Total Time", 100);
    bar.AddPanel("Total Size", 100);
    // Only the two marked rows count: 2 × 205 s = 410 s, written as 0:06:50. Their 2 × 1000 bytes
    // / 1024 ≈ 1.95 KB.
    EXPECT_EQ(GridRows::SetToolTotals(&bar, &files), 410);
    EXPECT_EQ(bar.PanelText("Total Time"), "Total Time: 0:06:50");
    EXPECT_EQ(bar.PanelText("Total Size"), "Total Size: 1.95 KB");
}

TEST(ItemRows, ColumnsAndTypeIcons)
{
    cGrid g;
    SetGridColumns(&g);
    QStringList shown;
    for (int c = 1; c <= g.Columns(); ++c)
        if (g.ColumnVisible(c))
            shown << g.ColumnKey(c);
    EXPECT_EQ(shown, QStringList({"Inc", "Type", "Item Name", "Range"}));
    // Columns are found by key, which can differ from the header: the key "Time" has the header
    // "Time-Length". Of the 20 columns, only four are visible.
    EXPECT_EQ(g.ColumnIndex("COL_TAG_TRACK"), 19);
    EXPECT_EQ(g.ColumnIndex("COL_BITRATE"), 20);
    EXPECT_EQ(g.ColumnIndex("Time"), 5);
    EXPECT_EQ(g.ColumnHeader(5), "Time-Length");
    g.SetCell(1, 1, "x");
    // Clear drops the rows but keeps all 20 columns.
    g.Clear();
    EXPECT_EQ(g.Rows(), 0);
    EXPECT_EQ(g.Columns(), 20);

    cGrid job;
    SetGridColumns(&job, true);
    EXPECT_EQ(job.ColumnHeader(1), "");
    EXPECT_TRUE(job.ColumnVisible(COL_SIZE));

    // The type match is case-sensitive: "audio" and an empty name both give 0.
    EXPECT_EQ(GetTypeIconIndex("Audio"), 3);
    EXPECT_EQ(GetTypeIconIndex("audio"), 0);
    EXPECT_EQ(GetTypeIconIndex("Data"), 4);
    EXPECT_EQ(GetTypeIconIndex(""), 0);
    // The end is the start plus the length: 3725 s gives 01:02:05, and 90 + 60 = 150 s gives
    // 00:02:30.
    EXPECT_EQ(RangeText(0, 3725), "00:00:00 - 01:02:05");
    EXPECT_EQ(RangeText(90, 60), "00:01:30 - 00:02:30");
}

TEST(GridControl, RedrawBatchingKeepsRowsAndSelection)
{
    cGrid g;
    SetGridColumns(&g);
    g.SetRedraw(false);
    // While redraw is off, setting a cell past the end grows the grid. The model row count must
    // still match once redraw is back on.
    for (int i = 1; i <= 100; ++i)
        g.SetCell(i, COL_ITEM_NAME, QString::number(i));
    g.SetSelectedRow(100);
    g.SetRedraw(true);
    EXPECT_EQ(g.Rows(), 100);
    EXPECT_EQ(g.model()->rowCount(), 100);
    EXPECT_EQ(g.SelectedRow(), 100);
    g.SwapRows(1, 2, 2);
    EXPECT_EQ(g.CellText(1, COL_ITEM_NAME), "2");
    // This removes the row that now shows "2", so row 1 shows "1" again.
    g.RemoveRow(1);
    EXPECT_EQ(g.CellText(1, COL_ITEM_NAME), "1");
    GridRows::SetRowBold(&g, 1, true);
    EXPECT_TRUE(g.CellFont(1, 3).bold());
    GridRows::SetRowBold(&g, 500, true); // beyond the last row: nothing
    // The bold is cleared without a row number, while the cell keeps its Tahoma family.
    GridRows::SetRowUnBold(&g);
    EXPECT_FALSE(g.CellFont(1, 3).bold());
    EXPECT_EQ(g.CellFont(1, 3).family(), "Tahoma");
}

// RemoveRows accepts row numbers in any order and with repeats, and ignores numbers outside
// 1..Rows(). Each case is checked with redraw both on and off.
TEST(GridControl, RemovingManyRowsKeepsTheOthersInOrder)
{
    const struct {
        QList<int> remove;
        QStringList left;
    } cases[] = {
        {{2, 4, 5}, {"1", "3", "6"}},
        {{5, 2, 4, 2}, {"1", "3", "6"}}, // any order, repeats
        {{1, 2, 3, 4, 5, 6}, {}},
        {{0, 7, -1}, {"1", "2", "3", "4", "5", "6"}}, // outside the grid: nothing
    };
    for (const auto &c : cases) {
        for (const bool redraw : {true, false}) {
            cGrid g;
            SetGridColumns(&g);
            for (int i = 1; i <= 6; ++i)
                g.SetCell(i, COL_ITEM_NAME, QString::number(i));
            g.SetRedraw(redraw);
            g.RemoveRows(c.remove);
            g.SetRedraw(true);
            QStringList left;
            for (int r = 1; r <= g.Rows(); ++r)
                left << g.CellText(r, COL_ITEM_NAME);
            EXPECT_EQ(left, c.left);
            EXPECT_EQ(g.model()->rowCount(), c.left.size());
        }
    }
}

} // namespace
