#include "app/mdlSetFormIcon32.h"

#include <QFile>
#include <QWidget>

namespace mdlSetFormIcon32 {

QIcon LoadResourceIcon(const QString &name)
{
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
        while (top->parentWidget())
            top = top->parentWidget()->window();
        if (top != window)
            top->setWindowIcon(icon);
    }
    window->setWindowIcon(icon);
}

} // namespace mdlSetFormIcon32
