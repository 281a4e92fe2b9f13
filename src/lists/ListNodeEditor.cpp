/*
 * Gives every row a fixed pixel height when the height passed in is positive, and reports a
 * committed edit's text through LabelEdited instead of storing it in the model.
 */
#include "lists/ListNodeEditor.h"

#include <QLineEdit>

ListNodeEditor::ListNodeEditor(int rowHeight, QObject *parent) : QStyledItemDelegate(parent), m_rowHeight(rowHeight)
{
}

QSize ListNodeEditor::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    if (m_rowHeight > 0)
        s.setHeight(m_rowHeight);
    return s;
}

void ListNodeEditor::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &) const
{
    // An editor that is not a line edit reports nothing.
    if (const auto *box = qobject_cast<QLineEdit *>(editor))
        emit LabelEdited(box->text());
}
