#include "engines/taggate/Census.h"
#include "engines/taggate/MpegFrames.h"

#include <QtGlobal>

#include <taglib/id3v2extendedheader.h>
#include <taglib/id3v2footer.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2synchdata.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace taggate::census {

namespace {

using TagLib::ByteVector;
namespace ID3v2 = TagLib::ID3v2;

// TagLib keeps its frame header reader for its frames; this names it for the walk below.
struct FrameHeaderName : ID3v2::Frame {
    using Header = ID3v2::Frame::Header;
};
using FrameHeader = FrameHeaderName::Header;

bool isIdChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The ID of the frame TagLib takes from this header, of this size, with `rest` bytes from the frame's
// start to the tag's end; empty where TagLib takes none and stops.
ByteVector frameId(const FrameHeader &header, unsigned size, unsigned version, qint64 rest)
{
    ByteVector id = header.frameID();
    if (id.size() != (version < 3 ? 3u : 4u) || size <= (header.dataLengthIndicator() ? 4u : 0u) || size > rest)
        return ByteVector();
    if (version == 3 && id.at(3) == '\0')
        id = id.mid(0, 3); // iTunes writes version 2.2 frames into version 2.3 tags
    return std::all_of(id.begin(), id.end(), isIdChar) ? id : ByteVector();
}

bool isTextFrame(const ByteVector &id)
{
    return id.startsWith("T") || id == "IPLS" || id == "IPL" || id == "WFED" || id == "MVNM" || id == "MVIN"
        || id == "GRP1";
}

// Walks one ID3v2 tag the way TagLib parses it, with TagLib's own header classes, so that both
// find the same frames, and counts what TagLib keeps of each and the bytes its searches look at.
class Census
{
public:
    Census(unsigned version, bool unsynchronised, qint64 tagBytes, Budget &budget)
        : m_version(version)
        , m_unsynchronised(unsynchronised)
        , m_maxScan(kMaxScanFactor * tagBytes + kScanSlack)
        , m_budget(budget)
    {
    }

    // The frames from `from` up to `to`; false as soon as the tag costs too much.
    bool frames(const ByteVector &data, unsigned from, unsigned to, bool paddingEnds, int depth)
    {
        const unsigned headerSize = FrameHeader::size(m_version);
        for (unsigned at = from; qint64(at) + headerSize < qint64(to);) {
            if (paddingEnds && data.at(at) == 0)
                break;
            const ByteVector rest = data.mid(at);
            const FrameHeader header(rest, m_version);
            const ByteVector id = frameId(header, header.frameSize(), m_version, rest.size());
            if (id.isEmpty())
                break;
            if (!m_budget.Pieces(1) || !frame(rest, header, id, depth))
                return false;
            at += header.frameSize() + headerSize;
        }
        return true;
    }

private:
    bool frame(const ByteVector &rest, const FrameHeader &header, const ByteVector &id, int depth)
    {
        if (header.encryption())
            return m_budget.Binary(header.frameSize()); // kept as it stands
        const unsigned headerSize = FrameHeader::size(m_version);
        ByteVector data = rest;
        if (m_version > 3 && (m_unsynchronised || header.unsynchronisation()))
            data = rest.mid(0, headerSize) + ID3v2::SynchData::decode(rest.mid(headerSize, header.frameSize()));
        // the frame's fields as TagLib takes them out of the frame
        unsigned offset = headerSize, length = header.frameSize();
        if (header.compression() || header.dataLengthIndicator()) {
            length = ID3v2::SynchData::toUInt(data.mid(headerSize, 4));
            offset += 4;
        }
        ByteVector fields;
        if (!header.compression())
            fields = data.mid(offset, length);
        else if (data.size() > offset && !inflate(data, offset, &fields))
            return false;
        return values(id, fields, depth);
    }

