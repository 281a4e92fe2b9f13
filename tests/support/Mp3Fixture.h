#pragma once
#include <QString>

namespace fixtures {

// Encodes a 440 Hz tone into an MP3 file with the ffmpeg program (libmp3lame) and returns its
// path, or an empty text when ffmpeg failed.
QString WriteMp3(const QString &path, int sampleRate, int channels, double seconds, int kbits);

} // namespace fixtures
