// Tool launches: a tool window gets its own copy of the rows it works on, never the files grid.
#include "mainwindow/frmMain.h"

#include "mainwindow/JobLaunch.h"

// The twelve tool keys of the dispatcher arrive here. True when the launch ran to its end (the
// window was shown and has closed).
bool frmMain::ToolHandOver(const QString &key)
{
    return JobLaunch::HandOver(this, key);
}
