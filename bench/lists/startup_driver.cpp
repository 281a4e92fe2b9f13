// The program as its own entry starts it, ending the process at the main window's first paint:
// bench_lists times this from launch.
#include "app/mdlMain.h"
#include "mainwindow/frmMain.h"
#include "platform/Forms.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

class FirstPaint : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            frmMain *main = platform::Forms::loaded<frmMain>();
            if (main && static_cast<QWidget *>(watched)->window() == main) {
                std::fputs("painted\n", stdout);
                std::fflush(stdout);
                _exit(0);
            }
        }
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    FirstPaint filter;
    app.installEventFilter(&filter);
    mdlMain::Main();
    if (!platform::Forms::loaded<frmMain>())
        return 1;
    return app.exec();
}
