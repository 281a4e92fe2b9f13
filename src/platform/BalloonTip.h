#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>

namespace platform {

// A hint bubble that points at a control. Set the members, then call Show; the bubble stays up on
// its own after the object is gone.
class BalloonTip
{
public:
    qint32 Style = 0;           // 1 = balloon pointing at the control, 0 = plain tip
    QString Text;               // CR LF breaks are shown as line breaks
    QPointer<QWidget> AttachTo; // the control pointed at

    void Show();

    // The text of the bubble shown last, as it was given (for observers such as tests).
    static QString LastShownText();
    static QWidget *LastShownTarget();
};

} // namespace platform
