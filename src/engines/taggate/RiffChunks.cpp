/*
 * Walks the chunks of a WAVE file by one of three readers' rules. RiffFormOf names the wrapper
 * from the header's first four bytes. WalkRiff reads every size in that wrapper's byte order; for
 * RF64 and BW64 it first takes the 64-bit sizes from ds64. It then steps from header to header,
 * keeping each chunk that fits, and stops at the end, at a chunk too long, at too many chunks, at
 * a failed read or at a name TagReader refuses. Find returns the first chunk of a name, so a later
 * duplicate is never found.
 */
#include "engines/taggate/RiffChunks.h"

#include "engines/taggate/TagLimits.h"

#include <QtEndian>

#include <cstring>

namespace taggate {

bool RiffChunk::Is(const char *name) const
{
    return std::memcmp(id, name, 4) == 0;
}

const RiffChunk *RiffWalk::Find(const char *name) const
{
    for (const RiffChunk &chunk : chunks)
        if (chunk.Is(name))
            return &chunk;
    return nullptr;
}

RiffForm RiffFormOf(const QByteArray &head)
{
    // Every wrapper needs "WAVE" at bytes 8 to 11, so a head of fewer than 12 bytes is never a
    // WAVE file.
    if (head.size() < 12 || head.mid(8, 4) != "WAVE")
        return RiffForm::None;
    if (head.startsWith("RIFF"))
        return RiffForm::Riff;
    if (head.startsWith("RIFX"))
        return RiffForm::Rifx;
    if (head.startsWith("RF64"))
        return RiffForm::Rf64;
    if (head.startsWith("BW64"))
        return RiffForm::Bw64;
    return RiffForm::None;
}

RiffWalk WalkRiff(FileBytes &file, RiffRule rule, qint64 from)
{
    RiffWalk walk;
    const qint64 size = file.Size();
    const uint8_t *head = file.At(from, 12);
    if (!head)
        return walk;
    walk.form = RiffFormOf(QByteArray(reinterpret_cast<const char *>(head), 12));
    if (walk.form == RiffForm::None) {
        walk.form = RiffForm::None;
        return walk;
    }
    walk.bigEndian = walk.form == RiffForm::Rifx;
    const auto number = [&walk](const uint8_t *p) {
        return walk.bigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
    };
    // RIFX stores its sizes big-endian, the others little-endian. For example, a stated size of 36
    // at `from` 0 puts the RIFF's end at 44.
    walk.statedSize = number(head + 4);
    walk.end = from + 8 + qint64(walk.statedSize);
    const bool wide = walk.form == RiffForm::Rf64 || walk.form == RiffForm::Bw64;
    qint64 at = from + 12;
    if (wide) {
        // the sizes stand in ds64, which must come first; it is skipped without a pad byte
        const uint8_t *ds64 = file.At(at, 8 + 24);
        // ds64 needs at least 24 bytes of data: its two 64-bit sizes sit 8 and 16 bytes into the
        // chunk.
        if (!ds64 || std::memcmp(ds64, "ds64", 4) != 0 || qFromLittleEndian<quint32>(ds64 + 4) < 24) {
            walk.end = -1;
            walk.stop = RiffStop::PastEnd;
            walk.stopAt = at;
            return walk;
        }
        walk.ds64At = at;
        walk.ds64RiffSize = qFromLittleEndian<quint64>(ds64 + 8);
        walk.ds64DataSize = qFromLittleEndian<quint64>(ds64 + 16);
        // A size of 2^62 or more is taken as no end at all, which keeps `from + 8 + size` well
        // inside qint64.
        walk.end = walk.ds64RiffSize < quint64(1) << 62 ? from + 8 + qint64(walk.ds64RiffSize) : -1;
        at += 8 + qint64(qFromLittleEndian<quint32>(ds64 + 4));
    }
    // Only the Editor rule bounds the walk by the RIFF's own end; the other rules walk on to the
    // file's size.
    const qint64 walkEnd = rule == RiffRule::Editor && walk.end >= 0 ? qMin(walk.end, size) : size;
    for (;;) {
        // Fewer than 8 bytes left cannot hold a chunk header, so the walk ends as End.
        if (at + 8 > walkEnd) {
            walk.stop = RiffStop::End;
            walk.stopAt = at;
            return walk;
        }
        // The count is checked before each header is read, so a walk never holds more than
        // kMaxRiffChunks chunks.
        if (qint64(walk.chunks.size()) == kMaxRiffChunks) {
            walk.stop = RiffStop::TooMany;
            walk.stopAt = at;
            return walk;
        }
        const uint8_t *header = file.At(at, 8);
        if (!header) {
            walk.stop = RiffStop::Unreadable;
            walk.error = file.Error();
            walk.stopAt = at;
            return walk;
        }
        RiffChunk chunk;
        std::memcpy(chunk.id, header, 4);
        chunk.at = at;
        chunk.stated = number(header + 4);
        chunk.size = chunk.stated;
        if (rule == RiffRule::TagReader) {
            for (const char c : chunk.id) {
                if (uchar(c) < 32 || uchar(c) > 127) {
                    walk.stop = RiffStop::BadName;
                    walk.stopAt = at;
                    return walk;
                }
            }
        }
        // Room is what follows this header within the walk's end: with the end at 100 and a header
        // at 80, room is 12.
        const qint64 room = walkEnd - at - 8;
        if (rule == RiffRule::Decoder && chunk.Is("data")) {
            // FFmpeg reads the sound to the end and looks no further when its size is not stated;
            // an RF64 or BW64 file's sound is as long as ds64 says, whatever the chunk says
            const bool unstated =
                (walk.form != RiffForm::Rf64 && chunk.stated == 0) || (!wide && chunk.stated == 0xFFFFFFFFu);
            if (wide)
                chunk.size = qint64(qMin<quint64>(walk.ds64DataSize, quint64(1) << 62));
            // This sound chunk is kept as the walk's last chunk, with size 0 when no size is
            // stated, so that callers still find it.
            if (unstated || chunk.size > room) {
                if (unstated)
                    chunk.size = 0;
                walk.chunks.push_back(chunk);
                walk.stop = RiffStop::SoundToEnd;
                walk.stopAt = at;
                return walk;
            }
        } else if (wide && chunk.Is("data") && chunk.stated == 0xFFFFFFFFu) {
            // the sound's size past 4 GB stands in ds64
            chunk.size = qint64(qMin<quint64>(walk.ds64DataSize, quint64(1) << 62));
            if (chunk.size > room) {
                walk.stop = RiffStop::PastEnd;
                walk.stopAt = at;
                return walk;
            }
        } else if (chunk.size > room) {
            walk.stop = RiffStop::PastEnd;
            walk.stopAt = at;
            return walk;
        }
        walk.chunks.push_back(chunk);
        at += 8 + chunk.size;
        // Pad bytes keep chunks at even distances from the header at `from`. TagReader skips the
        // pad only when that byte reads as zero.
        if ((at - from) & 1) {
            if (rule != RiffRule::TagReader) {
                ++at;
            } else if (const uint8_t *pad = file.At(at, 1); pad && *pad == 0) {
                ++at;
            }
        }
    }
}

} // namespace taggate
