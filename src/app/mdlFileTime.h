#pragma once
#include <QDateTime>
#include <QString>
#include <QtGlobal>

// File times and the program's date-time value.
namespace mdlFileTime {

// The program's date-time value: days since 30 December 1899 00:00, the fraction being the time of
// day (before 1899 the whole part counts back and the fraction still counts forward from midnight).
// Wall-clock time: it carries no time zone. The zero value is 30 December 1899 00:00:00.
struct DateValue {
    double days = 0.0;

    bool IsZero() const { return days == 0.0; }
    // The date and time it stands for, to the whole second, as a local time.
    QDateTime ToDateTime() const;
    // Takes the date and time fields as they read (no zone conversion), to the whole second.
    static DateValue FromDateTime(const QDateTime &dateTime);
    // The locale's short date and long time ("1/15/23 11:00:00 AM"); empty for the zero value.
    QString ToText() const;

    friend bool operator==(const DateValue &, const DateValue &) = default;
};

// The system's file time: 100-nanosecond steps since 1 January 1601 00:00, in two unsigned halves.
struct FileTime {
    quint32 dwLowDateTime = 0;
    quint32 dwHighDateTime = 0;

    static FileTime FromTicks(quint64 ticks);
    quint64 Ticks() const { return (quint64(dwHighDateTime) << 32) | dwLowDateTime; }
};

DateValue FileTimeToDate(const FileTime &fileTime);

// Reads the creation, last-access and last-write times of a file, in local time when toLocal is
// set. Returns false when the three outputs were filled, true on failure (outputs unchanged).
// Where the file system keeps no creation time, the last-write time stands in for it.
bool GetFileTimes(const QString &path, DateValue &created, DateValue &accessed, DateValue &written, bool toLocal);

// The creation time in local time; the zero value when it cannot be read.
DateValue GetFileCreatedDate(const QString &path);

} // namespace mdlFileTime
