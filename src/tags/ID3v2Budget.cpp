#include "tags/ID3v2Budget.h"

#include "engines/taggate/TagLimits.h"

#include <algorithm>
#include <cstring>

namespace {

// Frames whose data are text, of versions 2.2 to 2.4; every other frame's are binary.
bool isText(const QByteArray &id)
{
    static const QByteArray texts[] = {"COMM", "COM", "USLT", "ULT", "SYLT", "SLT", "IPLS", "IPL", "USER", "OWNE"};
    return id.startsWith('T') || id.startsWith('W')
        || std::find(std::begin(texts), std::end(texts), id) != std::end(texts);
}

// Where the strings of a frame the reader splits begin: after the encoding byte, and the language
// (COMM, USLT) or the language and the time stamp format and content type (SYLT); -1 for a frame
// it does not split.
qsizetype textRunAt(const QByteArray &id)
{
    if (id.startsWith('T') || id == "IPLS")
        return 1;
    if (id == "COMM" || id == "USLT")
        return 4;
    if (id == "SYLT")
        return 6;
    return -1;
}

// The terminators of a run of strings: zero bytes, or in UTF-16 (encodings 1 and 2) two zero bytes
// at an even distance from its start.
qint64 terminators(char encoding, const char *from, const char *to)
{
    if (encoding != 1 && encoding != 2) {
        qint64 n = 0;
        for (const char *at = from; at < to; ++at) {
            at = static_cast<const char *>(std::memchr(at, '\0', size_t(to - at)));
            if (!at)
                break;
            ++n;
        }
        return n;
    }
    qint64 n = 0;
    for (const char *at = from; to - at >= 2; at += 2)
        n += at[0] == '\0' && at[1] == '\0';
    return n;
}

} // namespace

bool ID3v2Budget::add(qint64 &count, qint64 n, qint64 limit, Limit which)
{
    count += n;
    if (count > limit && m_met == Limit::None)
        m_met = which;
    return !Over();
}

bool ID3v2Budget::Extent(qint64 bytes)
{
    if (bytes > taggate::kMaxTagBytes && m_met == Limit::None)
        m_met = Limit::TagBytes;
    return !Over();
}

bool ID3v2Budget::Piece()
{
    return add(m_pieces, 1, taggate::kMaxTagPieces, Limit::Pieces);
}

bool ID3v2Budget::Frame(const QByteArray &id, qint64 bytes)
{
    return Piece() && Data(id, bytes);
}

bool ID3v2Budget::Data(const QByteArray &id, qint64 bytes)
{
    if (isText(id))
        return add(m_text, bytes, taggate::kMaxTextBytes, Limit::Text);
    return add(m_binary, bytes, taggate::kMaxBinaryBytes, Limit::Binary);
}

bool ID3v2Budget::Values(const QByteArray &id, const QByteArray &fields)
{
    const qsizetype at = textRunAt(id);
    if (at < 0 || fields.size() <= at)
        return !Over();
    const char encoding = fields.at(0);
    // (an unknown encoding is read as one single-byte string)
    if (encoding < 0 || encoding > 3)
        return !Over();
    const qint64 n = terminators(encoding, fields.constData() + at, fields.constData() + fields.size());
    return add(m_pieces, n, taggate::kMaxTagPieces, Limit::Pieces);
}

qint64 ID3v2Budget::InflateRoom() const
{
    return qMax<qint64>(0, taggate::kMaxInflatedBytes - m_inflated);
}

bool ID3v2Budget::Inflated(qint64 bytes)
{
    return add(m_inflated, bytes, taggate::kMaxInflatedBytes, Limit::Inflated);
}
