/*
 * Finds and serves the writer drives. FindWriters joins the drive table with one libburn scan,
 * keeping the optical devices that can write the media and every image folder. The other helpers
 * pick a writer by letter, check a writer folder, move a tray through libcdio, read speeds, and
 * format room as minutes or megabytes.
 */
#include "engines/burn/WriterDrives.h"

#include "engines/burn/BurnLibrary.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QFileInfo>

#include <cdio/cdio.h>

namespace burner {

const QString BinImageName = QStringLiteral("disc.bin");
const QString CueImageName = QStringLiteral("disc.cue");
const QString IsoImageName = QStringLiteral("disc.iso");

QList<Writer> FindWriters(const DriveTable &table, Media media)
{
    const QList<DriveTable::Drive> writers = table.Writers();
    QStringList devices;
    for (const DriveTable::Drive &d : writers)
        if (d.kind == DriveTable::Kind::Device)
            devices.append(d.path);
    // A single scan covers all device paths, instead of probing each drive separately.
    const QList<ScannedDrive> scanned = ScanDrives(devices);

    QList<Writer> out;
    for (const DriveTable::Drive &d : writers) {
        Writer w;
        w.drive = d;
        if (d.kind == DriveTable::Kind::Device) {
            const auto it =
                std::find_if(scanned.begin(), scanned.end(), [&](const ScannedDrive &s) { return s.device == d.path; });
            // A device the scan did not find is left out.
            if (it == scanned.end())
                continue;
            // Media::Cd needs a CD writer, while Media::Any accepts either a CD writer or a DVD/BD
            // writer.
            const bool fits = media == Media::Cd ? it->writesCd : (it->writesCd || it->writesDvdOrBd);
            if (!fits)
                continue;
            // Only devices get a libburn address; a folder keeps an empty one.
            w.address = it->address;
        }
        out.append(w);
    }
    return out;
}

const Writer *WriterByLetter(const QList<Writer> &writers, const QString &letter)
{
    // Only the first character counts: " e: name" gives E, and an empty or blank text matches
    // nothing.
    const QString wanted = letter.trimmed().left(1).toUpper();
    if (wanted.isEmpty())
        return nullptr;
    for (const Writer &w : writers)
        if (w.drive.letter.left(1).toUpper() == wanted)
            return &w;
    return nullptr;
}

QString FolderState(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        return QStringLiteral("The folder %1 does not exist.").arg(QDir::toNativeSeparators(folder));
    if (!info.isWritable())
        return QStringLiteral("The folder %1 cannot be written.").arg(QDir::toNativeSeparators(folder));
    const QDir dir(folder);
    // Any one of the three image names already present makes the folder unusable, so an old image
    // is not overwritten.
    for (const QString &name : {CueImageName, BinImageName, IsoImageName})
        if (QFileInfo::exists(dir.filePath(name)))
            return QStringLiteral("The folder already holds a disc image (%1).").arg(name);
    return QString();
}

namespace {

// The optical drive of that letter that no burn of ours is writing.
const Writer *idleDevice(const QList<Writer> &writers, const QString &letter)
{
    const Writer *w = WriterByLetter(writers, letter);
    // Folders and drives that a burn is writing give nullptr, so the tray is never moved during a
    // write.
    return w && !w->IsFolder() && !IsDriveBusy(w->drive.path) ? w : nullptr;
}

} // namespace

void EjectTray(const QList<Writer> &writers, const QString &letter)
{
    if (const Writer *w = idleDevice(writers, letter))
        cdio_eject_media_drive(QFile::encodeName(w->drive.path).constData());
}

void CloseTray(const QList<Writer> &writers, const QString &letter)
{
    if (const Writer *w = idleDevice(writers, letter)) {
        // cdio_close_tray takes the driver by pointer, and DRIVER_DEVICE selects libcdio's default
        // device driver.
        driver_id_t driver = DRIVER_DEVICE;
        cdio_close_tray(QFile::encodeName(w->drive.path).constData(), &driver);
    }
}

QList<qint32> WriterSpeeds(const Writer &writer, const QList<qint32> &folderSpeeds)
{
    if (writer.IsFolder())
        return folderSpeeds;
    // A drive that is being written is not grabbed, and it reports no speeds.
    if (IsDriveBusy(writer.drive.path))
        return {};
    GrabbedDrive drive(writer.address, false);
    return drive.IsOpen() ? DriveSpeeds(drive.Drive()) : QList<qint32>();
}

QString AudioMinutes(qint64 sectors)
{
    // Sectors are rounded up to whole seconds at 75 a second: 360000 sectors give 4800 s, shown as
    // 80:00, and 76 sectors give 2 s, shown as 0:02.
    const qint64 seconds = (sectors + 74) / 75;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString Megabytes(qint64 bytes)
{
    // The result is rounded up to whole MiB: 1 byte shows as 1 MB, and 1048577 bytes as 2 MB.
    return QStringLiteral("%1 MB").arg((bytes + 1024 * 1024 - 1) / (1024 * 1024));
}

} // namespace burner
