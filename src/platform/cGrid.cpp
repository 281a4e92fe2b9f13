#include "platform/cGrid.h"

#include "platform/cImageList.h"

#include <QHeaderView>
#include <QMouseEvent>

namespace platform {

namespace {
struct GridColumn {
    QString key, header;
    int align = 0;
    int width = -1;
    bool visible = true;
};
struct GridCell {
    QString text;
    int icon = -1;
    std::optional<QFont> font;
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

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(rows.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(cols.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const GridCell *c = cell(index.row(), index.column());
        if (!c)
            return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole: return c->text.isEmpty() ? QVariant() : QVariant(c->text);
        case Qt::DecorationRole:
            if (c->icon >= 0 && m_grid->m_images)
                return m_grid->m_images->Icon(c->icon);
            return {};
        case Qt::FontRole: return c->font ? QVariant(*c->font) : QVariant();
        default: return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < cols.size())
            return cols.at(section).header;
        return {};
    }

    const GridCell *cell(int r, int c) const
    {
        if (r < 0 || r >= rows.size() || c < 0 || c >= cols.size())
            return nullptr;
        const QList<GridCell> &row = rows.at(r);
        static const GridCell empty;
        return c < row.size() ? &row.at(c) : &empty;
    }

    // The cell to write; row == rows.size() appends a row.
    GridCell *writable(int r, int c)
    {
        if (c < 0 || c >= cols.size() || r < 0 || r > rows.size())
            return nullptr;
        if (r == rows.size()) {
            if (m_grid->m_redraw)
                beginInsertRows(QModelIndex(), r, r);
            rows.append(QList<GridCell>(cols.size()));
            if (m_grid->m_redraw)
                endInsertRows();
            else
                dirty = true;
        }
        QList<GridCell> &row = rows[r];
        if (row.size() < cols.size())
            row.resize(cols.size());
        return &row[c];
    }

    void changed(int r, int c)
    {
        if (m_grid->m_redraw)
            emit dataChanged(index(r, c), index(r, c));
        else
            dirty = true;
    }

    void reset()
    {
        beginResetModel();
        endResetModel();
        dirty = false;
    }

    QList<GridColumn> cols;
    QList<QList<GridCell>> rows;
    bool dirty = false;

private:
    cGrid *m_grid;
};

// ---- cCellItem -----------------------------------------------------------------------------

QString cCellItem::Text() const
{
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
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) {
                if (current.isValid())
                    emit SelectionChange(current.row() + 1, current.column() + 1);
            });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int s) { emit ColumnClick(s + 1); });
}

void cGrid::AddColumn(const QString &key, const QString &header, int align, int, int width, bool visible)
{
    const int c = int(m_model->cols.size());
    m_model->beginInsertColumns(QModelIndex(), c, c);
    m_model->cols.append(GridColumn{key, header, align, width, visible});
    for (auto &row : m_model->rows)
        row.resize(m_model->cols.size());
    m_model->endInsertColumns();
    if (width > 0)
        setColumnWidth(c, width);
    setColumnHidden(c, !visible || width == 0);
}

int cGrid::ColumnIndex(const QString &key) const
{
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
    const GridCell *c = m_model->cell(row - 1, col - 1);
    return c ? c->text : QString();
}

namespace {
QString cellText(const QString &text)
{
    if (text.size() <= cGrid::kMaxCellChars)
        return text;
    // never half of a character outside the basic plane
    return text.left(cGrid::kMaxCellChars - (text.at(cGrid::kMaxCellChars - 1).isHighSurrogate() ? 1 : 0));
}
} // namespace

void cGrid::SetCellText(int row, int col, const QString &text)
{
    if (row < 1 || row > Rows())
        return;
    if (GridCell *c = m_model->writable(row - 1, col - 1)) {
        c->text = cellText(text);
        m_model->changed(row - 1, col - 1);
    }
}

int cGrid::CellIcon(int row, int col) const
{
    const GridCell *c = m_model->cell(row - 1, col - 1);
    return c ? c->icon : -1;
}

void cGrid::SetCellIcon(int row, int col, int icon)
{
    if (row < 1 || row > Rows())
        return;
    if (GridCell *c = m_model->writable(row - 1, col - 1)) {
        c->icon = icon;
        m_model->changed(row - 1, col - 1);
    }
}

QFont cGrid::CellFont(int row, int col) const
{
    const GridCell *c = m_model->cell(row - 1, col - 1);
    return c && c->font ? *c->font : font();
}

