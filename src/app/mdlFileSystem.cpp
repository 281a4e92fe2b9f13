/*
 * Answers questions about files by path and writes file sizes as text. FileExists, DeleteFile and
 * SameFile return false on an empty path without touching the disk. SameFile compares the device
 * and inode that stat reports for each path. FormatFileSize picks the first unit whose limit of
 * 999 times its size holds. It then hands the scaled value to FormatSizeNumber, which chooses the
 * decimals by the value's size.
 */
#include "app/mdlFileSystem.h"

#include "platform/Twips.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <sys/stat.h>

namespace mdlFileSystem {

namespace {

// Halves away from zero, at the given number of decimals, in the user's locale without grouping.
QString formatRounded(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    // Adding 0.0 turns a rounded -0.0 into +0.0, so a tiny negative value prints as "0".
    const double rounded = std::round(value * scale) / scale + 0.0; // no "-0"
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(rounded, 'f', decimals);
}

} // namespace

bool FileExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // isFile is false for folders and missing paths; the name test then refuses dot-files.
    return info.isFile() && !info.fileName().startsWith(QLatin1Char('.'));
}

bool DeleteFile(const QString &path)
{
    if (path.isEmpty() || QFileInfo(path).isDir())
        return false;
    return QFile::remove(path);
}

bool SameFile(const QString &a, const QString &b)
{
    struct stat sa {
    }, sb{};
    if (a.isEmpty() || b.isEmpty() || ::stat(QFile::encodeName(a).constData(), &sa) != 0
        || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

QString FormatSizeNumber(double value)
{
    if (value >= 100.0) {
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale.toString(platform::RoundHalfEvenD(value), 'f', 0);
    }
    return formatRounded(value, value >= 10.0 ? 1 : 2);
}

QString FormatFileSize(double bytes)
{
    if (bytes <= 999.0)
        return formatRounded(bytes, 0) + QStringLiteral(" bytes");
    static const char *const units[] = {" KB", " MB", " GB", " TB", " PB", " EB", " ZB"};
    double unit = 1024.0;
    for (const char *name : units) {
        // Example: 1,500,000 bytes exceed 999 × 1024, so the loop moves on to MB; 1500000 /
        // 1048576 ≈ 1.43 is below 10, so it prints with two decimals as "1.43 MB".
        if (bytes <= 999.0 * unit)
            return FormatSizeNumber(bytes / unit) + QLatin1String(name);
        unit *= 1024.0;
    }
    return FormatSizeNumber(bytes / unit) + QStringLiteral(" YB");
}

} // namespace mdlFileSystem
