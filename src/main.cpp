#include "app/mdlMain.h"
#include "mainwindow/frmMain.h"
#include "platform/Forms.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // the program may live in the tray alone; it ends when the main window unloads
    QApplication::setQuitOnLastWindowClosed(false);
    mdlMain::Main();
    if (!platform::Forms::loaded<frmMain>())
        return 0;
    return app.exec();
}
