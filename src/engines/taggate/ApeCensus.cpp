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

QByteArray le32(quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

// TagLib's reading of the items (`size` bytes from `from`, the footer's count of them), counted as
// TagLib keeps them, with the bytes its searches look at. Text items are kept for TagLib, each value
// as far as TagLib reads it; any other item (a cover above all) is counted by its length, passed
// over unread and kept as its name alone, so that the last item of a name is still the one TagLib
// keeps. Empty once the tags cost too much.
QByteArray textItems(FileBytes &file, qint64 from, qint64 size, quint32 count, Budget &budget, quint32 *kept)
{
    const qint64 end = from + size;
    const qint64 maxScan = kMaxScanFactor * size + kScanSlack;
    qint64 scan = 0, skipped = FileBytes::kSmall;
    QByteArray items;
    for (quint32 i = 0, pos = 0; i < count && size >= 11 && qint64(pos) <= size - 11; ++i) {
        if (!budget.Pieces(1))
            return QByteArray();
        // the item's lengths and its key, which ends at the first zero byte, wherever that is
        const qint64 itemAt = from + pos, look = qMin(FileBytes::kSmall, end - itemAt);
        const uint8_t *p = file.After(skipped, itemAt, look);
        if (!p)
            return QByteArray();
        const quint32 valueLength = qFromLittleEndian<quint32>(p), flags = qFromLittleEndian<quint32>(p + 4);
        const void *zero = std::memchr(p + 8, 0, size_t(look - 8));
        const QByteArray key = zero
            ? QByteArray(reinterpret_cast<const char *>(p + 8), int(static_cast<const uint8_t *>(zero) - p - 8))
            : QByteArray();
        qint64 nullAt = zero ? itemAt + 8 + key.size() : -1;
        for (qint64 at = itemAt + look; nullAt < 0 && at < end;) {
            // the search is counted before each block it reads
            if (scan + (at - itemAt - 8) >= maxScan)
                break;
            const qint64 n = qMin(FileBytes::kBlock, end - at);
            const uint8_t *block = file.At(at, n);
            if (!block)
                return QByteArray();
            if (const void *z = std::memchr(block, 0, size_t(n)))
                nullAt = at + (static_cast<const uint8_t *>(z) - block);
            at += n;
        }
        scan += (nullAt >= 0 ? nullAt + 1 : end) - (itemAt + 8);
        if (scan > maxScan) {
            budget.Pass(Limit::Scan);
            return QByteArray();
        }
        if (nullAt < 0)
            break;
        const quint32 keyLength = quint32(nullAt - itemAt - 8);
        // a value longer than the rest of the tag ends TagLib's reading
        if (valueLength >= size || pos > size - valueLength)
            break;
        skipped = valueLength;
        if (keyLength >= 2 && keyLength <= 255 && keyValid(key.constData(), keyLength)) {
            const qint64 valueAt = nullAt + 1;
            const qint64 bytes = qMin<qint64>(valueLength, end - valueAt);
            if (!budget.Entries(1))
                return QByteArray();
            const QByteArray head = le32(quint32(bytes)) + le32(flags) + key + '\0';
            if (((flags >> 1) & 3) == 0) {
                // TagLib makes a string of every piece between zero bytes
                scan += bytes;
                if (scan > maxScan) {
                    budget.Pass(Limit::Scan);
                    return QByteArray();
                }
                QByteArray value;
                if (!budget.Text(bytes) || !file.Read(valueAt, bytes, value)
                    || !budget.Pieces(std::count(value.cbegin(), value.cend(), '\0')))
                    return QByteArray();
                items += head + value;
                skipped = 0;
            } else {
                if (!budget.Binary(bytes))
                    return QByteArray();
                items += le32(0) + head.mid(4);
            }
            ++*kept;
        }
        pos += keyLength + valueLength + 9;
    }
    return items;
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
    const uint8_t *footer = file.At(footerAt, kFooter);
    if (!footer)
        return QByteArray();
    const QByteArray version(reinterpret_cast<const char *>(footer) + 8, 4);
    const qint64 tagSize = qFromLittleEndian<quint32>(footer + 12);
    const quint32 count = qFromLittleEndian<quint32>(footer + 16);
    // TagLib reads no tag of a size that is none or more than the file
    const qint64 from = footerAt + kFooter - tagSize;
    if (tagSize <= kFooter || tagSize > file.Size() || from < 0)
        return QByteArray();
    if (tagSize > kMaxTagBytes) {
        budget.Pass(Limit::TagBytes);
        return QByteArray();
    }
    quint32 kept = 0;
    const QByteArray items = textItems(file, from, tagSize - kFooter, count, budget, &kept);
    if (budget.Over() || kept == 0)
        return QByteArray();
    // the items under a footer of their own: no header
    return items + "APETAGEX" + version + le32(quint32(items.size() + kFooter)) + le32(kept) + le32(0)
        + QByteArray(8, '\0');
}

} // namespace taggate::census
