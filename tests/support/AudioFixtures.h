#pragma once
#include <QByteArray>
#include <QString>
#include <QVector>

// Small audio files made at test time.
namespace fixtures {

enum class Wave {
    Sine, // 440 Hz at half scale
    Ramp, // sample i of every channel holds i % 30000 (16 bit) or i % 256 (8 bit): positions are readable
};

// A PCM WAV file (8 or 16 bits); returns the path.
QString WriteWav(const QString &path, int sampleRate, int channels, int bits, double seconds, Wave wave = Wave::Sine);
// A 16-bit PCM WAV file of the given samples (interleaved); returns the path.
QString WriteWavSamples(const QString &path, int sampleRate, int channels, const QVector<qint16> &samples);
// The bytes of such a file.
QByteArray WavBytes(int sampleRate, int channels, int bits, double seconds, Wave wave = Wave::Sine);

// A Creative Voice file with one block of 8-bit unsigned mono PCM.
QString WriteVoc(const QString &path, int sampleRate, double seconds);

// A headerless OKI ADPCM ".vox" file (8 kHz mono, two samples a byte).
QString WriteVox(const QString &path, double seconds);

} // namespace fixtures
