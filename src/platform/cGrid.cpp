/*
 * Keeps a grid's cells in a table model and shows them in a table view whose calls count rows and
 * columns from 1. Each row holds all its cell texts in one string, with a mark per cell giving
 * where its text ends, its icon index and its place in the model's shared font list. Writes go
 * through GridModel::writable, which appends a row when asked for the one just past the end and
 * gives back the spare room of the row written before. While painting is off, changes only set the
 * model's dirty flag, and SetRedraw(true) turns that into one model reset and reapplies the
 * selection held meanwhile.
 */
#include "platform/cGrid.h"

#include "platform/cImageList.h"

#include <QHeaderView>
#include <QMouseEvent>

#include <limits>

namespace platform {

namespace {
// A column as AddColumn was given it; a width of -1 means none was given.
struct GridColumn {
    QString key, header;
    int align = 0;
    int width = -1;
    bool visible = true;
};

// Where a cell's text ends in its row's text, and its icon and font. Icons and fonts are few and
// small numbers: an icon index of an image list, a font's place in the grid's own list of fonts.
struct CellMark {
    // Offset just past this cell's text in GridRow::text; a cell starts at the previous mark's
    // end, so an empty cell has an end equal to that start.
    qint32 end = 0;
    qint16 icon = -1;
    // -1 leaves the view's own font; otherwise a place in GridModel::fonts.
    qint16 font = -1;
};

// One row: the texts of all its cells one after another in one string, and a mark per cell.
// Lists run to a hundred thousand rows, and a string and an icon and a font per cell made a row
// of short texts cost two kilobytes; this way a row costs little more than its characters.
struct GridRow {
    QString text;
    QList<CellMark> cells;

    // Cells "ab", "" and "xyz" give the text "abxyz" and ends 2, 2, 5, so cell 2 starts at 2 and
    // runs to 5.
    qsizetype start(int c) const { return c == 0 ? 0 : cells.at(c - 1).end; }
    QString cellText(int c) const
    {
        const qsizetype from = start(c);
        const qsizetype length = cells.at(c).end - from;
        return length == 0 ? QString() : text.mid(from, length);
    }
    // Replaces the cell's stretch of the text and moves the end of this and every later cell by
    // the change in length: with ends 2, 2, 5, writing "q" into cell 1 inserts at 2 and gives ends
    // 2, 3, 6.
    void setCellText(int c, const QString &value)
    {
        const qsizetype from = start(c);
        const qsizetype length = cells.at(c).end - from;
        // Writing nothing over an empty cell leaves the text untouched.
        if (length == 0 && value.isEmpty())
            return;
        text.replace(from, length, value);
        const qint32 delta = qint32(value.size() - length);
        for (qsizetype i = c; i < cells.size(); ++i)
            cells[i].end += delta;
    }
    void resize(int columns)
    {
        // New marks take the last end, so added cells are empty and the text is unchanged; a row
        // with no marks starts at 0.
        const qint32 end = cells.isEmpty() ? 0 : cells.constLast().end;
        cells.resize(columns, CellMark{end, -1, -1});
    }
};
} // namespace

class GridModel : public QAbstractTableModel
{
public:
    explicit GridModel(cGrid *grid) : QAbstractTableModel(grid), m_grid(grid) {}
    using QAbstractTableModel::beginInsertColumns;
    using QAbstractTableModel::beginInsertRows;
    using QAbstractTableModel::beginRemoveRows;
    using QAbstractTableModel::beginResetModel;
    using QAbstractTableModel::endInsertColumns;
    using QAbstractTableModel::endInsertRows;
    using QAbstractTableModel::endRemoveRows;
    using QAbstractTableModel::endResetModel;

    // A flat table: only the invisible root has rows and columns.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(rows.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(cols.size());
    }