    // TagLib inflates from the frame to the end of the tag, as far as the stream goes; it gets
    // nothing from a stream with an error.
    bool inflate(const ByteVector &data, unsigned offset, ByteVector *out)
    {
        const unsigned input = data.size() - offset;
        m_compressedInput += input;
        if (m_compressedInput > kMaxCompressedInput)
            return m_budget.Pass(Limit::Inflated);
        z_stream z{};
        if (inflateInit(&z) != Z_OK)
            return true;
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data() + offset));
        z.avail_in = input;
        constexpr unsigned chunk = 65536;
        std::vector<char> inflated; // grows by doubling, which TagLib's ByteVector does not
        unsigned produced = 0;
        int result = Z_OK;
        do {
            if (m_inflated + produced > kMaxInflatedBytes) {
                inflateEnd(&z);
                return m_budget.Pass(Limit::Inflated);
            }
            inflated.resize(produced + chunk);
            z.next_out = reinterpret_cast<Bytef *>(inflated.data() + produced);
            z.avail_out = chunk;
            result = ::inflate(&z, Z_NO_FLUSH);
            produced += chunk - z.avail_out;
        } while (z.avail_out == 0 && (result == Z_OK || result == Z_BUF_ERROR));
        inflateEnd(&z);
        m_inflated += produced;
        if (!m_budget.Inflated(produced))
            return false;
        if (result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR)
            *out = ByteVector(inflated.data(), produced);
        return true;
    }

    // What TagLib makes of the fields of a frame: texts, entries, binary data, frames.
    bool values(const ByteVector &id, const ByteVector &fields, int depth)
    {
        const bool text = isTextFrame(id);
        const bool lyrics = id == "SYLT" || id == "SLT";
        const bool chapters = m_version >= 3 && (id == "CHAP" || id == "CTOC");
        if (text || lyrics || id.startsWith("W") || id == "COMM" || id == "COM" || id == "USLT" || id == "ULT") {
            if (!m_budget.Text(fields.size()))
                return false;
        } else if (!chapters && !m_budget.Binary(fields.size())) {
            return false; // pictures, objects and frames TagLib does not know, kept as they are
        }
        if (text) {
            // a value between each two delimiters: a zero byte, or in UTF-16 two at an even place
            if (fields.size() < 2)
                return true;
            const bool utf16 = fields.at(0) == 1 || fields.at(0) == 2;
            qint64 delimiters = 0;
            const char *p = fields.data() + 1;
            const qint64 n = fields.size() - 1;
            if (utf16) {
                for (qint64 i = 0; i + 1 < n; i += 2)
                    delimiters += p[i] == 0 && p[i + 1] == 0;
            } else {
                delimiters = std::count(p, p + n, '\0');
            }
            return m_budget.Pieces(delimiters);
        }
        if (lyrics || id == "ETCO" || id == "ETC")
            return m_budget.Pieces(fields.size() / 5); // each entry: a four-byte time and at least one more byte
        if (chapters)
            return embedded(id == "CHAP", fields, depth);
        return true;
    }

    // TagLib's search for a zero byte from `at`: the bytes it looks at are counted, and a search
    // that fails leaves `at` where it was, as TagLib's does.
    bool findZero(const ByteVector &fields, unsigned &at)
    {
        const int end = fields.find('\0', at);
        if (end < int(at))
            return false;
        m_scan += end - int(at) + 1;
        at = unsigned(end) + 1;
        return true;
    }

    bool scanned(qint64 bytes)
    {
        m_scan += bytes;
        return m_scan <= m_maxScan || m_budget.Pass(Limit::Scan);
    }

    bool embedded(bool chapter, const ByteVector &fields, int depth)
    {
        if (depth >= kMaxNesting)
            return m_budget.Pass(Limit::Nesting);
        unsigned at = 0;
        if (chapter) {
            if (fields.size() < 18)
                return true;
            if (!findZero(fields, at) && !scanned(fields.size()))
                return false;
            at += 16; // start and end, as times and as offsets
        } else {
            if (fields.size() < 6)
                return true;
            if (!findZero(fields, at) && !scanned(fields.size()))
                return false;
            at += 1; // flags
            if (at >= fields.size())
                return true;
            const unsigned entries = uchar(fields.at(at++));
            if (!m_budget.Pieces(entries))
                return false;
            for (unsigned i = 0; i < entries; ++i) {
                // TagLib searches again from the same place for every entry left: the walk counts
                // those searches without making them
                if (!findZero(fields, at)) {
                    if (!scanned(qint64(entries - i) * (fields.size() - at)))
                        return false;
                    break;
                }
            }
        }
        if (!scanned(0))
            return false;
        if (at > fields.size() || fields.size() - at < FrameHeader::size(m_version))
            return true;
        return frames(fields, at, fields.size(), false, depth + 1);
    }

    const unsigned m_version;
    const bool m_unsynchronised;
    const qint64 m_maxScan;
    Budget &m_budget;
    qint64 m_inflated = 0, m_compressedInput = 0, m_scan = 0;
};

