// Tool launches: a tool window gets its own copy of the rows it works on, never the files grid.
#include "mainwindow/frmMain.h"

#include "mainwindow/JobLaunch.h"

// The twelve tool keys of the dispatcher arrive here. A tool whose window is not built yet opens
// nothing. True when the launch ran to its end (the window was shown and has closed).
bool frmMain::ToolHandOver(const QString &key)
{
    if (key == QLatin1String("Audio Converter"))
        return JobLaunch::AudioConverter(this);
    if (key == QLatin1String("MP3 CD Maker") || key == QLatin1String("WMA CD Maker"))
        return JobLaunch::DataDiscMaker(this, key);
    return false;
}
