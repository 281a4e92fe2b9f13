#pragma once
#include <QByteArray>
#include <QList>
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

} // namespace fixtures
