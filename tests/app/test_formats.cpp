// Size, duration and date texts.
#include "app/mdlFileSystem.h"
#include "app/mdlFileTime.h"
#include "app/mdlFunctions.h"
#include "app/mdlMain.h"
#include "support/TestEnv.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace mdlFileTime;

namespace {

// Runs the body with another default locale, then puts the old one back.
template <typename F> void withLocale(const QLocale &locale, F body)
{
    // Keeps the current default so it can be put back; a failed ASSERT inside the lambda only
    // leaves the lambda, so the restore still runs.
    const QLocale saved;
    QLocale::setDefault(locale);
    body();
    QLocale::setDefault(saved);
}

// Local time follows TZ; the harness runs in UTC.
class LocalZone
{
public:
    // Sets TZ for the whole process and calls tzset so the C library's local-time conversions use
    // the new zone at once. The destructor goes back to UTC, the harness default, so later tests
    // are not shifted.
    explicit LocalZone(const char *tz)
    {
        setenv("TZ", tz, 1);
        tzset();
    }
    ~LocalZone()
    {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

// No zone is given, so Qt builds the value in local time.
QDateTime wallClock(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

} // namespace

TEST(Durations, FormatHMS)
{
    // Hours do not wrap at 24 and have no digit limit: 90061 s is 25 h 1 min 1 s, and even the
    // largest qint32 still formats. Minutes and seconds are shown with two digits, while hours
    // take as many digits as they need.
    const struct {
        qint32 seconds;
        const char *text;
    } cases[] = {{0, "0:00:00"},
                 {59, "0:00:59"},
                 {61, "0:01:01"},
                 {307, "0:05:07"},
                 {3599, "0:59:59"},
                 {3600, "1:00:00"},
                 {86399, "23:59:59"},
                 {90061, "25:01:01"},
                 {360000, "100:00:00"},
                 {-5, "-1:59:-05"},
                 {2147483647, "596523:14:07"}};
    for (const auto &c : cases)
        EXPECT_EQ(mdlFunctions::FormatHMS(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(Durations, TimeToSeconds)
{
    // Accepted input includes surrounding spaces, single-digit fields, hours past 23 and a 12-hour
    // suffix: 3:25:00 PM adds 12 h, and 12:00:05 AM maps hour 12 to 0. Unparsable text, a minute
    // or second above 59, or a total past the qint32 maximum all give 0. 596523:14:07 is exactly
    // 2147483647, and one second more already gives 0.
    const struct {
        const char *text;
        qint32 seconds;
    } cases[] = {{"00:03:25", 205},
                 {"0:03:25", 205},
                 {"1:02:03", 3723},
                 {"23:59:59", 86399},
                 {"", 0},
                 {"abc", 0},
                 {"25:00:00", 90000},
                 {"3:25:00 PM", 55500},
                 {"12:00:05 AM", 5},
                 {" 00:00:07 ", 7},
                 {"1:2:3", 3723},
                 {"10:61:00", 0},
                 {"25:01:01", 90061},
                 {"100:00:00", 360000},
                 {"596523:14:07", 2147483647},
                 {"596523:14:08", 0},
                 {"99999999:00:00", 0},
                 {"30:60:00", 0},
                 {"24:00:61", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(mdlFunctions::TimeToSeconds(QString::fromUtf8(c.text)), c.seconds) << c.text;

    // what FormatHMS writes reads back, also past a day (a list's long items count in its totals)
    for (const qint32 s : {0, 59, 3723, 86399, 86400, 90061, 2147483647})
        EXPECT_EQ(mdlFunctions::TimeToSeconds(mdlFunctions::FormatHMS(s)), s);
}

TEST(Rounding, HalfGoesToTheEvenNeighbour)
{
    // Exact halves go to the even integer on both sides of zero (-0.5 → 0, -1.5 → -2). Values just
    // off the half, such as 2.4999 and 2.5001, round to the nearest integer as usual.
    const struct {
        double value;
        qint64 rounded;
    } cases[] = {{0.5, 0},  {1.5, 2},   {2.5, 2},    {100.5, 100}, {101.5, 102},
                 {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {2.5001, 3}};
    for (const auto &c : cases)
        EXPECT_EQ(mdlFunctions::RoundHalfEven(c.value), c.rounded) << c.value;
}

TEST(Sizes, FormatFileSize)
{
    // Units step by 1024 from KB through PB, and YB lies three more factors of 1024 above PB.
    const double KB = 1024.0, MB = KB * KB, GB = MB * KB, TB = GB * KB, PB = TB * KB, YB = PB * KB * KB * KB;
    // A value moves to the next unit once it exceeds 999 of the current one. So 1000 bytes already
    // reads 1000/1024 = 0.98 KB, and 1022977 bytes, just over 999 KB, reads 0.98 MB. Decimals
    // follow the scaled value: 10239/1024 = 9.999 keeps two decimals and shows 10.00, while 10240
    // gives exactly 10 with one decimal, 10.0. At three digits a half goes to the even neighbour:
    // 102912/1024 = 100.5 shows 100, and 103936/1024 = 101.5 shows 102.
    const struct {
        double bytes;
        const char *text;
    } cases[] = {
        {0, "0 bytes"},
        {999, "999 bytes"},
        {998.5, "999 bytes"},
        {1000, "0.98 KB"},
        {1023, "1.00 KB"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {1152, "1.13 KB"},
        {10239, "10.00 KB"},
        {10240, "10.0 KB"},
        {10496, "10.3 KB"},
        {102400, "100 KB"},
        {102912, "100 KB"},
        {103936, "102 KB"},
        {1022976, "999 KB"},
        {1022977, "0.98 MB"},
        {1536000, "1.46 MB"},
        {52428800, "50.0 MB"},
        {734003200, "700 MB"},
        {999 * MB, "999 MB"},
        {999 * MB + 1, "0.98 GB"},
        {4700000000.0, "4.38 GB"},
        {1099511627776.0, "1.00 TB"},
        {999 * TB, "999 TB"},
        {999 * TB + 4096, "0.98 PB"},
        {2 * PB, "2.00 PB"},
        {5000 * YB, "5000 YB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mdlFileSystem::FormatFileSize(c.bytes), QString::fromUtf8(c.text)) << qint64(c.bytes);

    // The number text follows the default locale, so decimals use a comma here. Sizes past the top
    // unit stay in YB and simply grow.
    withLocale(QLocale(QLocale::German, QLocale::Germany), [] {
        EXPECT_EQ(mdlFileSystem::FormatFileSize(1536), QStringLiteral("1,50 KB"));
        EXPECT_EQ(mdlFileSystem::FormatFileSize(52428800), QStringLiteral("50,0 MB"));
        EXPECT_EQ(mdlFileSystem::FormatFileSize(5000.0 * 1024 * 1024 * 1024 * 1024 * 1024 * 1024 * 1024 * 1024),
                  QStringLiteral("5000 YB")); // no grouping
    });
}

TEST(Sizes, FormatSizeNumberRoundsByMagnitude)
{
    // Below 10 there are two decimals, below 100 one, and from 100 on none. Decimal halves round
    // up (1.125 → 1.13, 99.25 → 99.3). Whole-number halves go to the even neighbour (100.5 → 100,
    // 101.5 → 102, 999.5 → 1000). No unit is involved, so 1000 may appear.
    const struct {
        double value;
        const char *text;
    } cases[] = {{0, "0.00"},    {1.125, "1.13"}, {10.25, "10.3"}, {99.25, "99.3"},
                 {100.5, "100"}, {101.5, "102"},  {999, "999"},    {999.5, "1000"}};
    for (const auto &c : cases)
        EXPECT_EQ(mdlFileSystem::FormatSizeNumber(c.value), QString::fromUtf8(c.text)) << c.value;
}

TEST(Sizes, FormatByteCount)
{
    // Unlike FormatFileSize, a negative count gives empty text, zero gives a bare 0, and small
    // counts carry no unit (5 → 5.00). The unit changes only when the scaled value reaches 1000:
    // 1023999/1024 = 999.999 shows 1000 KB, while 1024000 becomes 0.98 MB. 102912/1024 = 100.5
    // shows 101 here, against 100 from FormatFileSize.
    const struct {
        qint64 bytes;
        const char *text;
    } cases[] = {{-1, ""},
                 {0, "0"},
                 {5, "5.00"},
                 {50, "50.0"},
                 {512, "512"},
                 {999, "999"},
                 {1000, "0.98 KB"},
                 {1024, "1.00 KB"},
                 {102912, "101 KB"},
                 {1022977, "999 KB"},
                 {1023999, "1000 KB"},
                 {1024000, "0.98 MB"},
                 {1536000, "1.46 MB"},
                 {1099511627776LL, "1.00 TB"},
                 {922337203685477LL, "839 TB"}};
    for (const auto &c : cases)
        EXPECT_EQ(mdlMain::FormatByteCount(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

TEST(Dates, FileTimeToDate)
{
    // The following cases show this tick count maps to 1970-01-01 00:00. Ticks are 100 ns units
    // counted from 1601-01-01, as 6 h = 6 × 3600 × 10^7 ticks confirms.
    const quint64 epoch = 116444736000000000ULL;
    // days counts from 1899-12-30, which is day 0 as the DateValue test shows, so 1970-01-01 is
    // 25569. Seconds round half to even: 1.5 s and 2.5 s both land on 2 s, and 3.5 s on 4 s.
    // Before day 0 the fraction still counts forward from the whole day, so 06:00 on 1601-01-01 is
    // -109205.25. 0xFFFFFFFF ticks are 429.4967 s, or 00:07:09, which shows the low half is read
    // as unsigned.
    const struct {
        quint64 ticks;
        double days;
        QDateTime when;
    } cases[] = {
        {0, -109205.0, wallClock(1601, 1, 1, 0, 0, 0)},
        {epoch, 25569.0, wallClock(1970, 1, 1, 0, 0, 0)},
        {6ULL * 3600 * 10000000, -109205.25, wallClock(1601, 1, 1, 6, 0, 0)},       // fraction counts forward
        {epoch + 15000000, 25569.0 + 2.0 / 86400, wallClock(1970, 1, 1, 0, 0, 2)},  // 1.5 s
        {epoch + 25000000, 25569.0 + 2.0 / 86400, wallClock(1970, 1, 1, 0, 0, 2)},  // 2.5 s
        {epoch + 35000000, 25569.0 + 4.0 / 86400, wallClock(1970, 1, 1, 0, 0, 4)},  // 3.5 s
        {0xFFFFFFFFULL, -109205.0 - 429.0 / 86400, wallClock(1601, 1, 1, 0, 7, 9)}, // low half unsigned
        {epoch + 16737840000000000ULL, 44941.5, wallClock(2023, 1, 15, 12, 0, 0)},
    };
    for (const auto &c : cases) {
        const DateValue v = FileTimeToDate(FileTime::FromTicks(c.ticks));
        EXPECT_DOUBLE_EQ(v.days, c.days) << c.ticks;
        EXPECT_EQ(v.ToDateTime(), c.when) << c.ticks;
    }
    // The brace order is low half first. Ticks joins the two 32-bit halves into one 64-bit value,
    // and FromTicks splits it back.
    const FileTime halves{0x12345678u, 0x01D92A00u};
    EXPECT_EQ(halves.Ticks(), 0x01D92A0012345678ULL);
    EXPECT_EQ(FileTime::FromTicks(halves.Ticks()).dwLowDateTime, 0x12345678u);
}

TEST(Dates, DateValueRoundTripAndText)
{
    // Converting to days and back must give each wall-clock value to the second, including times
    // before day 0.
    for (const QDateTime &when : {wallClock(2023, 1, 15, 11, 0, 0), wallClock(1899, 12, 29, 6, 0, 0),
                                  wallClock(1899, 12, 30, 0, 0, 1), wallClock(2038, 1, 19, 23, 59, 59)}) {
        const DateValue v = DateValue::FromDateTime(when);
        EXPECT_EQ(v.ToDateTime(), when) << when.toString().toStdString();
    }
    EXPECT_DOUBLE_EQ(DateValue::FromDateTime(wallClock(1899, 12, 29, 6, 0, 0)).days, -1.25);
    // A zero DateValue reads as 1899-12-30 00:00 but gives empty text, so an unset date shows
    // blank. A set date uses the default locale's date and time format: 12-hour with AM/PM in
    // en_US, 24-hour in German.
    EXPECT_TRUE(DateValue{}.IsZero());
    EXPECT_EQ(DateValue{}.ToDateTime(), wallClock(1899, 12, 30, 0, 0, 0));
    EXPECT_EQ(DateValue{}.ToText(), QString());
    EXPECT_EQ(DateValue::FromDateTime(wallClock(2023, 1, 15, 11, 0, 5)).ToText(),
              QStringLiteral("1/15/2023 11:00:05 AM"));
    withLocale(QLocale(QLocale::German, QLocale::Germany), [] {
        EXPECT_EQ(DateValue::FromDateTime(wallClock(2023, 1, 15, 14, 3, 7)).ToText(),
                  QStringLiteral("15.01.2023 14:03:07"));
    });
}

TEST(Dates, CreatedDateOfAFile)
{
    // A missing path, a folder and an empty path all give a zero date rather than an error.
    EXPECT_TRUE(GetFileCreatedDate(testenv::Root() + "/missing.wav").IsZero());
    EXPECT_TRUE(GetFileCreatedDate(testenv::Root()).IsZero()); // a folder has no file times here
    EXPECT_TRUE(GetFileCreatedDate(QString()).IsZero());

    // The creation time must fall within two seconds either side of writing, so coarse file-system
    // timestamps still pass.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    const QString file = testenv::WriteFile(testenv::NewFolder("created") + "new.wav", "RIFF");
    const QDateTime created = GetFileCreatedDate(file).ToDateTime();
    EXPECT_GE(created, before);
    EXPECT_LE(created, QDateTime::currentDateTime().addSecs(2));
}

TEST(Dates, FileTimesFailureLeavesTheOutputs)
{
    // GetFileTimes returns true when it fails. For a missing file it leaves all three outputs
    // untouched, which the sentinel values 1, 2 and 3 show.
    DateValue created{1.0}, accessed{2.0}, written{3.0};
    EXPECT_TRUE(GetFileTimes(testenv::Root() + "/missing.wav", created, accessed, written, true));
    EXPECT_EQ(created.days, 1.0);
    EXPECT_EQ(accessed.days, 2.0);
    EXPECT_EQ(written.days, 3.0);
}

TEST(Dates, LocalTimeUsesTheOffsetOfEachDate)
{
    // Berlin: UTC+1 in winter, UTC+2 in summer. A winter time read in any season shows the winter hour.
    const QString folder = testenv::NewFolder("local");
    const struct {
        QDateTime utc;
        QDateTime local;
    } cases[] = {{QDateTime(QDate(2023, 1, 15), QTime(10, 0), QTimeZone::utc()), wallClock(2023, 1, 15, 11, 0, 0)},
                 {QDateTime(QDate(2023, 7, 15), QTime(10, 0), QTimeZone::utc()), wallClock(2023, 7, 15, 12, 0, 0)}};
    // Declared after the cases, so TZ is Berlin for the loop and goes back to UTC when the test
    // leaves scope.
    LocalZone berlin("Europe/Berlin");
    for (const auto &c : cases) {
        const QString file = testenv::WriteFile(folder + "f.wav", "x");
        {
            // The inner scope closes the file before GetFileTimes reads its times.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(c.utc, QFileDevice::FileModificationTime));
        }
        DateValue created, accessed, written;
        // A false return means success. With the last argument true, the stored UTC time becomes
        // local wall-clock time using the offset of that date: +1 h in January, +2 h in July. With
        // false, it stays as the UTC wall-clock time.
        ASSERT_FALSE(GetFileTimes(file, created, accessed, written, true));
        EXPECT_EQ(written.ToDateTime(), c.local);
        ASSERT_FALSE(GetFileTimes(file, created, accessed, written, false));
        EXPECT_EQ(written.ToDateTime(), QDateTime(c.utc.date(), c.utc.time()));
    }
}
