#include "engines/taggate/MpegSound.h"

#include "engines/taggate/Census.h"
#include "engines/taggate/FileBytes.h"
#include "engines/taggate/KeptWalks.h"
#include "engines/taggate/MpegFrames.h"

#include <QtEndian>

#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace taggate {

namespace {

// The decoder's own delay, which FFmpeg cuts with the encoder's.
constexpr qint64 kDecoderDelay = 529;
// Frames sampled in the middle and at the end of a file taken for one of constant bitrate.
constexpr qint64 kSampled = 8;

// How far FFmpeg's reader looks, where it starts, for a frame whose next header matches its own.
constexpr qint64 kStartLook = 65536;
// The header bits FFmpeg's reader wants alike in a frame and the next before it starts there:
// version, layer, rate, channel mode, copyright, original, emphasis.
constexpr quint32 kStartMask = 0xFFFE0CCF;
// Junk at least this long that runs to the end is mostly left out of FFmpeg's view, which would
// otherwise buffer all of it.
constexpr qint64 kLongJunk = 65536;

// The header frame at the start of a stream of layer III, as FFmpeg's reader takes it.
struct InfoHeader {
    bool found = false; // a header of frames or bytes: the frame is no sound
    bool xing = false;  // Xing or Info, whose byte count FFmpeg checks against the file's size
    qint64 frames = 0, bytes = 0;
    bool gapless = false; // an encoder's delay and padding, to be cut
    qint64 startPad = 0, endPad = 0;
};

// The first frame's header where FFmpeg takes one: only right where the tags at the head end. An
// encoder's delays stand in its LAME tag even where no count does, and are cut all the same.
InfoHeader readInfo(FileBytes &file, qint64 skip, qint64 at, qint64 end, const MpegHeader &first)
{
    InfoHeader info;
    if (first.layer != 3 || at != skip)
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
    return info;
}

// What FFmpeg gives of `raw` samples of frames of `frameSamples` that follow the header frame: the
// first file's delay cut from the first packet (`cutStart`: it is a frame, not bytes before one), its
// padding from the packets past where the header's frames end, unless the file is larger than the
// header says by more than a sixteenth (files joined), which FFmpeg takes the header's frames for
// none of. As FFmpeg's decoder cuts them: a packet that carries padding to drop carries a delay
// too, none, which ends what is left of the first one's; padding longer than what a frame still
// holds is not cut.
qint64 decoded(const InfoHeader &info, qint64 raw, qint64 frameSamples, qint64 bytesAfterHeader, bool cutStart)
{
    if (!info.gapless)
        return raw;
    const qint64 fewer = qMin(bytesAfterHeader, info.bytes);
    const bool joined = info.xing && info.bytes > 0 && bytesAfterHeader - info.bytes > fewer / 16;
    const bool padded = !joined && info.frames > 0;
    const qint64 last = info.frames * frameSamples, firstDiscard = last - info.endPad + kDecoderDelay;
    const qint64 frames = raw / frameSamples, startFrames = (info.startPad + kDecoderDelay) / frameSamples + 1;
    const qint64 padFrom = qMax<qint64>(0, firstDiscard / frameSamples - 1), padTo = last / frameSamples + 1;
    qint64 out = raw - frames * frameSamples, skip = 0;
    for (qint64 k = 0; k < frames;) {
        if (k > startFrames && (!padded || k < padFrom || k > padTo)) {
            // frames neither cut nor padded, up to the padded ones
            const qint64 to = padded && k < padFrom ? qMin(padFrom, frames) : frames;
            out += (to - k) * frameSamples;
            k = to;
            continue;
        }
        const qint64 from = k * frameSamples, to = from + frameSamples;
        const qint64 padding = padded && firstDiscard != 0 && to >= firstDiscard && from < last
            ? qMin(to - firstDiscard, frameSamples)
            : 0;
        if (k == 0)
            skip = cutStart ? info.startPad + kDecoderDelay : 0;
        else if (padding > 0)
            skip = 0;
        ++k;
        qint64 n = frameSamples;
        if (skip >= n) {
            skip -= n;
            continue;
        }
        n -= skip;
        skip = 0;
        if (padding > 0 && padding <= n)
            n -= padding;
        out += n;
    }
    return out;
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
    // where frames of the first's kind are never padded and one of another bitrate is as long as a
    // whole number of the first's (or they of it), such frames keep the rest on the grid: a few of
    // them amid the first's pass every sample, and only a walk tells them
    if (first.mean == double(first.length)) {
        uint8_t other[4];
        std::memcpy(other, firstBytes, 4);
        for (int index = 1; index < 15; ++index) {
            other[2] = uint8_t(index << 4 | (firstBytes[2] & 0x0D));
            const MpegHeader h = ReadMpegHeader(other);
            if (index != first.bitrateIndex && h.mean == double(h.length)
                && (h.length % first.length == 0 || first.length % h.length == 0))
                return 0;
        }
    }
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

// The run of zeros a look over them found last: a look that lands in it goes to its end at once, so
// that syncs packed before a long run (each frame of them ending in it) cost no look over it each.
struct ZeroRun {
    qint64 from = -1, to = -1;
    // and the frames the last look near junk found following the one it took: where junk stands
    // after every frame, the next looks take them at once
    qint64 ahead[2] = {-1, -1};
    // the side information that look read of them, which the walk then needs again
    qint64 sidesAt[3] = {-1, -1, -1};
    MpegSideInfo sides[3];
    const MpegSideInfo *sideOf(qint64 at) const
    {
        for (int k = 0; k < 3; ++k) {
            if (sidesAt[k] == at)
                return &sides[k];
        }
        return nullptr;
    }
};

// Where the zeros from `at` end (`end` at the most); `run` is the last run found, and becomes this.
qint64 zerosFrom(FileBytes &file, qint64 at, qint64 end, ZeroRun &run);
inline qint64 pastZeros(FileBytes &file, qint64 at, qint64 end, ZeroRun &run)
{
    // most frames stand right behind the one before, or behind junk other than zeros
    if (at < end && (at < run.from || at >= run.to)) {
        if (const uint8_t *b = file.Small(at, 1); b && *b != 0)
            return at;
    }
    return zerosFrom(file, at, end, run);
}
// (the rest of pastZeros: at a zero, or in the run found last)
qint64 zerosFrom(FileBytes &file, qint64 at, qint64 end, ZeroRun &run)
{
    const qint64 start = at;
    while (at < end) {
        if (at >= run.from && at < run.to) {
            at = run.to;
            continue;
        }
        // a few bytes first, from the block the walk goes on in: most frames lead on past a few
        // zeros at most
        const qint64 n = qMin(at == start ? qint64(64) : FileBytes::kBlock, end - at);
        const qint64 upTo = run.from > at ? qMin(n, run.from - at) : n;
        const uint8_t *b = file.At(at, upTo);
        if (!b)
            return at;
        qint64 i = 0;
        // 64 bytes a step where all are zeros
        for (; i + 64 <= upTo; i += 64) {
            quint64 any = 0;
            for (int k = 0; k < 8; ++k)
                any |= qFromUnaligned<quint64>(b + i + 8 * k);
            if (any != 0)
                break;
        }
        while (i + 8 <= upTo && qFromUnaligned<quint64>(b + i) == 0)
            i += 8;
        while (i < upTo && b[i] == 0)
            ++i;
        at += i;
        if (i < upTo)
            break;
    }
    if (at > start) {
        // the frames found ahead were found before this run: looked for again
        run.from = start;
        run.to = at;
        run.ahead[0] = run.ahead[1] = -1;
    }
    return at;
}

// Where the frame at `at` of `length` bytes and of the kind `kind` leads to another header of its
// kind, or to the end, past zeros at most, which FFmpeg's decoder passes over; -1 where it leads to
// other bytes.
qint64 leadsTo(FileBytes &file, qint64 at, qint64 length, const uint8_t *kind, qint64 end, ZeroRun &run)
{
    const qint64 next = pastZeros(file, at + length, end, run);
    // a frame past the end leads nowhere: a sync in the last frame's sound
    if (next + 4 > end)
        return next <= end ? end : -1;
    const uint8_t *n = file.Small(next, 4);
    return n && MpegFrameLength(n) > 0 && MpegSameKind(n, kind) ? next : -1;
}

// Where the ID3v2 tags from `at` end, amid the frames: each by its declared size only where a frame,
// another tag or the sound's end stands at its end; a tag of another size holds no more than its
// header, and frames are looked for within it.
qint64 tagsAmid(FileBytes &file, qint64 at, qint64 end)
{
    // most junk and frames begin otherwise than a tag: told by the first byte
    if (const uint8_t *c = file.Small(at, 1); c && *c != 'I')
        return at;
    for (;;) {
        const qint64 to = census::Id3v2TagEnd(file, at);
        if (to == at || to > end)
            return at;
        if (to == end)
            return to;
        const uint8_t *h = to + 4 <= end ? file.Small(to, qMin<qint64>(10, end - to)) : nullptr;
        if (!h)
            return at;
        if (census::Id3v2TagEnd(file, to) > to) {
            at = to;
            continue;
        }
        return MpegFrameLength(h) > 0 ? to : at;
    }
}

// What the side information of the frame at `at` tells (MpegSideOf).
MpegSideInfo sideAt(FileBytes &file, qint64 at, qint64 end)
{
    const qint64 n = qMin(kMpegSideEnd, end - at);
    const uint8_t *b = n >= 4 ? file.Small(at, n) : nullptr;
    return b ? MpegSideOf(b, n) : MpegSideInfo{MpegSide::Implausible, -1, -1};
}

// Whether the frame at `at` is one an encoder could have written, which the decoder takes.
bool plausible(FileBytes &file, qint64 at, qint64 end)
{
    return sideAt(file, at, end).verdict == MpegSide::Fine;
}

// Three frames of one kind in a row from `at` (MpegFramesAt), each one an encoder could have written.
bool framesInRow(FileBytes &file, qint64 at, qint64 end)
{
    if (!MpegFramesAt(file, at, end))
        return false;
    for (int k = 0; k < 3 && at + 4 <= end; ++k) {
        const uint8_t *b = file.Small(at, 4);
        const qint64 length = b ? MpegFrameLength(b) : 0;
        if (length == 0 || !plausible(file, at, end))
            return false;
        at += length;
    }
    return true;
}

// The junk a frame found just after other junk may stand before: every frame of a stream may be
// followed by a few stray bytes.
constexpr qint64 kNearJunk = 2048;

// Where headers may begin among 64 bytes of b, as bits (`all`: a sync and the three bits after it),
// and of those, the headers of the kind `kind` (`own`: its version, layer and rate bits). Junk may
// hold one every few bytes, where a call to find each costs more than the look at it; a frame's
// sound mostly holds none for hundreds of bytes, passed over to its next 0xFF byte at once.
struct Syncs {
    qint64 base = 0; // the place of the first bit: the first 0xFF byte from where the look began, or
                     // its limit where there is none
    quint64 all = 0, own = 0;
};
// The syncs among the bytes [from, limit) of b from the first 0xFF byte among them, the bytes up to
// limit + 1 read. One of three, the widest the machine has, chosen once.
using SyncScan = Syncs (*)(const uint8_t *b, qint64 from, qint64 limit, const uint8_t *kind);

Syncs syncsPlain(const uint8_t *b, qint64 from, qint64 limit, const uint8_t *kind)
{
    Syncs s;
    while (from < limit && b[from] != 0xFF)
        ++from;
    s.base = from;
    for (qint64 k = 0; k < qMin<qint64>(64, limit - from); ++k) {
        const uint8_t *q = b + from + k;
        if (q[0] == 0xFF && (q[1] & 0xE0) == 0xE0) {
            s.all |= quint64(1) << k;
            s.own |= quint64(((q[1] ^ kind[1]) & 0x1E) == 0 && ((q[2] ^ kind[2]) & 0x0C) == 0) << k;
        }
    }
    return s;
}

#if defined(__x86_64__)
// The syncs among the 64 bytes from `start` (below the limit, the bytes up to start + 65 read), those
// from `from` on as bits.
inline Syncs syncsAt(const uint8_t *b, qint64 from, qint64 start, const uint8_t *kind)
{
    const auto at = [b](qint64 i) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i)); };
    const __m128i ff = _mm_set1_epi8(char(0xFF)), high = _mm_set1_epi8(char(0xE0));
    const __m128i kindBits = _mm_set1_epi8(0x1E), rateBits = _mm_set1_epi8(0x0C);
    const __m128i kindOf = _mm_set1_epi8(char(kind[1] & 0x1E)), rateOf = _mm_set1_epi8(char(kind[2] & 0x0C));
    quint64 all = 0, own = 0;
    for (int k = 0; k < 64; k += 16) {
        const __m128i second = at(start + k + 1), third = at(start + k + 2);
        const __m128i sync =
            _mm_and_si128(_mm_cmpeq_epi8(at(start + k), ff), _mm_cmpeq_epi8(_mm_and_si128(second, high), high));
        const __m128i mine = _mm_and_si128(_mm_cmpeq_epi8(_mm_and_si128(second, kindBits), kindOf),
                                           _mm_cmpeq_epi8(_mm_and_si128(third, rateBits), rateOf));
        all |= quint64(quint32(_mm_movemask_epi8(sync))) << k;
        own |= quint64(quint32(_mm_movemask_epi8(_mm_and_si128(sync, mine)))) << k;
    }
    return {from, all >> (from - start), own >> (from - start)};
}

