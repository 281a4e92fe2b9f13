#pragma once
#include <QtGlobal>

// The arithmetic of the main window's layout, in twips and free of widgets, so that each size
// and view switch can be worked out (and checked) on its own. frmMain::Form_Resize feeds it the
// window's size and the controls' places and puts the controls where it says.
namespace frmMainLayout {

struct Place {
    qint64 Left = 0, Top = 0, Width = 0, Height = 0;
    bool Visible = true;
};

// The controls that take part, with their places inside their containers (the window for most;
// the player panel for the slider).
struct Controls {
    Place picTitle, cToolbarHost1, picTitleProject, picTitleList, cTreeView1, picResizer, cGrid1, picEmptyMsg,
        cGridInfo, picPlayback, cSlider1, picList, froControl, froTreeControl;
    qint64 tlbrListHeight = 0; // as the files-list toolbar sizes itself
    qint64 cStatusBarHeight = 0;
    bool graphsVisible = true; // the two level graphs
    bool menuXPStyle = false;  // the popup menu's style switch
};

// What the layout reads besides the controls: the window's outer size and the view options.
struct View {
    qint64 Width = 0, Height = 0;
    bool Minimized = false;
    bool DisplayTitle = true, DisplayPlayer = true, DisplayAudioGraph = true, MenuXPStyle = false;
    qint32 IncTree = 1; // the edition shows the lists tree when 1
};

// The controls in their design places (the window's design size is 13530 x 6840).
Controls Design();

// The controls after the layout steps. A minimized window is left as it is; a step whose width or
// height comes out negative leaves that control's value as it was.
Controls Arrange(Controls c, const View &view);

// The tree's width after the splitter bar is dropped at X (twips from the left of the control it
// was dropped on): on the tree and its title strip and toolbar, at least 1000 wide...
qint64 TreeWidthAfterTreeDrop(const Controls &c, qint64 X);
// ...on the grid and the controls below and above it, its right edge at the drop point.
qint64 TreeWidthAfterGridDrop(const Controls &c, qint64 X);

} // namespace frmMainLayout
