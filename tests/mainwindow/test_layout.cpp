// The main window's layout in twips: sizes, view switches and splitter drops.
#include "mainwindow/frmMainLayout.h"

#include <gtest/gtest.h>

using namespace frmMainLayout;

namespace {

// The controls as the load leaves them: the main toolbar's host is 740 high.
Controls loaded()
{
    // Starts from Design() and overrides the figures the load sets: toolbar host 740, list toolbar
    // 495 and status bar 375. The height expectations below subtract these same figures.
    Controls c = Design();
    c.cToolbarHost1.Height = 740;
    c.tlbrListHeight = 495;
    c.cStatusBarHeight = 375;
    return c;
}

// By default the view shows the title and the player and includes the tree (IncTree 1). Each test
// in ViewSwitches turns off one of these at a time.
View view(qint64 width, qint64 height, bool title = true, bool player = true, qint32 tree = 1)
{
    View v;
    v.Width = width;
    v.Height = height;
    v.DisplayTitle = title;
    v.DisplayPlayer = player;
    v.IncTree = tree;
    return v;
}

TEST(MainLayout, DesignSizeWithTitleAndPlayer)
{
    // Worked example at 13530 by 6840 twips. The title and toolbar width is 13530 - 350 = 13180.
    // The grid height is 6840 - 1155 - 495 - 740 - 375 - 375 - 255 - 600 = 2845. The tree height
    // is 2845 + 1155 - 60 = 3940.
    const Controls c = Arrange(loaded(), view(13530, 6840));
    EXPECT_EQ(c.picTitle.Left, 100);
    EXPECT_EQ(c.picTitle.Width, 13180);
    EXPECT_EQ(c.cToolbarHost1.Top, 535);
    EXPECT_EQ(c.cToolbarHost1.Width, 13180);
    EXPECT_EQ(c.picTitleList.Top, 1275);
    EXPECT_EQ(c.picTitleProject.Top, 1275);
    EXPECT_EQ(c.cGrid1.Top, 1550);
    EXPECT_EQ(c.cTreeView1.Top, 1550);
    EXPECT_EQ(c.cGrid1.Height, 6840 - 1155 - 495 - 740 - 375 - 375 - 255 - 600);
    EXPECT_EQ(c.cTreeView1.Height, c.cGrid1.Height + 1155 - 60);
    EXPECT_EQ(c.cTreeView1.Left, 120);
    EXPECT_EQ(c.picResizer.Left, 2675);
    EXPECT_EQ(c.cGrid1.Left, 2715);
    // The grid width is 13180 - 2535 (tree) - 3495 (info column) - 100 = 7050.
    EXPECT_EQ(c.cGrid1.Width, 13180 - 2535 - 3495 - 100);
    EXPECT_EQ(c.cGridInfo.Left, c.cGrid1.Left + c.cGrid1.Width);
    EXPECT_EQ(c.cGridInfo.Top, 1550);
    // The info grid is 2845 - 1215 = 1630 high. The playback picture starts right under it, in the
    // same column.
    EXPECT_EQ(c.cGridInfo.Height, c.cGrid1.Height - 1215);
    EXPECT_EQ(c.picPlayback.Top, c.cGridInfo.Top + c.cGridInfo.Height);
    EXPECT_EQ(c.picPlayback.Left, c.cGridInfo.Left);
    // These three controls span the grid plus the 3495-wide info column to its right.
    for (const Place &p : {c.picList, c.froControl, c.picTitleList}) {
        EXPECT_EQ(p.Left, c.cGrid1.Left);
        EXPECT_EQ(p.Width, c.cGrid1.Width + 3495);
    }
    EXPECT_EQ(c.picTitleProject.Width, 2535);
    EXPECT_EQ(c.froTreeControl.Width, 2535);
    // the tree's frame and the tools frame end on one line, 1555 below the grid
    EXPECT_EQ(c.froTreeControl.Top + c.froTreeControl.Height, c.cGrid1.Top + c.cGrid1.Height + 1555);
    EXPECT_EQ(c.froControl.Top + c.froControl.Height, c.cGrid1.Top + c.cGrid1.Height + 1555);
    EXPECT_EQ(c.cSlider1.Left, 100);
    EXPECT_EQ(c.cSlider1.Width, 3295);
    // the hint in the middle of the grid: 2715 + 3525 - 1807.5, the half to the even neighbour
    EXPECT_EQ(c.picEmptyMsg.Left, 4432);
    EXPECT_EQ(c.picEmptyMsg.Top, 2400);
    // what the layout never moves
    EXPECT_EQ(c.picTitle.Top, 120);
    EXPECT_EQ(c.picResizer.Top, 1200);
    EXPECT_EQ(c.picResizer.Height, 20000);
}

TEST(MainLayout, ViewSwitches)
{
    const Controls both = Arrange(loaded(), view(13530, 6840));

    // Without the title, the toolbar moves up 375 (from 535 to 160) and the grid top moves up 375
    // (from 1550 to 1175). The grid gains those 375 in height.
    const Controls noTitle = Arrange(loaded(), view(13530, 6840, false));
    EXPECT_FALSE(noTitle.picTitle.Visible);
    EXPECT_EQ(noTitle.picTitle.Height, 0);
    EXPECT_EQ(noTitle.cToolbarHost1.Top, 160);
    EXPECT_EQ(noTitle.cGrid1.Top, 1175);
    EXPECT_EQ(noTitle.cGrid1.Height, both.cGrid1.Height + 375);

    // Without the player, the info column collapses to width 0. The grid and the frames above and
    // below it take its 3495.
    const Controls noPlayer = Arrange(loaded(), view(13530, 6840, true, false));
    EXPECT_FALSE(noPlayer.cGridInfo.Visible);
    EXPECT_FALSE(noPlayer.picPlayback.Visible);
    EXPECT_EQ(noPlayer.cGridInfo.Width, 0);
    EXPECT_EQ(noPlayer.cGrid1.Width, both.cGrid1.Width + 3495);
    EXPECT_EQ(noPlayer.picList.Width, noPlayer.cGrid1.Width);
    EXPECT_EQ(noPlayer.froControl.Width, noPlayer.cGrid1.Width);
    EXPECT_EQ(noPlayer.cSlider1.Width, Design().cSlider1.Width); // -200 cannot be a width

    // an edition without the tree: the grid starts where the tree did, less 40
    const Controls noTree = Arrange(loaded(), view(13530, 6840, true, true, 0));
    EXPECT_FALSE(noTree.cTreeView1.Visible);
    EXPECT_FALSE(noTree.picResizer.Visible);
    EXPECT_EQ(noTree.cGrid1.Left, 80);
    EXPECT_EQ(noTree.cGrid1.Width, 13180 - 3495 - 100);
    // and back: the tree comes at its design width
    const Controls back = Arrange(noTree, view(13530, 6840));
    EXPECT_TRUE(back.cTreeView1.Visible);
    EXPECT_EQ(back.cTreeView1.Width, 2535);
    EXPECT_EQ(back.picResizer.Width, 100);
}

TEST(MainLayout, NegativeSizesKeepTheOldOnesAndMinimizedChangesNothing)
{
    const Controls before = loaded();
    // 3000 by 2000 would give the grid a negative height and width, so those keep their old
    // values. The title still follows the view: 3000 - 350 = 2650.
    const Controls tiny = Arrange(before, view(3000, 2000));
    EXPECT_EQ(tiny.cGrid1.Height, before.cGrid1.Height);
    EXPECT_EQ(tiny.cTreeView1.Height, before.cGrid1.Height + 1155 - 60);
    EXPECT_EQ(tiny.picTitle.Width, 2650);
    EXPECT_EQ(tiny.cGrid1.Width, before.cGrid1.Width);

    View minimized = view(20000, 12000);
    // A minimized view must leave every control as it was, even at a larger size.
    minimized.Minimized = true;
    const Controls same = Arrange(before, minimized);
    EXPECT_EQ(same.cGrid1.Top, before.cGrid1.Top);
    EXPECT_EQ(same.cGrid1.Width, before.cGrid1.Width);
    EXPECT_EQ(same.picTitle.Width, before.picTitle.Width);
}

TEST(MainLayout, SplitterDrops)
{
    Controls c = Arrange(loaded(), view(13530, 6840));
    // Each case gives the drop target, the drop X and the expected tree width. On the tree, the
    // width is X but never below 1000. On the grid, it is the design tree width 2535 plus X plus
    // 60.
    struct Case {
        bool onTree;
        qint64 X, width;
    } cases[] = {
        {true, 999, 1000},  {true, 0, 1000},          {true, 1000, 1000},
        {true, 1500, 1500}, {false, 200, 2535 + 260}, {false, 0, 2535 + 60},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE((k.onTree ? "tree X=" : "grid X=") + std::to_string(k.X));
        EXPECT_EQ(k.onTree ? TreeWidthAfterTreeDrop(c, k.X) : TreeWidthAfterGridDrop(c, k.X), k.width);
    }
    // a drop on the grid puts the tree's right edge under the drop point
    const qint64 dropAt = c.cGrid1.Left + 200;
    // A grid drop at X 200 gives a tree width of 2795. After the rearrange, the tree's right edge
    // lands on the old grid left + 200. The grid loses those 260, down to 6790.
    c.cTreeView1.Width = TreeWidthAfterGridDrop(c, 200);
    c = Arrange(c, view(13530, 6840));
    EXPECT_EQ(c.cTreeView1.Left + c.cTreeView1.Width, dropAt);
    EXPECT_EQ(c.cGrid1.Width, 13180 - (2535 + 260) - 3495 - 100);
}

} // namespace
