/*
 * A time editor limited to one day in whole seconds, starting at midnight with the seconds section
 * current. It turns the editor's own change signal into ValueChanging, but not for changes made
 * through SetValue.
 */
#include "platform/DateTimePickerControl.h"

namespace platform {

DateTimePickerControl::DateTimePickerControl(QWidget *parent) : QTimeEdit(parent)
{
    setDisplayFormat(QStringLiteral("HH:mm:ss"));
    setTimeRange(QTime(0, 0, 0), QTime(23, 59, 59));
    setTime(QTime(0, 0, 0));
    setCurrentSection(QDateTimeEdit::SecondSection);
    connect(this, &QTimeEdit::timeChanged, this, [this](const QTime &value) {
        if (!m_settingByCode)
            emit ValueChanging(value, false);
    });
}

void DateTimePickerControl::SetValue(const QTime &value)
{
    // An invalid time is ignored and the current value stays.
    if (!value.isValid())
        return;
    // The flag is saved and restored, not cleared, so a SetValue nested inside another leaves it
    // set until the outer call ends.
    const bool before = m_settingByCode;
    m_settingByCode = true;
    setTime(value);
    m_settingByCode = before;
}

} // namespace platform
