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
    // Bytes up to `end`, or the whole file.
    Cursor(FileBytes &file, qint64 at, qint64 end = -1) : m_file(file), m_at(at), m_end(end >= 0 ? end : file.Size()) {}
    qint64 At() const { return m_at; }
    qint64 End() const { return m_end; }
    void Seek(qint64 at) { m_at = at; }
    void Skip(qint64 n) { m_at += n; }
    bool AtEnd() const { return m_at >= m_end; }
    // A number of 1, 2, 4 or 8 bytes; 0 (and *ok false) past the end.
    quint64 Number(int bytes, bool *ok = nullptr)
    {
        const uint8_t *p = m_at + bytes <= m_end ? m_file.At(m_at, bytes) : nullptr;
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
        const uint8_t *p = m_at + 16 <= m_end ? m_file.At(m_at, 16) : nullptr;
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
    const qint64 m_end;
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

QByteArray le(quint64 v, int bytes)
{
    char b[8];
    qToLittleEndian(v, b);
    return QByteArray(b, bytes);
}

QByteArray object(const Guid &guid, const QByteArray &data)
{
    return QByteArray(reinterpret_cast<const char *>(guid), 16) + le(quint64(24 + data.size()), 8) + data;
}

// TagLib's reading of the header, from the file as far as the header goes: the objects its header
// counts, each read whole where its size fits the header, and the attributes of the tag objects read
// in turn however many are claimed, all counted as TagLib kept them. The tag objects are made again
// of their texts and numbers, in the order TagLib met them, a binary value standing as its name
// alone (so that the first value of a name is still the one TagLib shows); nothing else is read.
class TagReaderWalk
{
public:
    TagReaderWalk(FileBytes &file, qint64 length, Budget &budget) : m_budget(budget), c(file, 0, length) {}

    // The header made again, empty where TagLib finds the file invalid or the tags cost too much.
    QByteArray Walk()
    {
        const uint8_t *head = c.End() >= 30 ? c.File().At(0, 30) : nullptr;
        if (!head || !is(head, kHeader))
            return QByteArray();
        const qint32 objects = qint32(qFromLittleEndian<quint32>(head + 24));
        c.Seek(30);
        bool fileProperties = false, streamProperties = false;
        QByteArray tags;
        quint32 count = 0;
        for (qint32 i = 0; i < objects; ++i) {
            Guid g;
            quint64 size = 0;
            if (!objectHead(g, size))
                return QByteArray();
            if (is(g, kContent)) {
                quint64 lengths[5];
                for (quint64 &length : lengths)
                    length = c.Number(2);
                m_budget.Entries(5);
                QByteArray sizes, texts;
                for (const quint64 length : lengths) { // the texts follow their lengths
                    const QByteArray t = text(length);
                    sizes += le(quint64(t.size()), 2);
                    texts += t;
                }
                tags += object(kContent, sizes + texts);
            } else if (is(g, kExtendedContent)) {
                tags += object(kExtendedContent, attributes(0));
            } else if (is(g, kHeaderExtension)) {
                tags += headerExtension();
            } else {
                // TagLib holds a file without these two invalid
                fileProperties = fileProperties || is(g, kFileProperties);
                streamProperties = streamProperties || is(g, kStreamProperties);
                whole(quint32(size)); // TagLib takes the size as 32 bits
                continue;
            }
            ++count;
            if (m_invalid || m_budget.Over())
                return QByteArray();
        }
        if (!fileProperties || !streamProperties || count == 0 || m_budget.Over())
            return QByteArray();
        // the two objects TagLib requires, of no values
        tags = object(kFileProperties, QByteArray(80, '\0')) + object(kStreamProperties, QByteArray(72, '\0')) + tags;
        return QByteArray(reinterpret_cast<const char *>(kHeader), 16) + le(quint64(30 + tags.size()), 8)
            + le(count + 2, 4) + "\x01\x02" + tags;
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
    // A block of a stated length: TagLib makes room for all of it (up to the header's length) and
    // reads what the header still holds. Gives the room and passes over what it reads.
    qint64 skip(quint64 length, qint64 *read = nullptr)
    {
        const qint64 room = qint64(qMin<quint64>(length, quint64(qMax<qint64>(c.End(), 1024))));
        const qint64 n = qMin(room, qMax<qint64>(c.End() - c.At(), 0));
        if (read)
            *read = n;
        c.Skip(n);
        return room;
    }
    QByteArray text(quint64 length)
    {
        const qint64 at = c.At();
        qint64 n = 0;
        QByteArray t;
        if (m_budget.Text(skip(length, &n)))
            c.File().Read(at, n, t);
        return t;
    }
    // A number as TagLib reads it: 0 where the header ends first.
    QByteArray number(int bytes) { return le(c.Number(bytes), bytes); }
    // An object read whole into memory, where its size fits the header.
    void whole(quint64 size)
    {
        if (size > 24 && size <= quint64(c.End()))
            m_budget.Binary(skip(size - 24));
    }
    // The count and the attributes of a description (kind 0), a metadata object (1) or a metadata
    // library (2), made again.
    QByteArray attributes(int kind)
    {
        const quint64 count = c.Number(2);
        QByteArray records;
        for (quint64 i = 0; i < count && m_budget.Entries(1); ++i) {
            quint64 first = 0, stream = 0, length = 0;
            int type = 0;
            QByteArray name, value;
            if (kind == 0) {
                name = text(c.Number(2));
                type = int(c.Number(2));
                length = c.Number(2);
            } else {
                first = c.Number(2); // the language of a library's value
                stream = c.Number(2);
                const quint64 nameLength = c.Number(2);
                type = int(c.Number(2));
                length = c.Number(4);
                name = text(nameLength);
            }
            switch (type) {
            case kWord: value = number(2); break;
            case kBool: value = number(kind == 0 ? 4 : 2); break;
            case kDword: value = number(4); break;
            case kQword: value = number(8); break;
            case kUnicode: value = text(length); break;
            case kBytes:
            case kGuid: m_budget.Binary(skip(length)); break;
            default: break; // TagLib reads no value of a type it does not know
            }
            const quint64 stated = type <= kGuid ? quint64(value.size()) : length;
            if (kind == 0)
                records += le(quint64(name.size()), 2) + name + le(quint64(type), 2) + le(stated, 2) + value;
            else
                records += le(first, 2) + le(stream, 2) + le(quint64(name.size()), 2) + le(quint64(type), 2)
                    + le(stated, 4) + name + value;
        }
        return le(count, 2) + records;
    }
    QByteArray headerExtension()
    {
        c.Skip(18);
        const qint64 dataSize = qint64(c.Number(4));
        QByteArray objects;
        for (qint64 dataPos = 0; dataPos < dataSize && !m_budget.Over();) {
            Guid g;
            quint64 size = 0;
            // TagLib holds the file invalid where an object is cut short or claims more than is left
            if (!objectHead(g, size) || qint64(size) < 0 || qint64(size) > dataSize - dataPos) {
                m_invalid = true;
                break;
            }
            if (is(g, kMetadata))
                objects += object(kMetadata, attributes(1));
            else if (is(g, kMetadataLibrary))
                objects += object(kMetadataLibrary, attributes(2));
            else
                whole(quint32(size));
            dataPos += qint64(size);
        }
        const QByteArray reserved = QByteArray::fromHex("11D2D3ABBAA9CF118EE600C00C2053650600");
        return object(kHeaderExtension, reserved + le(quint64(objects.size()), 4) + objects);
    }

    Budget &m_budget;
    Cursor c;
    bool m_invalid = false;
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
    const uint8_t *head = file.At(0, 30);
    if (!head || !is(head, kHeader))
        return QByteArray();
    // TagLib reads the objects the header counts; those past the header's own end are no tags
    const quint64 stated = qFromLittleEndian<quint64>(head + 16);
    const qint64 size = qint64(qMin<quint64>(stated, quint64(file.Size())));
    if (size > kMaxTagBytes) {
        budget.Pass(Limit::TagBytes);
        return QByteArray();
    }
    return TagReaderWalk(file, size, budget).Walk();
}

} // namespace taggate::census
