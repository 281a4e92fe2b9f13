#include "engines/taggate/MpegFrames.h"

#include "engines/taggate/FileBytes.h"

#include <QtEndian>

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

constexpr Fields fieldsOf(const uchar *p)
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
constexpr qint64 perBit(const Fields &f)
{
    return f.layer == 1 ? 12 : f.layer == 3 && !f.mpeg1 ? 72 : 144;
}

// The table behind kMpegFrameLengths.
struct Lengths {
    std::array<quint16, 4096> of = {};
    constexpr Lengths()
    {
        for (int i = 0; i < 4096; ++i) {
            const uchar header[4] = {0xFF, uchar(0xE0 | i >> 7), uchar((i & 0x7F) << 1), 0};
            const Fields f = fieldsOf(header);
            of[i] =
                f.layer == 0 ? 0 : quint16((perBit(f) * 1000 * f.kbits / f.rate + f.padding) * (f.layer == 1 ? 4 : 1));
        }
    }
};
constexpr Lengths kLengths;

} // namespace

const std::array<quint16, 4096> kMpegFrameLengths = kLengths.of;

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

namespace {

// MpegSideOf for one version and channel count, its fields at places known at once (every frame
// of a walk comes here). A window of 64 bits for each granule's channel: the fields looked at lie
// within its first 41, and the last window ends where the side information does.
template <bool Mpeg1, bool Mono> MpegSideInfo sideOf(const uchar *p, qint64 n, qint64 length)
{
    constexpr int channels = Mono ? 1 : 2, granules = Mpeg1 ? 2 : 1;
    constexpr qint64 side = Mpeg1 ? (Mono ? 17 : 32) : (Mono ? 9 : 17);
    // the main data's begin, private bits, and each channel's scale factor selection
    constexpr int first = Mpeg1 ? 9 + (Mono ? 5 : 3) + 4 * channels : 8 + (Mono ? 1 : 2);
    constexpr int gains = 8 + (Mpeg1 ? 4 : 9); // global gain, scale factor compression
    constexpr int channelBits = 12 + 9 + gains + 23 + (Mpeg1 ? 3 : 2);
    constexpr int switched = 12 + 9 + gains;      // a switched block's flag, then its type
    const qint64 head = 4 + ((p[1] & 1) ? 0 : 2); // the header and its check sum, if any
    if (head + side > n)
        return {};
    const uchar *at = p + head;
    const int mainDataBegin = Mpeg1 ? (at[0] << 1 | at[1] >> 7) : at[0];
    qint64 mainBits = 0;
#pragma GCC unroll 4
    for (int k = 0; k < granules * channels; ++k) {
        const int bit = first + k * channelBits;
        const quint64 w = qFromBigEndian<quint64>(at + (bit >> 3)) << (bit & 7);
        mainBits += qint64(w >> 52);
        // regions longer than a granule, or a switched block of no type
        if ((w >> 43 & 0x1FF) > 288 || ((w >> (63 - switched) & 1) && (w >> (61 - switched) & 3) == 0))
            return {MpegSide::Refused, mainDataBegin, -1};
    }
    // the main data ends within the frame: it begins at most a reservoir's bytes before
    const qint64 space = 8 * (mainDataBegin + length - head - side);
    if (mainBits > space)
        return {MpegSide::Implausible, mainDataBegin, -1};
    return {MpegSide::Fine, mainDataBegin, (space - mainBits) / 8};
}

} // namespace

MpegSideInfo MpegSideOf(const uchar *p, qint64 n)
{
    // a header of layer III
    const qint64 length = MpegFrameLength(p);
    if (length == 0 || (p[1] >> 1 & 3) != 1)
        return {};
    const bool mpeg1 = (p[1] >> 3 & 3) == 3, mono = (p[3] >> 6) == 3;
    return mpeg1 ? (mono ? sideOf<true, true>(p, n, length) : sideOf<true, false>(p, n, length))
                 : (mono ? sideOf<false, true>(p, n, length) : sideOf<false, false>(p, n, length));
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
