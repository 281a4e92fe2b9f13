#pragma once
#include <QtGlobal>
class QWidget;

// Whole-window transparency.
namespace mdlTransparent {
// 0 done, 1 alpha outside 0..255 (window unchanged), 2 a step failed
qint32 SetWindowAlpha(QWidget *window, qint16 alpha);
// 0 done, 2 a step failed
qint32 ClearWindowAlpha(QWidget *window);
// The window's alpha (255 when it is opaque).
int WindowAlpha(const QWidget *window);
} // namespace mdlTransparent
