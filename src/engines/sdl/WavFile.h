#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The RIFF/WAVE files the studio components write and read back: a 44-byte header (plain PCM
// "fmt " chunk, then "data") and a bounded reader for what other programs write.
namespace wavfile {

constexpr int kHeaderBytes = 44;
// The sizes of a RIFF file are 32-bit: a data chunk may not grow past this.
constexpr qint64 kMaxDataBytes = 0xFFFFFFFFLL - (kHeaderBytes - 8);

struct Format {
    quint16 formatTag = 1; // 1 PCM
    quint16 channels = 0;
    quint32 sampleRate = 0;
    quint32 avgBytesPerSec = 0;
    quint16 blockAlign = 0;
    quint16 bitsPerSample = 0;
    quint16 extraSize = 0; // cbSize of the format record

    static Format Pcm(int sampleRate, int channels, int bits);
};

// Whole reads and writes at an offset (interrupted calls go on); false when not all of it moved.
bool ReadAt(int fd, void *buffer, size_t size, qint64 offset);
bool WriteAt(int fd, const void *data, size_t size, qint64 offset);

// The header of a PCM file whose data chunk holds dataBytes.
QByteArray Header(const Format &format, qint64 dataBytes);
// Writes the header at offset 0 of fd; false when the write fails.
bool WriteHeader(int fd, const Format &format, qint64 dataBytes);

// Where the samples of a WAV file lie.
struct Layout {
    Format format;
    qint64 dataOffset = 0;
    qint64 dataBytes = 0; // what the header states, cut to what the file holds
};

// Reads the "fmt " and "data" chunks of a RIFF/WAVE file open at fd; false with a text for the
// user when it is not one.
bool ReadLayout(int fd, Layout *layout, QString *error);

} // namespace wavfile