// The frames of one tag where they stand, found by TagLib's rules: those a row shows (texts and
// comments) kept as they are for TagLib; chapters measured with the frames inside them, so that the
// limits hold as they did, though TagLib is handed none; every other frame (pictures, objects,
// private data) counted by its size and passed over unread.
class ShownFrames
{
public:
    // The tag's frame data is [dataAt, dataEnd) of `bytes`; `tagBytes` what TagLib read of it whole.
    ShownFrames(FileBytes &bytes, qint64 dataAt, qint64 dataEnd, const ID3v2::Header &header, qint64 tagBytes,
                Budget &budget)
        : m_bytes(bytes)
        , m_dataAt(dataAt)
        , m_dataEnd(dataEnd)
        , m_version(header.majorVersion())
        , m_unsynchronised(header.unsynchronisation())
        , m_budget(budget)
        , m_chapters(m_version, header.unsynchronisation(), tagBytes, budget)
    {
    }

    // The frames kept, one after the other, from `from` while the place is below `bound` (TagLib's
    // bound, which wraps below a frame header's size); empty once the tags cost too much.
    QByteArray Walk(quint32 from, quint32 bound)
    {
        const unsigned headerSize = FrameHeader::size(m_version);
        QByteArray kept;
        qint64 held = 0, keptFrames = 0, skipped = FileBytes::kSmall;
        for (quint32 pos = from; pos < bound;) {
            const qint64 at = m_dataAt + pos, rest = m_dataEnd - at;
            // TagLib reads a zero past the tag's end: padding
            const uint8_t *h = rest > 0 ? m_bytes.After(skipped, at, qMin<qint64>(rest, headerSize)) : nullptr;
            if (!h || h[0] == 0 || rest < headerSize)
                break;
            const ByteVector head(reinterpret_cast<const char *>(h), headerSize);
            const FrameHeader header(head, m_version);
            const unsigned size = frameSize(header, head, at, rest);
            const ByteVector id = frameId(header, size, m_version, rest);
            if (id.isEmpty())
                break;
            const bool shown = id.startsWith("T") || id == "COMM" || id == "COM";
            if (shown || (m_version >= 3 && (id == "CHAP" || id == "CTOC"))) {
                // a last frame that runs past the tag's end is read as far as the tag goes
                qint64 bytes = qMin<qint64>(headerSize + qint64(size), rest);
                const qint64 past = shown ? readPast(header, at, size) : -1;
                if (past == -2)
                    return QByteArray();
                if (past >= 0)
                    bytes = headerSize + 4 + past;
                held += bytes;
                keptFrames += shown;
                // what is held here is measured again as TagLib's reading of it; this stops early
                if (held > kMaxTagBytes) {
                    m_budget.Pass(Limit::TagBytes);
                    return QByteArray();
                }
                if (m_budget.Counts().pieces + keptFrames > kMaxTagPieces) {
                    m_budget.Pass(Limit::Pieces);
                    return QByteArray();
                }
                QByteArray frame;
                if (!m_bytes.Read(at, bytes, frame))
                    break;
                // the size as TagLib took it, which it takes again wherever the frame now stands
                const unsigned handed = past >= 0 ? unsigned(4 + past) : size;
                if (m_version >= 4)
                    std::memcpy(frame.data() + 4, ID3v2::SynchData::fromUInt(handed).data(), 4);
                else if (past >= 0)
                    qToBigEndian<quint32>(handed, frame.data() + 4);
                if (past >= 0 && !header.compression())
                    std::memcpy(frame.data() + headerSize, ID3v2::SynchData::fromUInt(uint(past)).data(), 4);
                if (shown)
                    kept += frame;
                else if (!m_chapters.frames(ByteVector(frame.constData(), uint(bytes)), 0, uint(bytes), false, 0))
                    return QByteArray();
                skipped = 0;
            } else {
                if (!m_budget.Pieces(1) || !m_budget.Binary(size))
                    return QByteArray();
                skipped = size;
            }
            pos += size + headerSize;
        }
        return kept;
    }

private:
    // iTunes writes ID3v2.4 sizes as plain numbers: TagLib takes the plain one where the synchsafe
    // one finds no frame ID behind the frame and the plain one does.
    unsigned frameSize(const FrameHeader &header, const ByteVector &head, qint64 at, qint64 rest)
    {
        const unsigned size = header.frameSize();
        if (m_version < 4 || size <= 127 || idAt(at, rest, size + 10))
            return size;
        const unsigned plain = head.toUInt(4U);
        return idAt(at, rest, plain + 10) ? plain : size;
    }
    // TagLib reads a frame's fields out of the rest of the tag: a data length indicator may claim
    // bytes behind the frame, and a compressed stream (a damaged one) may run on past it. Such a
    // frame is handed holding what TagLib reads for it, since what stands behind it is not all
    // handed. Gives how many bytes it reads after the four of the length; -1 where that stays
    // within the frame, -2 once the tags cost too much.
    qint64 readPast(const FrameHeader &header, qint64 at, unsigned size)
    {
        // an unsynchronised frame is decoded, and read, alone
        if (header.encryption() || (m_version >= 4 && (m_unsynchronised || header.unsynchronisation())))
            return -1;
        const qint64 body = at + FrameHeader::size(m_version) + 4;
        qint64 reads = -1;
        if (header.compression()) {
            reads = inflated(body);
        } else if (m_version >= 4 && header.dataLengthIndicator()) {
            const qint64 n = qBound(qint64(0), m_dataEnd - body + 4, qint64(4));
            const uint8_t *p = n > 0 ? m_bytes.Small(body - 4, n) : nullptr;
            const unsigned indicator =
                p ? ID3v2::SynchData::toUInt(ByteVector(reinterpret_cast<const char *>(p), uint(n))) : 0;
            reads = qMin<qint64>(indicator, qMax<qint64>(m_dataEnd - body, 0));
            if (reads > kMaxTextBytes) {
                m_budget.Pass(Limit::Text);
                return -2;
            }
        }
        return reads > qint64(size) - 4 ? reads : -1;
    }
    // The bytes from `from` that TagLib's inflating takes: to its stream's end, to an error, or to
    // the tag's end.
    qint64 inflated(qint64 from)
    {
        z_stream z{};
        if (inflateInit(&z) != Z_OK)
            return -1;
        std::vector<Bytef> out(65536);
        qint64 fed = 0, produced = 0;
        for (int result = Z_OK; (result == Z_OK || result == Z_BUF_ERROR) && from + fed < m_dataEnd;) {
            const qint64 n = qMin(FileBytes::kBlock, m_dataEnd - from - fed);
            const uint8_t *in = m_bytes.At(from + fed, n);
            if (!in || fed > kMaxTagBytes) {
                if (in)
                    m_budget.Pass(Limit::TagBytes);
                break;
            }
            fed += n;
            z.next_in = const_cast<Bytef *>(in);
            z.avail_in = uInt(n);
            do {
                z.next_out = out.data();
                z.avail_out = uInt(out.size());
                result = ::inflate(&z, Z_NO_FLUSH);
                produced += qint64(out.size()) - z.avail_out;
            } while (z.avail_out == 0 && result == Z_OK && produced <= kMaxInflatedBytes);
            if (produced > kMaxInflatedBytes)
                m_budget.Pass(Limit::Inflated);
            if (m_budget.Over())
                break;
        }
        const qint64 reach = qint64(z.total_in);
        inflateEnd(&z);
        return m_budget.Over() ? -2 : reach;
    }
    bool idAt(qint64 at, qint64 rest, quint32 offset)
    {
        const uint8_t *id = qint64(offset) + 4 <= rest ? m_bytes.Small(at + offset, 4) : nullptr;
        return id && std::all_of(id, id + 4, [](uint8_t c) { return isIdChar(char(c)); });
    }

