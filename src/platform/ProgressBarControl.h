#pragma once
#include "platform/ColorValue.h"

#include <QProgressBar>

namespace platform {

// A progress bar with the maximum and value the program sets (minimum 0).
class ProgressBarControl : public QProgressBar
{
    Q_OBJECT
public:
    explicit ProgressBarControl(QWidget *parent = nullptr) : QProgressBar(parent)
    {
        setRange(0, 100);
        setTextVisible(false);
    }
    int Max() const { return maximum(); }
    void SetMax(int max) { setMaximum(qMax(0, max)); }
    int Value() const { return value(); }
    void SetValue(int v) { setValue(qBound(0, v, maximum())); }
    // The bar's colour as a colour value (red in the low byte).
    void SetBarColor(qint64 color)
    {
        QPalette p = palette();
        p.setColor(QPalette::Highlight, ColorFromValue(color));
        setPalette(p);
    }
};

} // namespace platform
