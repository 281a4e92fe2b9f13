#include "engines/taggate/Census.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace taggate::census {

namespace {

// A page can be 27 + 255 + 255 * 255 bytes long; FFmpeg looks that far for the next one.
constexpr qint64 kMostPage = 65307;
// More logical streams than FFmpeg takes (it refuses a file of more than 1,000).
constexpr int kMostStreams = 1024;
// FFmpeg keeps every logical stream that begins before any stream has had a page of data (the
// others are links of a chained file, which take the place of the one before): a page buffer and
// the stream's state, about 72 KB each. A thousand of them, a thousand pages of 28 bytes, cost it
// 70 MB; real files have one, a few more beside video.
constexpr int kMostKeptStreams = 64;

// The checksum of an Ogg page (its own field read as zeros): FFmpeg skips a page whose sum is wrong.
quint32 pageCrc(const uint8_t *head, const uint8_t *lacing, int segments, const uint8_t *body, qint64 bodyBytes)
{
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 r = i << 24;
            for (int k = 0; k < 8; ++k)
                r = r & 0x80000000u ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    quint32 crc = 0;
    const auto add = [&crc](const uint8_t *p, qint64 n) {
        for (qint64 i = 0; i < n; ++i)
            crc = (crc << 8) ^ table[((crc >> 24) ^ p[i]) & 0xFF];
    };
    const uint8_t zeros[4] = {};
    add(head, 22);
    add(zeros, 4);
    add(head + 26, 1);
    add(lacing, segments);
    add(body, bodyBytes);
    return crc;
}

// The bytes of one packet, spread over the pages it stands on: where each piece is in the file.
class Packet
{
public:
    void Add(qint64 at, qint64 length)
    {
        if (length <= 0)
            return;
        if (!m_pieces.empty() && m_pieces.back().at + m_pieces.back().length == at)
            m_pieces.back().length += length; // a packet's segments follow each other on a page
        else
            m_pieces.push_back({at, length, m_size});
        m_size += length;
    }
    void Clear()
    {
        m_pieces.clear();
        m_size = 0;
    }
    qint64 Size() const { return m_size; }
    bool Empty() const { return m_pieces.empty(); }