    // Cells outside the grid yield an empty value for every role.
    QVariant data(const QModelIndex &index, int role) const override
    {
        const CellMark *m = mark(index.row(), index.column());
        if (!m)
            return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole: {
            const QString t = text(index.row(), index.column());
            // An empty cell gives a null value, so the view draws no text and shows no tooltip.
            return t.isEmpty() ? QVariant() : QVariant(t);
        }
        case Qt::DecorationRole:
            if (m->icon >= 0 && m_grid->m_images)
                return m_grid->m_images->Icon(m->icon);
            return {};
        // The mark stores a place in the font list, not a font, so a cell costs two bytes for its
        // font.
        case Qt::FontRole: return m->font >= 0 ? QVariant(fonts.at(m->font)) : QVariant();
        default: return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < cols.size())
            return cols.at(section).header;
        return {};
    }

    // The mark of a cell, or none outside the grid.
    const CellMark *mark(int r, int c) const
    {
        if (r < 0 || r >= rows.size() || c < 0 || c >= cols.size())
            return nullptr;
        const GridRow &row = rows.at(r);
        // A row with fewer marks than columns reads as empty in the rest; the shared empty mark
        // has end 0, no icon and no font.
        static const CellMark empty;
        return c < row.cells.size() ? &row.cells.at(c) : &empty;
    }

    QString text(int r, int c) const
    {
        const CellMark *m = mark(r, c);
        // The count check keeps cellText from reading marks a row does not have, where the shared
        // empty mark stands instead.
        return m && c < rows.at(r).cells.size() ? rows.at(r).cellText(c) : QString();
    }

    // The row of a cell to write; r == rows.size() appends a row. Null outside the grid.
    GridRow *writable(int r, int c)
    {
        // r may equal rows.size(), one past the last row, which appends; anything further out
        // gives null.
        if (c < 0 || c >= cols.size() || r < 0 || r > rows.size())
            return nullptr;
        // The view is told of the new row only while painting is on; otherwise the later reset
        // covers it.
        if (r == rows.size()) {
            if (m_grid->m_redraw)
                beginInsertRows(QModelIndex(), r, r);
            rows.append(GridRow());
            if (m_grid->m_redraw)
                endInsertRows();
            else
                dirty = true;
        }
        // a row's text grows in place while its cells are written; the room left over goes once
        // the writes move on to another row
        if (r != m_growing) {
            settle();
            m_growing = r;
        }
        GridRow &row = rows[r];
        // A freshly appended row has no marks, so it gets one empty mark per column before a cell
        // can be written.
        if (row.cells.size() < cols.size())
            row.resize(int(cols.size()));
        return &row;
    }

    // Gives back the room the row written last has left over.
    void settle()
    {
        // -1 means no row is growing.
        if (m_growing >= 0 && m_growing < rows.size())
            rows[m_growing].text.squeeze();
        m_growing = -1;
    }

    qint16 fontIndex(const QFont &f)
    {
        // Equal fonts share one place, so a grid of thousands of bold cells keeps one bold font.
        const qsizetype at = fonts.indexOf(f);
        if (at >= 0)
            return qint16(at);
        // a grid shows a regular and a bold face: a list of fonts this long is never reached
        if (fonts.size() >= std::numeric_limits<qint16>::max())
            return -1;
        fonts.append(f);
        return qint16(fonts.size() - 1);
    }

    // Called after every cell write: a repaint of the one cell while painting is on, otherwise a
    // mark for the reset SetRedraw(true) does.
    void changed(int r, int c)
    {
        if (m_grid->m_redraw)
            emit dataChanged(index(r, c), index(r, c));
        else
            dirty = true;
    }

    // A full reset stands in for all the notifications skipped while painting was off.
    void reset()
    {
        beginResetModel();
        endResetModel();
        dirty = false;
    }

    QList<GridColumn> cols;
    QList<GridRow> rows;
    QList<QFont> fonts;
    // Set when rows or cells changed without the view being told.
    bool dirty = false;

private:
    cGrid *m_grid;
    // The row whose text may hold spare room from growing writes; -1 when there is none.
    int m_growing = -1;
};

// ---- cCellItem -----------------------------------------------------------------------------

QString cCellItem::Text() const
{
    // Every call goes to the grid with the row and column this item was made with; SetText goes
    // through SetCellText, so it never appends a row.
    return m_grid->CellText(m_row, m_col);
}
void cCellItem::SetText(const QString &text) const
{
    m_grid->SetCellText(m_row, m_col, text);
}
int cCellItem::IconIndex() const
{
    return m_grid->CellIcon(m_row, m_col);
}
void cCellItem::SetIconIndex(int index) const
{
    m_grid->SetCellIcon(m_row, m_col, index);
}
bool cCellItem::Selected() const
{
    return m_grid->CellSelected(m_row, m_col);
}

// ---- cGrid ---------------------------------------------------------------------------------

cGrid::cGrid(QWidget *parent) : QTableView(parent), m_model(new GridModel(this))
{
    // The view selects whole rows, several at once, and never edits in place; the row header is
    // hidden and of fixed size.
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The view's 0-based current cell reaches callers as 1-based row and column; a current index
    // that becomes invalid sends nothing.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) {
                if (current.isValid())
                    emit SelectionChange(current.row() + 1, current.column() + 1);
            });
    // Header sections reach callers as columns counted from 1.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int s) { emit ColumnClick(s + 1); });
}

