#pragma once
#include <QString>

#include <atomic>
#include <functional>

// CD audio (44100 Hz, 16 bits, stereo, little-endian, 2352 bytes a sector) and the two ways a
// file becomes it: a WAV file already in that shape is read as it is, anything else the audio
// decoder reads is decoded and resampled.
namespace burner {

constexpr int CdSampleRate = 44100;
constexpr int CdFrameBytes = 4; // one sample of both channels
constexpr qint64 CdSectorBytes = 2352;

// Whole sectors that hold this many bytes of CD audio.
inline qint64 CdSectors(qint64 bytes) { return (bytes + CdSectorBytes - 1) / CdSectorBytes; }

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
    qint64 bytes = 0;
    QString error;
};
// Decodes the file and writes it as CD audio to `fd` from its current position. Polls `abort`;
// reports whole percents of the file through `progress`.
CdAudioResult DecodeToCdAudio(const QString &path, int fd, const std::atomic_bool &abort,
                              const std::function<void(int)> &progress);

} // namespace burner