    FileBytes &m_bytes;
    const qint64 m_dataAt, m_dataEnd;
    const unsigned m_version;
    const bool m_unsynchronised;
    Budget &m_budget;
    Census m_chapters;
};

// An ID3v2 header as FFmpeg and TagLib take one: "ID3", a version and revision, a size of four
// seven-bit bytes.
bool isId3v2Header(const uint8_t *h)
{
    return std::memcmp(h, "ID3", 3) == 0 && h[3] != 0xFF && h[4] != 0xFF && !((h[6] | h[7] | h[8] | h[9]) & 0x80);
}

// An MPEG frame that TagLib takes for the sound's start: a header, and where the frame ends, the
// header of a frame of the same version, layer and sample rate.
bool mpegFrameAt(const uint8_t *p, qint64 available)
{
    const qint64 length = p[1] == 0xFF ? 0 : MpegFrameLength(p);
    if (length == 0 || length + 4 > available)
        return false;
    const uint8_t *next = p + length;
    return next[0] == 0xFF && (next[1] & 0xE0) == 0xE0 && MpegSameKind(p, next);
}

} // namespace

qint64 Synchsafe(const uint8_t *p)
{
    return qint64(p[0] & 0x7F) << 21 | qint64(p[1] & 0x7F) << 14 | qint64(p[2] & 0x7F) << 7 | qint64(p[3] & 0x7F);
}

