/*
 * Looks for MPEG audio in the bytes before end, reading 64 KiB blocks. A position counts when a
 * frame header stands there and its frame ends exactly at end or on a second header of the same
 * kind.
 */
#include "tags/MpegAudio.h"

#include "engines/taggate/MpegFrames.h"
#include "tags/ID3FileIO.h"

#include <QByteArray>

namespace MpegAudio {

namespace {

constexpr qint64 kBlock = 1 << 16;

} // namespace

int HoldsAudio(ID3FileIO::File &file, qint64 end, bool &found)
{
    found = false;
    for (qint64 start = 0; start < end; start += kBlock) {
        // each block with enough behind it to reach the header that follows its last frame
        QByteArray block;
        // Each read reaches one longest frame past the block, but never past end, so the following
        // header is still in the buffer.
        if (const int e = file.ReadAt(start, qMin(kBlock + taggate::kMpegLongestFrame, end - start), block))
            return e;
        const auto *bytes = reinterpret_cast<const uchar *>(block.constData());
        const qint64 size = block.size();
        // size - 3 keeps four header bytes in hand; offsets past kBlock are tested by the next
        // block.
        for (qint64 p = 0; p < qMin(kBlock, size - 3); ++p) {
            const qint64 length = taggate::MpegFrameLength(bytes + p);
            if (length == 0)
                continue;
            const qint64 next = p + length;
            if (start + next == end
                || (next + 4 <= size && taggate::MpegFrameLength(bytes + next) > 0
                    && taggate::MpegSameKind(bytes + p, bytes + next))) {
                found = true;
                return 0;
            }
        }
    }
    return 0;
}

} // namespace MpegAudio
