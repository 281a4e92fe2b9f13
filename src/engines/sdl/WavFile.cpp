/*
 * Writes and reads the RIFF/WAVE layout, with little-endian helpers filling and parsing its
 * fields. ReadAt and WriteAt move whole buffers at given offsets with pread and pwrite, leaving
 * the descriptor's own position untouched. Header builds the 44-byte PCM header that WriteHeader
 * puts at offset 0. ReadLayout walks a file's chunks to find its format and where its samples lie.
 */
#include "engines/sdl/WavFile.h"

#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace wavfile {

namespace {

void put16(char *p, quint16 v)
{
    qToLittleEndian(v, p);
}
void put32(char *p, quint32 v)
{
    qToLittleEndian(v, p);
}
quint16 get16(const uchar *p)
{
    return qFromLittleEndian<quint16>(p);
}
quint32 get32(const uchar *p)
{
    return qFromLittleEndian<quint32>(p);
}

} // namespace

bool ReadAt(int fd, void *buffer, size_t size, qint64 offset)
{
    auto *p = static_cast<char *>(buffer);
    while (size > 0) {
        // pread may return less than asked, and the loop goes on from where it stopped. A return
        // of 0 (the end of the file before size bytes) fails like any error other than EINTR.
        const ssize_t got = ::pread(fd, p, size, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        size -= size_t(got);
        offset += got;
    }
    return true;
}

bool WriteAt(int fd, const void *data, size_t size, qint64 offset)
{
    const auto *p = static_cast<const char *>(data);
    while (size > 0) {
        // As in ReadAt, partial writes continue, while 0 or an error other than EINTR fails.
        const ssize_t put = ::pwrite(fd, p, size, off_t(offset));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put;
        size -= size_t(put);
        offset += put;
    }
    return true;
}

Format Format::Pcm(int sampleRate, int channels, int bits)
{
    Format f;
    f.formatTag = 1;
    f.channels = quint16(channels);
    f.sampleRate = quint32(sampleRate);
    // Two channels at 24 bits give blockAlign 6, and at 44100 Hz avgBytesPerSec is 264600.
    f.blockAlign = quint16(channels * (bits / 8));
    f.avgBytesPerSec = f.sampleRate * f.blockAlign;
    f.bitsPerSample = quint16(bits);
    return f;
}

QByteArray Header(const Format &format, qint64 dataBytes)
{
    // Clamped so a negative or oversized count still gives sizes that fit in 32 bits. The RIFF
    // size below is the data plus 36, the header's bytes after its first 8.
    const quint32 data = quint32(qBound<qint64>(0, dataBytes, kMaxDataBytes));
    QByteArray h(kHeaderBytes, '\0');
    char *p = h.data();
    std::memcpy(p, "RIFF", 4);
    put32(p + 4, data + (kHeaderBytes - 8));
    std::memcpy(p + 8, "WAVEfmt ", 8);
    // The length of a plain PCM fmt body.
    put32(p + 16, 16);
    put16(p + 20, format.formatTag);
    put16(p + 22, format.channels);
    put32(p + 24, format.sampleRate);
    put32(p + 28, format.avgBytesPerSec);
    put16(p + 32, format.blockAlign);
    put16(p + 34, format.bitsPerSample);
    std::memcpy(p + 36, "data", 4);
    put32(p + 40, data);
    return h;
}

bool WriteHeader(int fd, const Format &format, qint64 dataBytes)
{
    const QByteArray h = Header(format, dataBytes);
    return WriteAt(fd, h.constData(), size_t(h.size()), 0);
}

bool ReadLayout(int fd, Layout *layout, QString *error)
{
    const auto fail = [error](const char *text) {
        *error = QString::fromLatin1(text);
        return false;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail("The file cannot be read.");
    // The real size of the file: the chunk walk and the data size are both checked against it.
    const qint64 fileSize = qint64(st.st_size);
    uchar head[12];
    if (!ReadAt(fd, head, sizeof head, 0) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return fail("The file is not a WAV file.");
    bool haveFormat = false;
    qint64 at = 12;
    // A header of thousands of chunks is no header.
    for (int i = 0; i < 4096 && at + 8 <= fileSize; ++i) {
        uchar chunk[8];
        if (!ReadAt(fd, chunk, sizeof chunk, at))
            break;
        const qint64 size = get32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            uchar f[18] = {};
            // Only the first 18 bytes of a longer fmt chunk are read, and cbSize is taken only
            // when the chunk holds it; otherwise it stays 0.
            if (size < 16 || !ReadAt(fd, f, size_t(qMin<qint64>(size, 18)), at + 8))
                return fail("The WAV file has a damaged format chunk.");
            Format &fmt = layout->format;
            fmt.formatTag = get16(f);
            fmt.channels = get16(f + 2);
            fmt.sampleRate = get32(f + 4);
            fmt.avgBytesPerSec = get32(f + 8);
            fmt.blockAlign = get16(f + 12);
            fmt.bitsPerSample = get16(f + 14);
            fmt.extraSize = size >= 18 ? get16(f + 16) : 0;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return fail("The WAV file has no format chunk before its data.");
            layout->dataOffset = at + 8;
            // A recorder that was cut off may have left 0 or 0xFFFFFFFF: the file's end counts.
            const qint64 held = fileSize - layout->dataOffset;
            layout->dataBytes = size == 0 || size == 0xFFFFFFFFLL ? held : qMin(size, held);
            // Cut to whole frames: with blockAlign 4, 1003 bytes become 1000.
            if (layout->format.blockAlign > 0)
                layout->dataBytes -= layout->dataBytes % layout->format.blockAlign;
            return true;
        }
        // Chunks are padded to an even size, so a 7-byte chunk advances 16 bytes. A chunk header
        // that cannot be read ends the walk with the failure below.
        at += 8 + size + (size & 1);
    }
    return fail(haveFormat ? "The WAV file has no data chunk." : "The WAV file has no format chunk.");
}

} // namespace wavfile
