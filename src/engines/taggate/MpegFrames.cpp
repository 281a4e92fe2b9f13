#include "engines/taggate/MpegFrames.h"

#include "engines/taggate/FileBytes.h"

#include <cstring>

namespace taggate {

namespace {

// kilobits per second by bitrate index 1 to 14
constexpr int kBitrates[5][14] = {
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG-1 Layer I
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // MPEG-1 Layer II
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // MPEG-1 Layer III
    {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // MPEG-2 and 2.5 Layer I
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // MPEG-2 and 2.5 Layers II, III
};
constexpr int kSampleRates[3] = {44100, 48000, 32000}; // MPEG-1; halved for 2, quartered for 2.5

// What a header's first three bytes tell of a frame's length; `layer` 0 where they are no header's.
struct Fields {
    int layer = 0;
    bool mpeg1 = false;
    int kbits = 0, rate = 0, padding = 0, bitrateIndex = 0;
    const int *bitrates = nullptr; // of this version and layer
};

Fields fieldsOf(const uchar *p)
{
    Fields f;
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return f;
    const int version = (p[1] >> 3) & 3; // 0: 2.5, 2: 2, 3: 1
    const int layer = 4 - ((p[1] >> 1) & 3);
    const int bitrateIndex = p[2] >> 4, rateIndex = (p[2] >> 2) & 3;
    if (version == 1 || layer == 4 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return f;
    f.layer = layer;
    f.mpeg1 = version == 3;
    f.bitrates = kBitrates[f.mpeg1 ? layer - 1 : (layer == 1 ? 3 : 4)];
    f.bitrateIndex = bitrateIndex;
    f.kbits = f.bitrates[bitrateIndex - 1];
    f.rate = kSampleRates[rateIndex] >> (f.mpeg1 ? 0 : version == 2 ? 1 : 2);
    f.padding = (p[2] >> 1) & 1;
    return f;
}

// Bytes a frame takes per bit a second of its bitrate (its samples over eight), in slots.
qint64 perBit(const Fields &f)
{
    return f.layer == 1 ? 12 : f.layer == 3 && !f.mpeg1 ? 72 : 144;
}

} // namespace

MpegHeader ReadMpegHeader(const uchar *p)
{
    MpegHeader h;
    const Fields f = fieldsOf(p);
    if (f.layer == 0)
        return h;
    h.layer = f.layer;
    h.lsf = !f.mpeg1;
    h.mono = (p[3] >> 6) == 3;
    h.rate = f.rate;
    h.kbits = f.kbits;
    h.bitrateIndex = f.bitrateIndex;
    h.samples = f.layer == 1 ? 384 : f.layer == 3 && !f.mpeg1 ? 576 : 1152;
    const qint64 slot = f.layer == 1 ? 4 : 1;
    h.length = (perBit(f) * 1000 * h.kbits / h.rate + f.padding) * slot;
    h.shortest = perBit(f) * 1000 * f.bitrates[0] / h.rate * slot;
    h.mean = double(perBit(f) * 1000 * h.kbits) / h.rate * slot;
    return h;
}

qint64 MpegFrameLength(const uchar *p)
{
    // ReadMpegHeader's length alone: walks and searches ask it of every frame and every sync amid
    // junk
    const Fields f = fieldsOf(p);
    return f.layer == 0 ? 0 : (perBit(f) * 1000 * f.kbits / f.rate + f.padding) * (f.layer == 1 ? 4 : 1);
}

bool MpegSameKind(const uchar *a, const uchar *b)
{
    return (a[1] & 0x1E) == (b[1] & 0x1E) && (a[2] & 0x0C) == (b[2] & 0x0C);
}

bool MpegFramesAt(FileBytes &file, qint64 at, qint64 end)
{
    const uint8_t *first = at + 4 <= end ? file.Small(at, 4) : nullptr;
    qint64 length = first ? MpegFrameLength(first) : 0;
    if (length == 0)
        return false;
    uint8_t kind[4];
    std::memcpy(kind, first, 4);
    for (int frames = 1; frames < 3; ++frames) {
        at += length;
        if (at + 4 > end)
            return at <= end;
        const uint8_t *next = file.Small(at, 4);
        length = next ? MpegFrameLength(next) : 0;
        if (length == 0 || !MpegSameKind(kind, next))
            return false;
    }
    return true;
}

} // namespace taggate