void cGrid::AddColumn(const QString &key, const QString &header, int align, int, int width, bool visible)
{
    const int c = int(m_model->cols.size());
    // Columns are announced to the view even while painting is off.
    m_model->beginInsertColumns(QModelIndex(), c, c);
    m_model->cols.append(GridColumn{key, header, align, width, visible});
    // Rows already present get an empty mark for the new column.
    for (GridRow &row : m_model->rows)
        row.resize(int(m_model->cols.size()));
    m_model->endInsertColumns();
    if (width > 0)
        setColumnWidth(c, width);
    // A width of 0 hides the column as surely as visible set to false; a width of -1 leaves the
    // view's default width.
    setColumnHidden(c, !visible || width == 0);
}

int cGrid::ColumnIndex(const QString &key) const
{
    // The first column with the key wins; 0 when none has it.
    for (int i = 0; i < m_model->cols.size(); ++i)
        if (m_model->cols.at(i).key == key)
            return i + 1;
    return 0;
}

QString cGrid::ColumnKey(int col) const
{
    return col >= 1 && col <= Columns() ? m_model->cols.at(col - 1).key : QString();
}
QString cGrid::ColumnHeader(int col) const
{
    return col >= 1 && col <= Columns() ? m_model->cols.at(col - 1).header : QString();
}
bool cGrid::ColumnVisible(int col) const
{
    return col >= 1 && col <= Columns() && !isColumnHidden(col - 1);
}
int cGrid::ColumnWidth(int col) const
{
    // The width given to AddColumn, not the view's current width; -1 when none was given.
    return col >= 1 && col <= Columns() ? m_model->cols.at(col - 1).width : 0;
}
int cGrid::Rows() const
{
    return int(m_model->rows.size());
}
int cGrid::Columns() const
{
    return int(m_model->cols.size());
}

QString cGrid::CellText(int row, int col) const
{
    return m_model->text(row - 1, col - 1);
}

QString cGrid::CutToCell(const QString &text)
{
    // Text of 40000 characters keeps 32768, or 32767 when the 32768th is a high surrogate, so a
    // surrogate pair is never split.
    if (text.size() <= kMaxCellChars)
        return text;
    return text.left(kMaxCellChars - (text.at(kMaxCellChars - 1).isHighSurrogate() ? 1 : 0));
}

namespace {

// Icon indices beyond what a cell keeps are no icon.
qint16 cellIcon(int icon)
{
    // 40000 does not fit in a mark and becomes -1, no icon.
    return icon >= std::numeric_limits<qint16>::min() && icon <= std::numeric_limits<qint16>::max() ? qint16(icon)
                                                                                                    : qint16(-1);
}
} // namespace

void cGrid::SetCellText(int row, int col, const QString &text)
{
    // Only rows already present: unlike SetCell, this never appends.
    if (row < 1 || row > Rows())
        return;
    // writable gives null when the column is outside the grid, and the write is dropped.
    if (GridRow *r = m_model->writable(row - 1, col - 1)) {
        r->setCellText(col - 1, CutToCell(text));
        m_model->changed(row - 1, col - 1);
    }
}

int cGrid::CellIcon(int row, int col) const
{
    // -1 outside the grid, as well as for a cell without an icon.
    const CellMark *m = m_model->mark(row - 1, col - 1);
    return m ? m->icon : -1;
}

void cGrid::SetCellIcon(int row, int col, int icon)
{
    if (row < 1 || row > Rows())
        return;
    if (GridRow *r = m_model->writable(row - 1, col - 1)) {
        r->cells[col - 1].icon = cellIcon(icon);
        m_model->changed(row - 1, col - 1);
    }
}

QFont cGrid::CellFont(int row, int col) const
{
    const CellMark *m = m_model->mark(row - 1, col - 1);
    // Cells without a font of their own, and cells outside the grid, report the view's font.
    return m && m->font >= 0 ? m_model->fonts.at(m->font) : font();
}

void cGrid::SetCellFont(int row, int col, const QFont &f)
{
    if (row < 1 || row > Rows())
        return;
    if (GridRow *r = m_model->writable(row - 1, col - 1)) {
        r->cells[col - 1].font = m_model->fontIndex(f);
        m_model->changed(row - 1, col - 1);
    }
}

bool cGrid::CellSelected(int row, int col) const
{
    // The view selects whole rows, so only the row decides.
    return row >= 1 && row <= Rows() && selectionModel()->isRowSelected(row - 1, QModelIndex());
}

