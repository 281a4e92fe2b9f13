#pragma once
#include <QString>

namespace engines {

// "H:MM:SS" with the hours unpadded ("0:03:25"); a negative count reads as 0.
inline QString HoursMinutesSeconds(qint32 seconds)
{
    const qint32 s = qMax(seconds, 0);
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace engines
