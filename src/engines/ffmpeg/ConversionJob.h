#pragma once
#include "engines/ffmpeg/AudioEncoder.h"

#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

namespace engines {
class OutputFile;
}

namespace ffmpeg {

class AudioDecoder;

// Everything one conversion needs, copied off the engine so the worker owns it.
struct ConversionSettings : EncoderSettings {
    QString source;
    QString destination;
    qint32 rangeStart = -1;  // whole seconds, -1 from the start
    qint32 rangeLength = -1; // whole seconds, -1 (or 0) to the end
};

struct ConversionResult {
    bool ok = false;
    bool aborted = false;
    qint32 code = 0;
    QString text;
    std::shared_ptr<engines::OutputFile> output; // the finished, tagged output, still to be put in place
    // the source ended short of its length after some of its sound was written: what was read of it
    // is still a file of its own (the output, where not ok)
    bool cutShort = false;
};

// How a job that wrote a file ends, on the component's thread.
enum class JobEnd { Aborted, Failed, Finished };

// Puts a finished output in place unless an Abort came first, which wins even over a finished file
// (the output then vanishes unnamed). Failed leaves the code and the text in the result.
JobEnd CompleteJob(ConversionResult &result, bool abortRequested);

// The shape a source decodes to.
SourceShape ShapeOf(const AudioDecoder &decoder);

// Decodes whole seconds [rangeStart, rangeStart + rangeLength) of an opened source (-1 from the
// start, -1 or 0 to the end), cut to the sample, into the encoder. Polls `abort`, reports whole
// percents below 100 through `progress`. A source that ends before its header says, a range that
// starts past the end and a failing encoder end in an error; ok carries no output.
ConversionResult EncodeRange(AudioDecoder &decoder, const QString &source, qint32 rangeStart, qint32 rangeLength,
                             AudioEncoder &encoder, const std::atomic_bool &abort,
                             const std::function<void(qint32)> &progress);

// Decodes, converts, encodes and tags one file into an unnamed file in the destination's folder.
// Runs on a worker thread; polls `abort`, reports whole percents through `progress`. On failure
// or abort nothing is left behind; the caller commits a finished output.
ConversionResult RunConversion(const ConversionSettings &settings, const std::atomic_bool &abort,
                               const std::function<void(qint32)> &progress);

// One source of a join: a whole file (start and length -1) or whole seconds of it.
struct JoinSource {
    QString path;
    qint32 start = -1;
    qint32 length = -1;
};

// Decodes the sources one after the other and encodes them without a gap into one unnamed file in
// the destination's folder, in the shape of the record (where the record keeps the source's: the
// highest rate and the most channels among the sources), then tags it. Runs on a worker thread;
// polls `abort`, reports the source (from 1) and its whole percent through `progress`, 100 when a
// source is through but the last.
ConversionResult RunJoin(const EncoderSettings &settings, const QList<JoinSource> &sources, const QString &destination,
                         const std::atomic_bool &abort, const std::function<void(qint32, qint32)> &progress);

} // namespace ffmpeg
