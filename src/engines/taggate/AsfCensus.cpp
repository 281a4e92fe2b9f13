#include "engines/taggate/Census.h"

#include <cstring>

namespace taggate::census {

namespace {

using Guid = uint8_t[16];
const Guid kHeader = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const Guid kData = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const Guid kFileProperties = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                              0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const Guid kContent = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const Guid kExtendedContent = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                               0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
const Guid kHeaderExtension = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                               0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const Guid kMetadata = {0xEA, 0xCB, 0xF8, 0xC5, 0xAF, 0x5B, 0x77, 0x48, 0x84, 0x67, 0xAA, 0x8C, 0x44, 0xFA, 0x4C, 0xCA};
const Guid kMetadataLibrary = {0x94, 0x1C, 0x23, 0x44, 0x98, 0x94, 0xD1, 0x49,
                               0xA1, 0x41, 0x1D, 0x13, 0x4E, 0x45, 0x70, 0x54};
const Guid kExtendedStream = {0xCB, 0xA5, 0xE6, 0x14, 0x72, 0xC6, 0x32, 0x43,
                              0x83, 0x99, 0xA9, 0x69, 0x52, 0x06, 0x5B, 0x5A};

// Value types of ASF attributes.
constexpr int kUnicode = 0, kBytes = 1, kBool = 2, kDword = 3, kQword = 4, kWord = 5, kGuid = 6;

bool is(const uint8_t *guid, const Guid &known)
{
    return std::memcmp(guid, known, 16) == 0;
}

// The reads of a walk: in turn from a place, little-endian numbers, nothing (and no place) past
// the end of the bytes.
class Cursor
{
public:
    Cursor(FileBytes &file, qint64 at) : m_file(file), m_at(at) {}
    qint64 At() const { return m_at; }
    void Seek(qint64 at) { m_at = at; }
    void Skip(qint64 n) { m_at += n; }
    bool AtEnd() const { return m_at >= m_file.Size(); }
    // A number of 1, 2, 4 or 8 bytes; 0 (and *ok false) past the end.
    quint64 Number(int bytes, bool *ok = nullptr)
    {
        const uint8_t *p = m_file.At(m_at, bytes);
        m_at += bytes;
        if (ok)
            *ok = p != nullptr;
        if (!p)
            return 0;
        switch (bytes) {
        case 1: return *p;
        case 2: return qFromLittleEndian<quint16>(p);
        case 4: return qFromLittleEndian<quint32>(p);
        default: return qFromLittleEndian<quint64>(p);
        }
    }
    bool Guid(Guid &g)
    {
        const uint8_t *p = m_file.At(m_at, 16);
        if (!p)
            return false;
        std::memcpy(g, p, 16);
        m_at += 16;
        return true;
    }
    // A name in UTF-16LE of `length` bytes from here, compared with an ASCII one (its closing zero,
    // if any, left aside).
    bool NameIs(qint64 length, const char *ascii)
    {
        const qint64 n = qint64(qstrlen(ascii));
        if (length != 2 * n && length != 2 * n + 2)
            return false;
        const uint8_t *name = m_file.At(m_at, 2 * n);
        if (!name)
            return false;
        for (qint64 i = 0; i < n; ++i)
            if (name[2 * i] != uchar(ascii[i]) || name[2 * i + 1] != 0)
                return false;
        return true;
    }
    FileBytes &File() { return m_file; }

private:
    FileBytes &m_file;
    qint64 m_at;
};

const Guid kStreamProperties = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const Guid kPadding = {0x74, 0xD4, 0x06, 0x18, 0xDF, 0xCA, 0x09, 0x45, 0xA4, 0xBA, 0x9A, 0xAB, 0xCB, 0x96, 0xAA, 0xE8};

// The play length a file properties object states (the cursor at its data), -1 when none.
qint64 playLength(Cursor &c)
{
    c.Skip(16 + 8 + 8 + 8);
    const quint64 play = c.Number(8); // 100 ns units, preroll included
    c.Skip(8);
    const quint64 preroll = c.Number(8); // milliseconds
    const quint64 flags = c.Number(4);
    // a broadcast stream states no length
    if (!(flags & 1) && play > 0 && play <= quint64(1) << 50 && preroll * 10000 < play)
        return qint64(play - preroll * 10000);
    return -1;
}

// What FFmpeg reads of an extended stream properties object past its header: a stream properties
// object may follow it.
void skipExtendedStream(Cursor &c)
{
    c.Skip(60);
    const int names = int(c.Number(2)), systems = int(c.Number(2));
    for (int i = 0; i < names && !c.AtEnd(); ++i) {
        c.Skip(2);
        c.Skip(qint64(c.Number(2)));
    }
    for (int i = 0; i < systems && !c.AtEnd(); ++i) {
        c.Skip(18);
        c.Skip(qint64(c.Number(4)));
    }
}

// TagLib's reading of the header: the objects its header counts, each read whole where its size
// fits the file, and the attributes of the tag objects read in turn however many are claimed.
class TagReaderWalk
{
public:
    TagReaderWalk(FileBytes &file, Budget &budget) : m_file(file), m_length(file.Size()), m_budget(budget), c(file, 0)
    {
    }

