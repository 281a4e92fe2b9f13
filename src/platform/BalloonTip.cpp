#include "platform/BalloonTip.h"

#include <QToolTip>

namespace platform {

namespace {
QString g_lastText;
QPointer<QWidget> g_lastTarget;
} // namespace

void BalloonTip::Show()
{
    if (!AttachTo)
        return;
    QString shown = Text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // A balloon points at the control from just below its left part; a plain tip sits at its corner.
    const QPoint anchor =
        Style == 1 ? QPoint(qMin(16, AttachTo->width() / 2), AttachTo->height()) : QPoint(0, AttachTo->height());
    g_lastText = Text;
    g_lastTarget = AttachTo;
    QToolTip::showText(AttachTo->mapToGlobal(anchor), shown, AttachTo);
}

QString BalloonTip::LastShownText()
{
    return g_lastText;
}

QWidget *BalloonTip::LastShownTarget()
{
    return g_lastTarget;
}

} // namespace platform
