#include "engines/taggate/MpegFrames.h"

#include "engines/taggate/FileBytes.h"

#include <array>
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

} // namespace

MpegHeader ReadMpegHeader(const uchar *p)
{
    MpegHeader h;
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return h;
    const int version = (p[1] >> 3) & 3; // 0: 2.5, 2: 2, 3: 1
    const int layer = 4 - ((p[1] >> 1) & 3);
    const int bitrateIndex = p[2] >> 4, rateIndex = (p[2] >> 2) & 3, padding = (p[2] >> 1) & 1;
    if (version == 1 || layer == 4 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return h;
    const bool mpeg1 = version == 3;
    const int *kbits = kBitrates[mpeg1 ? layer - 1 : (layer == 1 ? 3 : 4)];
    h.layer = layer;
    h.lsf = !mpeg1;
    h.mono = (p[3] >> 6) == 3;
    h.rate = kSampleRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    h.kbits = kbits[bitrateIndex - 1];
    h.bitrateIndex = bitrateIndex;
    h.samples = layer == 1 ? 384 : layer == 3 && !mpeg1 ? 576 : 1152;
    // bytes a frame takes per bit a second of its bitrate: its samples over eight
    const qint64 slot = layer == 1 ? 4 : 1;
    const qint64 perBit = h.samples / 8 / slot;
    h.length = (perBit * 1000 * h.kbits / h.rate + padding) * slot;
    h.shortest = perBit * 1000 * kbits[0] / h.rate * slot;
    h.mean = double(perBit * 1000 * h.kbits) / h.rate * slot;
    return h;
}

qint64 MpegFrameLength(const uchar *p)
{
    // by the header's second and third bytes, which alone tell it: walks and searches ask it of
    // every frame and of every sync amid junk
    static const std::array<quint16, 65536> lengths = [] {
        std::array<quint16, 65536> all{};
        uchar header[4] = {0xFF, 0, 0, 0};
        for (int i = 0; i < 65536; ++i) {
            header[1] = uchar(i >> 8);
            header[2] = uchar(i);
            all[size_t(i)] = quint16(ReadMpegHeader(header).length);
        }
        return all;
    }();
    return p[0] == 0xFF ? lengths[size_t(p[1] << 8 | p[2])] : 0;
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
