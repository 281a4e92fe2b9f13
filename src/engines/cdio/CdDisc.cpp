#include "engines/cdio/CdDisc.h"

#include <QFileInfo>

#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <algorithm>
#include <mutex>

namespace cdio {

namespace {

// A cue sheet of 99 tracks with all its remarks is a few kilobytes; anything far larger is not one.
constexpr qint64 MaxCueSheetBytes = 256 * 1024;

// libcdio prints its complaints to stderr; keep the last one of this thread for our error texts.
thread_local QString t_lastLibMessage;

void LogHandler(cdio_log_level_t level, const char *message)
{
    if (level >= CDIO_LOG_WARN && message)
        t_lastLibMessage = QString::fromLocal8Bit(message).trimmed();
}

// Ends an error text with the library's complaint, when it made one.
QString LibMessageEnd()
{
    return (t_lastLibMessage.isEmpty() ? QString() : QStringLiteral(": ") + t_lastLibMessage) + QLatin1Char('.');
}

void InstallLogHandler()
{
    static std::once_flag once;
    std::call_once(once, [] { cdio_log_set_handler(LogHandler); });
}

QString Quoted(const QString &path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

CdIo_t *OpenCueImage(const DriveTable::Drive &drive, DiscInfo::State *state, QString *error)
{
    const QFileInfo cue(drive.path);
    if (!cue.exists()) {
        *state = DiscInfo::State::NoDisc;
        return nullptr;
    }
    *state = DiscInfo::State::Broken;
    // A pipe or a device would block or never end.
    if (!cue.isFile()) {
        *error = QStringLiteral("The disc image %1 is not a file.").arg(Quoted(drive.path));
        return nullptr;
    }
    if (cue.size() > MaxCueSheetBytes) {
        *error = QStringLiteral("The disc image %1 is not a cue sheet.").arg(Quoted(drive.path));
        return nullptr;
    }
    const QString bin = BinFileOf(drive.path);
    const QFileInfo binInfo(bin);
    if (!binInfo.exists()) {
        *error =
            QStringLiteral("The data file %1 of the disc image %2 is missing.").arg(Quoted(bin), Quoted(drive.path));
        return nullptr;
    }
    if (!binInfo.isFile()) {
        *error =
            QStringLiteral("The data file %1 of the disc image %2 is not a file.").arg(Quoted(bin), Quoted(drive.path));
        return nullptr;
    }
    t_lastLibMessage.clear();
    CdIo_t *cd = cdio_open(QFile::encodeName(drive.path).constData(), DRIVER_BINCUE);
    if (!cd) {
        *error = QStringLiteral("The disc image %1 cannot be read").arg(Quoted(drive.path)) + LibMessageEnd();
        return nullptr;
    }
    *state = DiscInfo::State::Disc;
    return cd;
}

CdIo_t *OpenDevice(const DriveTable::Drive &drive, DiscInfo::State *state, QString *error)
{
    t_lastLibMessage.clear();
    CdIo_t *cd = cdio_open(QFile::encodeName(drive.path).constData(), DRIVER_DEVICE);
    if (!cd) {
        *state = DiscInfo::State::NoDrive;
        *error = QStringLiteral("The drive %1 (%2) cannot be opened").arg(drive.letter, drive.path) + LibMessageEnd();
        return nullptr;
    }
    *state = DiscInfo::State::Disc;
    return cd;
}

} // namespace

// libcdio reads an image's sectors from the file beside the cue sheet with the same base name and
// "bin" in the case of "cue".
QString BinFileOf(const QString &cuePath)
{
    const QString suffix = cuePath.right(3);
    const bool upper = suffix == QStringLiteral("CUE");
    return cuePath.left(cuePath.size() - 3) + (upper ? QStringLiteral("BIN") : QStringLiteral("bin"));
}

CdIo_t *OpenDisc(const DriveTable::Drive &drive, DiscInfo::State *state, QString *error)
{
    InstallLogHandler();
    error->clear();
    switch (drive.kind) {
    case DriveTable::Kind::CueImage: return OpenCueImage(drive, state, error);
    case DriveTable::Kind::Device: return OpenDevice(drive, state, error);
    case DriveTable::Kind::ImageFolder: break;
    }
    *state = DiscInfo::State::NoDrive;
    *error = QStringLiteral("The drive %1 cannot read discs.").arg(drive.letter);
    return nullptr;
}

QList<TrackInfo> ReadTracks(CdIo_t *cd)
{
    QList<TrackInfo> tracks;
    const track_t first = cdio_get_first_track_num(cd);
    const track_t count = cdio_get_num_tracks(cd);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0)
        return tracks; // an empty tray
    // A cue sheet may place tracks past the end of its data; nothing is there to read.
    const lsn_t leadOut = std::max<lsn_t>(0, cdio_get_track_lsn(cd, CDIO_CDROM_LEADOUT_TRACK));
    for (int i = 0; i < count && first + i <= CDIO_CD_MAX_TRACKS; ++i) {
        const track_t t = track_t(first + i);
        const track_t next = (i + 1 < count) ? track_t(t + 1) : track_t(CDIO_CDROM_LEADOUT_TRACK);
        const lsn_t start = std::clamp<lsn_t>(cdio_get_track_lsn(cd, t), 0, leadOut);
        const lsn_t end = std::clamp<lsn_t>(cdio_get_track_lsn(cd, next), start, leadOut);
        TrackInfo track;
        track.audio = cdio_get_track_format(cd, t) == TRACK_FORMAT_AUDIO;
        track.firstSector = start;
        track.sectors = end - start;
        tracks.append(track);
    }
    return tracks;
}

DiscInfo ReadDisc(const DriveTable::Drive &drive)
{
    DiscInfo info;
    CdIo_t *cd = OpenDisc(drive, &info.state, &info.error);
    if (!cd)
        return info;
    info.tracks = ReadTracks(cd);
    if (info.tracks.isEmpty())
        info.state = DiscInfo::State::NoDisc;
    cdio_destroy(cd);
    return info;
}

} // namespace cdio
