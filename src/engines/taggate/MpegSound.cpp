#include "engines/taggate/MpegSound.h"

#include "engines/taggate/Census.h"
#include "engines/taggate/FileBytes.h"
#include "engines/taggate/MpegFrames.h"

#include <QtEndian>

#include <array>
#include <cmath>
#include <cstring>

namespace taggate {

namespace {

// The decoder's own delay, which FFmpeg cuts with the encoder's.
constexpr qint64 kDecoderDelay = 529;
// The stretches amid the frames a walk keeps for the view (16 bytes each); past them each costs
// FFmpeg the frame behind it, as bytes that are no frame do.
constexpr size_t kMostJunk = 65536;
// Frames sampled in the middle and at the end of a file taken for one of constant bitrate.
constexpr qint64 kSampled = 8;

// How far past the tags at its head FFmpeg takes a header frame behind junk for one (and no sound).
constexpr qint64 kHeaderLook = 65536;

// The header frame at the start of a stream of layer III, as FFmpeg's reader takes it.
struct InfoHeader {
    bool found = false; // a header of frames or bytes: the frame is no sound
    bool xing = false;  // Xing or Info, whose byte count FFmpeg checks against the file's size
    qint64 frames = 0, bytes = 0;
    bool gapless = false; // an encoder's delay and padding, to be cut
    qint64 startPad = 0, endPad = 0;
};

// The first frame's header where FFmpeg takes one: where the tags at the head end, and its delays
// with it; behind junk, only within kHeaderLook, without them.
InfoHeader readInfo(FileBytes &file, qint64 skip, qint64 at, qint64 end, const MpegHeader &first)
{
    InfoHeader info;
    if (first.layer != 3 || (at > skip && at - skip + first.length >= kHeaderLook))
        return info;
    // the Xing or Info tag stands behind the side information
    constexpr qint64 kXing = 8 + 4 + 4 + 100 + 4 + 24; // tag, flags, frames, bytes, TOC, quality, LAME's to its delays
    const qint64 xing = at + 4 + (first.lsf ? (first.mono ? 9 : 17) : (first.mono ? 17 : 32));
    const qint64 n = qMin(kXing, end - xing);
    const uint8_t *p = n >= 8 ? file.Small(xing, n) : nullptr;
    if (p && (std::memcmp(p, "Xing", 4) == 0 || std::memcmp(p, "Info", 4) == 0)) {
        info.xing = true;
        const quint32 flags = qFromBigEndian<quint32>(p + 4);
        qint64 o = 8;
        if ((flags & 1) && o + 4 <= n)
            info.frames = qFromBigEndian<quint32>(p + o);
        o += flags & 1 ? 4 : 0;
        if ((flags & 2) && o + 4 <= n)
            info.bytes = qFromBigEndian<quint32>(p + o);
        o += (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
        // LAME's extension: the encoder's name, its delays 21 bytes on
        const uint8_t *name = p + o;
        if (o + 24 <= n
            && (std::memcmp(name, "LAME", 4) == 0 || std::memcmp(name, "Lavf", 4) == 0
                || std::memcmp(name, "Lavc", 4) == 0)) {
            const uint8_t *d = name + 21;
            info.gapless = true;
            info.startPad = d[0] << 4 | d[1] >> 4;
            info.endPad = (d[1] & 0x0F) << 8 | d[2];
        }
    }
    // Fraunhofer's VBRI, 32 bytes in: version 1, delay, quality, bytes, frames
    const uint8_t *v = at + 4 + 32 + 18 <= end ? file.Small(at + 4 + 32, 18) : nullptr;
    if (v && std::memcmp(v, "VBRI", 4) == 0 && qFromBigEndian<quint16>(v + 4) == 1) {
        info.xing = false;
        info.bytes = qFromBigEndian<quint32>(v + 10);
        info.frames = qFromBigEndian<quint32>(v + 14);
    }
    info.found = info.frames > 0 || info.bytes > 0;
    info.gapless = info.gapless && at == skip;
    return info;
}

// What FFmpeg gives of `raw` samples that follow the header frame: the first file's delay cut at
// the start, and its padding where the header's frames end, unless the file is larger than the
// header says by more than a sixteenth (files joined), which FFmpeg takes the header for none of.
qint64 decoded(const InfoHeader &info, qint64 raw, qint64 headerSamples, qint64 bytesAfterHeader)
{
    if (!info.gapless)
        return raw;
    qint64 padding = 0;
    const qint64 fewer = qMin(bytesAfterHeader, info.bytes);
    const bool joined = info.xing && info.bytes > 0 && bytesAfterHeader - info.bytes > fewer / 16;
    if (!joined && info.frames > 0) {
        const qint64 last = info.frames * headerSamples;
        padding = qMax<qint64>(0, qMin(raw, last) - qMax<qint64>(0, last - info.endPad + kDecoderDelay));
    }
    return qMax<qint64>(0, raw - padding - info.startPad - kDecoderDelay);
}

// Whether a header is of a frame of the first's kind and bitrate.
bool likeFirst(const uint8_t *p, const MpegHeader &first, const uint8_t *firstBytes)
{
    return MpegFrameLength(p) > 0 && MpegSameKind(p, firstBytes) && (p[2] >> 4) == first.bitrateIndex;
}

// Whether the `frames` frames from the `index`th on are of the first's kind and bitrate where frames
// `stride` bytes long on average from `at` put them (within the byte or two padding moves them), the
// last of the file's (`index` + `frames` = `count`) ending where its sound does.
bool framesOnGrid(FileBytes &file, qint64 at, qint64 end, double stride, qint64 index, qint64 frames, qint64 count,
                  const MpegHeader &first, const uint8_t *firstBytes)
{
    const qint64 from = qMax(at, at + qint64(std::llround(double(index) * stride)) - 2);
    const qint64 n = qMin(qMin(FileBytes::kNear, end - from), frames * (first.length + 1) + 8);
    const uint8_t *b = n >= 4 ? file.Small(from, n, n) : nullptr;
    for (qint64 i = 0; b && i <= 4 && i + 4 <= n; ++i) {
        qint64 p = i, k = 0;
        while (k < frames && p + 4 <= n && likeFirst(b + p, first, firstBytes)) {
            p += MpegFrameLength(b + p);
            ++k;
        }
        if (k == frames && (index + frames < count ? from + p < end : from + p == end))
            return true;
    }
    return false;
}

// How many frames the file holds where every one is of the first's bitrate, back to back from the
// first to the end (0 where that cannot be told without a walk): a whole number of them fills the
// file, padded as encoders pad them to their bitrate's mean length or never, and frames sampled in
// the middle and at the end are of the first's kind and bitrate where such a stream puts them.
qint64 constantFrames(FileBytes &file, qint64 at, qint64 end, const MpegHeader &first, const uint8_t *firstBytes)
{
    for (const double stride : {first.mean, double(first.length)}) {
        const double frames = std::round(double(end - at) / stride);
        if (frames < 1 || std::abs(frames * stride - double(end - at)) > 2)
            continue;
        const qint64 count = qint64(frames);
        // as many as a small read holds
        const qint64 sampled = qBound<qint64>(1, (FileBytes::kNear - 8) / (first.length + 1), qMin(kSampled, count));
        if (framesOnGrid(file, at, end, stride, count / 2, qMin(sampled, count - count / 2), count, first, firstBytes)
            && framesOnGrid(file, at, end, stride, count - sampled, sampled, count, first, firstBytes))
            return count;
    }
    return 0;
}

// Where frames stand in a row again at or after `from`: past the ID3v2 tags of a file joined on
// (whatever their pictures hold), at the first sync three frames of one kind follow; `end` where
// none does.
qint64 nextFrames(FileBytes &file, qint64 from, qint64 end)
{
    from = qMin(end, census::Id3v2TagsEnd(file, from));
    for (qint64 at = from; at + 4 <= end; at += FileBytes::kBlock - 3) {
        const qint64 n = qMin(FileBytes::kBlock, end - at);
        const uint8_t *b = file.At(at, n);
        if (!b)
            return end;
        for (const uint8_t *q = b; q + 4 <= b + n; ++q) {
            q = static_cast<const uint8_t *>(std::memchr(q, 0xFF, size_t(b + n - 3 - q)));
            if (!q)
                break;
            if ((q[1] & 0xE0) == 0xE0 && MpegFramesAt(file, at + (q - b), end))
                return at + (q - b);
        }
    }
    return end;
}

} // namespace

MpegLength MpegSoundLength(FileBytes &file, qint64 skip, qint64 at, qint64 end, bool walk, MpegJunk *junk)
{
    MpegLength length;
    const uint8_t *h = at + 4 <= end ? file.Small(at, 4) : nullptr;
    const MpegHeader first = h ? ReadMpegHeader(h) : MpegHeader();
    if (first.length == 0)
        return length;
    uint8_t firstBytes[4];
    std::memcpy(firstBytes, h, 4);
    length.told = true;
    length.rate = first.rate;
    const InfoHeader info = readInfo(file, skip, at, end, first);
    const qint64 bytes = end - at;
    if (info.found && info.frames > 0 && info.bytes > bytes - first.shortest) {
        // its frames and bytes cover the file: not a whole frame more stands behind them
        length.samples = decoded(info, info.frames * first.samples, first.samples, bytes - 4);
        return length;
    }
    if (const qint64 frames = info.found ? 0 : constantFrames(file, at, end, first, firstBytes); frames > 0) {
        length.samples = frames * first.samples;
        return length;
    }
    if (!walk)
        return length;

    // every frame's header, from one to the next; samples by rate, each taken to the first's once
    std::array<std::pair<int, qint64>, 9> byRate{};
    bool header = info.found, lost = false;
    qint64 sound = 0;
    for (qint64 p = at; p + 4 <= end;) {
        const uint8_t *b = file.At(p, 4);
        if (!b)
            return length; // unreadable: its decoding ends in the same error
        const MpegHeader f = ReadMpegHeader(b);
        if (f.length > 0) {
            // a frame cut short at the end decodes whole, if only its header is there
            if (!header && !lost) {
                auto slot = byRate.begin();
                while (slot->first != 0 && slot->first != f.rate)
                    ++slot;
                slot->first = f.rate;
                slot->second += f.samples;
                sound += qMin(f.length, end - p);
            }
            header = lost = false;
            p += f.length;
            continue;
        }
        const qint64 from = p;
        p = nextFrames(file, p, end);
        if (junk->size() < kMostJunk)
            junk->emplace_back(from, p);
        else
            lost = true;
    }
    qint64 raw = 0;
    for (const auto &[rate, samples] : byRate)
        if (rate > 0)
            raw += rate == first.rate ? samples : qint64(std::llround(double(samples) * first.rate / rate));
    length.samples = decoded(info, raw, first.samples, bytes - 4);
    length.bytes = sound;
    return length;
}

} // namespace taggate
