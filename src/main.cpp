#include "app/mdlEndSignals.h"
#include "app/mdlMain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    int rc = 0;
    {
        QApplication app(argc, argv);
        // the program may live in the tray alone; it ends when the main window unloads
        QApplication::setQuitOnLastWindowClosed(false);
        rc = mdlMain::Run();
    }
    // ended by a signal: its work saved, the process ends as the signal would have ended it
    mdlEndSignals::EndAsSignalled();
    return rc;
}
