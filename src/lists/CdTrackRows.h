#pragma once
#include <QString>
#include <QtGlobal>
#include <functional>

class CdRipperEngine;
namespace platform {
class cGrid;
}

// The rows of an audio CD's tracks: "Track01.cda" ... with length, size, marks and default tags.
namespace CdTrackRows {

// Bytes of a track at the CD audio rate of 1411200 bits a second.
qint64 TrackBytes(qint32 seconds);

// "D:/Track01.cda": the drive, the track number with at least two digits.
QString TrackFilePath(const QString &drive, qint32 track);

// Appends one row per track of the disc in the reader's selected drive; progress, when given, is
// called with the track number before its row is written. Returns the number of rows written.
qint32 AddTrackRows(platform::cGrid *grid, const CdRipperEngine *reader, const QString &drive,
                    const std::function<void(qint32 track, qint32 count)> &progress = {});

} // namespace CdTrackRows
