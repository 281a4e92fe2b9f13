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

QString ReadSysText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.read(256)).simplified();
}

QString DeviceLabel(const QString &sysBlockFolder, const QString &node, const QString &devicePath)
{
    const QString dev = sysBlockFolder + node + QStringLiteral("/device/");
    const QString text = (ReadSysText(dev + QStringLiteral("vendor")) + QLatin1Char(' ')
                          + ReadSysText(dev + QStringLiteral("model"))).simplified();
    return text.isEmpty() ? devicePath : text;
}

QList<DriveTable::Drive> Devices(const QString &deviceFolder, const QString &sysBlockFolder)
{
    static const QRegularExpression name(QStringLiteral("^sr(\\d+)$"));
    QList<QPair<qint32, QString>> nodes;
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
            d.path = QDir::cleanPath(info.absoluteFilePath()) + QLatin1Char('/');
            d.label = QFileInfo(QDir::cleanPath(info.absoluteFilePath())).fileName();
        } else {
            continue; // neither an image nor a folder: not a drive
        }
        drives.append(d);
    }
    return drives;
}

// The mount table writes a blank, a tab, a line break and a backslash as octal escapes (\040).
QString unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    return QFile::decodeName(out);
}

} // namespace

DriveTable DriveTable::Load()
{
    return Scan(QStringLiteral("/dev/"), QStringLiteral("/sys/class/block/"), qgetenv("CORVANE_DRIVES"));
}

DriveTable DriveTable::Scan(const QString &deviceFolder, const QString &sysBlockFolder, const QByteArray &imageDrives)
{
    DriveTable table;
    const QList<Drive> found = Devices(deviceFolder, sysBlockFolder) + Images(imageDrives);
    char letter = FirstLetter;
    for (Drive d : found) {
        if (letter > LastLetter)
            break;
        d.letter = QLatin1Char(letter++) + QStringLiteral(":");
        table.m_drives.append(d);
    }
    return table;
}

const DriveTable::Drive *DriveTable::ByLetter(const QString &letter) const
{
    const QString wanted = letter.trimmed().left(1).toUpper();
    if (wanted.isEmpty())
        return nullptr;
    for (const Drive &d : m_drives)
        if (d.letter.startsWith(wanted))
            return &d;
    return nullptr;
}

QString DriveTable::RootFolder(const QString &letter, const QString &mountTable) const
{
    const Drive *d = ByLetter(letter);
    if (!d)
        return QString();
    switch (d->kind) {
    case Kind::ImageFolder:
        return d->path;
    case Kind::CueImage:
        return QFileInfo(d->path).absolutePath() + QLatin1Char('/');
    case Kind::Device:
        break;
    }
    // The device may be named through a link (/dev/cdrom): compare the nodes they resolve to.
    const QString device = QFileInfo(d->path).canonicalFilePath();
    QFile table(mountTable);
    if (device.isEmpty() || !table.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2 || !fields.at(0).startsWith('/'))
            continue;
        if (QFileInfo(unescapeMountField(fields.at(0))).canonicalFilePath() != device)
            continue;
        QString folder = unescapeMountField(fields.at(1));
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        return folder;
    }
    return QString();
}

QList<DriveTable::Drive> DriveTable::Having(bool (Drive::*test)() const) const
{
    QList<Drive> out;
    for (const Drive &d : m_drives)
        if ((d.*test)())
            out.append(d);
    return out;
}