// The first 0xFF byte by the C library's search, which takes the widest vectors the machine has.
Syncs syncsSse2(const uint8_t *b, qint64 from, qint64 limit, const uint8_t *kind)
{
    const void *ff = from < limit ? std::memchr(b + from, 0xFF, size_t(limit - from)) : nullptr;
    if (!ff)
        return {limit, 0, 0};
    from = static_cast<const uint8_t *>(ff) - b;
    return limit < 64 ? syncsPlain(b, from, limit, kind) : syncsAt(b, from, qMin(from, limit - 64), kind);
}

// The first 0xFF byte 32 bytes a step, without a call for each frame's few: most of the looks.
__attribute__((target("avx2"))) Syncs syncsAvx2(const uint8_t *b, qint64 from, qint64 limit, const uint8_t *kind)
{
    if (limit < 64)
        return syncsPlain(b, from, limit, kind);
    const __m256i ff = _mm256_set1_epi8(char(0xFF));
    const auto ffs = [&](qint64 i) __attribute__((target("avx2")))
    {
        return quint32(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + i)), ff)));
    };
    quint32 first = 0;
    for (; from + 32 <= limit; from += 32) {
        if ((first = ffs(from)) != 0)
            break;
    }
    // the last few bytes by a step that ends at the limit
    if (first == 0 && from < limit)
        first = ffs(limit - 32) >> (from - (limit - 32));
    if (first == 0)
        return {limit, 0, 0};
    from += __builtin_ctz(first);
    // as syncsAt, 32 bytes a step
    const qint64 start = qMin(from, limit - 64);
    const auto at = [b](qint64 i) __attribute__((target("avx2")))
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + i));
    };
    const __m256i high = _mm256_set1_epi8(char(0xE0)), kindBits = _mm256_set1_epi8(0x1E);
    const __m256i rateBits = _mm256_set1_epi8(0x0C), kindOf = _mm256_set1_epi8(char(kind[1] & 0x1E));
    const __m256i rateOf = _mm256_set1_epi8(char(kind[2] & 0x0C));
    quint64 all = 0, own = 0;
    for (int k = 0; k < 64; k += 32) {
        const __m256i second = at(start + k + 1), third = at(start + k + 2);
        const __m256i sync = _mm256_and_si256(_mm256_cmpeq_epi8(at(start + k), ff),
                                              _mm256_cmpeq_epi8(_mm256_and_si256(second, high), high));
        const __m256i mine = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_and_si256(second, kindBits), kindOf),
                                              _mm256_cmpeq_epi8(_mm256_and_si256(third, rateBits), rateOf));
        all |= quint64(quint32(_mm256_movemask_epi8(sync))) << k;
        own |= quint64(quint32(_mm256_movemask_epi8(_mm256_and_si256(sync, mine)))) << k;
    }
    return {from, all >> (from - start), own >> (from - start)};
}
#endif

