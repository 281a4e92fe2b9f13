#pragma once
#include "engines/DriveTable.h"

#include <QList>
#include <QString>

typedef struct _CdIo CdIo_t;

namespace cdio {

// Sectors per second of CD audio.
constexpr qint32 SectorsPerSecond = 75;

struct TrackInfo {
    bool audio = false;
    qint32 firstSector = 0;
    qint32 sectors = 0;
    bool operator==(const TrackInfo &) const = default;
};

struct DiscInfo {
    enum class State {
        Disc,    // tracks below
        NoDisc,  // the drive is empty (or its image file is not there yet)
        NoDrive, // the drive cannot be opened at all
        Broken,  // there is something, but it cannot be read as a disc
    };
    State state = State::NoDisc;
    QString error;           // for NoDrive and Broken
    QList<TrackInfo> tracks; // tracks[0] is the disc's first track
};

// The data file of a cue sheet's image, as libcdio reads it: sector n of the disc lies at n x 2352
// bytes.
QString BinFileOf(const QString &cuePath);

// Opens the disc in a drive. Returns nullptr when there is no usable disc; *state and *error say
// why. The caller owns the handle (cdio_destroy).
CdIo_t *OpenDisc(const DriveTable::Drive &drive, DiscInfo::State *state, QString *error);

// The tracks of an opened disc, tracks[0] the first; none for an empty tray.
QList<TrackInfo> ReadTracks(CdIo_t *cd);

// Reads the table of contents of the disc in a drive.
DiscInfo ReadDisc(const DriveTable::Drive &drive);

} // namespace cdio
