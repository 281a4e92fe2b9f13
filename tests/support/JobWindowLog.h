#pragma once
// What a job window told the user: its log lines, the tray balloons and the turn-off countdown.
#include "app/g_frmTurnOff.h"
#include "platform/Forms.h"
#include "support/Fakes.h"

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace fixtures {

// The log's messages without their times.
inline QStringList LogLines(const QPlainTextEdit *log)
{
    static const QRegularExpression time(QStringLiteral("^\\d{1,2}:\\d{2}:\\d{2}( AM| PM)?:"));
    QStringList lines;
    for (QString line : log->toPlainText().split(QLatin1Char('\n'))) {
        line.remove(time);
        lines << line;
    }
    return lines;
}

// The texts of the balloons at the newest tray icon.
inline QStringList TrayBalloons()
{
    QStringList texts;
    if (fakes::FakeTrayIcon *icon = fakes::Tray().last())
        for (const auto &b : icon->balloons)
            texts << b.text;
    return texts;
}

// Cancels the turn-off countdown each time it shows, after telling `shown`; the watch ends with
// `owner`.
inline void CancelTurnOffWhenShown(QObject *owner, const std::function<void()> &shown)
{
    auto *timer = new QTimer(owner);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [shown] {
        g_frmTurnOff *countdown = platform::Forms::loaded<g_frmTurnOff>();
        if (countdown && countdown->isVisible()) {
            shown();
            countdown->cmdCancel_Click();
        }
    });
    timer->start();
}

} // namespace fixtures
