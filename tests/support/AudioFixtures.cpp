/*
 * Builds small audio files in memory and writes them with testenv::WriteFile, returning its
 * result. WavBytes and WriteWavSamples produce interleaved sample data that wavFile wraps in a
 * 44-byte PCM header. WriteVoc builds a Creative Voice header, one sound-data block and a
 * terminator, and WriteVox writes bytes with no header at all. Every multi-byte field goes through
 * put16 or put32, so the output is little-endian whatever the host.
 */
#include "support/AudioFixtures.h"

#include "support/TestEnv.h"

#include <QtEndian>
#include <cmath>

namespace fixtures {

namespace {

void put16(QByteArray &b, quint16 v)
{
    char raw[2];
    qToLittleEndian(v, raw);
    b.append(raw, 2);
}

void put32(QByteArray &b, quint32 v)
{
    char raw[4];
    qToLittleEndian(v, raw);
    b.append(raw, 4);
}

QByteArray wavFile(int sampleRate, int channels, int bits, const QByteArray &data)
{
    const int bytesPerSample = bits / 8;
    QByteArray b("RIFF");
    // The RIFF size counts everything after its own 8 bytes: the 36 remaining header bytes plus
    // the data.
    put32(b, quint32(36 + data.size()));
    b.append("WAVEfmt ");
    put32(b, 16);
    put16(b, 1);
    put16(b, quint16(channels));
    put32(b, quint32(sampleRate));
    // Byte rate, then block align: 44100 Hz stereo 16-bit gives 176400 and 4.
    put32(b, quint32(sampleRate * channels * bytesPerSample));
    put16(b, quint16(channels * bytesPerSample));
    put16(b, quint16(bits));
    b.append("data");
    put32(b, quint32(data.size()));
    b.append(data);
    return b;
}

} // namespace

QByteArray WavBytes(int sampleRate, int channels, int bits, double seconds, Wave wave)
{
    // Frames are rounded, not truncated: 44100 Hz for 0.5 s gives 22050.
    const qint64 frames = qint64(std::llround(sampleRate * seconds));
    const int bytesPerSample = bits / 8;
    QByteArray data;
    data.reserve(int(frames * channels * bytesPerSample));
    for (qint64 i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            // Eight-bit samples are unsigned around 128, so the sine swings from 68 to 188; 16-bit
            // ones are signed with amplitude 16000. Every channel of a frame gets the same value.
            if (bits == 8) {
                const int v = wave == Wave::Ramp
                    ? int(i % 256)
                    : 128 + int(std::lround(60 * std::sin(2 * M_PI * 440 * i / sampleRate)));
                data.append(char(v));
            } else {
                const int v = wave == Wave::Ramp ? int(i % 30000)
                                                 : int(std::lround(16000 * std::sin(2 * M_PI * 440 * i / sampleRate)));
                // Going through qint16 keeps the two's-complement bits of negative samples.
                put16(data, quint16(qint16(v)));
            }
        }
    }
    return wavFile(sampleRate, channels, bits, data);
}

QString WriteWav(const QString &path, int sampleRate, int channels, int bits, double seconds, Wave wave)
{
    return testenv::WriteFile(path, WavBytes(sampleRate, channels, bits, seconds, wave));
}

QString WriteWavSamples(const QString &path, int sampleRate, int channels, const QVector<qint16> &samples)
{
    QByteArray data;
    data.reserve(int(samples.size() * 2));
    for (const qint16 v : samples)
        put16(data, quint16(v));
    return testenv::WriteFile(path, wavFile(sampleRate, channels, 16, data));
}

QString WriteVoc(const QString &path, int sampleRate, double seconds)
{
    const int frames = int(std::lround(sampleRate * seconds));
    QByteArray b("Creative Voice File\x1A", 20);
    put16(b, 26);     // header size
    put16(b, 0x010A); // version 1.10
    put16(b, quint16(~0x010A + 0x1234));
    b.append(char(1)); // sound data block
    // The block's 24-bit length also counts the time-constant and packing bytes that precede the
    // samples.
    const int size = frames + 2;
    b.append(char(size & 0xFF)).append(char((size >> 8) & 0xFF)).append(char((size >> 16) & 0xFF));
    // The time constant is 256 - 1000000 / rate, so 8000 Hz gives 131.
    b.append(char(256 - 1000000 / sampleRate)); // time constant
    b.append(char(0));                          // 8-bit unsigned PCM
    for (int i = 0; i < frames; ++i)
        b.append(char(128 + int(std::lround(60 * std::sin(2 * M_PI * 440 * i / sampleRate)))));
    b.append(char(0)); // terminator
    return testenv::WriteFile(path, b);
}

QString WriteVox(const QString &path, double seconds)
{
    // Two samples per byte at 8000 Hz: one second gives 4000 bytes.
    const int bytes = int(std::lround(8000 * seconds / 2));
    QByteArray b;
    for (int i = 0; i < bytes; ++i)
        b.append(char((i % 2) ? 0x17 : 0x93)); // rising and falling steps
    return testenv::WriteFile(path, b);
}

} // namespace fixtures
