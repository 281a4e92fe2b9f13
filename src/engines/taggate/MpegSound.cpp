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

namespace taggate {

namespace {

// The decoder's own delay, which FFmpeg cuts with the encoder's.
constexpr qint64 kDecoderDelay = 529;
// The short stretches amid the frames a walk keeps for the view to show as zeros (16 bytes each);
// past them each costs FFmpeg the frame behind it, as bytes that are no frame do. Long ones are
// few: a file holds one every kLongJunk bytes at the most.
constexpr size_t kMostJunk = 65536;
// Frames sampled in the middle and at the end of a file taken for one of constant bitrate.
constexpr qint64 kSampled = 8;

// How far FFmpeg's reader looks, where it starts, for a frame whose next header matches its own.
constexpr qint64 kStartLook = 65536;
// The header bits FFmpeg's reader wants alike in a frame and the next before it starts there:
// version, layer, rate, channel mode, copyright, original, emphasis.
constexpr quint32 kStartMask = 0xFFFE0CCF;
// A stretch of bytes amid the frames at least this long is taken for a file of other bytes: the
// walk goes on after it only where three frames of one kind stand in a row, and FFmpeg is not
// shown it at all.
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

// Where the frame at `at` of header `h` leads to another header of its kind, or to the end, past
// zeros at most, which FFmpeg's decoder passes over; -1 where it leads to other bytes.
qint64 leadsTo(FileBytes &file, qint64 at, const MpegHeader &h, const uint8_t *bytes, qint64 end)
{
    qint64 next = at + h.length;
    for (const qint64 last = qMin(end, next + kLongJunk); next < last;) {
        // a few bytes first, from the block the walk goes on in: most frames lead on past a few
        // zeros at most
        const qint64 n = qMin(next == at + h.length ? qint64(64) : FileBytes::kNear, last - next);
        const uint8_t *b = file.At(next, n);
        if (!b)
            return -1;
        qint64 i = 0;
        while (i < n && b[i] == 0)
            ++i;
        next += i;
        if (i < n)
            break;
    }
    // a frame past the end leads nowhere: a sync in the last frame's sound
    if (next + 4 > end)
        return next <= end ? end : -1;
    const uint8_t *n = file.Small(next, 4);
    return n && MpegFrameLength(n) > 0 && MpegSameKind(n, bytes) ? next : -1;
}

// Where the walk goes on after bytes that are no frame, from `from`: past the ID3v2 tags of a file
// joined on (whatever their pictures hold), at a header of the stream's own kind (`kind`) whose
// frame leads on (a sync in junk whose frame leads nowhere swallows no frame behind it); a header
// of another kind, and any past a long stretch, only where three frames of one kind stand in a
// row. `end` where none is found; `before` where none is found before it.
qint64 resume(FileBytes &file, qint64 from, qint64 end, const uint8_t *kind, qint64 before = -1)
{
    from = qMin(end, census::Id3v2TagsEnd(file, from));
    const qint64 last = before >= 0 ? qMin(before, end) : end;
    for (qint64 at = from; at + 4 <= end && at < last; at += FileBytes::kBlock - 3) {
        const qint64 n = qMin(FileBytes::kBlock, end - at);
        const uint8_t *b = file.At(at, n);
        for (qint64 i = 0; i + 4 <= n; ++i) {
            if (!b)
                return before >= 0 ? before : end;
            const uint8_t *q = static_cast<const uint8_t *>(std::memchr(b + i, 0xFF, size_t(n - 3 - i)));
            if (!q)
                break;
            i = q - b;
            const qint64 place = at + i;
            if (place >= last)
                return before >= 0 ? before : end;
            const qint64 length = MpegFrameLength(q);
            if (length == 0)
                continue;
            // three frames in a row, or one that leads on past zeros at most: the byte behind it,
            // where it is at hand, tells most syncs amid junk at once
            const bool row = place - from >= kLongJunk || !MpegSameKind(q, kind);
            if (i + length < n && q[length] != 0xFF && (row || q[length] != 0))
                continue;
            uint8_t bytes[4];
            std::memcpy(bytes, q, 4);
            if (row ? MpegFramesAt(file, place, end) : leadsTo(file, place, ReadMpegHeader(bytes), bytes, end) >= 0)
                return place;
            b = file.At(at, n); // the looks may have read elsewhere
        }
    }
    return before >= 0 ? before : end;
}

// Whether the bytes [from, to) are all zeros, which FFmpeg's decoder passes over at a packet's
// start: other bytes before a frame cost it the frame.
bool zeros(FileBytes &file, qint64 from, qint64 to)
{
    for (qint64 at = from; at < to; at += FileBytes::kBlock) {
        const qint64 n = qMin(FileBytes::kBlock, to - at);
        const uint8_t *b = file.At(at, n);
        if (!b)
            return false;
        for (qint64 i = 0; i < n; ++i)
            if (b[i] != 0)
                return false;
    }
    return true;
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

// What a walk found of a file whose first frame could not tell its length.
struct KeptMpegWalk {
    MpegLength length;
    MpegJunk junk;
};

// A few hundred files' walks, and a few megabytes of the stretches amid their frames.
KeptWalks<KeptMpegWalk> &mpegWalks()
{
    static KeptWalks<KeptMpegWalk> w(256, size_t(1) << 20, [](const KeptMpegWalk &walk) {
        return 1 + walk.junk.zeros.size() + walk.junk.cuts.size() + walk.length.rateChanges.size();
    });
    return w;
}

// The walk of every frame from `soundFrom` (those before `passed` no sound), which fills `length`
// and *junk; false where the file cannot be read.
bool walkFrames(FileBytes &file, const InfoHeader &info, const MpegHeader &first, const uint8_t *firstBytes,
                qint64 soundFrom, qint64 passed, qint64 end, qint64 bytes, bool cutStart, MpegLength &length,
                MpegJunk *junk)
{
    // every frame's header, from one to the next; samples by rate, each taken to the first's once
    std::array<std::pair<int, qint64>, 9> byRate{};
    bool lost = false;
    qint64 sound = 0;
    // the frame walked last, its kind and where its samples went, to be taken back where its
    // header proves a sync amid junk
    uint8_t kind[4];
    std::memcpy(kind, firstBytes, 4);
    qint64 last = -1, lastEnd = -1, lastBytes = 0, *lastSamples = nullptr;
    std::pair<int, qint64> *slot = nullptr;
    qint64 frameSamples = 0;
    std::vector<MpegRateChange> &rateChanges = length.rateChanges;
    for (qint64 p = soundFrom; p + 4 <= end;) {
        const uint8_t *b = file.At(p, 4);
        if (!b)
            return false; // unreadable: its decoding ends in the same error
        if (const qint64 length = MpegFrameLength(b); length > 0) {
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
            }
            // a frame cut short at the end decodes whole, if only its header is there
            last = p;
            lastEnd = p + length;
            lastSamples = nullptr;
            if (!lost && p >= passed) {
                slot->second += frameSamples;
                lastSamples = &slot->second;
                lastBytes = qMin(length, end - p);
                sound += lastBytes;
            }
            lost = false;
            std::memcpy(kind, b, 4);
            p += length;
            continue;
        }
        qint64 from = p;
        // zeros between frames are left as they are
        const qint64 next = p == lastEnd ? leadsTo(file, last, ReadMpegHeader(kind), kind, end) : -1;
        if (next >= 0) {
            p = next;
            continue;
        }
        // a frame that leads to other bytes is none: a sync amid them whose frame swallows one that
        // leads on, or one FFmpeg's decoder takes with the bytes behind it, which it loses with
        // them where they are shown to it (and the frame after them where not); before junk that
        // runs to the end it stays
        bool dropLast = false;
        if (p == lastEnd) {
            uint8_t lastKind[4];
            std::memcpy(lastKind, kind, 4);
            if (const qint64 within = resume(file, last + 1, end, lastKind, lastEnd); within < lastEnd) {
                p = within;
                dropLast = true;
            }
        }
        if (!dropLast) {
            p = resume(file, p, end, kind);
            dropLast = from == lastEnd && p < end && !zeros(file, from, qMin(p, from + kLongJunk));
        }
        if (dropLast) {
            if (lastSamples) {
                *lastSamples -= ReadMpegHeader(kind).samples;
                sound -= lastBytes;
                lastSamples = nullptr;
            }
            from = last;
        }
        // the bytes between are shown to FFmpeg as zeros, unless they are zeros already; a long
        // stretch not at all
        if (p - from >= kLongJunk && p < end) {
            junk->cuts.emplace_back(from, p);
        } else if (p - from >= kLongJunk) {
            // one that runs to the end leaves as much as FFmpeg's reader looks through at the
            // start, as zeros: a look past the end of what it is shown fails it
            const qint64 kept = qMin(p, from + kStartLook + kMpegLongestFrame);
            junk->zeros.emplace_back(from, kept);
            if (kept < p)
                junk->cuts.emplace_back(kept, p);
        } else if (zeros(file, from, p))
            continue;
        else if (junk->zeros.size() < kMostJunk)
            junk->zeros.emplace_back(from, p);
        else
            lost = true;
    }
    qint64 raw = 0;
    for (const auto &[rate, samples] : byRate)
        if (rate > 0)
            raw += rate == first.rate ? samples : qint64(std::llround(double(samples) * first.rate / rate));
    length.samples = decoded(info, raw, first.samples, bytes - 4, cutStart);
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
    if (info.found && info.frames > 0 && info.bytes > bytes - first.shortest) {
        // its frames and bytes cover the file: not a whole frame more stands behind them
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
    // a walk that could not read the file through keeps nothing: the claim goes with it
    if (walkFrames(file, info, first, firstBytes, soundFrom, passed, end, bytes, cutStart, length, junk))
        mpegWalks().Keep(claim, file, KeptMpegWalk{length, *junk});
    return length;
}

void ForgetMpegWalks()
{
    mpegWalks().Forget();
}

} // namespace taggate