const SyncScan syncsFrom = [] {
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? syncsAvx2 : syncsSse2;
#else
    return syncsPlain;
#endif
}();

// Where the first header of the kind `kind` stands in the n bytes at b; where none does, a place
// less than 4 bytes before n. The kind's bits go first: junk may hold a sync every few bytes.
qint64 headerOfKind(const uint8_t *b, qint64 n, const uint8_t *kind)
{
    for (qint64 from = 0; from < n - 3;) {
        const Syncs syncs = syncsFrom(b, from, n - 3, kind);
        for (quint64 own = syncs.own; own != 0; own &= own - 1) {
            const qint64 i = syncs.base + __builtin_ctzll(own);
            if (MpegFrameLength(b + i) > 0)
                return i;
        }
        from = syncs.base + 64;
    }
    return qMax<qint64>(0, n - 3);
}

// Of the syncs at b + base (`bits`; `own` those of the stream's kind), the headers a look has to go
// on with: where the n bytes at b hold the end of its frame, a header of its kind stands there (or
// zeros, after one of the stream's kind), and for one of another kind, at the end of that frame
// too. The rest are syncs amid junk, most of a look's, told in loops of their own, other kinds'
// first (the answer is a set, whatever the order).
inline quint64 leadingSyncs(const uint8_t *b, qint64 n, qint64 base, quint64 bits, quint64 own)
{
    quint64 kept = 0;
    // (where a frame ends, its length, and the header there, which a header of its kind stands at)
    const auto endOf = [b, n, base](int k, qint64 &i, qint64 &length) {
        i = base + k;
        length = MpegSyncLength(b + i);
        return length == 0 || i + length + 4 > n ? nullptr : b + i + length;
    };
    for (quint64 other = bits & ~own; other != 0; other &= other - 1) {
        const int k = __builtin_ctzll(other);
        qint64 i, length;
        const uint8_t *r = endOf(k, i, length);
        if (length == 0)
            continue;
        if (r) {
            const uint8_t *q = b + i;
            if (r[0] != 0xFF || !MpegSameKind(r, q) || MpegFrameLength(r) == 0)
                continue;
            const qint64 second = MpegFrameLength(r);
            if (i + length + second + 4 <= n && (MpegFrameLength(r + second) == 0 || !MpegSameKind(r + second, q)))
                continue;
        }
        kept |= quint64(1) << k;
    }
    for (quint64 mine = bits & own; mine != 0; mine &= mine - 1) {
        const int k = __builtin_ctzll(mine);
        qint64 i, length;
        const uint8_t *r = endOf(k, i, length);
        if (length == 0)
            continue;
        if (r && (r[0] == 0xFF ? !MpegSameKind(r, b + i) || MpegFrameLength(r) == 0 : r[0] != 0))
            continue;
        kept |= quint64(1) << k;
    }
    return kept;
}

