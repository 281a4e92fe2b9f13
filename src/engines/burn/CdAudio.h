#pragma once
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace engines {
class OutputFile;
}

// CD audio (44100 Hz, 16 bits, stereo, little-endian, 2352 bytes a sector) and the two ways a
// file becomes it: a WAV file already in that shape is read as it is, anything else the audio
// decoder reads is converted into a WAV file of that shape.
namespace burner {

constexpr int CdSampleRate = 44100;
constexpr int CdFrameBytes = 4; // one sample of both channels
constexpr qint64 CdSectorBytes = 2352;

// Whole sectors that hold this many bytes of CD audio.
inline qint64 CdSectors(qint64 bytes)
{
    return (bytes + CdSectorBytes - 1) / CdSectorBytes;
}

// libburn's description of an audio file ("audio extractor") is CD audio.
bool IsCdShape(const QString &format, int channels, int sampleRate, int bitsPerSample, int msbFirst);

// Where the CD audio of a WAV file lies; `cdShaped` false for any other file.
struct CdWav {
    bool cdShaped = false;
    qint64 dataOffset = 0;
    qint64 dataBytes = 0; // whole sample frames, within the file
};
// Looks at the file open on `fd` (a checked regular file) through libburn's audio extractor.
CdWav ProbeCdWav(int fd);
// The same by path; regular files only.
CdWav ProbeCdWav(const QString &path);

struct CdAudioResult {
    bool ok = false;
    bool aborted = false;
    bool cacheFailed = false; // the cache file could not be made or written; error names it
    QString error;
    // An unnamed file of CD audio alone (no header) in the cache's folder, and where its audio
    // lies; nothing of it outlives the last holder.
    std::shared_ptr<engines::OutputFile> cache;
    qint64 dataOffset = 0;
    qint64 dataBytes = 0;
};
// Decodes the file through the shared audio decoder and encoder into a file of CD audio in the
// folder of `cacheName`, written front to back. Polls `abort`; reports whole percents of the file through `progress`. A
// source that decodes to less than its header promises fails, as in every conversion.
CdAudioResult DecodeToCdAudio(const QString &path, const QString &cacheName, const std::atomic_bool &abort,
                              const std::function<void(int)> &progress);

} // namespace burner
