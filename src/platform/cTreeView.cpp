/*
 * Wraps QTreeWidget items as keyed nodes whose one column shows text and an icon picked by index
 * from the view's icon list. The current-item change is where each node's icon is swapped between
 * its normal and selected image. It also turns keyboard moves into NodeClick, while mouse clicks
 * arrive through itemClicked. m_settingSelection is raised around every selection change the
 * program makes, so those changes redraw icons but report nothing. Every item in the view must be
 * a cTreeItem, because items are cast back without a check.
 */
#include "platform/cTreeView.h"

#include <QApplication>
#include <QStyledItemDelegate>

namespace platform {

namespace {
class RowHeightDelegate : public QStyledItemDelegate
{
public:
    RowHeightDelegate(int height, QObject *parent) : QStyledItemDelegate(parent), m_height(height) {}
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Keeps the style's width and replaces the height with m_height when it is positive; 0 or
        // less leaves the style's own height.
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        if (m_height > 0)
            s.setHeight(m_height);
        return s;
    }

private:
    int m_height;
};
} // namespace

// ---- cTreeItem ------------------------------------------------------------------------------

void cTreeItem::SetImage(int index)
{
    // The visible icon is refreshed at once, chosen by whether the node is selected now.
    m_image = index;
    showIcon(Selected());
}

void cTreeItem::SetSelectedImage(int index)
{
    m_selectedImage = index;
    showIcon(Selected());
}

cTreeItem *cTreeItem::Parent() const
{
    return static_cast<cTreeItem *>(parent());
}

QList<cTreeItem *> cTreeItem::Children() const
{
    QList<cTreeItem *> out;
    for (int i = 0; i < childCount(); ++i)
        out << static_cast<cTreeItem *>(child(i));
    return out;
}

cTreeItem *cTreeItem::Child(int index) const
{
    // An out-of-range index, negative ones included, gives null.
    return index >= 0 && index < childCount() ? static_cast<cTreeItem *>(child(index)) : nullptr;
}

bool cTreeItem::Selected() const
{
    // Reads the tree's selection rather than a stored flag, so a node outside any tree is never
    // selected.
    const cTreeView *tree = TreeView();
    return tree && tree->SelectedItem() == this;
}

void cTreeItem::SetSelected(bool selected)
{
    cTreeView *tree = TreeView();
    if (!tree)
        return;
    // Deselecting clears the tree's selection only when this node is the selected one; deselecting
    // any other node does nothing.
    if (selected)
        tree->SetSelectedItem(this);
    else if (tree->SelectedItem() == this)
        tree->SetSelectedItem(nullptr);
}

cTreeView *cTreeItem::TreeView() const
{
    return static_cast<cTreeView *>(treeWidget());
}

void cTreeItem::showIcon(bool selected)
{
    const cTreeView *tree = TreeView();
    if (!tree)
        return;
    // A selected node with no selected image (-1) falls back to its normal image. An index outside
    // the icon list gives an empty icon through ImageOf.
    const int index = selected && m_selectedImage >= 0 ? m_selectedImage : m_image;
    setIcon(0, tree->ImageOf(index));
}

// ---- cTreeView ------------------------------------------------------------------------------

cTreeView::cTreeView(QWidget *parent) : QTreeWidget(parent)
{
    // A single hidden-header column with single selection matches the rule that a tree has one
    // selected node.
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setRootIsDecorated(true);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item, int) {
        if (item)
            emit NodeClick(static_cast<cTreeItem *>(item));
    });
    connect(this, &QTreeWidget::currentItemChanged, this, &cTreeView::onCurrentChanged);
}

void cTreeView::onCurrentChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    // Icons follow the current item: moving from A to B redraws A with its normal image and B with
    // its selected one.
    if (previous)
        static_cast<cTreeItem *>(previous)->showIcon(false);
    if (current)
        static_cast<cTreeItem *>(current)->showIcon(true);
    // a mouse click reports through itemClicked; here only the keyboard's moves
    if (!m_settingSelection && current && hasFocus() && !(QApplication::mouseButtons() & Qt::LeftButton))
        emit NodeClick(static_cast<cTreeItem *>(current));
}

