#pragma once
#include <QTime>
#include <QTimeEdit>

namespace platform {

// A time-of-day picker (hours, minutes and seconds, shown "HH:mm:ss"). ValueChanging comes after
// each change the user makes, with the new value; a handler may set Value meanwhile, and the value
// it sets is the one that stays. Setting Value from the program raises no ValueChanging.
class DateTimePickerControl : public QTimeEdit
{
    Q_OBJECT
public:
    explicit DateTimePickerControl(QWidget *parent = nullptr);

    QTime Value() const { return time(); }
    void SetValue(const QTime &value);
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool on) { setEnabled(on); }

signals:
    // Cancel is passed by value, as the picker's users receive it: setting it changes nothing.
    void ValueChanging(const QTime &NewValue, bool Cancel);

private:
    bool m_settingByCode = false;
};

} // namespace platform