void cGrid::SetCell(int row, int col, const QString &text)
{
    // No row check here: row Rows()+1 reaches writable as rows.size() and appends a row.
    if (GridRow *r = m_model->writable(row - 1, col - 1)) {
        r->setCellText(col - 1, CutToCell(text));
        m_model->changed(row - 1, col - 1);
    }
}

void cGrid::SetCell(int row, int col, const QString &text, int, int iconIndex)
{
    if (GridRow *r = m_model->writable(row - 1, col - 1)) {
        r->setCellText(col - 1, CutToCell(text));
        // The text is written before the icon; both reach the view in one change notice.
        r->cells[col - 1].icon = cellIcon(iconIndex);
        m_model->changed(row - 1, col - 1);
    }
}

void cGrid::Clear()
{
    // The spare room of the growing row is given back before the rows go, so m_growing names no
    // row afterwards.
    if (m_redraw)
        m_model->beginResetModel();
    m_model->settle();
    m_model->rows.clear();
    if (m_redraw)
        m_model->endResetModel();
    else
        m_model->dirty = true;
    // A selection held for when painting resumes has no row left to name.
    m_pendingSelect = 0;
}

void cGrid::RemoveRow(int row)
{
    if (row < 1 || row > Rows())
        return;
    if (m_redraw)
        m_model->beginRemoveRows(QModelIndex(), row - 1, row - 1);
    m_model->settle();
    m_model->rows.removeAt(row - 1);
    if (m_redraw)
        m_model->endRemoveRows();
    else
        m_model->dirty = true;
}

void cGrid::RemoveRows(const QList<int> &rows)
{
    // one pass over the grid, however many rows go
    QList<bool> drop(Rows(), false);
    int dropping = 0;
    for (const int row : rows)
        if (row >= 1 && row <= Rows() && !drop[row - 1]) {
            drop[row - 1] = true;
            ++dropping;
        }
    if (dropping == 0)
        return;
    if (m_redraw)
        m_model->beginResetModel();
    m_model->settle();
    qsizetype kept = 0;
    // Kept rows move down in place in their order: with rows 1 and 3 dropped, row 2 moves to the
    // first place and row 4 to the second.
    for (qsizetype i = 0; i < m_model->rows.size(); ++i)
        if (!drop[i]) {
            if (kept != i)
                m_model->rows[kept] = std::move(m_model->rows[i]);
            ++kept;
        }
    m_model->rows.resize(kept);
    if (m_redraw)
        m_model->endResetModel();
    else
        m_model->dirty = true;
}

void cGrid::ArrangeRows(const QList<int> &order)
{
    if (m_redraw)
        m_model->beginResetModel();
    m_model->settle();
    QList<GridRow> arranged;
    arranged.reserve(order.size());
    // Rows() still counts the old rows, since the list is replaced only after the loop; order [3,
    // 1] on three rows keeps row 3 then row 1 and drops row 2.
    for (const int row : order)
        if (row >= 1 && row <= Rows())
            arranged.append(std::move(m_model->rows[row - 1]));
    m_model->rows = std::move(arranged);
    if (m_redraw)
        m_model->endResetModel();
    else
        m_model->dirty = true;
}

void cGrid::SwapRows(int a, int b, int fromCol)
{
    if (a < 1 || b < 1 || a > Rows() || b > Rows() || a == b)
        return;
    m_model->settle();
    GridRow &ra = m_model->rows[a - 1];
    GridRow &rb = m_model->rows[b - 1];
    // Both rows get a mark for every column, so the loop can read each column of each row.
    ra.resize(Columns());
    rb.resize(Columns());
    GridRow na, nb;
    na.resize(Columns());
    nb.resize(Columns());
    for (int c = 0; c < Columns(); ++c) {
        // With fromCol 2, column 1 stays in its row and columns 2 on change rows; fromCol 0 or 1
        // exchanges every column.
        const bool trade = c >= qMax(1, fromCol) - 1;
        const GridRow &intoA = trade ? rb : ra;
        const GridRow &intoB = trade ? ra : rb;
        na.setCellText(c, intoA.cellText(c));
        nb.setCellText(c, intoB.cellText(c));
        na.cells[c].icon = intoA.cells.at(c).icon;
        nb.cells[c].icon = intoB.cells.at(c).icon;
        // Fonts come from the row's own old marks whatever trade is, so they stay where they are.
        na.cells[c].font = ra.cells.at(c).font;
        nb.cells[c].font = rb.cells.at(c).font;
    }
    // The new texts were built by appends and may hold spare room; it goes before they replace the
    // old rows.
    na.text.squeeze();
    nb.text.squeeze();
    ra = std::move(na);
    rb = std::move(nb);
    if (m_redraw) {
        emit m_model->dataChanged(m_model->index(a - 1, 0), m_model->index(a - 1, Columns() - 1));
        emit m_model->dataChanged(m_model->index(b - 1, 0), m_model->index(b - 1, Columns() - 1));
    } else {
        m_model->dirty = true;
    }
}