// Whether three frames of the kind `kind` follow from `at`, each an encoder's, each behind the one
// before past zeros or within kNearJunk bytes of junk (or reaching the end).
bool framesFollow(FileBytes &file, qint64 at, qint64 end, const uint8_t *kind, ZeroRun &run)
{
    if (at == run.ahead[0] || at == run.ahead[1])
        return true;
    // a look that runs on past the block at hand from within it reads the block behind, which the
    // walk goes on into, rather than a few pieces of it alone first
    const auto look = [&file](qint64 from, qint64 n) {
        return file.Held(from, 1) ? file.At(from, n) : file.Small(from, n, n);
    };
    MpegSideInfo before;
    qint64 found[3] = {at, -1, -1};
    for (int k = 0; k < 3; ++k) {
        found[k] = at;
        const uint8_t *b = at + 4 <= end ? look(at, 4) : nullptr;
        const qint64 length = b ? MpegFrameLength(b) : 0;
        if (length == 0 || !MpegSameKind(b, kind))
            return false;
        const qint64 sideBytes = qMin(kMpegSideEnd, end - at);
        const uint8_t *sb = look(at, sideBytes);
        const MpegSideInfo side = sb ? MpegSideOf(sb, sideBytes) : MpegSideInfo{MpegSide::Implausible, -1, -1};
        if (sb) {
            run.sidesAt[k] = at;
            run.sides[k] = side;
        }
        if (side.verdict != MpegSide::Fine || !MpegFollows(before, side))
            return false;
        before = side;
        const qint64 next = pastZeros(file, at + length, end, run);
        if (next + 4 > end)
            return at + length <= end || k > 0;
        const uint8_t *h = look(next, 4);
        if (h && MpegFrameLength(h) > 0 && MpegSameKind(h, kind)) {
            at = next;
            continue;
        }
        // the first header of the kind within the junk behind it
        const qint64 n = qMin(kNearJunk, end - next);
        const uint8_t *j = look(next, n);
        const qint64 i = j ? headerOfKind(j, n, kind) : 0;
        if (!j || i + 4 > n)
            return false;
        at = next + i;
    }
    run.ahead[0] = found[1];
    run.ahead[1] = found[2];
    return true;
}

