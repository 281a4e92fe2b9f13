// Tool launches: a tool window gets its own copy of the rows it works on, never the files grid.
#include "mainwindow/frmMain.h"

// The twelve tool keys of the dispatcher arrive here. Each tool's window checks the list and the
// marks and takes its rows here as it is built; until then a tool key opens nothing.
bool frmMain::ToolHandOver(const QString &key)
{
    Q_UNUSED(key);
    return false;
}
