/*
 * Loads window icons from the program's compiled-in resources and sets them on a window, and on
 * request on the window's top owner. The resources are registered once, on first use.
 */
#include "app/mdlSetFormIcon32.h"

#include <QFile>
#include <QWidget>

// The icons live in the program's static library, whose resources must be registered by hand.
static void initResources()
{
    // A function-local static runs its initialiser exactly once, even from several threads.
    static const bool done = [] {
        Q_INIT_RESOURCE(corvane);
        return true;
    }();
    Q_UNUSED(done);
}

namespace mdlSetFormIcon32 {

QIcon LoadResourceIcon(const QString &name)
{
    initResources();
    // The name is lower-cased, so "Main" looks for ":/icons/main.png".
    const QString path = QStringLiteral(":/icons/") + name.toLower() + QStringLiteral(".png");
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

void SetFormIcon(QWidget *window, const QString &name, bool alsoOwner)
{
    if (!window)
        return;
    const QIcon icon = LoadResourceIcon(name);
    if (alsoOwner) {
        QWidget *top = window;
        // Climbs from parent to parent window until a top-level window with no parent is reached.
        while (top->parentWidget())
            top = top->parentWidget()->window();
        if (top != window)
            top->setWindowIcon(icon);
    }
    window->setWindowIcon(icon);
}

} // namespace mdlSetFormIcon32
