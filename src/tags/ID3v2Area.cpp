#include "tags/ID3v2Area.h"

#include "tags/ID3Error.h"
#include "tags/ID3FileIO.h"

#include <cstring>
#include <utility>

namespace {

// Frames of real tags are small: one read takes many of them, or one large frame whole.
constexpr qint64 kReadAhead = 64 * 1024;

} // namespace

ID3v2Area::ID3v2Area(ID3FileIO::File &file, qint64 start, qint64 length, bool unsynchronised, QString source)
    : m_file(file)
    , m_start(start)
    , m_length(qMax<qint64>(0, length))
    , m_unsynchronised(unsynchronised)
    , m_source(std::move(source))
{
}

bool ID3v2Area::readOn(Cursor &cursor, qint64 want, QByteArray &out)
{
    const qint64 count = qMin(m_length - cursor.raw, qMax(want, kReadAhead));
    if (count <= 0)
        return false;
    if (!m_unsynchronised) {
        const qsizetype held = out.size();
        if (const int e = m_file.AppendAt(m_start + cursor.raw, count, out))
            throw ID3Error::FromSystem(e, m_source);
        const qint64 got = out.size() - held;
        if (got < count)
            m_length = cursor.raw + got; // the file has been cut short since the read began
        cursor.raw += got;
        cursor.pos += got;
        return got > 0;
    }
    QByteArray raw;
    if (const int e = m_file.ReadAt(m_start + cursor.raw, count, raw))
        throw ID3Error::FromSystem(e, m_source);
    if (raw.size() < count)
        m_length = cursor.raw + raw.size();
    // every FF 00 stands for FF, also where a read's end falls between the two
    const qsizetype held = out.size();
    const char *p = raw.constData(), *end = p + raw.size();
    if (cursor.afterFF && p < end && *p == '\0')
        ++p;
    cursor.afterFF = false;
    while (p < end) {
        const char *ff = static_cast<const char *>(std::memchr(p, 0xFF, size_t(end - p)));
        if (!ff) {
            out.append(p, end - p);
            break;
        }
        out.append(p, ff + 1 - p);
        p = ff + 1;
        if (p == end)
            cursor.afterFF = true;
        else if (*p == '\0')
            ++p;
    }
    cursor.raw += raw.size();
    cursor.pos += out.size() - held;
    return !raw.isEmpty();
}

bool ID3v2Area::Reaches(qint64 end)
{
    while (m_read.pos < end) {
        // what the loop let go of leaves before more is read
        const qint64 drop = qMin(m_release, m_read.pos) - m_base;
        if (drop > 0) {
            m_bytes = m_bytes.mid(drop);
            m_base += drop;
        }
        if (m_release > m_read.pos) {
            // bytes the loop skips are not kept: as they stand in the file they need no reading
            if (!m_unsynchronised) {
                const qint64 to = qMin(m_release, m_length);
                if (to == m_read.pos)
                    return false;
                m_read.raw = m_read.pos = m_base = to;
                continue;
            }
            if (!readOn(m_read, kReadAhead, m_bytes))
                return false;
            continue;
        }
        if (!readOn(m_read, end - m_read.pos, m_bytes))
            return false;
    }
    return true;
}

QByteArray ID3v2Area::Peek(qint64 at, qint64 count)
{
    if (at >= m_base && at + count <= m_read.pos)
        return m_bytes.mid(at - m_base, count);
    QByteArray out;
    if (!m_unsynchronised) {
        if (at < m_length) {
            if (const int e = m_file.ReadAt(m_start + at, qMin(count, m_length - at), out))
                throw ID3Error::FromSystem(e, m_source);
        }
        return out;
    }
    // the bytes as they are after resynchronisation, read on from where the loop's reads stand
    if (at >= m_base && at < m_read.pos)
        out = m_bytes.mid(at - m_base);
    Cursor ahead = m_read;
    QByteArray piece;
    while (out.size() < count) {
        piece.clear();
        const qint64 from = ahead.pos;
        if (!readOn(ahead, kReadAhead, piece))
            break;
        if (ahead.pos > at)
            out += piece.mid(qMax<qint64>(0, at - from), count - out.size());
    }
    return out;
}

bool ID3v2Area::Holds(qint64 end)
{
    if (end <= m_read.pos)
        return true;
    if (!m_unsynchronised)
        return end <= m_length;
    return Peek(end - 1, 1).size() == 1;
}
