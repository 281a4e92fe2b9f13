/*
 * Maps an alpha of 0 to 255 onto Qt's window opacity of 0.0 to 1.0 and back, and reports bad input
 * through small status codes.
 */
#include "app/mdlTransparent.h"

#include <QWidget>
#include <cmath>

namespace mdlTransparent {

qint32 SetWindowAlpha(QWidget *window, qint16 alpha)
{
    if (alpha < 0 || alpha > 255)
        return 1;
    if (!window)
        return 2;
    window->setWindowOpacity(alpha / 255.0);
    return 0;
}

qint32 ClearWindowAlpha(QWidget *window)
{
    if (!window)
        return 2;
    window->setWindowOpacity(1.0);
    return 0;
}

int WindowAlpha(const QWidget *window)
{
    // Rounds to the nearest step: an opacity of 0.5 gives 127.5, which lround makes 128. A null
    // window reads as opaque.
    return window ? int(std::lround(window->windowOpacity() * 255.0)) : 255;
}

} // namespace mdlTransparent
