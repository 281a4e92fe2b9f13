/*
 * Copies the pointer's global screen position into the two out-parameters.
 */
#include "app/mdlMouseClick.h"

#include <QCursor>

namespace mdlMouseClick {

void GetCursorXY(qint32 &x, qint32 &y)
{
    const QPoint p = QCursor::pos();
    x = p.x();
    y = p.y();
}

} // namespace mdlMouseClick
