/*
 * Builds the drive table from two sources. Optical device nodes named "sr" plus digits come first,
 * in numeric order, each labelled from its sysfs vendor and model text. Image drives from a
 * colon-separated list follow. Scan joins the two lists and gives letters from D: onward, dropping
 * whatever does not fit. Having filters the finished table with a Drive predicate.
 */
#include "engines/DriveTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Drive letters run from D: to Z:, as on the systems the lists were made for.
constexpr char FirstLetter = 'D';
constexpr char LastLetter = 'Z';

// Reads at most 256 bytes as UTF-8 and collapses whitespace. A file that cannot be opened gives an
// empty string, the same as an empty file.
QString ReadSysText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.read(256)).simplified();
}

// The vendor and model are joined by a space and simplified again, so a missing half leaves no
// stray space. Vendor "" and model "DVD-RW" give "DVD-RW"; if both are empty, the label is the
// device path.
QString DeviceLabel(const QString &sysBlockFolder, const QString &node, const QString &devicePath)
{
    const QString dev = sysBlockFolder + node + QStringLiteral("/device/");
    const QString text =
        (ReadSysText(dev + QStringLiteral("vendor")) + QLatin1Char(' ') + ReadSysText(dev + QStringLiteral("model")))
            .simplified();
    return text.isEmpty() ? devicePath : text;
}

QList<DriveTable::Drive> Devices(const QString &deviceFolder, const QString &sysBlockFolder)
{
    // The glob "sr*" also lets names like "srx" or "sr0p1" through; this pattern keeps only "sr"
    // followed by digits.
    static const QRegularExpression name(QStringLiteral("^sr(\\d+)$"));
    QList<QPair<qint32, QString>> nodes;
    // QDir::System is needed because on Unix it is what lists device files; Files alone would skip
    // them.
    const QStringList entries = QDir(deviceFolder).entryList({QStringLiteral("sr*")}, QDir::System | QDir::Files);
    for (const QString &entry : entries) {
        const auto m = name.match(entry);
        if (m.hasMatch())
            nodes.append({m.captured(1).toInt(), entry});
    }
    // sr10 comes after sr9
    std::sort(nodes.begin(), nodes.end());
    QList<DriveTable::Drive> drives;
    for (const auto &node : nodes) {
        DriveTable::Drive d;
        d.path = QDir(deviceFolder).filePath(node.second);
        d.label = DeviceLabel(sysBlockFolder, node.second, d.path);
        d.kind = DriveTable::Kind::Device;
        drives.append(d);
    }
    return drives;
}

QList<DriveTable::Drive> Images(const QByteArray &imageDrives)
{
    QList<DriveTable::Drive> drives;
    // Empty parts are skipped, so "a.cue::b/" yields two entries. A path that itself contains ':'
    // cannot be named.
    const QStringList paths = QString::fromLocal8Bit(imageDrives).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &path : paths) {
        const QFileInfo info(path);
        DriveTable::Drive d;
        if (path.endsWith(QStringLiteral(".cue"), Qt::CaseInsensitive)) {
            // A missing image is a drive without a disc: it keeps its letter.
            d.kind = DriveTable::Kind::CueImage;
            d.path = info.absoluteFilePath();
            d.label = info.fileName();
        } else if (info.isDir() || path.endsWith(QLatin1Char('/'))) {
            d.kind = DriveTable::Kind::ImageFolder;
            // cleanPath strips any trailing slash and exactly one is added back. "/tmp/out//"
            // gives path "/tmp/out/" and label "out".
            d.path = QDir::cleanPath(info.absoluteFilePath()) + QLatin1Char('/');
            d.label = QFileInfo(QDir::cleanPath(info.absoluteFilePath())).fileName();
        } else {
            continue; // neither an image nor a folder: not a drive
        }
        drives.append(d);
    }
    return drives;
}

} // namespace

DriveTable DriveTable::Load()
{
    // The variable is read on every call, so a later Load sees changes to it.
    return Scan(QStringLiteral("/dev/"), QStringLiteral("/sys/class/block/"), qgetenv("CORVANE_DRIVES"));
}

DriveTable DriveTable::Scan(const QString &deviceFolder, const QString &sysBlockFolder, const QByteArray &imageDrives)
{
    DriveTable table;
    // Devices come first so they take the earliest letters, ahead of image drives.
    const QList<Drive> found = Devices(deviceFolder, sysBlockFolder) + Images(imageDrives);
    char letter = FirstLetter;
    for (Drive d : found) {
        // D through Z is 23 letters, so a 24th drive and any after it get no entry.
        if (letter > LastLetter)
            break;
        // Post-increment hands out the current letter, so the third drive gets "F:".
        d.letter = QLatin1Char(letter++) + QStringLiteral(":");
        table.m_drives.append(d);
    }
    return table;
}

// Returns copies of the matching drives, in table order.
QList<DriveTable::Drive> DriveTable::Having(bool (Drive::*test)() const) const
{
    QList<Drive> out;
    for (const Drive &d : m_drives)
        if ((d.*test)())
            out.append(d);
    return out;
}
