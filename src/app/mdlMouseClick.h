#pragma once
#include <QtGlobal>

namespace mdlMouseClick {
// The mouse pointer's position on the screen in pixels; both 0 when it is not known.
void GetCursorXY(qint32 &x, qint32 &y);
} // namespace mdlMouseClick
