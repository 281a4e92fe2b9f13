#pragma once
#include <QString>

#include <atomic>
#include <functional>

// Writes a stretch of an audio file as a PCM WAV file: the source's own samples when it is
// integer PCM (8, 16, 24 or 32 bits), 16-bit otherwise. The destination is written under no name
// beside itself and put in place at the end, so a failure leaves the old file and saving over the
// source is safe.
namespace selectionsave {

struct Request {
    QString source;
    QString destination;
    qint64 startMs = 0;
    qint64 lengthMs = -1; // -1: to the end
};

struct Result {
    qint32 code = 0; // 0 done
    QString text;
};

constexpr qint32 ErrorSource = 1;
constexpr qint32 ErrorDestination = 2;
constexpr qint32 ErrorRange = 3;
constexpr qint32 ErrorAborted = 4;

// Frame f of a file at `rate` starts at ms f * 1000 / rate; ms m starts at frame m * rate / 1000.
inline qint64 FrameAtMs(qint64 ms, int rate)
{
    return ms * rate / 1000;
}

// Runs on any thread; progress (0 to 100) is called on that thread.
Result Save(const Request &request, const std::atomic<bool> &abort, const std::function<void(int)> &progress);

} // namespace selectionsave
