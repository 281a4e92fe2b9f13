// The reference for start-up: a Qt Widgets program that shows one window and ends at its first
// paint.
#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {
class Window : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        std::fputs("painted\n", stdout);
        std::fflush(stdout);
        _exit(0);
    }
};
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Window window;
    window.resize(640, 480);
    window.show();
    return app.exec();
}