    void Walk()
    {
        const uint8_t *head = m_file.At(0, 30);
        if (!head || !is(head, kHeader))
            return;
        const qint32 objects = qint32(qFromLittleEndian<quint32>(head + 24));
        c.Seek(30);
        for (qint32 i = 0; i < objects && !m_budget.Over(); ++i) {
            Guid g;
            quint64 size = 0;
            if (!objectHead(g, size))
                break;
            if (is(g, kContent)) {
                quint64 lengths[5];
                for (quint64 &length : lengths)
                    length = c.Number(2);
                m_budget.Entries(5);
                for (const quint64 length : lengths) // the texts follow their lengths
                    m_budget.Text(read(length));
            } else if (is(g, kExtendedContent)) {
                attributes(0);
            } else if (is(g, kHeaderExtension)) {
                headerExtension();
            } else {
                whole(quint32(size)); // TagLib takes the size as 32 bits
            }
        }
    }

private:
    // An object's GUID and size, counted as one piece; false where the bytes or the budget end.
    bool objectHead(Guid &g, quint64 &size)
    {
        bool ok = c.Guid(g);
        if (ok)
            size = c.Number(8, &ok);
        return ok && m_budget.Pieces(1);
    }
    // A block of a stated length: TagLib makes room for all of it (up to the file's length) and
    // reads what the file still holds.
    qint64 read(quint64 length)
    {
        const qint64 room = qint64(qMin<quint64>(length, quint64(qMax<qint64>(m_length, 1024))));
        c.Skip(qMin(room, qMax<qint64>(m_length - c.At(), 0)));
        return room;
    }
    // An object read whole into memory, where its size fits the file.
    void whole(quint64 size)
    {
        if (size > 24 && size <= quint64(m_length))
            m_budget.Binary(read(size - 24));
    }
    void attributes(int kind)
    {
        const int count = int(c.Number(2));
        for (int i = 0; i < count && m_budget.Entries(1); ++i) {
            quint64 nameLength = 0, length = 0;
            int type = 0;
            if (kind == 0) {
                nameLength = c.Number(2);
                m_budget.Text(read(nameLength));
                type = int(c.Number(2));
                length = c.Number(2);
            } else {
                c.Number(2);
                c.Number(2);
                nameLength = c.Number(2);
                type = int(c.Number(2));
                length = c.Number(4);
                m_budget.Text(read(nameLength));
            }
            switch (type) {
            case kWord: c.Number(2); break;
            case kBool: c.Number(kind == 0 ? 4 : 2); break;
            case kDword: c.Number(4); break;
            case kQword: c.Number(8); break;
            case kUnicode: m_budget.Text(read(length)); break;
            case kBytes:
            case kGuid: m_budget.Binary(read(length)); break;
            default: break;
            }
        }
    }
    void headerExtension()
    {
        c.Skip(18);
        const qint64 dataSize = qint64(c.Number(4));
        for (qint64 dataPos = 0; dataPos < dataSize && !m_budget.Over();) {
            Guid g;
            quint64 size = 0;
            if (!objectHead(g, size))
                break;
            if (is(g, kMetadata))
                attributes(1);
            else if (is(g, kMetadataLibrary))
                attributes(2);
            else
                whole(quint32(size));
            // TagLib's sum, which wraps past the largest size: an object may claim any
            dataPos = qint64(quint64(dataPos) + size);
        }
    }

    FileBytes &m_file;
    const qint64 m_length;
    Budget &m_budget;
    Cursor c;
};

} // namespace

bool IsAsfHeader(const uint8_t *bytes, qint64 n)
{
    return n >= 16 && is(bytes, kHeader);
}

qint64 AsfSoundView(FileBytes &file, qint64 from, Patches &patches)
{
    qint64 length = -1;
    const uint8_t *head = file.At(from, 30);
    if (!head || !is(head, kHeader))
        return length;
    // FFmpeg goes from object to object up to the sound, into the header extension as if its
    // objects stood on their own, and on from where it stopped reading an extended stream
    // properties object
    Cursor c(file, from + 30);
    while (!c.AtEnd()) {
        const qint64 objectAt = c.At();
        Guid g;
        bool ok = false;
        if (!c.Guid(g))
            break;
        const quint64 size = c.Number(8, &ok);
        if (!ok || is(g, kData) || size < 24)
            break;
        if (is(g, kHeaderExtension)) {
            c.Skip(16 + 6);
            continue;
        }
        if (is(g, kExtendedStream)) {
            skipExtendedStream(c);
            continue;
        }
        const qint64 end = objectAt + qint64(qMin<quint64>(size, quint64(1) << 62));
        if (is(g, kFileProperties)) {
            length = playLength(c);
        } else if (!is(g, kStreamProperties)) {
            patches.bytes.emplace_back(objectAt, QByteArray(reinterpret_cast<const char *>(kPadding), 16));
            patches.zeros.emplace_back(objectAt + 24, qMin(end, file.Size()));
        }
        c.Seek(end);
    }
    return length;
}

QByteArray AsfHeaderForReader(FileBytes &file, Budget &budget)
{
    QByteArray header;
    const uint8_t *head = file.At(0, 30);
    if (!head || !is(head, kHeader))
        return header;
    // TagLib reads the objects the header counts; those past the header's own end are no tags
    const quint64 stated = qFromLittleEndian<quint64>(head + 16);
    const qint64 size = qint64(qMin<quint64>(stated, quint64(file.Size())));
    if (size > kMaxTagBytes) {
        budget.Pass(Limit::TagBytes);
        return header;
    }
    if (!file.Read(0, size, header))
        return QByteArray();
    FileBytes bytes(header);
    TagReaderWalk(bytes, budget).Walk();
    return budget.Over() ? QByteArray() : header;
}

} // namespace taggate::census
