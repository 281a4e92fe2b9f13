#include "engines/taggate/Census.h"
#include "engines/taggate/SoundWalks.h"

#include <cstring>

namespace taggate {

namespace {

constexpr qint64 kFooter = 32;
constexpr qint64 kId3v1 = 128;

} // namespace

qint64 Mp3SoundEnd(FileBytes &file, qint64 audioStart)
{
    // Taggers stack these in any order: each found behind the sound is taken off its end in turn.
    const auto bytesAre = [&file](qint64 at, const char *text) {
        const qint64 n = qint64(qstrlen(text));
        const uint8_t *p = at >= 0 ? file.At(at, n) : nullptr;
        return p && std::memcmp(p, text, size_t(n)) == 0;
    };
    qint64 end = file.Size();
    for (qint64 before = -1; end != before && end > audioStart;) {
        before = end;
        // FFmpeg takes the last 128 bytes for an ID3v1 tag whatever stands before them
        if (end - audioStart >= kId3v1 && bytesAre(end - kId3v1, "TAG")) {
            end -= kId3v1;
        } else if (end - audioStart >= kFooter && bytesAre(end - kFooter, "APETAGEX")) {
            const uint8_t *footer = file.At(end - kFooter, kFooter);
            const qint64 tagSize = qFromLittleEndian<quint32>(footer + 12);
            const bool header = qFromLittleEndian<quint32>(footer + 20) & 0x80000000u;
            const qint64 start = end - tagSize - (header ? kFooter : 0);
            // a size that is no tag's keeps the sound whole up to the footer
            end = tagSize >= kFooter && start >= audioStart ? start : end - kFooter;
        } else if (bytesAre(end - 9, "LYRICS200")) {
            // Lyrics3 v2: its size in six digits before the end marker
            const uint8_t *digits = file.At(end - 15, 6);
            const QByteArray size = digits ? QByteArray(reinterpret_cast<const char *>(digits), 6) : QByteArray();
            bool ok = false;
            const qint64 start = end - 15 - size.toLongLong(&ok);
            if (ok && start >= audioStart && bytesAre(start, "LYRICSBEGIN"))
                end = start;
        } else if (bytesAre(end - 9, "LYRICSEND")) {
            // Lyrics3 v1: at most 5100 bytes from its start marker
            const qint64 from = qMax(audioStart, end - 9 - 5100);
            QByteArray block;
            if (file.Read(from, end - 9 - from, block)) {
                const qint64 start = block.lastIndexOf("LYRICSBEGIN");
                if (start >= 0)
                    end = from + start;
            }
        } else if (bytesAre(end - 10, "3DI")) {
            // an ID3v2 tag with a footer, appended
            const uint8_t *footer = file.At(end - 10, 10);
            const qint64 start = end - 20 - census::Synchsafe(footer + 6);
            if (start >= audioStart && bytesAre(start, "ID3"))
                end = start;
        }
    }
    return qMax(end, audioStart);
}

} // namespace taggate
