// The keyed tree control.
#include "platform/cTreeView.h"

#include <QApplication>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

using platform::cTreeItem;
using platform::cTreeView;

// Adding an existing key returns nullptr and leaves the tree unchanged.
TEST(TreeView, NodesAreFoundByKeyAndKeysStayUnique)
{
    cTreeView tree;
    // Arguments are key, caption, image index, selected-image index and parent; without a parent
    // the node is a root.
    cTreeItem *root = tree.AddNode("##MAINITEMS/lists/", "Items Lists", 17);
    cTreeItem *rock = tree.AddNode("/lists/Rock.flst", "Rock", 42, 43, root);
    cTreeItem *jazz = tree.AddNode("/lists/Jazz.flst", "Jazz", 42, 43, root);
    cTreeItem *cds = tree.AddNode("##MAINCDSAudio CDs", "Audio CDs", 71);

    EXPECT_EQ(tree.AddNode("/lists/Rock.flst", "Again", 42), nullptr);
    EXPECT_EQ(tree.Node("/lists/Jazz.flst"), jazz);
    EXPECT_EQ(tree.Node("/lists/jazz.flst"), nullptr); // keys compare exactly
    // Nodes lists every node in insertion order across levels, while RootNodes keeps only
    // top-level ones.
    EXPECT_EQ(tree.Nodes(), QList<cTreeItem *>({root, rock, jazz, cds}));
    EXPECT_EQ(tree.RootNodes(), QList<cTreeItem *>({root, cds}));
    EXPECT_EQ(root->Children(), QList<cTreeItem *>({rock, jazz}));
    EXPECT_EQ(rock->Parent(), root);
    EXPECT_EQ(cds->FirstChild(), nullptr);

    // RemoveNode also detaches the node from its parent's child list.
    tree.RemoveNode(rock);
    EXPECT_EQ(root->Children(), QList<cTreeItem *>{jazz});
    tree.Clear();
    EXPECT_EQ(tree.NodeCount(), 0);
}

TEST(TreeView, SelectingFromCodeRaisesNothingAndSwapsTheIcon)
{
    cTreeView tree;
    const QIcon normal = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    const QIcon selected = QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon);
    // The list needs 44 entries so that image indices 42 and 43 exist.
    QList<QIcon> icons(44);
    icons[42] = normal;
    icons[43] = selected;
    tree.SetImageList(icons);
    cTreeItem *a = tree.AddNode("a", "A", 42, 43);
    cTreeItem *b = tree.AddNode("b", "B", 42, 43);
    QSignalSpy clicks(&tree, &cTreeView::NodeClick);

    // Selecting from code emits no NodeClick, shows image 43 on the selected node and 42 on the
    // rest.
    b->SetSelected(true);
    EXPECT_EQ(tree.SelectedItem(), b);
    EXPECT_TRUE(b->Selected());
    EXPECT_FALSE(a->Selected());
    EXPECT_EQ(b->icon(0).cacheKey(), selected.cacheKey());
    EXPECT_EQ(a->icon(0).cacheKey(), normal.cacheKey());
    EXPECT_EQ(clicks.count(), 0);

    tree.resize(200, 200);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    // A real click at the centre of a's row emits NodeClick once and moves the selected image from
    // b to a.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(a).center());
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.first().first().value<cTreeItem *>(), a);
    EXPECT_EQ(tree.SelectedItem(), a);
    EXPECT_EQ(b->icon(0).cacheKey(), normal.cacheKey());
}

TEST(TreeView, RemovingTheSelectedNodeNeverReportsAHalfDestroyedItem)
{
    cTreeView tree;
    tree.SetImageList(QList<QIcon>(44));
    cTreeItem *root = tree.AddNode("root", "Items Lists", 17);
    cTreeItem *rock = tree.AddNode("rock", "Rock", 42, 43, root);
    // The grandchild makes removing rock take out a whole branch, not a single leaf.
    cTreeItem *child = tree.AddNode("rock/child", "Child", 42, 43, rock);
    tree.AddNode("jazz", "Jazz", 42, 43, root);
    // Every item the tree reports while a node goes must still be whole.
    int broken = 0;
    // While a cTreeItem is being destroyed its dynamic type is already only QTreeWidgetItem, so a
    // failed dynamic_cast marks an item reported mid-destruction.
    QObject::connect(&tree, &QTreeWidget::currentItemChanged, &tree,
                     [&](QTreeWidgetItem *now, QTreeWidgetItem *before) {
                         for (QTreeWidgetItem *item : {now, before})
                             if (item && !dynamic_cast<cTreeItem *>(item))
                                 ++broken;
                     });

    rock->SetSelected(true);
    tree.RemoveNode(rock);
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(tree.Node("rock"), nullptr);

    cTreeItem *jazz = tree.Node("jazz");
    cTreeItem *inner = tree.AddNode("jazz/inner", "Inner", 42, 43, jazz);
    // The selection sits two levels under the node that is removed.
    inner->SetSelected(true); // the selection inside the removed branch
    tree.RemoveNode(jazz);
    EXPECT_EQ(broken, 0);
    // Removing a branch that holds the selection leaves nothing selected.
    EXPECT_EQ(tree.SelectedItem(), nullptr);
    Q_UNUSED(child);
}