void cTreeView::SetImageList(const QList<QIcon> &icons)
{
    m_icons = icons;
    // Every node is redrawn, so icons already on screen switch to the new list.
    for (cTreeItem *node : Nodes())
        node->showIcon(node->Selected());
}

cTreeItem *cTreeView::AddNode(const QString &key, const QString &text, int image, int selectedImage, cTreeItem *parent)
{
    // Keys must be unique, but an empty key skips the check, so many nodes may share it.
    if (!key.isEmpty() && Node(key))
        return nullptr;
    auto *node = new cTreeItem(key);
    node->setText(0, text);
    node->m_image = image;
    node->m_selectedImage = selectedImage;
    if (parent)
        parent->addChild(node);
    else
        addTopLevelItem(node);
    // showIcon does nothing until the node is in a tree, so it runs after insertion. A new node is
    // not current, so it shows its normal image.
    node->showIcon(false);
    return node;
}

cTreeItem *cTreeView::Node(const QString &key) const
{
    // A linear search in tree order; the first match wins.
    for (cTreeItem *node : Nodes())
        if (node->Key() == key)
            return node;
    return nullptr;
}

QList<cTreeItem *> cTreeView::Nodes() const
{
    QList<cTreeItem *> out;
    // The iterator only takes a non-const tree; nothing is changed here.
    for (QTreeWidgetItemIterator it(const_cast<cTreeView *>(this)); *it; ++it)
        out << static_cast<cTreeItem *>(*it);
    return out;
}

QList<cTreeItem *> cTreeView::RootNodes() const
{
    QList<cTreeItem *> out;
    for (int i = 0; i < topLevelItemCount(); ++i)
        out << static_cast<cTreeItem *>(topLevelItem(i));
    return out;
}

void cTreeView::RemoveNode(cTreeItem *node)
{
    if (!node || node->treeWidget() != this)
        return;
    // The flag keeps the current-item change caused by the removal from raising NodeClick.
    m_settingSelection = true;
    // Move the current item off the node first: while a node is being destroyed Qt would report
    // it as the previous item, no longer a cTreeItem.
    for (QTreeWidgetItem *at = currentItem(); at; at = at->parent()) {
        // Walking up from the current item also catches a current item that is a descendant of the
        // node, since deleting the node deletes its whole subtree.
        if (at == node) {
            clearSelection();
            setCurrentItem(nullptr);
            break;
        }
    }
    delete node;
    m_settingSelection = false;
}

void cTreeView::Clear()
{
    // The current item is cleared before the items go, for the same reason as in RemoveNode.
    m_settingSelection = true;
    clearSelection();
    setCurrentItem(nullptr);
    clear();
    m_settingSelection = false;
}

cTreeItem *cTreeView::SelectedItem() const
{
    const QList<QTreeWidgetItem *> items = selectedItems();
    // Single selection allows at most one item. With none selected the result is null, even when
    // there is a current item.
    return items.isEmpty() ? nullptr : static_cast<cTreeItem *>(items.first());
}

void cTreeView::SetSelectedItem(cTreeItem *node)
{
    m_settingSelection = true;
    // A null node, or one that belongs to another tree, clears the selection instead.
    if (node && node->treeWidget() == this) {
        // Making the node current runs onCurrentChanged, which swaps the icons; setSelected then
        // marks the node as the one selected.
        setCurrentItem(node);
        node->setSelected(true);
    } else {
        clearSelection();
        setCurrentItem(nullptr);
    }
    m_settingSelection = false;
}

void cTreeView::SetItemHeight(int pixels)
{
    // Each call installs a new delegate. Uniform row heights are turned on only for a fixed
    // height, which lets the view skip measuring every row.
    m_itemHeight = pixels;
    setItemDelegate(new RowHeightDelegate(pixels, this));
    setUniformRowHeights(pixels > 0);
}

} // namespace platform
