#pragma once
#include "engines/DriveTable.h"
#include "engines/cdio/CdDisc.h"
#include "engines/ffmpeg/ConversionJob.h"

#include <atomic>
#include <functional>
#include <optional>

namespace cdio {

// Everything one rip needs, copied off the component so the worker owns it.
struct RipRequest {
    DriveTable::Drive drive;
    qint32 track = 0;
    // The track as the disc check found it: a disc that reads otherwise now has changed (a new
    // disc, an image cut short) and is not ripped.
    std::optional<TrackInfo> checked;
    qint32 rangeStart = -1;  // whole seconds into the track, -1 from its start
    qint32 rangeLength = -1; // whole seconds, -1 (or 0) to its end
    QString destination;
    ffmpeg::EncoderSettings settings;
};

// Reads one audio track (a physical drive's through cdparanoia, an image's straight from its data
// file; a stretch that cannot be read fails the rip, never a silent gap) and writes it through the
// shared encoder into an unnamed file in the destination's folder, tagged. Runs on a worker thread; polls `abort`, reports whole percents
// below 100 through `progress`. Error codes are CdRipperEngine's; the caller commits the output.
ffmpeg::ConversionResult RipTrack(const RipRequest &request, const std::atomic_bool &abort,
                                  const std::function<void(qint32)> &progress);

} // namespace cdio
