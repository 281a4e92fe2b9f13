#pragma once
#include <QIcon>
#include <QList>
#include <QString>
#include <QTreeWidget>

namespace platform {

class cTreeView;

// One node of a cTreeView: a unique key, a text and icons chosen by index in the tree's image list.
class cTreeItem : public QTreeWidgetItem
{
public:
    QString Key() const { return m_key; }
    void SetKey(const QString &key) { m_key = key; }
    QString Text() const { return text(0); }
    void SetText(const QString &text) { setText(0, text); }
    bool Bold() const { return font(0).bold(); }
    void SetBold(bool bold)
    {
        QFont f = font(0);
        f.setBold(bold);
        setFont(0, f);
    }
    bool Italic() const { return font(0).italic(); }
    void SetItalic(bool italic)
    {
        QFont f = font(0);
        f.setItalic(italic);
        setFont(0, f);
    }
    int Image() const { return m_image; }
    void SetImage(int index);
    // The icon shown while the node is selected; -1 keeps the normal icon.
    int SelectedImage() const { return m_selectedImage; }
    void SetSelectedImage(int index);

    cTreeItem *Parent() const;
    QList<cTreeItem *> Children() const;
    int ChildCount() const { return childCount(); }
    cTreeItem *Child(int index) const; // from 0
    cTreeItem *FirstChild() const { return Child(0); }

    // The tree's one selected node; marking a node selected does not raise NodeClick.
    bool Selected() const;
    void SetSelected(bool selected);
    bool Expanded() const { return isExpanded(); }
    void SetExpanded(bool expanded) { setExpanded(expanded); }

    cTreeView *TreeView() const;

private:
    friend class cTreeView;
    explicit cTreeItem(const QString &key) : m_key(key) {}
    void showIcon(bool selected);
    QString m_key;
    int m_image = -1;
    int m_selectedImage = -1;
};

// A tree of keyed nodes over QTreeWidget. NodeClick reports the node the user picked with the
// mouse or the keyboard.
class cTreeView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit cTreeView(QWidget *parent = nullptr);

    // The icons of the nodes, by index.
    void SetImageList(const QList<QIcon> &icons);
    QIcon ImageOf(int index) const { return m_icons.value(index); }

    // Adds a node as the last child of parent (a root node when parent is null). nullptr when the
    // key is already taken.
    cTreeItem *AddNode(const QString &key, const QString &text, int image = -1, int selectedImage = -1,
                       cTreeItem *parent = nullptr);
    cTreeItem *Node(const QString &key) const; // nullptr when there is none
    QList<cTreeItem *> Nodes() const;          // every node, in tree order
    QList<cTreeItem *> RootNodes() const;
    int NodeCount() const { return Nodes().size(); }
    void RemoveNode(cTreeItem *node);
    void Clear();

    cTreeItem *SelectedItem() const;
    void SetSelectedItem(cTreeItem *node);

    // Pixel height of every row (0: the style's own).
    void SetItemHeight(int pixels);

signals:
    void NodeClick(platform::cTreeItem *node);

private:
    friend class cTreeItem;
    void onCurrentChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    QList<QIcon> m_icons;
    int m_itemHeight = 0;
    bool m_settingSelection = false;
};

} // namespace platform