int cGrid::SelectedRow() const
{
    // While painting is off the row held for later answers, so a row set meanwhile reads back at
    // once.
    if (!m_redraw && m_pendingSelect > 0)
        return m_pendingSelect;
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() + 1 : 0;
}

void cGrid::SetSelectedRow(int row)
{
    if (row < 1 || row > Rows())
        return;
    // With painting off the view is not told of new rows, so the row is only remembered.
    if (!m_redraw) {
        // applied when painting resumes, once the view knows the rows
        m_pendingSelect = row;
        return;
    }
    // The current column stays; with no current cell the first column is used.
    const int col = qMax(0, currentIndex().column());
    const QModelIndex index = m_model->index(row - 1, col);
    // Clears every other selection, selects the whole row and makes it current, which sends
    // SelectionChange.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

int cGrid::SelectedCol() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.column() + 1 : 0;
}

void cGrid::SetSelectedCol(int col)
{
    // Needs a current row; the selection stays as it is and only the current cell moves, so
    // SelectionChange is sent.
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    if (row < 0 || col < 1 || col > Columns())
        return;
    selectionModel()->setCurrentIndex(m_model->index(row, col - 1), QItemSelectionModel::NoUpdate);
}

QList<int> cGrid::SelectedRows() const
{
    QList<int> out;
    for (const QModelIndex &i : selectionModel()->selectedRows())
        out << i.row() + 1;
    // The selection model gives rows in the order they were selected; callers get them ascending.
    std::sort(out.begin(), out.end());
    return out;
}

void cGrid::SetRedraw(bool on)
{
    // Repeated calls with the same value do nothing.
    if (on == m_redraw)
        return;
    if (!on) {
        // The selected row is read while m_redraw is still true, so it comes from the view and not
        // from the old pending row.
        const int selected = SelectedRow();
        m_redraw = false;
        m_pendingSelect = selected;
        viewport()->setUpdatesEnabled(false);
        return;
    }
    m_redraw = true;
    // The pending row is cleared first, so the SelectedRow check below reads the view's current
    // row.
    const int select = m_pendingSelect;
    m_pendingSelect = 0;
    // One reset tells the view of every change made while painting was off.
    if (m_model->dirty)
        m_model->reset();
    viewport()->setUpdatesEnabled(true);
    // The row is checked against Rows() again, since rows may have gone while painting was off.
    if (select > 0 && select <= Rows() && (SelectedRow() != select))
        SetSelectedRow(select);
    viewport()->update();
}

void cGrid::SetImageList(const cImageList *images)
{
    m_images = images;
    // Cells keep only icon indices, so a new list changes what they show without any model change.
    viewport()->update();
}

void cGrid::SetRowHeight(int height)
{
    verticalHeader()->setDefaultSectionSize(height);
    // The minimum is lowered to the height when that is smaller and never raised, so short rows
    // are allowed.
    verticalHeader()->setMinimumSectionSize(qMin(height, verticalHeader()->minimumSectionSize()));
}

void cGrid::SetHotTrack(bool on)
{
    m_hotTrack = on;
    // Mouse tracking and hover events are on the viewport only while hot tracking is on.
    setMouseTracking(on);
    viewport()->setAttribute(Qt::WA_Hover, on);
}

bool cGrid::HeaderVisible() const
{
    return horizontalHeader()->isVisible();
}
void cGrid::SetHeaderVisible(bool on)
{
    horizontalHeader()->setVisible(on);
}

void cGrid::mousePressEvent(QMouseEvent *event)
{
    // The view handles the press first, so the selection has moved when MouseDown is sent.
    QTableView::mousePressEvent(event);
    int shift = 0;
    if (event->modifiers() & Qt::ShiftModifier)
        shift |= 1;
    if (event->modifiers() & Qt::ControlModifier)
        shift |= 2;
    // Shift sets bit 1 and Ctrl bit 2; a right press with both gives button 2 and shift 3, and a
    // middle press gives button 4.
    const int button = event->button() == Qt::RightButton ? 2 : (event->button() == Qt::LeftButton ? 1 : 4);
    emit MouseDown(button, shift, int(event->position().x()), int(event->position().y()));
}

void cGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableView::mouseDoubleClickEvent(event);
    // Double clicks outside any cell send nothing.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        emit DblClick(index.row() + 1, index.column() + 1);
}

} // namespace platform
