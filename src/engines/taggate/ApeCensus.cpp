#include "engines/taggate/Census.h"

#include <algorithm>
#include <cstring>

namespace taggate::census {

namespace {

constexpr qint64 kFooter = 32;
constexpr qint64 kId3v1 = 128;

bool keyValid(const char *key, qint64 length)
{
    // as TagLib takes a key: printable ASCII, none of the names APE reserves
    for (qint64 i = 0; i < length; ++i)
        if (uchar(key[i]) < 0x20 || uchar(key[i]) > 0x7E)
            return false;
    const QByteArray name = QByteArray(key, int(length)).toUpper();
    return name != "ID3" && name != "TAG" && name != "OGGS" && name != "MP+";
}

// TagLib's reading of the items (the tag's data without its footer): its place is an unsigned
// 32-bit number, which a length near 4 GB turns back over bytes already read, so every turn of
// the loop is counted, and the bytes its searches look at.
void measureItems(const QByteArray &items, quint32 count, Budget &budget)
{
    const qint64 size = items.size();
    const qint64 maxScan = kMaxScanFactor * size + kScanSlack;
    qint64 scan = 0;
    const char *data = items.constData();
    quint32 pos = 0;
    for (quint32 i = 0; i < count && size >= 11 && qint64(pos) <= size - 11; ++i) {
        if (!budget.Pieces(1))
            return;
        const void *zero = std::memchr(data + pos + 8, 0, size_t(size - pos - 8));
        const qint64 nullAt = zero ? static_cast<const char *>(zero) - data : -1;
        scan += (zero ? nullAt + 1 : size) - (pos + 8);
        if (scan > maxScan) {
            budget.Pass(Limit::Scan);
            return;
        }
        if (!zero)
            return;
        const quint32 keyLength = quint32(nullAt - pos - 8);
        const quint32 valueLength = qFromLittleEndian<quint32>(data + pos);
        const quint32 flags = qFromLittleEndian<quint32>(data + pos + 4);
        if (keyLength >= 2 && keyLength <= 255 && keyValid(data + pos + 8, keyLength)) {
            const qint64 valueAt = nullAt + 1;
            const qint64 bytes = qMin<qint64>(valueLength, size - valueAt);
            if (!budget.Entries(1))
                return;
            if (((flags >> 1) & 3) == 0) {
                // TagLib makes a string of every piece between zero bytes
                scan += bytes;
                if (scan > maxScan) {
                    budget.Pass(Limit::Scan);
                    return;
                }
                const qint64 zeros = std::count(data + valueAt, data + valueAt + bytes, '\0');
                if (!budget.Text(bytes) || !budget.Pieces(zeros))
                    return;
            } else if (!budget.Binary(bytes)) {
                return;
            }
        }
        pos += keyLength + valueLength + 9;
    }
}

} // namespace

bool HasId3v1(FileBytes &file)
{
    const qint64 length = file.Size();
    if (length >= kId3v1 + 3) {
        const uint8_t *p = file.At(length - kId3v1 - 3, 11);
        return p && std::memcmp(p + 3, "TAG", 3) == 0 && std::memcmp(p, "APETAGEX", 8) != 0;
    }
    const uint8_t *p = file.At(length - kId3v1, 3);
    return p && std::memcmp(p, "TAG", 3) == 0;
}

qint64 ApeFooterAt(FileBytes &file)
{
    const qint64 at = file.Size() - kFooter - (HasId3v1(file) ? kId3v1 : 0);
    const uint8_t *footer = file.At(at, kFooter);
    return footer && std::memcmp(footer, "APETAGEX", 8) == 0 ? at : -1;
}

QByteArray ApeTag(FileBytes &file, qint64 footerAt, Budget &budget)
{
    QByteArray tag;
    const uint8_t *footer = file.At(footerAt, kFooter);
    if (!footer)
        return tag;
    const qint64 tagSize = qFromLittleEndian<quint32>(footer + 12);
    const quint32 items = qFromLittleEndian<quint32>(footer + 16);
    // TagLib reads no tag of a size that is none or more than the file
    const qint64 from = footerAt + kFooter - tagSize;
    if (tagSize <= kFooter || tagSize > file.Size() || from < 0)
        return tag;
    if (tagSize > kMaxTagBytes) {
        budget.Pass(Limit::TagBytes);
        return tag;
    }
    if (!file.Read(from, tagSize, tag))
        return QByteArray();
    measureItems(tag.left(tagSize - kFooter), items, budget);
    return budget.Over() ? QByteArray() : tag;
}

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
        if (end - audioStart >= kId3v1 && bytesAre(end - kId3v1, "TAG") && !bytesAre(end - kId3v1 - 3, "APETAGEX")) {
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
            const qint64 start = end - 20 - Synchsafe(footer + 6);
            if (start >= audioStart && bytesAre(start, "ID3"))
                end = start;
        }
    }
    return qMax(end, audioStart);
}

} // namespace taggate::census
