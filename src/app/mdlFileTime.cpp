/*
 * Converts between file times, Qt date-times and the day-count DateValue. A file time is rounded
 * to whole seconds and split into a floored day and a second of day. fromDayAndSeconds folds these
 * into DateValue's form, a signed day with a forward fraction, and ToDateTime undoes that form.
 * GetFileTimes reads a file's times through QFileInfo and turns each into a file time, shifted to
 * local wall-clock time when asked. It then makes each one a DateValue; GetFileCreatedDate is its
 * local-time shortcut for the creation date.
 */
#include "app/mdlFileTime.h"

#include "app/mdlFunctions.h"
#include "platform/Twips.h"

#include <QFileInfo>
#include <QTimeZone>

#include <cmath>

namespace mdlFileTime {

namespace {

const QDate DateBase(1899, 12, 30);
constexpr qint64 SecondsPerDay = 86400;
// 1 January 1601 counted from 30 December 1899.
constexpr qint64 DaysFrom1601 = -109205;
// File-time steps between 1 January 1601 and 1 January 1970.
constexpr quint64 TicksTo1970 = 116444736000000000ULL;

// Rounds toward minus infinity: floorDiv(-1, 86400) is -1, not 0, so a moment before midnight
// falls on the day before.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Whole part the day, fraction the time of day, on both sides of the base date.
DateValue fromDayAndSeconds(qint64 day, qint64 secondOfDay)
{
    const double fraction = double(secondOfDay) / double(SecondsPerDay);
    // Before the base date the fraction is subtracted: day -1 at 06:00 gives -1.25, which
    // ToDateTime reads back as day -1 plus a quarter day.
    return DateValue{day >= 0 ? double(day) + fraction : double(day) - fraction};
}

// A file time from a moment; in local wall-clock time when asked, with the offset in force then.
FileTime fileTimeOf(const QDateTime &moment, bool toLocal)
{
    qint64 ms = moment.toMSecsSinceEpoch();
    if (toLocal)
        ms += qint64(moment.toLocalTime().offsetFromUtc()) * 1000;
    // Milliseconds become 100-nanosecond steps (×10000) counted from 1601; a moment before 1601 is
    // clamped to tick 0.
    const qint64 ticks = ms * 10000 + qint64(TicksTo1970);
    return FileTime::FromTicks(ticks < 0 ? 0 : quint64(ticks));
}

} // namespace

FileTime FileTime::FromTicks(quint64 ticks)
{
    return FileTime{quint32(ticks & 0xFFFFFFFFu), quint32(ticks >> 32)};
}

QDateTime DateValue::ToDateTime() const
{
    const double whole = std::trunc(days);
    // The fraction counts forward whatever the day's sign, so its absolute value gives the second
    // of day. Rounding can reach 86400, which rolls over to the next date below.
    qint64 seconds = platform::RoundHalfEven(std::fabs(days - whole) * double(SecondsPerDay));
    QDate date = DateBase.addDays(qint64(whole));
    if (seconds >= SecondsPerDay) {
        seconds -= SecondsPerDay;
        date = date.addDays(1);
    }
    return QDateTime(date, QTime(0, 0).addSecs(int(seconds)));
}

DateValue DateValue::FromDateTime(const QDateTime &dateTime)
{
    qint64 day = DateBase.daysTo(dateTime.date());
    qint64 seconds = platform::RoundHalfEven(dateTime.time().msecsSinceStartOfDay() / 1000.0);
    // Half a second before midnight rounds to 86400 and becomes second 0 of the next day.
    if (seconds >= SecondsPerDay) {
        seconds -= SecondsPerDay;
        ++day;
    }
    return fromDayAndSeconds(day, seconds);
}

QString DateValue::ToText() const
{
    if (IsZero())
        return QString();
    const QDateTime dt = ToDateTime();
    return mdlFunctions::ShortDateText(dt.date()) + QLatin1Char(' ') + mdlFunctions::LongTimeText(dt.time());
}

DateValue FileTimeToDate(const FileTime &fileTime)
{
    const double t = double(fileTime.Ticks()) / 10000000.0; // seconds since 1601
    // Rounded in two steps, the whole hours and then the seconds left over; the leftover is
    // negative when the hours rounded up, and the sum is still the total in seconds.
    const qint64 hours = platform::RoundHalfEven(t / 3600.0);
    const qint64 rest = platform::RoundHalfEven(t - 3600.0 * double(hours));
    const qint64 total = hours * 3600 + rest;
    // Ticks are unsigned, so the total is never negative. The day counted from 1601 is moved onto
    // the 1899 base by DaysFrom1601.
    const qint64 day = floorDiv(total, SecondsPerDay);
    return fromDayAndSeconds(DaysFrom1601 + day, total - day * SecondsPerDay);
}

bool GetFileTimes(const QString &path, DateValue &created, DateValue &accessed, DateValue &written, bool toLocal)
{
    // True means failure: an empty, missing or folder path leaves all three outputs as they were.
    if (path.isEmpty())
        return true;
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return true;
    const QDateTime modified = info.lastModified();
    if (!modified.isValid())
        return true;
    QDateTime birth = info.birthTime();
    // QFileInfo gives an invalid birth or read time where the file system keeps none; the write
    // time stands in for it.
    if (!birth.isValid())
        birth = modified;
    QDateTime read = info.lastRead();
    if (!read.isValid())
        read = modified;
    created = FileTimeToDate(fileTimeOf(birth, toLocal));
    accessed = FileTimeToDate(fileTimeOf(read, toLocal));
    written = FileTimeToDate(fileTimeOf(modified, toLocal));
    return false;
}

DateValue GetFileCreatedDate(const QString &path)
{
    DateValue created, accessed, written;
    // GetFileTimes returns true on failure, and the zero DateValue is returned then.
    if (GetFileTimes(path, created, accessed, written, true))
        return DateValue{};
    return created;
}

} // namespace mdlFileTime