void cGrid::SetCellFont(int row, int col, const QFont &f)
{
    if (row < 1 || row > Rows())
        return;
    if (GridCell *c = m_model->writable(row - 1, col - 1)) {
        c->font = f;
        m_model->changed(row - 1, col - 1);
    }
}

bool cGrid::CellSelected(int row, int col) const
{
    return row >= 1 && row <= Rows() && selectionModel()->isRowSelected(row - 1, QModelIndex());
}

void cGrid::SetCell(int row, int col, const QString &text)
{
    if (GridCell *c = m_model->writable(row - 1, col - 1)) {
        c->text = cellText(text);
        m_model->changed(row - 1, col - 1);
    }
}

void cGrid::SetCell(int row, int col, const QString &text, int, int iconIndex)
{
    if (GridCell *c = m_model->writable(row - 1, col - 1)) {
        c->text = cellText(text);
        c->icon = iconIndex;
        m_model->changed(row - 1, col - 1);
    }
}

void cGrid::Clear()
{
    if (m_redraw)
        m_model->beginResetModel();
    m_model->rows.clear();
    if (m_redraw)
        m_model->endResetModel();
    else
        m_model->dirty = true;
    m_pendingSelect = 0;
}

void cGrid::RemoveRow(int row)
{
    if (row < 1 || row > Rows())
        return;
    if (m_redraw)
        m_model->beginRemoveRows(QModelIndex(), row - 1, row - 1);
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
    qsizetype kept = 0;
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

void cGrid::SwapRows(int a, int b, int fromCol)
{
    if (a < 1 || b < 1 || a > Rows() || b > Rows() || a == b)
        return;
    QList<GridCell> &ra = m_model->rows[a - 1];
    QList<GridCell> &rb = m_model->rows[b - 1];
    ra.resize(Columns());
    rb.resize(Columns());
    for (int c = qMax(1, fromCol) - 1; c < Columns(); ++c) {
        std::swap(ra[c].text, rb[c].text);
        std::swap(ra[c].icon, rb[c].icon);
    }
    if (m_redraw) {
        emit m_model->dataChanged(m_model->index(a - 1, 0), m_model->index(a - 1, Columns() - 1));
        emit m_model->dataChanged(m_model->index(b - 1, 0), m_model->index(b - 1, Columns() - 1));
    } else {
        m_model->dirty = true;
    }
}

int cGrid::SelectedRow() const
{
    if (!m_redraw && m_pendingSelect > 0)
        return m_pendingSelect;
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() + 1 : 0;
}

void cGrid::SetSelectedRow(int row)
{
    if (row < 1 || row > Rows())
        return;
    if (!m_redraw) {
        // applied when painting resumes, once the view knows the rows
        m_pendingSelect = row;
        return;
    }
    const int col = qMax(0, currentIndex().column());
    const QModelIndex index = m_model->index(row - 1, col);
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
    std::sort(out.begin(), out.end());
    return out;
}

void cGrid::SetRedraw(bool on)
{
    if (on == m_redraw)
        return;
    if (!on) {
        const int selected = SelectedRow();
        m_redraw = false;
        m_pendingSelect = selected;
        viewport()->setUpdatesEnabled(false);
        return;
    }
    m_redraw = true;
    const int select = m_pendingSelect;
    m_pendingSelect = 0;
    if (m_model->dirty)
        m_model->reset();
    viewport()->setUpdatesEnabled(true);
    if (select > 0 && select <= Rows() && (SelectedRow() != select))
        SetSelectedRow(select);
    viewport()->update();
}

void cGrid::SetImageList(const cImageList *images)
{
    m_images = images;
    viewport()->update();
}

void cGrid::SetRowHeight(int height)
{
    verticalHeader()->setDefaultSectionSize(height);
    verticalHeader()->setMinimumSectionSize(qMin(height, verticalHeader()->minimumSectionSize()));
}

void cGrid::SetHotTrack(bool on)
{
    m_hotTrack = on;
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
    QTableView::mousePressEvent(event);
    int shift = 0;
    if (event->modifiers() & Qt::ShiftModifier)
        shift |= 1;
    if (event->modifiers() & Qt::ControlModifier)
        shift |= 2;
    const int button = event->button() == Qt::RightButton ? 2 : (event->button() == Qt::LeftButton ? 1 : 4);
    emit MouseDown(button, shift, int(event->position().x()), int(event->position().y()));
}

void cGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableView::mouseDoubleClickEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        emit DblClick(index.row() + 1, index.column() + 1);
}

} // namespace platform
