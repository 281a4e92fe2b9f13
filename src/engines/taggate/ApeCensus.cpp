#include "engines/taggate/Census.h"

#include <cstring>

namespace taggate::census {

namespace {

constexpr qint64 kFooter = 32;
constexpr qint64 kId3v1 = 128;

// Where TagLib looks for an APE footer: in front of an ID3v1 tag, else at the end of the file.
qint64 footerAt(FileBytes &file)
{
    const qint64 length = file.Size();
    qint64 at = length - kFooter;
    // an ID3v1 tag, told apart from the APE footer whose magic is in the same place
    if (length >= kId3v1 + 3) {
        const uint8_t *p = file.At(length - kId3v1 - 3, 11);
        if (p && std::memcmp(p + 3, "TAG", 3) == 0 && std::memcmp(p, "APETAGEX", 8) != 0)
            at = length - kId3v1 - kFooter;
    } else if (const uint8_t *p = file.At(length - kId3v1, 3); p && std::memcmp(p, "TAG", 3) == 0) {
        at = length - kId3v1 - kFooter;
    }
    const uint8_t *footer = file.At(at, kFooter);
    return footer && std::memcmp(footer, "APETAGEX", 8) == 0 ? at : -1;
}

// The first zero byte from `at` on, before `end`; -1 when there is none.
qint64 findZero(FileBytes &file, qint64 at, qint64 end)
{
    while (at < end) {
        const qint64 n = qMin(end - at, FileBytes::kBlock);
        const uint8_t *bytes = file.At(at, n);
        if (!bytes)
            return -1;
        if (const void *zero = std::memchr(bytes, 0, size_t(n)))
            return at + (static_cast<const uint8_t *>(zero) - bytes);
        at += n;
    }
    return -1;
}

// The zero bytes between at and end, up to `most`.
qint64 countZeros(FileBytes &file, qint64 at, qint64 end, qint64 most)
{
    qint64 zeros = 0;
    while (at < end && zeros <= most) {
        const qint64 n = qMin(end - at, FileBytes::kBlock);
        const uint8_t *bytes = file.At(at, n);
        if (!bytes)
            break;
        for (qint64 i = 0; i < n; ++i)
            zeros += bytes[i] == 0;
        at += n;
    }
    return zeros;
}

bool keyValid(FileBytes &file, qint64 at, qint64 length)
{
    // as TagLib takes a key: printable ASCII, none of the names APE reserves
    const uint8_t *key = file.At(at, length);
    if (!key)
        return false;
    for (qint64 i = 0; i < length; ++i)
        if (key[i] < 0x20 || key[i] > 0x7E)
            return false;
    const QByteArray name = QByteArray(reinterpret_cast<const char *>(key), int(length)).toUpper();
    return name != "ID3" && name != "TAG" && name != "OGGS" && name != "MP+";
}

} // namespace

bool ApeTooCostly(FileBytes &file)
{
    const qint64 at = footerAt(file);
    if (at < 0)
        return false;
    const uint8_t *footer = file.At(at, kFooter);
    const qint64 tagSize = qFromLittleEndian<quint32>(footer + 12);
    const quint32 items = qFromLittleEndian<quint32>(footer + 16);
    if (tagSize <= kFooter || tagSize > file.Size())
        return false;
    // the items, as TagLib parses them from the tag's data (without the footer)
    const qint64 from = at + kFooter - tagSize;
    if (from < 0)
        return false;
    const qint64 size = tagSize - kFooter;
    Budget budget;
    qint64 pos = 0;
    for (quint32 i = 0; i < items && size >= 11 && pos <= size - 11; ++i) {
        const qint64 zero = findZero(file, from + pos + 8, from + size);
        if (zero < 0)
            break;
        const qint64 keyLength = zero - (from + pos) - 8;
        const uint8_t *head = file.At(from + pos, 8);
        if (!head)
            break;
        const qint64 valueLength = qFromLittleEndian<quint32>(head);
        const quint32 flags = qFromLittleEndian<quint32>(head + 4);
        if (!budget.Entries(1))
            return true;
        if (keyLength >= 2 && keyLength <= 255 && keyValid(file, from + pos + 8, keyLength)) {
            const qint64 valueAt = from + pos + 8 + keyLength + 1;
            const qint64 valueEnd = qMin(valueAt + valueLength, from + size);
            const qint64 bytes = qMax<qint64>(valueEnd - valueAt, 0);
            if (((flags >> 1) & 3) == 0) {
                // TagLib makes a string of every piece between zero bytes
                if (!budget.Text(bytes) || !budget.Pieces(1 + countZeros(file, valueAt, valueEnd, kMaxTagPieces)))
                    return true;
            } else if (!budget.Binary(bytes)) {
                return true;
            }
        }
        pos += keyLength + valueLength + 9;
    }
    return false;
}

qint64 ApeTagStart(FileBytes &file, qint64 audioStart)
{
    const qint64 at = footerAt(file);
    if (at < 0)
        return -1;
    const uint8_t *footer = file.At(at, kFooter);
    const qint64 tagSize = qFromLittleEndian<quint32>(footer + 12);
    const bool header = qFromLittleEndian<quint32>(footer + 20) & 0x80000000u;
    qint64 start = at + kFooter - tagSize - (header ? kFooter : 0);
    // a size that is no tag's keeps the sound whole up to the footer
    if (tagSize < kFooter || start < audioStart)
        start = at;
    return start;
}

} // namespace taggate::census