void MeasureId3v2(const QByteArray &tag, Budget &budget)
{
    if (tag.size() < ID3v2::Header::size())
        return;
    const ID3v2::Header header(ByteVector(tag.constData(), ID3v2::Header::size()));
    if (header.tagSize() == 0)
        return;
    ByteVector data(tag.constData() + ID3v2::Header::size(),
                    unsigned(qMin<qint64>(header.tagSize(), tag.size() - ID3v2::Header::size())));
    if (header.unsynchronisation() && header.majorVersion() <= 3)
        data = ID3v2::SynchData::decode(data);
    unsigned from = 0, to = data.size();
    if (header.extendedHeader()) {
        ID3v2::ExtendedHeader extended;
        extended.setData(data);
        if (extended.size() <= data.size())
            from = extended.size();
    }
    if (header.footerPresent() && ID3v2::Footer::size() <= to)
        to -= ID3v2::Footer::size();
    Census census(header.majorVersion(), header.unsynchronisation(), tag.size(), budget);
    census.frames(data, from, to, true, 0);
}

qint64 Mp3Id3v2Offset(FileBytes &file)
{
    const uint8_t *head = file.At(0, qMin<qint64>(file.Size(), kMpegLongestFrame));
    if (!head || file.Size() < 3)
        return -1;
    if (std::memcmp(head, "ID3", 3) == 0)
        return 0;
    // the first ID3v2 marker before the first MPEG frame. Most files begin with a frame, which the
    // first few syncs find; where junk holds syncs by the thousand, markers are looked for first,
    // the only bytes that can make the answer other than none, and the syncs before the first
    // marker after it.
    constexpr int kSyncsAtOnce = 4096;
    int syncsLeft = kSyncsAtOnce;
    qint64 syncsTo = 0; // no sync before this begins a frame
    // Whether a sync in [syncsTo, to) begins a frame, at most `most` looked at (on the way, the
    // place up to which none did): 1 a frame, 0 none, -1 the syncs ran out or a read failed.
    QByteArray block;
    const auto frameBefore = [&](qint64 to, int *most) {
        while (syncsTo < to) {
            // blocks that overlap by what a frame and the header behind it need
            const qint64 n = qMin(FileBytes::kBlock + kMpegLongestFrame, file.Size() - syncsTo);
            if (!file.Read(syncsTo, n, block))
                return -1;
            const auto *bytes = reinterpret_cast<const uint8_t *>(block.constData());
            const qint64 limit = qMin(qMin(FileBytes::kBlock, n), to - syncsTo);
            for (qint64 i = 0; i < limit; ++i) {
                const void *at = std::memchr(bytes + i, 0xFF, size_t(limit - i));
                if (!at)
                    break;
                i = static_cast<const uint8_t *>(at) - bytes;
                if (mpegFrameAt(bytes + i, n - i))
                    return 1;
                if (most && --*most == 0) {
                    syncsTo += i + 1;
                    return -1;
                }
            }
            syncsTo += limit;
        }
        return 0;
    };
    for (qint64 start = 0; start < file.Size(); start += FileBytes::kBlock) {
        const qint64 n = qMin(FileBytes::kBlock, file.Size() - start);
        const uint8_t *bytes = file.At(start, n);
        if (!bytes)
            return -1;
        qint64 id = n;
        for (qint64 i = 0; i < n; ++i) {
            const void *at = std::memchr(bytes + i, 'I', size_t(n - i));
            if (!at)
                break;
            i = static_cast<const uint8_t *>(at) - bytes;
            const uint8_t *marker = i + 3 <= n ? bytes + i : file.Small(start + i, 3);
            if (marker && std::memcmp(marker, "ID3", 3) == 0) {
                id = i;
                break;
            }
            if (!marker)
                break;                 // the file ends within the marker
            bytes = file.At(start, n); // the look past the block may have read elsewhere
            if (!bytes)
                return -1;
        }
        if (syncsLeft > 0 && syncsTo == start) {
            if (const int found = frameBefore(start + id, &syncsLeft); found > 0)
                return -1;
        }
        if (id < n) {
            // the syncs not yet looked at, all of them
            return frameBefore(start + id, nullptr) == 0 ? start + id : -1;
        }
    }
    return -1;
}

