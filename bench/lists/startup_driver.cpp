// The program as its own entry starts it, ending the process at the main window's first paint:
// bench_lists times this from launch. It prints "painted" and how long the splash took (its
// showing and fade, up to the first status text), how many shared libraries the process has
// mapped by then, its peak memory so far and the rows of the first list (whose load comes before
// the window shows).
#include "app/mdlMain.h"
#include "mainwindow/frmMain.h"
#include "platform/Forms.h"
#include "platform/cGrid.h"

#include "../common/BenchCommon.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QFile>
#include <QSet>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

QElapsedTimer g_main;
double g_splashMs = -1;

int mappedLibraries()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    QSet<QByteArray> files;
    for (const QByteArray &line : maps.readAll().split('\n'))
        if (line.contains(".so"))
            files.insert(line.mid(line.indexOf('/')));
    return int(files.size());
}

class FirstPaint : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            frmMain *main = platform::Forms::loaded<frmMain>();
            if (main && static_cast<QWidget *>(watched)->window() == main) {
                // the splash's figure stays last: bench_lists reads it to the line's end
                std::printf("painted libs=%d peakKb=%lld rows=%d splash=%.1f\n", mappedLibraries(),
                            static_cast<long long>(testenv::PeakMemoryKb()), main->cGrid1->Rows(), g_splashMs);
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
    mdlMain::g_statusObserver = [](const QString &) {
        if (g_splashMs < 0)
            g_splashMs = g_main.nsecsElapsed() / 1e6;
    };
    g_main.start();
    mdlMain::Main();
    if (!platform::Forms::loaded<frmMain>())
        return 1;
    return app.exec();
}
