#include "app/mdlOnTop.h"

#include <QWidget>

namespace mdlOnTop {

void SetFormOnTop(QWidget *form, bool &onTop)
{
    if (!form)
        return;
    // changing the flag re-creates the window: a shown window already in that band stays as it is
    if (form->isVisible() && IsFormOnTop(form) == onTop)
        return;
    const QRect geometry = form->geometry();
    const bool noActivate = form->testAttribute(Qt::WA_ShowWithoutActivating);
    form->setAttribute(Qt::WA_ShowWithoutActivating, true);
    form->setWindowFlag(Qt::WindowStaysOnTopHint, onTop); // this hides a visible window
    form->setGeometry(geometry);
    form->show();
    form->setAttribute(Qt::WA_ShowWithoutActivating, noActivate);
}

bool IsFormOnTop(const QWidget *form)
{
    return form && (form->windowFlags() & Qt::WindowStaysOnTopHint);
}

} // namespace mdlOnTop