// Where the walk goes on after bytes that are no frame, from `from`: past the ID3v2 tags of a file
// joined on (whatever their pictures hold), at a header of the stream's own kind (`kind`) of a
// frame an encoder could have written that leads on, past zeros at most (a sync in junk whose
// frame leads nowhere swallows no frame behind it), or near `from` (where `near`), that three such
// follow with a little junk after each; a header of another kind only where three frames of one
// kind stand in a row. `end` where none is found; `before` where none is found before it. Each
// byte is looked at a bounded number of times: a look at a frame's end in the block at hand, a
// run of zeros once.
qint64 resume(FileBytes &file, qint64 from, qint64 end, const uint8_t *kind, ZeroRun &run, bool near,
              qint64 before = -1)
{
    from = qMin(end, tagsAmid(file, from, end));
    const qint64 last = before >= 0 ? qMin(before, end) : end;
    const qint64 none = before >= 0 ? before : end;
    const qint64 nearTo = near ? from + kNearJunk : from;
    // a little first, which the block at hand mostly holds: most junk is a few bytes
    qint64 step = kNearJunk;
    for (qint64 at = from, n = 0; at + 4 <= end && at < last; at += n - 3, step = FileBytes::kBlock) {
        n = qMin(qMin(step, end - at), last + 3 - at);
        const uint8_t *b = file.At(at, n);
        if (!b)
            return none;
        // (n keeps every place looked at below `last`)
        for (qint64 from = 0; from < n - 3;) {
            const Syncs syncs = syncsFrom(b, from, n - 3, kind);
            const qint64 base = from = syncs.base;
            from += 64;
            // the headers of the stream's kind near `from` are looked at whatever their frames' ends
            // hold; the rest only where theirs may lead on
            const qint64 nearBits = qBound(qint64(0), nearTo - (at + base), qint64(64));
            const quint64 ownNear = syncs.own & (nearBits == 64 ? ~quint64(0) : (quint64(1) << nearBits) - 1);
            for (quint64 bits = ownNear | leadingSyncs(b, n, base, syncs.all & ~ownNear, syncs.own); bits != 0;
                 bits &= bits - 1) {
                const int k = __builtin_ctzll(bits);
                const qint64 i = base + k;
                const uint8_t *q = b + i;
                const qint64 place = at + i;
                const qint64 length = MpegSyncLength(q);
                if (length == 0)
                    continue;
                const bool own = syncs.own >> k & 1;
                if (ownNear >> k & 1) {
                    if (framesFollow(file, place, end, kind, run))
                        return place;
                    if (b = file.At(at, n); !b) // the looks may have read elsewhere
                        return none;
                    continue;
                }
                uint8_t bytes[4];
                std::memcpy(bytes, q, 4);
                bool found = false;
                if (!own) {
                    found = framesInRow(file, place, end);
                } else if (const qint64 next = leadsTo(file, place, length, bytes, end, run); next >= 0) {
                    const MpegSideInfo side = sideAt(file, place, end);
                    found = side.verdict == MpegSide::Fine
                        && (next + 4 > end || MpegFollows(side, sideAt(file, next, end)));
                }
                if (found)
                    return place;
                if (b = file.At(at, n); !b) // the looks may have read elsewhere
                    return none;
            }
        }
    }
    return none;
}