    // n bytes from offset `from` into out; false where the packet has fewer
    bool Read(FileBytes &file, qint64 from, qint64 n, uint8_t *out) const
    {
        if (from < 0 || n < 0 || from + n > m_size)
            return false;
        if (n == 0)
            return true; // an empty packet has no piece to start from
        auto piece = std::upper_bound(m_pieces.begin(), m_pieces.end(), from,
                                      [](qint64 offset, const Piece &p) { return offset < p.offset; });
        --piece;
        while (n > 0) {
            const qint64 within = from - piece->offset;
            const qint64 take = qMin(n, piece->length - within);
            const uint8_t *bytes = file.At(piece->at + within, take);
            if (!bytes)
                return false;
            std::memcpy(out, bytes, size_t(take));
            out += take;
            from += take;
            n -= take;
            ++piece;
        }
        return true;
    }

private:
    struct Piece {
        qint64 at, length, offset; // in the file, its length, where it starts in the packet
    };
    std::vector<Piece> m_pieces;
    qint64 m_size = 0;
};

quint32 packetNumber(FileBytes &file, const Packet &packet, qint64 at, bool *ok)
{
    uint8_t b[4];
    *ok = packet.Read(file, at, 4, b);
    return *ok ? qFromLittleEndian<quint32>(b) : 0;
}

// A Vorbis comment block from `at` in the packet: the vendor, then entries of a length and a text.
// Both readers walk the entries a stated count allows while their lengths fit; cover pictures
// (METADATA_BLOCK_PICTURE, or the older COVERART) are binary.
void measureComments(FileBytes &file, const Packet &packet, qint64 at, Budget &budget)
{
    bool ok = false;
    const qint64 size = packet.Size();
    if (size - at < 8)
        return;
    const qint64 vendor = packetNumber(file, packet, at, &ok);
    if (!ok || vendor > size - at - 8 || !budget.Text(vendor))
        return;
    qint64 pos = at + 4 + vendor;
    quint32 count = packetNumber(file, packet, pos, &ok);
    pos += 4;
    for (; ok && count > 0 && size - pos >= 4; --count) {
        const qint64 length = packetNumber(file, packet, pos, &ok);
        pos += 4;
        if (!ok || length > size - pos)
            return;
        static const char *const kPictures[] = {"METADATA_BLOCK_PICTURE=", "COVERART="};
        uint8_t key[24] = {};
        const qint64 keyLength = qMin<qint64>(length, sizeof key - 1);
        packet.Read(file, pos, keyLength, key);
        bool picture = false;
        for (const char *name : kPictures)
            picture = picture || qstrnicmp(reinterpret_cast<const char *>(key), name, uint(qstrlen(name))) == 0;
        if (!budget.Entries(1) || !(picture ? budget.Binary(length) : budget.Text(length)))
            return;
        pos += length;
    }
}

enum class Codec { Unknown, Vorbis, Theora, Opus, Speex, Celt, Flac, Vp8, Ogm };

Codec codecOf(FileBytes &file, const Packet &first)
{
    uint8_t h[8] = {};
    first.Read(file, 0, qMin<qint64>(first.Size(), 8), h);
    const auto is = [&h](const char *magic, int n) { return std::memcmp(h, magic, size_t(n)) == 0; };
    if (is("\x01vorbis", 7))
        return Codec::Vorbis;
    if (is("\x80theora", 7))
        return Codec::Theora;
    if (is("OpusHead", 8))
        return Codec::Opus;
    if (is("Speex   ", 8))
        return Codec::Speex;
    if (is("CELT    ", 8))
        return Codec::Celt;
    if (is("\177FLAC", 5))
        return Codec::Flac;
    if (is("OVP80\x01", 6))
        return Codec::Vp8;
    if (h[0] == 1 && (is("\x01video", 6) || is("\x01audio", 6) || is("\x01text", 5)))
        return Codec::Ogm;
    return Codec::Unknown;
}

// Where the comments of a header packet start for FFmpeg's reader of that codec; -1 when the
// packet holds none.
qint64 commentsAt(FileBytes &file, Codec codec, const Packet &packet, int index)
{
    uint8_t h[8] = {};
    packet.Read(file, 0, qMin<qint64>(packet.Size(), 8), h);
    const auto is = [&h](const char *magic, int n) { return std::memcmp(h, magic, size_t(n)) == 0; };
    switch (codec) {
    case Codec::Vorbis: return is("\x03vorbis", 7) ? 7 : -1;
    case Codec::Theora: return is("\x81theora", 7) ? 7 : -1;
    case Codec::Opus: return is("OpusTags", 8) ? 8 : -1;
    case Codec::Speex:
    case Codec::Celt: return index == 1 ? 0 : -1;
    case Codec::Flac: return (h[0] & 0x7F) == 4 ? 4 : -1;
    case Codec::Vp8: return is("OVP80\x02", 6) ? 7 : -1;
    case Codec::Ogm: return h[0] == 3 ? 7 : -1;
    case Codec::Unknown: break;
    }
    return -1;
}

// One logical stream as FFmpeg reads it: its header packets, gathered while they last.
struct Stream {
    Codec codec = Codec::Unknown;
    int packets = 0;
    bool headers = true; // still in its header packets
    Packet current;
    Budget budget; // one dictionary of tags per stream
};

} // namespace

