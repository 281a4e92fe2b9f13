#pragma once
#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <optional>

namespace platform {

class cImageList;
class cGrid;
class GridModel;

// One cell of a grid, as callers read and write it.
class cCellItem
{
public:
    cCellItem(cGrid *grid, int row, int col) : m_grid(grid), m_row(row), m_col(col) {}
    QString Text() const;
    void SetText(const QString &text) const;
    int IconIndex() const;
    void SetIconIndex(int index) const;
    bool Selected() const;

private:
    cGrid *m_grid;
    int m_row, m_col;
};

// The program's grid: columns addressed by key, rows and columns counted from 1, every cell a
// text with an optional icon and font. Writing a cell in row Rows()+1 appends a row. Redraw(false)
// lets many cells change without repainting.
class cGrid : public QTableView
{
    Q_OBJECT
public:
    explicit cGrid(QWidget *parent = nullptr);

    void AddColumn(const QString &key, const QString &header, int align = 0, int iconIndex = -1, int width = -1,
                   bool visible = true);
    int ColumnIndex(const QString &key) const; // 0 when there is none
    QString ColumnKey(int col) const;
    QString ColumnHeader(int col) const;
    bool ColumnVisible(int col) const;
    int ColumnWidth(int col) const;
    int Rows() const;
    int Columns() const;

    cCellItem Cell(int row, int col) { return cCellItem(this, row, col); }
    QString CellText(int row, int col) const;
    void SetCellText(int row, int col, const QString &text);
    int CellIcon(int row, int col) const; // -1 when the cell has none
    void SetCellIcon(int row, int col, int icon);
    QFont CellFont(int row, int col) const;
    void SetCellFont(int row, int col, const QFont &font);
    bool CellSelected(int row, int col) const;

    // A cell keeps at most this many characters of a text (a path is far shorter): a tag of
    // megabytes must not make its list too large to load again.
    static constexpr qsizetype kMaxCellChars = 32768;
    // What a cell keeps of a text (never half of a character outside the basic plane).
    static QString CutToCell(const QString &text);

    // Writes a cell; row Rows()+1 appends a row. With an icon the cell shows it.
    void SetCell(int row, int col, const QString &text);
    void SetCell(int row, int col, const QString &text, int format, int iconIndex);

    void Clear();
    void RemoveRow(int row);
    void RemoveRows(const QList<int> &rows); // rows from 1, in any order
    // Puts the rows in this order (rows from 1, each at most once); the rows left out go.
    void ArrangeRows(const QList<int> &order);
    // Exchanges the texts and icons of two rows from column fromCol on (fonts stay where they are).
    void SwapRows(int a, int b, int fromCol = 1);

    int SelectedRow() const; // 0 when nothing is selected
    void SetSelectedRow(int row);
    int SelectedCol() const;
    void SetSelectedCol(int col);
    QList<int> SelectedRows() const;

    bool Redraw() const { return m_redraw; }
    void SetRedraw(bool on);

    void SetImageList(const cImageList *images);
    const cImageList *ImageList() const { return m_images; }
    void SetRowHeight(int height);
    bool GridLines() const { return showGrid(); }
    void SetGridLines(bool on) { setShowGrid(on); }
    bool HotTrack() const { return m_hotTrack; }
    void SetHotTrack(bool on);
    bool HeaderVisible() const;
    void SetHeaderVisible(bool on);

    // Display switches of the grid's set-up; kept for callers that set them.
    bool SetupFlagA = false, SetupFlagB = false, SetupFlagC = false, SetupFlagD = false, SetupFlagE = false;
    QColor SetupColor;

signals:
    void SelectionChange(int row, int col);
    void DblClick(int row, int col);
    // button: 1 left, 2 right; x, y in pixels within the grid
    void MouseDown(int button, int shift, int x, int y);
    void RedrawNeeded(int reason);
    void ColumnClick(int col);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    friend class GridModel;
    GridModel *m_model;
    const cImageList *m_images = nullptr;
    bool m_redraw = true;
    bool m_hotTrack = false;
    int m_pendingSelect = 0;
};

} // namespace platform