// Whether the frame [at, to) of the kind `kind` may hold another (resume from at + 1 before `to`):
// where it is no longer than a first look and its bytes hold no sync after its own, there is none
// to look at, told as the look would read them. Most frames' sound holds none.
bool syncsWithin(FileBytes &file, qint64 at, qint64 to, qint64 end, const uint8_t *kind)
{
    const qint64 from = at + 1, n = qMin(end - from, to + 3 - from);
    if (n > kNearJunk || n < 4)
        return true;
    // (a tag there is passed over first)
    const uint8_t *c = file.Small(from, 1);
    const uint8_t *b = c && *c != 'I' ? file.At(from, n) : nullptr;
    if (!b)
        return true;
    for (qint64 i = 0; i < n - 3;) {
        const Syncs syncs = syncsFrom(b, i, n - 3, kind);
        if (syncs.all != 0)
            return true;
        i = syncs.base + 64;
    }
    return false;
}

// Whether the bytes [from, to) are all zeros, which FFmpeg's decoder passes over at a packet's
// start.
bool zeros(FileBytes &file, qint64 from, qint64 to)
{
    ZeroRun run;
    return pastZeros(file, from, to, run) == to;
}

// Where FFmpeg's reader starts, looking from `from` on (the end of the tags at the head, or of the
// header frame) past bytes that are no frame: at the first frame whose next header matches its own
// (kStartMask); -1 where none does within kStartLook, and it reads from `from`. Bytes before `at`
// are shown to it as zeros.
qint64 readerStart(FileBytes &file, qint64 from, qint64 at, qint64 end)
{
    const qint64 last = qMin(end, from + kStartLook);
    for (qint64 p = qMax(from, at); p + 4 <= last; ++p) {
        const uint8_t *b = file.Small(p, 4, FileBytes::kNear);
        if (!b)
            return -1;
        if (b[0] != 0xFF)
            continue;
        const qint64 n = MpegFrameLength(b);
        const quint32 header = qFromBigEndian<quint32>(b);
        const uint8_t *next = n > 0 && p + n + 4 <= end ? file.Small(p + n, 4) : nullptr;
        if (next && MpegFrameLength(next) > 0 && (qFromBigEndian<quint32>(next) & kStartMask) == (header & kStartMask))
            return p;
    }
    return -1;
}

// How frames of the kind `kind` stand in the bytes sampled from `from`: back to back, a run of
// them from within a frame's length of `from` going on to the end of the bytes read (and ending
// with them where they end the sound); broken off, a run of three or more ending amid the bytes
// (junk amid the frames); or no run at all.
enum class Sampled { Stand, Broken, None };
Sampled framesAt(FileBytes &file, qint64 from, qint64 end, const uint8_t *kind)
{
    const qint64 n = qMin(FileBytes::kNear, end - from);
    const uint8_t *b = n >= 4 ? file.Small(from, n, n) : nullptr;
    if (!b)
        return Sampled::None;
    for (qint64 i = 0; i + 4 <= n && i < kMpegLongestFrame; ++i) {
        if (b[i] != 0xFF)
            continue;
        qint64 p = i;
        int frames = 0;
        while (p + 4 <= n && MpegFrameLength(b + p) > 0 && MpegSameKind(b + p, kind)) {
            p += MpegFrameLength(b + p);
            ++frames;
        }
        if (frames >= 3 && p + 4 <= n)
            return Sampled::Broken;
        if (from + n == end ? p == n && frames > 0 : p + 4 > n && frames >= 3)
            return Sampled::Stand;
    }
    return Sampled::None;
}

// Whether the frames a header at the head counts stand as it says, as sampled: as many as its
// frames are at least of the kind's shortest, and no run of frames in the middle or at the end
// breaks off amid junk. (A file whose middle or end is no frames at all is damaged or cut short,
// which the header then tells.)
bool headerHolds(FileBytes &file, const InfoHeader &info, qint64 at, qint64 end, const MpegHeader &first,
                 const uint8_t *firstBytes)
{
    if (info.frames * first.shortest > end - at)
        return false;
    const qint64 from = at + first.length;
    return from >= end
        || (framesAt(file, from + (end - from) / 2, end, firstBytes) != Sampled::Broken
            && framesAt(file, qMax(from, end - FileBytes::kNear), end, firstBytes) != Sampled::Broken);
}

// What a walk found of a file whose first frame could not tell its length.
struct KeptMpegWalk {
    MpegLength length;
    MpegJunk junk;
};

// The most stretches amid their frames the walks kept hold, a few megabytes.
constexpr size_t kMostKeptJunk = size_t(1) << 20;

// A few hundred files' walks, and a few megabytes of the stretches amid their frames.
KeptWalks<KeptMpegWalk> &mpegWalks()
{
    static KeptWalks<KeptMpegWalk> w(256, kMostKeptJunk, [](const KeptMpegWalk &walk) {
        return 1 + walk.junk.zeros.size() + walk.junk.cuts.size() + walk.length.rateChanges.size();
    });
    return w;
}

