#include "engines/taggate/Census.h"

#include <QtGlobal>

#include <taglib/id3v2extendedheader.h>
#include <taglib/id3v2footer.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2synchdata.h>
#include <taglib/mpegheader.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tfile.h>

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

// TagLib's file over a stream, for its MPEG frame test; it reads nothing by itself.
class PlainFile : public TagLib::File
{
public:
    explicit PlainFile(TagLib::IOStream *stream) : TagLib::File(stream) {}
    TagLib::Tag *tag() const override { return nullptr; }
    TagLib::AudioProperties *audioProperties() const override { return nullptr; }
    bool save() override { return false; }
    static long block() { return long(bufferSize()); }
};

// Walks one ID3v2 tag the way TagLib parses it, with TagLib's own header classes, so that both
// find the same frames.
class Census
{
public:
    Census(unsigned version, bool unsynchronised) : m_version(version), m_unsynchronised(unsynchronised) {}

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
            if (!count(1) || !frame(rest, header, id, depth))
                return false;
            at += size + headerSize;
        }
        return true;
    }

private:
    bool count(qint64 pieces)
    {
        m_pieces += pieces;
        return m_pieces <= kMaxTagPieces;
    }

    bool frame(const ByteVector &rest, const FrameHeader &header, const ByteVector &id, int depth)
    {
        if (header.encryption())
            return true; // kept as it stands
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
            return false;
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
                return false;
            }
            inflated.resize(produced + chunk);
            z.next_out = reinterpret_cast<Bytef *>(inflated.data() + produced);
            z.avail_out = chunk;
            result = ::inflate(&z, Z_NO_FLUSH);
            produced += chunk - z.avail_out;
        } while (z.avail_out == 0 && (result == Z_OK || result == Z_BUF_ERROR));
        inflateEnd(&z);
        m_inflated += produced;
        if (m_inflated > kMaxInflatedBytes)
            return false;
        if (result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR)
            *out = ByteVector(inflated.data(), produced);
        return true;
    }

    // What TagLib makes of the fields of a frame: texts, entries, frames.
    bool values(const ByteVector &id, const ByteVector &fields, int depth)
    {
        const bool text = id.startsWith("T") || id == "IPLS" || id == "IPL";
        const bool lyrics = id == "SYLT" || id == "SLT";
        if (text || lyrics || id.startsWith("W") || id == "COMM" || id == "COM" || id == "USLT" || id == "ULT") {
            m_textBytes += fields.size();
            if (m_textBytes > kMaxTextBytes)
                return false;
        }
        if (text) {
            // as many texts as delimiters, two zero bytes each in UTF-16
            if (fields.size() < 2)
                return true;
            const bool utf16 = fields.at(0) == 1 || fields.at(0) == 2;
            return count(std::count(fields.begin() + 1, fields.end(), '\0') / (utf16 ? 2 : 1));
        }
        if (lyrics || id == "ETCO" || id == "ETC")
            return count(fields.size() / 5); // each entry: a four-byte time and at least one more byte
        if (m_version >= 3 && (id == "CHAP" || id == "CTOC"))
            return embedded(id == "CHAP", fields, depth);
        return true;
    }

    bool embedded(bool chapter, const ByteVector &fields, int depth)
    {
        if (depth >= kMaxNesting)
            return false;
        unsigned at = 0;
        const auto skipText = [&fields, &at] {
            const int end = fields.find('\0', at);
            if (end >= int(at))
                at = unsigned(end) + 1;
        };
        if (chapter) {
            if (fields.size() < 18)
                return true;
            skipText();
            at += 16; // start and end, as times and as offsets
        } else {
            if (fields.size() < 6)
                return true;
            skipText();
            at += 1; // flags
            if (at >= fields.size())
                return true;
            const unsigned entries = uchar(fields.at(at++));
            if (!count(entries))
                return false;
            for (unsigned i = 0; i < entries; ++i)
                skipText();
        }
        if (at > fields.size() || fields.size() - at < FrameHeader::size(m_version))
            return true;
        return frames(fields, at, fields.size(), false, depth + 1);
    }

    const unsigned m_version;
    const bool m_unsynchronised;
    qint64 m_pieces = 0, m_inflated = 0, m_compressedInput = 0, m_textBytes = 0;
};

bool id3v2TooCostly(TagLib::File &file, long offset)
{
    file.seek(offset);
    const ID3v2::Header header(file.readBlock(ID3v2::Header::size()));
    if (header.tagSize() == 0)
        return false;
    ByteVector data = file.readBlock(header.tagSize());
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
    Census census(header.majorVersion(), header.unsynchronisation());
    return !census.frames(data, from, to, true, 0);
}

// Where TagLib reads the ID3v2 tag of an MP3 file: at its start, or else the first one before an
// MPEG frame that TagLib accepts; -1 when there is none.
long mp3TagOffset(PlainFile &file)
{
    const ByteVector marker = ID3v2::Header::fileIdentifier();
    file.seek(0);
    if (file.readBlock(marker.size()) == marker)
        return 0;
    if (TagLib::MPEG::Header(&file, 0, true).isValid())
        return -1;
    const long block = PlainFile::block();
    unsigned char last[3] = {0, 0, 0}; // the bytes before the one looked at
    for (long at = 0;; at += block) {
        file.seek(at);
        const ByteVector bytes = file.readBlock(block);
        if (bytes.isEmpty())
            return -1;
        for (unsigned i = 0; i < bytes.size(); ++i) {
            const unsigned char b = uchar(bytes.at(i));
            if (last[2] == 0xFF && b != 0xFF && (b & 0xE0) == 0xE0
                && TagLib::MPEG::Header(&file, at + long(i) - 1, true).isValid())
                return -1;
            if (last[1] == 'I' && last[2] == 'D' && b == '3')
                return at + long(i) - 2;
            last[0] = last[1];
            last[1] = last[2];
            last[2] = b;
        }
    }
}

} // namespace

bool Id3v2TooCostly(TagLib::IOStream *stream, long offset)
{
    PlainFile file(stream);
    return id3v2TooCostly(file, offset);
}

bool Id3v2TooCostly(const QByteArray &tag)
{
    TagLib::ByteVector bytes(tag.constData(), unsigned(tag.size()));
    TagLib::ByteVectorStream stream(bytes);
    return Id3v2TooCostly(&stream, 0);
}

long Mp3Id3v2Offset(TagLib::IOStream *stream)
{
    PlainFile file(stream);
    return mp3TagOffset(file);
}

qint64 LeadingId3v2End(FileBytes &file)
{
    qint64 at = 0;
    while (const uint8_t *h = file.At(at, 10)) {
        if (std::memcmp(h, "ID3", 3) != 0 || h[3] == 0xFF || h[4] == 0xFF || ((h[6] | h[7] | h[8] | h[9]) & 0x80))
            break;
        const qint64 length = qint64(h[6]) << 21 | qint64(h[7]) << 14 | qint64(h[8]) << 7 | qint64(h[9]);
        const bool footer = h[3] == 4 && (h[5] & 0x10);
        at += 10 + length + (footer ? 10 : 0);
    }
    return at;
}

} // namespace taggate::census
