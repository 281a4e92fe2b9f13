#include "engines/taggate/Census.h"

#include <cstring>

namespace taggate::census {

namespace {

using Guid = uint8_t[16];
const Guid kHeader = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const Guid kData = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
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
const Guid kMarker = {0x01, 0xCD, 0x87, 0xF4, 0x51, 0xA9, 0xCF, 0x11, 0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const Guid kLanguages = {0xA9, 0x46, 0x43, 0x7C, 0xE0, 0xEF, 0xFC, 0x4B,
                         0xB2, 0x29, 0x39, 0x3E, 0xDE, 0x41, 0x5C, 0x85};

// Value types of ASF attributes.
constexpr int kUnicode = 0, kBytes = 1, kBool = 2, kDword = 3, kQword = 4, kWord = 5, kGuid = 6;

bool is(const uint8_t *guid, const Guid &known)
{
    return std::memcmp(guid, known, 16) == 0;
}

// A name in UTF-16LE compared with an ASCII one (its closing zero, if any, left aside).
bool nameIs(FileBytes &file, qint64 at, qint64 length, const char *ascii)
{
    const qint64 n = qint64(qstrlen(ascii));
    if (length != 2 * n && length != 2 * n + 2)
        return false;
    const uint8_t *name = file.At(at, 2 * n);
    if (!name)
        return false;
    for (qint64 i = 0; i < n; ++i)
        if (name[2 * i] != uchar(ascii[i]) || name[2 * i + 1] != 0)
            return false;
    return true;
}

// The reads of FFmpeg's ASF reader: in turn from the header on, zeros past the end of the file.
class Cursor
{
public:
    Cursor(FileBytes &file, qint64 at) : m_file(file), m_at(at) {}
    qint64 At() const { return m_at; }
    void Seek(qint64 at) { m_at = at; }
    void Skip(qint64 n) { m_at += n; }
    bool AtEnd() const { return m_at >= m_file.Size(); }
    quint64 Number(int bytes)
    {
        quint64 v = 0;
        if (const uint8_t *p = m_file.At(m_at, bytes))
            for (int i = bytes - 1; i >= 0; --i)
                v = v << 8 | p[i];
        m_at += bytes;
        return v;
    }

private:
    FileBytes &m_file;
    qint64 m_at;
};

// One value of FFmpeg's ASF tags (get_tag): texts and numbers go into the file's dictionary,
// a cover picture becomes a stream of its own, an ID3 tag is read whole.
bool decoderValue(FileBytes &file, qint64 nameAt, qint64 nameLength, int type, qint64 at, qint64 length, Budget &budget)
{
    switch (type) {
    case kUnicode: return budget.Entries(1) && budget.Text(length);
    case kBytes:
        if (nameIs(file, nameAt, nameLength, "WM/Picture"))
            return budget.Binary(length);
        if (nameIs(file, nameAt, nameLength, "ID3")) {
            QByteArray tag;
            return !file.Read(at, qMin(length, file.Size() - at), tag) || !Id3v2TooCostly(tag);
        }
        return true;
    case kBool:
    case kDword:
    case kQword:
    case kWord: return budget.Entries(1);
    default: return true;
    }
}

bool decoderOver(FileBytes &file, qint64 from)
{
    const uint8_t *head = file.At(from, 30);
    if (!head || !is(head, kHeader))
        return false;
    Budget budget, chapters, objects(kMaxTagPieces);
    Cursor c(file, from + 30);
    while (!c.AtEnd()) {
        const qint64 objectAt = c.At();
        const uint8_t *guid = file.At(objectAt, 24);
        if (!guid)
            return false;
        Guid g;
        std::memcpy(g, guid, 16);
        c.Skip(16);
        const quint64 size = c.Number(8);
        if (!objects.Pieces(1))
            return true;
        if (is(g, kData) || size < 24)
            return false; // the tags end here, or FFmpeg gives up on the file
        if (is(g, kHeaderExtension)) {
            c.Skip(16 + 6); // its objects are read as if they stood on their own
            continue;
        }
        if (is(g, kExtendedStream)) {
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
            if (!objects.Pieces(names + systems))
                return true;
            continue; // a stream properties object may follow inside it
        }
        if (is(g, kContent)) {
            qint64 lengths = 0;
            for (int i = 0; i < 4; ++i)
                lengths += qint64(c.Number(2));
            if (!budget.Entries(4) || !budget.Text(lengths))
                return true;
        } else if (is(g, kExtendedContent)) {
            const int count = int(c.Number(2));
            for (int i = 0; i < count && !c.AtEnd(); ++i) {
                qint64 nameLength = qint64(c.Number(2));
                nameLength += nameLength & 1;
                const qint64 nameAt = c.At();
                c.Skip(nameLength);
                const int type = int(c.Number(2));
                qint64 length = qint64(c.Number(2));
                if (type == kUnicode)
                    length += length & 1;
                if (!decoderValue(file, nameAt, nameLength, type, c.At(), length, budget))
                    return true;
                c.Skip(length);
            }
        } else if (is(g, kMetadata) || is(g, kMetadataLibrary)) {
            const int count = int(c.Number(2));
            for (int i = 0; i < count && !c.AtEnd(); ++i) {
                c.Skip(4);
                const qint64 nameLength = qint64(c.Number(2));
                const int type = int(c.Number(2));
                const qint64 length = qint64(c.Number(4));
                if (length > 0xFFFF)
                    break; // FFmpeg reads no further in this object
                const qint64 nameAt = c.At();
                c.Skip(nameLength);
                if (!decoderValue(file, nameAt, nameLength, type, c.At(), length, budget))
                    return true;
                c.Skip(length);
            }
        } else if (is(g, kMarker)) {
            c.Skip(16);
            const quint64 count = c.Number(4);
            c.Skip(2);
            c.Skip(qint64(c.Number(2)));
            // each marker becomes a chapter, looked up among those before it
            for (quint64 i = 0; i < count && !c.AtEnd(); ++i) {
                c.Skip(26);
                const qint64 nameLength = qint64(c.Number(4));
                c.Skip(2 * nameLength);
                if (!chapters.Entries(1) || !budget.Text(2 * nameLength))
                    return true;
            }
        } else if (is(g, kLanguages)) {
            const int count = int(c.Number(2));
            for (int i = 0; i < count && !c.AtEnd(); ++i)
                c.Skip(qint64(c.Number(1)));
            if (!objects.Pieces(count))
                return true;
        }
        c.Seek(objectAt + qint64(qMin<quint64>(size, quint64(1) << 62)));
    }
    return false;
}

// TagLib's reading of the header: the objects its header counts, each read whole where its size
// fits the file, and the attributes of the tag objects read in turn however many are claimed.
class TagReaderWalk
{
public:
    explicit TagReaderWalk(FileBytes &file) : m_file(file), m_length(file.Size()) {}

    bool Over()
    {
        const uint8_t *head = m_file.At(0, 30);
        if (!head || !is(head, kHeader))
            return false;
        const qint32 objects = qint32(qFromLittleEndian<quint32>(head + 24));
        m_at = 30;
        for (qint32 i = 0; i < objects && !m_budget.Over(); ++i) {
            Guid g;
            quint64 size = 0;
            if (!objectHead(g, size))
                break;
            if (is(g, kContent)) {
                quint64 lengths[5];
                for (quint64 &length : lengths)
                    length = number(2);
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
        return m_budget.Over();
    }

private:
    // An object's GUID and size, counted as one piece; false where the file or the budget ends.
    bool objectHead(Guid &g, quint64 &size)
    {
        const uint8_t *guid = m_file.At(m_at, 16);
        if (!guid)
            return false;
        std::memcpy(g, guid, 16);
        m_at += 16;
        bool ok = true;
        size = number(8, &ok);
        return ok && m_budget.Pieces(1);
    }
    quint64 number(int bytes, bool *ok)
    {
        quint64 v = 0;
        const uint8_t *p = m_file.At(m_at, bytes);
        *ok = p != nullptr;
        if (p) {
            for (int i = bytes - 1; i >= 0; --i)
                v = v << 8 | p[i];
            m_at += bytes;
        } else {
            m_at = qMax(m_at, m_length);
        }
        return v;
    }
    quint64 number(int bytes)
    {
        bool ok = true;
        return number(bytes, &ok);
    }
    // A block of a stated length: TagLib makes room for all of it (up to the file's length) and
    // reads what the file still holds.
    qint64 read(quint64 length)
    {
        const qint64 room = qint64(qMin<quint64>(length, quint64(qMax<qint64>(m_length, 1024))));
        m_at += qMin(room, qMax<qint64>(m_length - m_at, 0));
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
        const int count = int(number(2));
        for (int i = 0; i < count && m_budget.Entries(1); ++i) {
            quint64 nameLength = 0, length = 0;
            int type = 0;
            if (kind == 0) {
                nameLength = number(2);
                m_budget.Text(read(nameLength));
                type = int(number(2));
                length = number(2);
            } else {
                number(2);
                number(2);
                nameLength = number(2);
                type = int(number(2));
                length = number(4);
                m_budget.Text(read(nameLength));
            }
            switch (type) {
            case kWord: number(2); break;
            case kBool: number(kind == 0 ? 4 : 2); break;
            case kDword: number(4); break;
            case kQword: number(8); break;
            case kUnicode: m_budget.Text(read(length)); break;
            case kBytes:
            case kGuid: m_budget.Binary(read(length)); break;
            default: break;
            }
        }
    }
    void headerExtension()
    {
        m_at += 18;
        const qint64 dataSize = qint64(number(4));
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
    qint64 m_at = 0;
    Budget m_budget;
};

} // namespace

bool AsfTooCostly(FileBytes &file, qint64 from, Reader reader)
{
    return reader == Reader::Decoder ? decoderOver(file, from) : TagReaderWalk(file).Over();
}

} // namespace taggate::census