QByteArray Id3v2TagAt(FileBytes &file, qint64 at, Budget &budget, qint64 end)
{
    const uint8_t *h = file.Small(at, 10);
    if (!h || std::memcmp(h, "ID3", 3) != 0)
        return QByteArray();
    const ID3v2::Header header(ByteVector(reinterpret_cast<const char *>(h), 10));
    const unsigned version = header.majorVersion();
    if (header.tagSize() == 0)
        return QByteArray();
    // as much as the tag says it holds, of what the file holds
    const qint64 fileEnd = end >= 0 ? qMin(end, file.Size()) : file.Size();
    const qint64 dataEnd = at + 10 + qMin<qint64>(header.tagSize(), qMax<qint64>(fileEnd - at - 10, 0));
    const qint64 tagBytes =
        qMin<qint64>(10 + qint64(header.tagSize()) + (version == 4 && header.footerPresent() ? 10 : 0), fileEnd - at);
    FileBytes *bytes = &file;
    qint64 dataAt = at + 10;
    QByteArray decoded;
    std::unique_ptr<FileBytes> inMemory;
    if (header.unsynchronisation() && version <= 3) {
        // TagLib decodes the whole tag before it looks for frames
        if (tagBytes > kMaxTagBytes) {
            budget.Pass(Limit::TagBytes);
            return QByteArray();
        }
        if (!file.Read(dataAt, dataEnd - dataAt, decoded))
            return QByteArray();
        const ByteVector d = ID3v2::SynchData::decode(ByteVector(decoded.constData(), uint(decoded.size())));
        decoded = QByteArray(d.data(), int(d.size()));
        inMemory = std::make_unique<FileBytes>(decoded);
        bytes = inMemory.get();
        dataAt = 0;
    }
    const qint64 dataBytes = bytes == &file ? dataEnd - dataAt : decoded.size();
    quint32 from = 0, length = quint32(dataBytes);
    if (header.extendedHeader()) {
        QByteArray size;
        bytes->Read(dataAt, qMin<qint64>(4, dataBytes), size);
        ID3v2::ExtendedHeader extended;
        extended.setData(ByteVector(size.constData(), uint(size.size())));
        if (extended.size() <= length) {
            from = extended.size();
            length -= extended.size();
        }
    }
    if (header.footerPresent() && ID3v2::Footer::size() <= length)
        length -= ID3v2::Footer::size();
    ShownFrames frames(*bytes, dataAt, dataAt + dataBytes, header, tagBytes, budget);
    const QByteArray kept = frames.Walk(from, length - FrameHeader::size(version));
    if (kept.isEmpty())
        return QByteArray();
    // the frames under a header of their own: no extended header, no footer, and a tag of version
    // 2.2 or 2.3 decoded already
    const char flags = version > 3 && header.unsynchronisation() ? char(0x80) : char(0);
    const ByteVector size = ID3v2::SynchData::fromUInt(uint(kept.size()));
    return QByteArray("ID3", 3) + char(version) + char(header.revisionNumber()) + flags
        + QByteArray(size.data(), int(size.size())) + kept;
}

qint64 LeadingId3v2End(FileBytes &file)
{
    return Id3v2TagsEnd(file, 0);
}

qint64 Id3v2TagsEnd(FileBytes &file, qint64 at)
{
    // a header alone behind a tag of megabytes of pictures, with the block around it behind small
    // ones (thousands of empty tags in a row)
    qint64 skipped = FileBytes::kSmall;
    while (const uint8_t *h = file.After(skipped, at, 10)) {
        if (!isId3v2Header(h))
            break;
        const bool footer = h[3] == 4 && (h[5] & 0x10);
        skipped = Synchsafe(h + 6) + (footer ? 10 : 0);
        at += 10 + skipped;
    }
    return at;
}

qint64 Id3v2TagEnd(FileBytes &file, qint64 at)
{
    const uint8_t *h = file.Small(at, 10);
    if (!h || !isId3v2Header(h))
        return at;
    const bool footer = h[3] == 4 && (h[5] & 0x10);
    return at + 10 + Synchsafe(h + 6) + (footer ? 10 : 0);
}

} // namespace taggate::census
