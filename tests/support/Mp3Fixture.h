#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace fixtures {

// Encodes a 440 Hz tone into an MP3 file with the ffmpeg program (libmp3lame) and returns its
// path, or an empty text when ffmpeg failed.
QString WriteMp3(const QString &path, int sampleRate, int channels, double seconds, int kbits);

// `seconds` of pink noise at `rate` encoded by the ffmpeg program with libmp3lame and these
// arguments ("-ac", "1", "-b:a", "64k"), its ID3v2 tag and Info header as the program writes them;
// empty when it failed.
QByteArray NoiseMp3(const QStringList &args, double seconds = 1.0, int rate = 44100, int seed = 1);

// MP3 files whose first frame cannot tell how long the rest is: files of a second joined end to end
// as `cat` joins them (each with its tag and Info header), and variable bitrate without a header.
// Their bytes are empty where they could not be made.
struct Mp3Shape {
    QString name;
    QByteArray bytes;
};
QList<Mp3Shape> MisleadingMp3s();

// What the ffmpeg program decodes of a file, in samples of one channel; -1 where it fails.
qint64 FfmpegDecodedSamples(const QString &path);

// Where the frames of layer III of an MP3 file stand (offset, length), past its ID3v2 tag.
QList<QPair<int, int>> Mp3Frames(const QByteArray &bytes);

// Frames beside bytes that are no frame, each shape of junk over a stream of constant bitrate
// without a header, one of variable bitrate without a header and one of MPEG-2 with its Info
// header: stray zeros, random bytes, broken syncs, headers with a frame's header amid junk, and a
// long stretch of false syncs. Empty bytes where a stream could not be made.
QList<Mp3Shape> JunkMp3s();

// Files whose header frame FFmpeg takes otherwise than its head says: behind 2,255 random bytes,
// promising far more than the file holds; behind an ID3v2 tag and 1 KB of zeros; an Info tag of
// no count, only an encoder's delays; three frames of 24 kHz whose delay and padding outweigh
// them; 5 ms at 8 kHz.
QList<Mp3Shape> HeaderMp3s();

} // namespace fixtures
