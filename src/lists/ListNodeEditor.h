#pragma once
#include <QStyledItemDelegate>

// In-place editing of the lists tree's node texts. The typed text is not written into the node:
// it is reported through LabelEdited, and the handler decides whether the node takes it.
class ListNodeEditor : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // rowHeight: pixel height of every row (0: the style's own)
    ListNodeEditor(int rowHeight, QObject *parent);
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

signals:
    void LabelEdited(const QString &newText) const;

private:
    int m_rowHeight;
};
