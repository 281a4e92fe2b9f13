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
            ByteVector id = header.frameID();
            const unsigned size = header.frameSize();
            if (id.size() != (m_version < 3 ? 3u : 4u) || size <= (header.dataLengthIndicator() ? 4u : 0u)
                || size > rest.size())
                break;
            if (m_version == 3 && id.at(3) == '\0')
                id = id.mid(0, 3); // iTunes writes version 2.2 frames into version 2.3 tags
            if (!std::all_of(id.begin(), id.end(),
                             [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }))
                break;
            if (!m_budget.Pieces(1) || !frame(rest, header, id, depth))
                return false;
            at += size + headerSize;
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
    // the first ID3v2 marker before the first MPEG frame: blocks that overlap by what a frame
    // and the header behind it need, looked at once each
    QByteArray block;
    for (qint64 start = 0; start < file.Size(); start += FileBytes::kBlock) {
        const qint64 n = qMin(FileBytes::kBlock + kMpegLongestFrame, file.Size() - start);
        if (!file.Read(start, n, block))
            return -1;
        const auto *bytes = reinterpret_cast<const uint8_t *>(block.constData());
        for (qint64 i = 0; i < qMin(FileBytes::kBlock, n); ++i) {
            if (bytes[i] == 0xFF && mpegFrameAt(bytes + i, n - i))
                return -1;
            if (i + 3 <= n && bytes[i] == 'I' && std::memcmp(bytes + i, "ID3", 3) == 0)
                return start + i;
        }
    }
    return -1;
}

QByteArray Id3v2TagAt(FileBytes &file, qint64 at, Budget &budget, qint64 end)
{
    QByteArray tag;
    const uint8_t *h = file.At(at, 10);
    if (!h || std::memcmp(h, "ID3", 3) != 0)
        return tag;
    // TagLib takes a size of any byte over 127 as none
    const qint64 size = (h[6] | h[7] | h[8] | h[9]) & 0x80 ? 0 : Synchsafe(h + 6);
    // as much as the tag says it holds, of what the file holds
    const qint64 whole = 10 + size + (h[3] == 4 && (h[5] & 0x10) ? 10 : 0);
    const qint64 bytes = qMin(whole, (end >= 0 ? qMin(end, file.Size()) : file.Size()) - at);
    if (bytes > kMaxTagBytes) {
        budget.Pass(Limit::TagBytes);
        return tag;
    }
    file.Read(at, bytes, tag);
    return tag;
}

qint64 LeadingId3v2End(FileBytes &file)
{
    qint64 at = 0;
    while (const uint8_t *h = file.At(at, 10)) {
        if (!isId3v2Header(h))
            break;
        const bool footer = h[3] == 4 && (h[5] & 0x10);
        at += 10 + Synchsafe(h + 6) + (footer ? 10 : 0);
    }
    return at;
}

} // namespace taggate::census