// The walk of every frame from `soundFrom` (those before `passed` no sound), which fills `length`
// and *junk; false where the file cannot be read. Every frame of the stream is sound, whatever
// stands beside it: the bytes between frames are left out of FFmpeg's view, so that it decodes
// each frame as the file without them (the bit reservoir of the frame after them whole).
// Room for one more stretch in a list that holds `ahead` times as many by the end at the rate so
// far. A list grown by halves zeroes every page it moves to, three times the list at the end: past
// its first megabyte it is given room for as many as the rest of the file holds, up to 64 MB at
// once (room never written costs no memory).
void roomForMore(MpegStretches &list, double ahead)
{
    constexpr size_t kFirst = (size_t(1) << 20) / sizeof(MpegStretches::value_type);
    constexpr size_t kMostAtOnce = (size_t(64) << 20) / sizeof(MpegStretches::value_type);
    const size_t size = list.size();
    if (size < kFirst || size < list.capacity())
        return;
    const double wanted = double(size) * ahead * 1.125;
    list.reserve(size_t(qBound(double(size + size / 2), wanted, double(qMax(kMostAtOnce, size + size / 2)))));
}

bool walkFrames(FileBytes &file, const InfoHeader &info, const MpegHeader &first, const uint8_t *firstBytes,
                qint64 soundFrom, qint64 passed, qint64 end, qint64 bytes, bool cutStart, MpegLength &length,
                MpegJunk *junk)
{
    // every frame's header, from one to the next; samples by rate, each taken to the first's once
    std::array<std::pair<int, qint64>, 9> byRate{};
    qint64 sound = 0;
    // the frame walked last, its kind and where its samples went, to be taken back where a frame
    // within it proves it a sync amid junk
    uint8_t kind[4];
    std::memcpy(kind, firstBytes, 4);
    qint64 last = -1, lastEnd = -1, lastBytes = 0, *lastSamples = nullptr;
    std::pair<int, qint64> *slot = nullptr;
    qint64 frameSamples = 0;
    std::vector<MpegRateChange> &rateChanges = length.rateChanges;
    ZeroRun run;
    MpegSideInfo lastSide; // of the frame walked last
    qint64 cut = 0;        // the bytes left out of the view
    for (qint64 p = soundFrom; p + 4 <= end;) {
        const qint64 side = qMin(kMpegSideEnd, end - p);
        const uint8_t *b = file.At(p, side);
        if (!b)
            return false; // unreadable: its decoding ends in the same error
        qint64 length = MpegFrameLength(b);
        const bool header = length > 0;
        // a frame of another kind begins a stream of its own (files joined) only where three
        // stand in a row: else it is a header amid junk
        if (length > 0 && slot && !MpegSameKind(b, kind)) {
            // most such headers amid junk end on no header of their kind: told without the look
            const uint8_t *n = p + length + 4 <= end ? file.Small(p + length, 4) : nullptr;
            if (n && (MpegFrameLength(n) == 0 || !MpegSameKind(n, b)))
                length = 0;
            else if (b = file.At(p, side); !b)
                return false; // the look read elsewhere
            else if (!framesInRow(file, p, end))
                length = 0;
            else if (b = file.At(p, side); !b)
                return false; // the look read elsewhere
        }
        if (length > 0) {
            // a frame no encoder wrote (its main data could not end within it) or that the decoder
            // refuses is junk, shown to FFmpeg as none; and so is one whose main data could not
            // begin in the room the frame before left and that leads to other bytes (a header
            // copied amid junk: where frames were cut and joined, the frame after the cut leads on)
            const MpegSideInfo *seen = run.sideOf(p);
            const MpegSideInfo info = seen ? *seen : MpegSideOf(b, side);
            if (info.verdict != MpegSide::Fine) {
                length = 0;
            } else if (p == lastEnd && MpegSameKind(b, kind) && !MpegFollows(lastSide, info)) {
                uint8_t bytes[4];
                std::memcpy(bytes, b, 4);
                if (leadsTo(file, p, length, bytes, end, run) < 0)
                    length = 0;
                else if (b = file.At(p, side); !b)
                    return false;
            }
            if (length > 0)
                lastSide = info;
        }
        if (length > 0) {
            // the rate and samples of the frame's kind, read again only where the kind changes
            if (!MpegSameKind(b, kind) || !slot) {
                const MpegHeader f = ReadMpegHeader(b);
                // where the rate changes (files joined), for a seek past it
                if (slot && (f.rate != slot->first || f.samples != frameSamples)
                    && rateChanges.size() < kMostMpegRateChanges)
                    rateChanges.push_back({p, f.rate, f.samples, slot->first, int(frameSamples)});
                slot = byRate.begin();
                while (slot->first != 0 && slot->first != f.rate)
                    ++slot;
                slot->first = f.rate;
                frameSamples = f.samples;
                // (only a header's kind bits are asked of it)
                std::memcpy(kind, b, 4);
            }
            // a frame cut short at the end decodes whole, if only its header is there
            last = p;
            lastEnd = p + length;
            lastSamples = nullptr;
            if (p >= passed) {
                slot->second += frameSamples;
                lastSamples = &slot->second;
                lastBytes = qMin(length, end - p);
                sound += lastBytes;
            }
            p += length;
            continue;
        }
        qint64 from = p;
        // past zeros at most to the next frame, or past junk
        qint64 next = p == lastEnd && !header ? leadsTo(file, last, lastEnd - last, kind, end, run) : -1;
        if (next < 0 && p == lastEnd) {
            // a frame that leads to other bytes is none where a frame within it leads on: a sync
            // amid junk, which swallowed the frame
            uint8_t lastKind[4];
            std::memcpy(lastKind, kind, 4);
            if (const qint64 within = syncsWithin(file, last, lastEnd, end, kind)
                    ? resume(file, last + 1, end, lastKind, run, false, lastEnd)
                    : lastEnd;
                within < lastEnd) {
                next = within;
                if (lastSamples) {
                    *lastSamples -= frameSamples;
                    sound -= lastBytes;
                    lastSamples = nullptr;
                }
                from = last;
            }
        }
        // (not at a header just found no frame)
        if (next < 0)
            next = resume(file, header ? p + 1 : p, end, kind, run, true);
        p = next;
        if (p < end) {
            // the bytes between are left out of FFmpeg's view: it reads the frames as the file
            // without them, of that size (which its reader weighs a header's byte count against)
            if (!junk->cuts.empty() && junk->cuts.back().second == from) {
                junk->cuts.back().second = p;
            } else {
                roomForMore(junk->cuts, double(end - soundFrom) / double(qMax<qint64>(p - soundFrom, 1)));
                junk->cuts.emplace_back(from, p);
            }
            cut += p - from;
        } else if (p - from >= kLongJunk) {
            // one that runs to the end leaves as much as FFmpeg's reader looks through at the
            // start, as zeros: a look past the end of what it is shown fails it
            const qint64 kept = qMin(p, from + kStartLook + kMpegLongestFrame);
            if (!zeros(file, from, kept))
                junk->zeros.emplace_back(from, kept);
            junk->cuts.emplace_back(kept, p);
        } else if (!zeros(file, from, p)) {
            junk->zeros.emplace_back(from, p);
        }
    }
    qint64 raw = 0;
    for (const auto &[rate, samples] : byRate)
        if (rate > 0)
            raw += rate == first.rate ? samples : qint64(std::llround(double(samples) * first.rate / rate));
    length.samples = decoded(info, raw, first.samples, bytes - 4 - cut, cutStart);
    length.bytes = sound;
    length.frameSamples = raw;
    return true;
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
    // FFmpeg's reader passes over the frames before the first whose next header matches it (a
    // header frame of other bits than the stream's, behind junk or without counts); where it finds
    // none, the delay is cut from the first packet it reads, which is sound only where a frame
    // stands first
    const qint64 soundFrom = info.found ? at + first.length : at;
    const qint64 start = readerStart(file, info.found ? soundFrom : skip, at, end);
    const uint8_t *s = soundFrom + 4 <= end ? file.Small(soundFrom, 4) : nullptr;
    const bool cutStart = start >= 0 || (s && MpegFrameLength(s) > 0);
    const qint64 passed = qMax(soundFrom, start);
    // the samples of the frames before it
    qint64 passedSamples = 0;
    for (qint64 p = soundFrom; p < passed;) {
        const uint8_t *b = file.Small(p, 4);
        const qint64 n = b ? MpegFrameLength(b) : 0;
        if (n == 0)
            break;
        passedSamples += ReadMpegHeader(b).samples;
        p += n;
    }
    if (info.found && info.frames > 0 && info.bytes > bytes - first.shortest
        && headerHolds(file, info, at, end, first, firstBytes)) {
        // its frames and bytes cover the file: not a whole frame more stands behind them, and its
        // frames stand whole where sampled
        length.samples = decoded(info, info.frames * first.samples - passedSamples, first.samples, bytes - 4, cutStart);
        return length;
    }
    if (const qint64 frames = info.found ? 0 : constantFrames(file, at, end, first, firstBytes); frames > 0) {
        length.samples = decoded(info, frames * first.samples - passedSamples, first.samples, bytes - 4, cutStart);
        return length;
    }
    // a walk another thread has under way is waited for; a look from the window's thread waits
    // for none
    KeptWalks<KeptMpegWalk>::Claim claim;
    if (std::optional<KeptMpegWalk> kept = mpegWalks().Kept(file, walk ? &claim : nullptr)) {
        *junk = std::move(kept->junk);
        return kept->length;
    }
    if (!walk)
        return length;
    // a walk that could not read the file through keeps nothing, nor one of more stretches than
    // are kept (not copied to be dropped): the claim goes with it
    if (walkFrames(file, info, first, firstBytes, soundFrom, passed, end, bytes, cutStart, length, junk)
        && junk->zeros.size() + junk->cuts.size() < kMostKeptJunk)
        mpegWalks().Keep(claim, file, KeptMpegWalk{length, *junk});
    return length;
}

void ForgetMpegWalks()
{
    mpegWalks().Forget();
}

} // namespace taggate
