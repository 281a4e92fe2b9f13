#pragma once
#include <QColor>
#include <QPalette>
#include <QWidget>

namespace platform {

// Colours are kept and stored as 32-bit values: red in the low byte, then green, then blue
// (white is 16777215).
inline QColor ColorFromValue(qint64 value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

inline qint32 ValueFromColor(const QColor &color)
{
    return qint32(color.red() | (color.green() << 8) | (color.blue() << 16));
}

// A widget's back colour (it paints its background from now on).
inline void SetBackColor(QWidget *widget, qint64 value)
{
    if (!widget)
        return;
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, ColorFromValue(value));
    p.setColor(QPalette::Button, ColorFromValue(value));
    widget->setPalette(p);
    widget->setAutoFillBackground(true);
}

inline qint32 BackColor(const QWidget *widget)
{
    return widget ? ValueFromColor(widget->palette().color(QPalette::Window)) : 0;
}

// A label's or check box's text colour.
inline void SetForeColor(QWidget *widget, qint64 value)
{
    if (!widget)
        return;
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, ColorFromValue(value));
    p.setColor(QPalette::ButtonText, ColorFromValue(value));
    widget->setPalette(p);
}

inline qint32 ForeColor(const QWidget *widget)
{
    return widget ? ValueFromColor(widget->palette().color(QPalette::WindowText)) : 0;
}

} // namespace platform
