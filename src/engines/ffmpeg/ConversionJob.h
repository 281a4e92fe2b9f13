#pragma once
#include "engines/DestinationFormats.h"
#include "engines/ffmpeg/FileTags.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

namespace engines {
class OutputFile;
}

namespace ffmpeg {

// Error codes of the converter's Error event.
enum ConversionError : qint32 {
    ErrSource = 1,      // the source cannot be read or holds no audio
    ErrDestination = 2, // the destination cannot be written
    ErrFormat = 3,      // the chosen format or its settings cannot be written
    ErrDamaged = 4,     // the source ends early or cannot be decoded
    ErrBusy = 5,        // a conversion is already running
};

// Everything one conversion needs, copied off the engine so the worker owns it.
struct ConversionSettings {
    QString source;
    QString destination;
    qint32 rangeStart = -1;  // whole seconds, -1 from the start
    qint32 rangeLength = -1; // whole seconds, -1 (or 0) to the end
    qint32 outputFormat = DestWav;
    WavDestinationFormat wav;
    QString acmTag, acmFormat;
    Mp3DestinationFormat mp3;
    WmaDestinationFormat wma;
    OggDestinationFormat ogg;
    FileTags tags;
};

struct ConversionResult {
    bool ok = false;
    bool aborted = false;
    qint32 code = 0;
    QString text;
    std::shared_ptr<engines::OutputFile> output; // the finished, tagged output, still to be put in place
};

// Decodes, converts, encodes and tags one file into an unnamed file in the destination's folder.
// Runs on a worker thread; polls `abort`, reports whole percents through `progress`. On failure
// or abort nothing is left behind; the caller commits a finished output.
ConversionResult RunConversion(const ConversionSettings &settings, const std::atomic_bool &abort,
                               const std::function<void(qint32)> &progress);

} // namespace ffmpeg
