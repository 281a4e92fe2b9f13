#pragma once
#include <QIcon>
#include <QList>

namespace platform {
class cImageList;
}

// The pictures of the main window's image lists, which every window takes its icons from by index:
// one table per list maps each index in use to a named icon of the desktop's icon theme (Breeze
// where the desktop names none), with a picture of our own where a theme may lack one.
namespace frmMainImages {

enum class List {
    Menu,    // imgMenu: menus, the top, items-lists and files-list toolbars, status panels, the lists tree
    Grid,    // imgGrid: the marks and item types of the files grid and the rip and copy job grids
    Player,  // imgPlayer: the player toolbar
    General, // imgGeneral(0): the tools toolbar
};

// The number of pictures of a list (indexes count from 0).
int Count(List list);
// The indexes that have a picture, in order.
QList<int> Indexes(List list);
// The picture at an index; an empty icon where the list has none.
QIcon Icon(List list, int index);
// Fills an image list with every picture of the table.
void Fill(platform::cImageList &images, List list);

} // namespace frmMainImages
