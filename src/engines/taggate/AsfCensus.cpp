#include "engines/taggate/AsfObjects.h"
#include "engines/taggate/Census.h"

#include <cstring>

namespace taggate::census {

namespace {

using namespace asf;

// Value types of ASF attributes.
constexpr int kUnicode = 0, kBytes = 1, kBool = 2, kDword = 3, kQword = 4, kWord = 5, kGuid = 6;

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
    // The header of `length` bytes at `from`.
    TagReaderWalk(FileBytes &file, qint64 from, qint64 length, Budget &budget)
        : m_budget(budget), m_from(from), c(file, from, from + length)
    {
    }

    // The header made again, empty where TagLib finds the file invalid or the tags cost too much.
    QByteArray Walk()
    {
        const uint8_t *head = c.End() - m_from >= 30 ? c.File().At(m_from, 30) : nullptr;
        if (!head || !is(head, kHeader))
            return QByteArray();
        const qint32 objects = qint32(qFromLittleEndian<quint32>(head + 24));
        c.Seek(m_from + 30);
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
        const qint64 room = qint64(qMin<quint64>(length, quint64(qMax<qint64>(c.End() - m_from, 1024))));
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
        if (size > 24 && size <= quint64(c.End() - m_from))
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
    const qint64 m_from;
    Cursor c;
    bool m_invalid = false;
};

} // namespace

QByteArray AsfHeaderForReader(FileBytes &file, qint64 from, Budget &budget)
{
    const uint8_t *head = file.At(from, 30);
    if (!head || !is(head, kHeader))
        return QByteArray();
    // TagLib reads the objects the header counts; those past the header's own end are no tags
    const quint64 stated = qFromLittleEndian<quint64>(head + 16);
    const qint64 size = qint64(qMin<quint64>(stated, quint64(file.Size() - from)));
    if (size > kMaxTagBytes) {
        budget.Pass(Limit::TagBytes);
        return QByteArray();
    }
    return TagReaderWalk(file, from, size, budget).Walk();
}

} // namespace taggate::census