bool OggTooCostly(FileBytes &file, qint64 from, Reader reader)
{
    const bool decoder = reader == Reader::Decoder;
    QHash<quint32, int> streamOf;
    std::vector<Stream> streams;
    if (decoder)
        streams.reserve(64);
    // the streams FFmpeg keeps side by side, and which streams' last page held data
    int kept = 0, withData = 0;
    std::vector<char> hasData;
    Budget whole(kMaxTagPieces); // every stream's entries together: each dictionary is apart
    // TagLib's reading: packets counted over every page in turn, whatever stream; the second one
    // is the comment packet, and TagLib reads no further
    Packet tagPacket;
    int tagPackets = 0;
    bool tagReading = !decoder && from == 0;
    Budget tagBudget;

    qint64 at = from;
    const qint64 size = file.Size();
    uint8_t lacing[255];
    while ((decoder || tagReading) && at + 27 <= size) {
        const uint8_t *page = file.At(at, 27);
        if (!page)
            break;
        if (std::memcmp(page, "OggS", 4) != 0) {
            // TagLib stops at what is no page; FFmpeg looks a page's length further for one
            if (!decoder)
                break;
            qint64 next = -1;
            for (qint64 look = at + 1; look < qMin(at + kMostPage, size) && next < 0; look += FileBytes::kBlock - 3) {
                const qint64 n = qMin(FileBytes::kBlock, size - look);
                const uint8_t *bytes = file.At(look, n);
                if (!bytes)
                    break;
                for (qint64 i = 0; i + 4 <= n; ++i)
                    if (bytes[i] == 'O' && std::memcmp(bytes + i, "OggS", 4) == 0) {
                        next = look + i;
                        break;
                    }
            }
            if (next < 0)
                break;
            at = next;
            continue;
        }
        uint8_t head[27];
        std::memcpy(head, page, sizeof head);
        const uint8_t flags = head[5];
        const quint32 serial = qFromLittleEndian<quint32>(head + 14);
        const int segments = head[26];
        const uint8_t *table = file.At(at + 27, segments);
        if (!table)
            break;
        std::memcpy(lacing, table, size_t(segments));
        qint64 body = 0;
        for (int i = 0; i < segments; ++i)
            body += lacing[i];
        const qint64 bodyAt = at + 27 + segments;
        if (bodyAt + body > size)
            break; // the last page, cut short: neither reader gets a packet out of it

        if (tagReading && !tagBudget.Pieces(1)) // TagLib keeps every page it reads
            return true;

        Stream *stream = nullptr;
        if (decoder) {
            int index = -1;
            if (auto found = streamOf.constFind(serial); found != streamOf.constEnd()) {
                index = found.value();
            } else if (int(streams.size()) < kMostStreams && (withData > 0 || ++kept <= kMostKeptStreams)) {
                index = int(streams.size());
                streamOf.insert(serial, index);
                streams.emplace_back();
                hasData.push_back(0);
            } else {
                return true;
            }
            // FFmpeg's mark of data: the stream's last page that it took is no first page
            const bool data = !(flags & 2);
            if (data != bool(hasData[size_t(index)])) {
                const uint8_t *bodyBytes = data ? file.At(bodyAt, body) : nullptr;
                if (!data
                    || (bodyBytes
                        && pageCrc(head, lacing, segments, bodyBytes, body) == qFromLittleEndian<quint32>(head + 22))) {
                    hasData[size_t(index)] = data;
                    withData += data ? 1 : -1;
                }
            }
            stream = &streams[size_t(index)];
        }
        // FFmpeg goes on with a packet a page left unfinished, whatever the next page says; a page
        // that says it goes on with a packet whose start was never seen loses that end
        bool orphan = stream && (flags & 1) && stream->current.Empty();
        qint64 segmentAt = bodyAt;
        for (int i = 0; i < segments; ++i) {
            const qint64 length = lacing[i];
            if (tagReading && tagPackets == 1)
                tagPacket.Add(segmentAt, length);
            const bool ofStream = stream && stream->headers && !orphan;
            if (ofStream)
                stream->current.Add(segmentAt, length);
            orphan = orphan && length == 255;
            if (length < 255) {
                if (tagReading && tagPackets++ == 1) {
                    // what TagLib's Vorbis and Opus readers take for comments
                    uint8_t h[8] = {};
                    tagPacket.Read(file, 0, qMin<qint64>(tagPacket.Size(), 8), h);
                    if (std::memcmp(h, "\x03vorbis", 7) == 0)
                        measureComments(file, tagPacket, 7, tagBudget);
                    else if (std::memcmp(h, "OpusTags", 8) == 0)
                        measureComments(file, tagPacket, 8, tagBudget);
                    return tagBudget.Over();
                }
                if (ofStream) {
                    const int number = stream->packets++;
                    if (number == 0)
                        stream->codec = codecOf(file, stream->current);
                    const qint64 comments = commentsAt(file, stream->codec, stream->current, number);
                    if (comments >= 0) {
                        const qint64 before = stream->budget.EntriesCounted();
                        measureComments(file, stream->current, comments, stream->budget);
                        if (stream->budget.Over() || !whole.Entries(stream->budget.EntriesCounted() - before))
                            return true;
                    }
                    uint8_t first = 0;
                    stream->current.Read(file, 0, 1, &first);
                    // FLAC keeps its metadata blocks in header packets until the first frame;
                    // the others have three at most
                    stream->headers = stream->codec == Codec::Flac ? (number == 0 || first != 0xFF) : number < 2;
                    stream->current.Clear();
                }
            }
            segmentAt += length;
        }
        if (stream && (flags & 4)) {
            // a stream's last page: a link of a chained file may follow under the same serial
            *stream = Stream();
        }
        at = bodyAt + body;
    }
    return false;
}

} // namespace taggate::census
