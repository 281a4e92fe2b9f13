#include "engines/taggate/Census.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace taggate::census {

namespace {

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

// One page: its header, its lacing values and where its body is.
struct Page {
    qint64 at = 0;
    uint8_t head[27] = {};
    uint8_t lacing[255] = {};
    int segments = 0;
    qint64 bodyAt = 0, body = 0;

    uint8_t Flags() const { return head[5]; }
    quint32 Serial() const { return qFromLittleEndian<quint32>(head + 14); }
    qint64 End() const { return bodyAt + body; }
    // The page at `at`, whole within the file; false where there is none or it is cut short.
    bool Read(FileBytes &file, qint64 from)
    {
        at = from;
        // the header and the longest lacing table in one look, so that the block read holds the
        // whole page from its start and a page is read from the file once
        const qint64 look = qMin<qint64>(27 + 255, file.Size() - at);
        const uint8_t *h = look >= 27 ? file.At(at, look) : nullptr;
        if (!h || std::memcmp(h, "OggS", 4) != 0)
            return false;
        std::memcpy(head, h, sizeof head);
        segments = head[26];
        if (27 + segments > look)
            return false;
        std::memcpy(lacing, h + 27, size_t(segments));
        body = 0;
        for (int i = 0; i < segments; ++i)
            body += lacing[i];
        bodyAt = at + 27 + segments;
        return End() <= file.Size();
    }
    bool ChecksumHolds(FileBytes &file) const
    {
        const uint8_t *bytes = file.At(bodyAt, body);
        return bytes && pageCrc(head, lacing, segments, bytes, body) == qFromLittleEndian<quint32>(head + 22);
    }
};

// The next "OggS" from `at` on, before `end`; -1 when there is none.
qint64 nextPage(FileBytes &file, qint64 at, qint64 end)
{
    for (qint64 look = at; look + 4 <= end; look += FileBytes::kBlock - 3) {
        const qint64 n = qMin(FileBytes::kBlock, end - look);
        const uint8_t *bytes = file.At(look, n);
        if (!bytes)
            return -1;
        for (qint64 i = 0; i + 4 <= n; ++i)
            if (bytes[i] == 'O' && std::memcmp(bytes + i, "OggS", 4) == 0)
                return look + i;
    }
    return -1;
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

bool isPictureKey(const QByteArray &key)
{
    return key.compare("METADATA_BLOCK_PICTURE", Qt::CaseInsensitive) == 0
        || key.compare("COVERART", Qt::CaseInsensitive) == 0;
}

// FFmpeg's reading of a Vorbis comment block from `at` in the packet: each comment of a name and a
// value goes into the stream's dictionary, a value joined to those of its name before it; a cover
// picture is decoded from base64 and kept as a picture.
void measureComments(FileBytes &file, const Packet &packet, qint64 at, Dictionary &dictionary)
{
    bool ok = false;
    const qint64 size = packet.Size();
    if (size - at < 8)
        return;
    const qint64 vendor = packetNumber(file, packet, at, &ok);
    if (!ok || vendor > size - at - 8)
        return;
    qint64 pos = at + 4 + vendor;
    quint32 count = packetNumber(file, packet, pos, &ok);
    pos += 4;
    for (; ok && count > 0 && size - pos >= 4; --count) {
        const qint64 length = packetNumber(file, packet, pos, &ok);
        pos += 4;
        if (!ok || length > size - pos)
            return;
        // the name, up to its '=' (the first KB of it names it well enough)
        qint64 nameLength = -1;
        uint8_t chunk[256];
        for (qint64 i = 0; i < length && nameLength < 0; i += qint64(sizeof chunk)) {
            const qint64 n = qMin<qint64>(sizeof chunk, length - i);
            if (!packet.Read(file, pos + i, n, chunk))
                return;
            if (const void *eq = std::memchr(chunk, '=', size_t(n)))
                nameLength = i + (static_cast<const uint8_t *>(eq) - chunk);
        }
        if (nameLength > 0 && nameLength < length - 1) {
            QByteArray name(int(qMin<qint64>(nameLength, 1024)), '\0');
            packet.Read(file, pos, name.size(), reinterpret_cast<uint8_t *>(name.data()));
            const qint64 value = length - nameLength - 1;
            const bool fine = isPictureKey(name) ? dictionary.Binary(value / 4 * 3) : dictionary.Add(name, value);
            if (!fine)
                return;
        }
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

// Where the comments of a packet start for FFmpeg's reader of that codec; -1 when the packet holds
// none. Header packets hold them; a Vorbis stream may set its comments anew among its sound.
qint64 commentsAt(FileBytes &file, Codec codec, const Packet &packet, int index, bool headers)
{
    uint8_t h[8] = {};
    packet.Read(file, 0, qMin<qint64>(packet.Size(), 8), h);
    const auto is = [&h](const char *magic, int n) { return std::memcmp(h, magic, size_t(n)) == 0; };
    if (codec == Codec::Vorbis)
        return is("\x03vorbis", 7) ? 7 : -1;
    if (!headers)
        return -1;
    switch (codec) {
    case Codec::Theora: return is("\x81theora", 7) ? 7 : -1;
    case Codec::Opus: return is("OpusTags", 8) ? 8 : -1;
    case Codec::Speex:
    case Codec::Celt: return index == 1 ? 0 : -1;
    case Codec::Flac: return (h[0] & 0x7F) == 4 ? 4 : -1;
    case Codec::Vp8: return is("OVP80\x02", 6) ? 7 : -1;
    case Codec::Ogm: return h[0] == 3 ? 7 : -1;
    case Codec::Vorbis:
    case Codec::Unknown: break;
    }
    return -1;
}

} // namespace

QByteArray VorbisCommentsForReader(const QByteArray &block, Budget &budget)
{
    // TagLib takes fields of a name and a '=' from a count it first checks against the block's size;
    // the block it is handed is made again of the text fields alone, each as long as it says
    const qint64 size = block.size();
    const auto *data = reinterpret_cast<const uint8_t *>(block.constData());
    if (size < 8)
        return QByteArray();
    const qint64 vendor = qFromLittleEndian<quint32>(data);
    if (vendor > size - 8 || !budget.Text(vendor))
        return QByteArray();
    qint64 pos = 4 + vendor;
    const quint32 count = qFromLittleEndian<quint32>(data + pos);
    pos += 4;
    if (count > quint64(size - 8) / 4)
        return QByteArray();
    QByteArray fields;
    quint32 kept = 0;
    for (quint32 i = 0; i < count && size - pos >= 4; ++i) {
        const qint64 length = qFromLittleEndian<quint32>(data + pos);
        if (length > size - pos - 4)
            break;
        const char *entry = block.constData() + pos + 4;
        const void *eq = std::memchr(entry, '=', size_t(length));
        const qint64 nameLength = eq ? static_cast<const char *>(eq) - entry : -1;
        if (nameLength >= 1) {
            if (isPictureKey(QByteArray::fromRawData(entry, int(nameLength)))) {
                if (!budget.Binary((length - nameLength - 1) / 4 * 3))
                    return QByteArray();
            } else {
                if (!budget.Entries(1) || !budget.Text(length))
                    return QByteArray();
                fields.append(block.constData() + pos, int(4 + length));
                ++kept;
            }
        }
        pos += 4 + length;
    }
    QByteArray out = block.left(int(4 + vendor));
    char number[4];
    qToLittleEndian(kept, number);
    out.append(number, 4);
    return out + fields;
}

QByteArray OggCommentsForReader(FileBytes &file, Budget &budget)
{
    // TagLib's reading: packets counted over every page in turn, whatever stream; the second one is
    // the comment packet, and TagLib reads no further. It keeps every page it reads. The packet is
    // taken while its page is at hand, so that the walk reads each page once.
    QByteArray comments;
    int packets = 0;
    Page page;
    for (qint64 at = 0; packets < 2 && page.Read(file, at); at = page.End()) {
        if (!budget.Pieces(1))
            return QByteArray();
        qint64 segmentAt = page.bodyAt;
        for (int i = 0; i < page.segments && packets < 2; ++i) {
            if (packets == 1) {
                if (comments.size() + page.lacing[i] > kMaxTagBytes) {
                    budget.Pass(Limit::TagBytes);
                    return QByteArray();
                }
                const uint8_t *bytes = file.At(segmentAt, page.lacing[i]);
                if (!bytes)
                    return QByteArray();
                comments.append(reinterpret_cast<const char *>(bytes), page.lacing[i]);
            }
            if (page.lacing[i] < 255)
                ++packets;
            segmentAt += page.lacing[i];
        }
    }
    if (packets < 2)
        return QByteArray();
    // what TagLib's Vorbis and Opus readers take for comments
    const int skip = comments.startsWith(QByteArrayView("\x03vorbis", 7)) ? 7 : comments.startsWith("OpusTags") ? 8 : 0;
    return skip ? VorbisCommentsForReader(comments.mid(skip), budget) : QByteArray();
}

} // namespace taggate::census

namespace taggate {

using census::Budget;
using census::Codec;
using census::Dictionary;
using census::Packet;
using census::Page;

// One logical stream as FFmpeg keeps it: its packet in the making and the comments it holds.
struct OggStream {
    quint32 serial = 0;
    Codec codec = Codec::Unknown;
    int packets = 0;
    bool headers = true;  // still in its header packets
    bool hasData = false; // FFmpeg's mark: the last page it took of the stream is no first page
    bool orphan = false;  // a packet whose start was never seen, dropped
    Packet current;
    // kept however FFmpeg's reading goes back and forth: what it spent is spent
    std::shared_ptr<Dictionary> comments;

    // A link of a chained file in its place: a new stream of the same place, whose comments the
    // next comment packet sets. Its codec is the one before until its first packet names another.
    void Restart(quint32 newSerial)
    {
        serial = newSerial;
        packets = 0;
        headers = true;
        current.Clear();
        orphan = false;
    }
};

// FFmpeg's reading in turn from one place: where it began, the pages walked and the streams as
// they stand after them.
struct Segment {
    qint64 start = 0;     // where the reading began
    qint64 walked = 0;    // the next page to walk
    qint64 delivered = 0; // the end of what FFmpeg was handed since
    bool synced = true;   // `walked` is known to be a page's start
    // FFmpeg's look at the file's last pages for its length: pages only, no packet, and all it
    // changes is put back afterwards
    bool lengthOnly = false;
    std::vector<OggStream> streams;

    bool Holds(qint64 at) const { return at >= start && at <= delivered; }
};

struct OggWatch::Walk {
    explicit Walk(int fd) : file(fd) {}

    // Segments FFmpeg may come back to (it saves its state before it looks at the file's end, and
    // goes on where it was afterwards); a few are enough.
    static constexpr int kSaved = 8;
    // How far before the file's end FFmpeg looks for the last pages (the longest page).
    static constexpr qint64 kLengthLook = 65307;

    FileBytes file;
    Budget budget;
    Segment now;
    std::vector<Segment> saved;

    bool Refused() const { return budget.Over(); }
    int WithData() const
    {
        return int(std::count_if(now.streams.begin(), now.streams.end(), [](const OggStream &s) { return s.hasData; }));
    }

    // FFmpeg's reading went elsewhere: on where it was once, or afresh from there with its
    // packets in the making dropped.
    void MoveTo(qint64 at)
    {
        if (!now.lengthOnly) {
            saved.push_back(now);
            if (int(saved.size()) > kSaved)
                saved.erase(saved.begin());
        }
        for (auto s = saved.rbegin(); s != saved.rend(); ++s) {
            if (s->Holds(at)) {
                now = *s;
                saved.erase(std::next(s).base());
                return;
            }
        }
        Segment fresh;
        fresh.start = fresh.walked = fresh.delivered = at;
        fresh.synced = false;
        fresh.lengthOnly = at > now.delivered && at == qMax<qint64>(0, file.Size() - kLengthLook);
        fresh.streams = now.lengthOnly && !saved.empty() ? saved.back().streams : now.streams;
        for (OggStream &s : fresh.streams) {
            s.current.Clear();
            s.orphan = false;
        }
        now = std::move(fresh);
    }

    OggStream *StreamOf(const Page &page)
    {
        const quint32 serial = page.Serial();
        for (OggStream &s : now.streams)
            if (s.serial == serial)
                return &s;
        if (WithData() == 0) {
            // a stream beside the others
            if (int(now.streams.size()) >= kMaxOggStreams) {
                budget.Pass(Limit::Streams);
                return nullptr;
            }
            now.streams.emplace_back();
            now.streams.back().serial = serial;
            now.streams.back().comments = std::make_shared<Dictionary>(budget, true);
            return &now.streams.back();
        }
        // the next link of a chained file takes the place of the one before; beside other streams
        // FFmpeg takes no new link, and reads no further
        if (now.streams.size() != 1)
            return nullptr;
        now.streams.front().Restart(serial);
        return &now.streams.front();
    }

    void PacketDone(OggStream &s)
    {
        const int number = s.packets++;
        // a link under the same serial keeps the codec its first packet named
        if (const Codec named = number == 0 ? census::codecOf(file, s.current) : Codec::Unknown;
            named != Codec::Unknown)
            s.codec = named;
        const qint64 comments = census::commentsAt(file, s.codec, s.current, number, s.headers);
        if (comments >= 0) {
            // new comments take the place of the stream's, which FFmpeg frees
            s.comments->Drop();
            census::measureComments(file, s.current, comments, *s.comments);
        }
        if (s.headers) {
            uint8_t first = 0;
            s.current.Read(file, 0, 1, &first);
            // FLAC keeps its metadata blocks in header packets until the first frame; the others
            // have three at most
            s.headers = s.codec == Codec::Flac ? (number == 0 || first != 0xFF) : number < 2;
        }
        s.current.Clear();
    }

    void TakePage(const Page &page)
    {
        OggStream *s = StreamOf(page);
        budget.Allow(page.End() - page.at);
        if (!s)
            return;
        // FFmpeg's mark of data
        s->hasData = !(page.Flags() & 2);
        // FFmpeg goes on with a packet a page left unfinished, whatever the next page says; a page
        // that says it goes on with a packet whose start was never seen loses that end
        s->orphan = (page.Flags() & 1) && s->current.Empty();
        qint64 segmentAt = page.bodyAt;
        for (int i = 0; i < page.segments && !Refused(); ++i) {
            const qint64 length = page.lacing[i];
            if (!s->orphan)
                s->current.Add(segmentAt, length);
            if (length < 255) {
                if (!s->orphan)
                    PacketDone(*s);
                s->orphan = false;
            }
            segmentAt += length;
        }
        // FFmpeg holds a packet in the making whole
        if (s->current.Size() > kMaxTagBytes)
            budget.Pass(Limit::TagBytes);
        if (page.Flags() & 4)
            s->Restart(s->serial); // a stream's last page: a link may follow under the same serial
    }

    // Every page that ends within what FFmpeg has been handed.
    void WalkOn()
    {
        Page page;
        while (!Refused() && !now.lengthOnly) {
            if (!now.synced) {
                // FFmpeg looks for the next page from where it stands
                const qint64 next = census::nextPage(file, now.walked, now.delivered);
                if (next < 0) {
                    now.walked = qMax(now.walked, now.delivered - 3);
                    return;
                }
                now.walked = next;
                now.synced = true;
            }
            if (now.walked + 27 > now.delivered)
                return;
            if (!page.Read(file, now.walked)) {
                const uint8_t *h = file.At(now.walked, 4);
                if (h && std::memcmp(h, "OggS", 4) == 0 && now.walked + 27 + 255 + 65025 > now.delivered)
                    return; // a page not yet whole in FFmpeg's hands, or cut short by the file's end
                ++now.walked;
                now.synced = false;
                continue;
            }
            if (page.End() > now.delivered)
                return;
            if (!page.ChecksumHolds(file)) {
                // FFmpeg skips the page and looks for the next from its body on
                now.walked = page.bodyAt;
                now.synced = false;
                continue;
            }
            TakePage(page);
            now.walked = page.End();
        }
    }
};

OggWatch::OggWatch(int fd) : d(std::make_unique<Walk>(fd))
{
}

OggWatch::~OggWatch() = default;

bool OggWatch::Reading(qint64 at, qint64 n)
{
    if (d->Refused())
        return false;
    if (!d->now.Holds(at))
        d->MoveTo(at);
    d->now.delivered = qMax(d->now.delivered, qMin(at + n, d->file.Size()));
    d->WalkOn();
    return !d->Refused();
}

Limit OggWatch::Refusal() const
{
    return d->budget.Passed();
}

} // namespace taggate
