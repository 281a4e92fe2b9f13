#include "app/mdlMain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // the program may live in the tray alone; it ends when the main window unloads
    QApplication::setQuitOnLastWindowClosed(false);
    return mdlMain::Run();
}
