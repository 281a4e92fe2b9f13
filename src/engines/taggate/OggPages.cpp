#include "engines/taggate/OggPages.h"

#include "engines/taggate/TagLimits.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <optional>

namespace taggate::ogg {

namespace {

bool bytesAre(const uint8_t *p, qint64 n, const char *magic, qint64 length)
{
    return n >= length && std::memcmp(p, magic, size_t(length)) == 0;
}

bool isAudio(Codec codec)
{
    return codec == Codec::Vorbis || codec == Codec::Opus || codec == Codec::Flac || codec == Codec::Speex;
}

// How many of a packet's first bytes FFmpeg is shown when the packet holds comments or a picture
// (the rest reads as zeros: no vendor, no comment); -1 for a packet shown as it is. `p` is its
// first bytes, `n` of them (at least eight, or all of it), and `length` how many stand on the page.
int blankFrom(const Stream &s, const uint8_t *p, qint64 n, qint64 length)
{
    if (n <= 0)
        return -1;
    switch (s.codec) {
    case Codec::Vorbis:
        // FFmpeg takes any packet of this type for comments, among the sound as well
        return p[0] == 3 ? 7 : -1;
    case Codec::Opus: return bytesAre(p, n, "OpusTags", 8) ? 8 : -1;
    case Codec::Flac:
        // its metadata blocks in turn (the first packet holds the stream's own header), and among
        // the sound those of a chained link; the sound's frames start with a sync code
        if (s.header)
            return s.packets > 0 && p[0] != 0xFF ? 4 : -1;
        return p[0] != 0xFF && ((p[0] & 0x7F) == 4 || (p[0] & 0x7F) == 6) ? 4 : -1;
    case Codec::Speex: return s.header && s.packets == 1 ? 0 : -1;
    case Codec::Celt:
        // FFmpeg reads every packet of the header's count for comments, and decodes none; the
        // main header is a packet of 60 bytes
        return length == 60 && bytesAre(p, n, "CELT    ", 8) ? -1 : 0;
    case Codec::Theora: return p[0] == 0x81 ? 7 : -1;
    case Codec::Vp8: return bytesAre(p, n, "OVP80\x02", 6) ? 7 : -1;
    case Codec::Other:
        // the old video, audio and text streams
        return p[0] == 3 ? 7 : -1;
    case Codec::Skeleton:
    case Codec::Dirac: return -1;
    case Codec::Unknown: break;
    }
    // a stream whose first page was never seen: what is comments for any codec
    if (bytesAre(p, n, "\x03vorbis", 7) || bytesAre(p, n, "\x81theora", 7) || bytesAre(p, n, "OVP80\x02", 6))
        return 7;
    return bytesAre(p, n, "OpusTags", 8) ? 8 : -1;
}

// Whether a packet that begins with `first` is one of the stream's header packets, which FFmpeg's
// reader of the codec takes (and holds) as such.
bool headerPacket(const Stream &s, uint8_t first)
{
    if (!s.header)
        return false;
    switch (s.codec) {
    case Codec::Vorbis: return (first & 1) != 0;
    case Codec::Opus:
    case Codec::Speex: return s.packets < 2;
    case Codec::Flac: return first != 0xFF;
    case Codec::Theora: return (first & 0x80) != 0;
    default: return s.packets == 0;
    }
}

// A complete packet moves the stream on out of its header packets, as FFmpeg's reader of the
// codec counts them.
void packetDone(Stream &s, uint8_t first)
{
    ++s.packets;
    if (!s.header)
        return;
    switch (s.codec) {
    case Codec::Vorbis: s.header = (first & 1) != 0; break;
    case Codec::Opus:
    case Codec::Speex: s.header = s.packets < 2; break;
    case Codec::Flac: s.header = first != 0xFF; break;
    case Codec::Theora: s.header = (first & 0x80) != 0; break;
    default: s.header = false; break;
    }
}

// Any "OggS" and a version of 0 in the body would be a page to FFmpeg looking for the next from
// inside this one (after a seek, after a gap): the capture pattern is broken there.
void breakCapturePatterns(Shown &shown, const uint8_t *body, qint64 n)
{
    for (qint64 i = 0; i + 5 <= n;) {
        const void *o = std::memchr(body + i, 'O', size_t(n - 4 - i));
        if (!o)
            break;
        i = static_cast<const uint8_t *>(o) - body;
        if (std::memcmp(body + i, "OggS", 5) == 0) {
            shown.bytes.emplace_back(qint32(i), uint8_t(0));
            i += 4;
        } else {
            ++i;
        }
    }
}

// The checksum of a page's header, its own checksum field read as zeros: what its body carries on.
quint32 headerSum(const Page &page)
{
    const uint8_t zeros[4] = {};
    quint32 crc = Crc(0, page.head, 22);
    crc = Crc(crc, zeros, 4);
    crc = Crc(crc, page.head + 26, 1);
    return Crc(crc, page.lacing, page.segments);
}

// The checksum of the page as it is shown, its body summed a piece at a time where it stands (no
// copy of it: a page's worth taken and given back for every page shown would grow and shrink the
// heap each time).
quint32 shownChecksum(const Page &page, const Shown &shown, const uint8_t *body)
{
    static const uint8_t zeros[4096] = {};
    quint32 crc = headerSum(page);
    // what each byte of the body is shown as: its own, zero, or another
    std::vector<std::pair<qint32, qint32>> zeroed = shown.zeros;
    std::sort(zeroed.begin(), zeroed.end());
    auto bytes = shown.bytes;
    std::sort(bytes.begin(), bytes.end());
    qint64 at = 0;
    size_t z = 0, b = 0;
    while (at < page.body) {
        while (z < zeroed.size() && zeroed[z].second <= at)
            ++z;
        while (b < bytes.size() && bytes[b].first < at)
            ++b;
        if (b < bytes.size() && bytes[b].first == at) {
            crc = Crc(crc, &bytes[b].second, 1);
            ++at;
            continue;
        }
        const qint64 nextByte = b < bytes.size() ? bytes[b].first : page.body;
        if (z < zeroed.size() && zeroed[z].first <= at) {
            const qint64 to = qMin<qint64>(zeroed[z].second, nextByte);
            for (qint64 n; at < to; at += n) {
                n = qMin<qint64>(to - at, sizeof zeros);
                crc = Crc(crc, zeros, n);
            }
        } else {
            const qint64 to = qMin<qint64>(z < zeroed.size() ? zeroed[z].first : page.body, nextByte);
            crc = Crc(crc, body + at, to - at);
            at = to;
        }
    }
    return crc;
}

} // namespace

Codec CodecOf(const uint8_t *p, qint64 n)
{
    if (bytesAre(p, n, "fishead\0", 8))
        return Codec::Skeleton;
    if (bytesAre(p, n, "BBCD\0", 5))
        return Codec::Dirac;
    if (bytesAre(p, n, "Speex   ", 8))
        return Codec::Speex;
    if (bytesAre(p, n, "\x01vorbis", 7))
        return Codec::Vorbis;
    if (bytesAre(p, n, "\x80theora", 7))
        return Codec::Theora;
    if (bytesAre(p, n,
                 "\x7F"
                 "FLAC",
                 5))
        return Codec::Flac;
    if (bytesAre(p, n, "CELT    ", 8))
        return Codec::Celt;
    if (bytesAre(p, n, "OpusHead", 8))
        return Codec::Opus;
    if (bytesAre(p, n, "OVP80", 5))
        return Codec::Vp8;
    if (bytesAre(p, n, "KW-DIRAC", 8) || bytesAre(p, n, "fLaC", 4) || bytesAre(p, n, "\x01video", 6)
        || bytesAre(p, n,
                    "\x01"
                    "audio",
                    6)
        || bytesAre(p, n, "\x01text", 5)
        || bytesAre(p, n,
                    "\x01"
                    "Direct Show Samples embedded in Ogg",
                    35))
        return Codec::Other;
    return Codec::Unknown;
}

namespace {

// The Ogg checksum's tables, eight bytes at a time: row k gives what a byte k places before the
// last adds (the polynomial 0x04C11DB7, highest bit first).
struct CrcTables {
    quint32 t[8][256];
    constexpr CrcTables() : t()
    {
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i << 24;
            for (int b = 0; b < 8; ++b)
                c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
            t[0][i] = c;
        }
        for (int k = 1; k < 8; ++k)
            for (int i = 0; i < 256; ++i)
                t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
    }
};
constexpr CrcTables kCrc;

} // namespace

quint32 Crc(quint32 crc, const uint8_t *bytes, qint64 n)
{
    const auto &t = kCrc.t;
    // every page's body is summed as a file is walked: eight bytes a step
    for (; n >= 8; n -= 8, bytes += 8) {
        const quint32 hi = crc ^ qFromBigEndian<quint32>(bytes);
        crc = t[7][hi >> 24] ^ t[6][(hi >> 16) & 0xFF] ^ t[5][(hi >> 8) & 0xFF] ^ t[4][hi & 0xFF] ^ t[3][bytes[4]]
            ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
    }
    for (; n > 0; --n)
        crc = (crc << 8) ^ t[0][(crc >> 24) ^ *bytes++];
    return crc;
}

qint64 Page::Granule() const
{
    return qFromLittleEndian<qint64>(head + 6);
}

quint32 Page::Serial() const
{
    return qFromLittleEndian<quint32>(head + 14);
}

quint32 Page::StatedCrc() const
{
    return qFromLittleEndian<quint32>(head + 22);
}

bool ReadPage(FileBytes &file, qint64 at, Page &page, qint64 skipped)
{
    page.at = at;
    const qint64 look = qMin<qint64>(27 + 255, file.Size() - at);
    const uint8_t *h = nullptr;
    if (look >= 27)
        h = skipped >= FileBytes::kBlock ? file.Small(at, look, look) : file.After(skipped, at, look);
    if (!h || std::memcmp(h, "OggS", 5) != 0)
        return false;
    std::memcpy(page.head, h, sizeof page.head);
    page.segments = page.head[26];
    if (27 + page.segments > look)
        return false;
    std::memcpy(page.lacing, h + 27, size_t(page.segments));
    page.body = 0;
    for (int i = 0; i < page.segments; ++i)
        page.body += page.lacing[i];
    // a capture pattern in the header itself would be a page inside this one
    for (qint64 i = 1; i + 4 <= page.HeaderSize() && i + 4 <= look; ++i)
        if (h[i] == 'O' && std::memcmp(h + i, "OggS", 4) == 0)
            return false;
    return page.End() <= file.Size();
}

quint32 ChecksumOf(const Page &page, const uint8_t *body)
{
    return Crc(headerSum(page), body, page.body);
}

bool ChecksumHolds(FileBytes &file, const Page &page)
{
    const uint8_t *body = page.body ? file.At(page.BodyAt(), page.body) : page.head;
    return body && ChecksumOf(page, body) == page.StatedCrc();
}

namespace {

// a * b modulo the checksum's polynomial (the highest bit first, as the checksum takes them)
constexpr quint32 mulMod(quint32 a, quint32 b)
{
    quint32 r = 0;
    for (int i = 31; i >= 0; --i) {
        r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
        if ((b >> i) & 1)
            r ^= a;
    }
    return r;
}

// x to the power 8 * 2^k modulo the polynomial: what a byte, two, four... behind multiply a sum by
struct Powers {
    quint32 p[48];
    constexpr Powers() : p()
    {
        p[0] = 0x100;
        for (int k = 1; k < 48; ++k)
            p[k] = mulMod(p[k - 1], p[k - 1]);
    }
};
constexpr Powers kPowers;

// The checksum carried on from `crc` over n bytes of zeros: what it adds to those bytes' own.
quint32 shifted(quint32 crc, qint64 n)
{
    for (int k = 0; n > 0 && k < 48; ++k, n >>= 1)
        if (n & 1)
            crc = mulMod(crc, kPowers.p[k]);
    return crc;
}

} // namespace

PageSums::PageSums(FileBytes &file, qint64 base) : m_file(file), m_base(base)
{
    m_at.push_back(0);
}

bool PageSums::Holds(const Page &page)
{
    // far past the sums kept (a walk that passed over a cover unread): summed from the body on
    const qint64 known = m_base + (qint64(m_at.size()) - 1) * kStride;
    if (page.BodyAt() - known > kMaxPage) {
        m_base = page.BodyAt();
        m_at.assign(1, 0);
    }
    quint32 from = 0, to = 0;
    if (!upTo(page.BodyAt(), &from) || !upTo(page.End(), &to))
        return ChecksumHolds(m_file, page);
    const quint32 head = headerSum(page);
    // the body's own sum is what the bytes up to its end add beyond those up to its start (false
    // pages mostly claim one length: its power is kept)
    if (page.body != m_length) {
        m_length = page.body;
        m_power = shifted(1, page.body);
    }
    return (mulMod(head ^ from, m_power) ^ to) == page.StatedCrc();
}

bool PageSums::upTo(qint64 at, quint32 *crc)
{
    if (at < m_base)
        return false;
    // the sums far behind are let go: a walk goes on, and a search looks no further back than
    // the longest page
    if (at - m_base > 4 * kMaxPage + kStride) {
        const qint64 drop = qMin<qint64>((at - m_base - 2 * kMaxPage) / kStride, qint64(m_at.size()) - 1);
        if (drop > 0) {
            m_at.erase(m_at.begin(), m_at.begin() + drop);
            m_base += drop * kStride;
        }
    }
    const qint64 index = (at - m_base) / kStride;
    while (qint64(m_at.size()) <= index) {
        const uint8_t *bytes = m_file.At(m_base + (qint64(m_at.size()) - 1) * kStride, kStride);
        if (!bytes)
            return false;
        m_at.push_back(Crc(m_at.back(), bytes, kStride));
    }
    const qint64 start = m_base + index * kStride, rest = at - start;
    const uint8_t *bytes = rest > 0 ? m_file.At(start, rest) : nullptr;
    if (rest > 0 && !bytes)
        return false;
    *crc = rest > 0 ? Crc(m_at[size_t(index)], bytes, rest) : m_at[size_t(index)];
    return true;
}

qint64 NextPage(FileBytes &file, qint64 from, Page &page, Search *search, PageSums *sums)
{
    std::optional<PageSums> own;
    // FFmpeg gives up looking after the longest page; a file that puts many false starts there
    // is looked at for a few of them only
    int candidates = 0;
    const qint64 end = qMin(file.Size(), from + kMaxPage);
    // a few kilobytes at a time, from the block at hand: the next page mostly stands close behind
    constexpr qint64 kStep = 4096;
    for (qint64 look = from; look + 4 <= end && candidates < 64;) {
        const qint64 n = qMin(kStep, end - look);
        const uint8_t *bytes = file.At(look, n);
        if (!bytes)
            return -1;
        qint64 i = 0;
        for (; i + 4 <= n; ++i) {
            // to the next capture pattern's first letter at once
            const auto *o = static_cast<const uint8_t *>(std::memchr(bytes + i, 'O', size_t(n - 3 - i)));
            if (!o) {
                i = n - 3;
                break;
            }
            i = o - bytes;
            if (std::memcmp(bytes + i, "OggS", 4) != 0)
                continue;
            const qint64 at = look + i;
            // a page its header rules out is passed over, its body unread
            if (ReadPage(file, at, page, 0) && (!search || !search->taken || search->taken(page)) && ++candidates) {
                Page next;
                if (search && search->led ? page.End() == file.Size() || ReadPage(file, page.End(), next, 0)
                                          : (sums      ? *sums
                                                 : own ? *own
                                                       : own.emplace(file, at))
                                                .Holds(page))
                    return at;
                if (search)
                    ++search->refused;
            }
            if (candidates >= 64)
                return -1;
            // the block may have been replaced by the page's reading
            bytes = file.At(look, n);
            if (!bytes)
                return -1;
        }
        look += qMax<qint64>(i - 3, 1);
    }
    return -1;
}

void FillerBytes(const Item &item, qint64 from, uint8_t *out, qint64 n)
{
    // pages of 27 bytes: no segment, no granule position; what is left over at the end reads as zeros
    uint8_t page[27] = {'O', 'g', 'g', 'S', 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    qToLittleEndian(item.serial, page + 14);
    qToLittleEndian(Crc(0, page, 27), page + 22);
    const qint64 pages = (item.to - item.from) / 27;
    for (qint64 i = 0; i < n; ++i) {
        const qint64 at = from + i - item.from;
        out[i] = at < pages * 27 ? page[at % 27] : 0;
    }
}

void Shown::Apply(qint64 from, uint8_t *out, qint64 n) const
{
    const auto put = [&](qint64 at, qint64 count, const uint8_t *value) {
        const qint64 begin = qMax(at, from), end = qMin(at + count, from + n);
        for (qint64 i = begin; i < end; ++i)
            out[i - from] = value ? value[i - at] : 0;
    };
    if (changed) {
        uint8_t crcBytes[4];
        qToLittleEndian(crc, crcBytes);
        put(22, 4, crcBytes);
    }
    const qint64 body = headerSize;
    for (const auto &[begin, end] : zeros)
        put(body + begin, end - begin, nullptr);
    for (const auto &[at, value] : bytes)
        put(body + at, 1, &value);
}

void ShowPage(const Page &page, Shown &shown, Stream &s, const uint8_t *body, bool computeCrc,
              std::vector<Head::Packet> *packets, int streamIndex)
{
    shown.headerSize = qint32(page.HeaderSize());
    shown.serial = page.Serial();
    // the header packets are kept for the tag reader, which reads their pieces where they stand
    const auto ended = [&] {
        if (packets && s.packets < 8) {
            qint64 size = 0;
            for (const Piece &piece : s.current)
                size += piece.length;
            packets->push_back({streamIndex, s.packets, std::move(s.current), size});
        }
        s.current.clear();
        packetDone(s, s.partialFirst);
    };
    const auto keep = [&](qint64 at, qint64 length) {
        if (packets && s.packets < 8 && length > 0)
            s.current.push_back({at, length});
    };
    qint64 offset = 0;
    int i = 0;
    const auto nextPacketEnd = [&](bool *ended) {
        *ended = false;
        while (i < page.segments) {
            const uint8_t length = page.lacing[i++];
            offset += length;
            if (length < 255) {
                *ended = true;
                break;
            }
        }
    };
    // the page's first segments: the packet the stream's last page left unfinished, whatever this
    // page says; or, where there is none and it says it goes on with one, the end of a packet
    // whose start FFmpeg never saw, which it drops
    if (s.partial || page.Continued()) {
        const bool orphan = !s.partial;
        bool done = false;
        nextPacketEnd(&done);
        if ((orphan || !s.partialShown) && offset > 0)
            shown.zeros.emplace_back(0, qint32(offset));
        if (!orphan) {
            keep(page.BodyAt(), offset);
            s.partialSize += offset;
            s.longest = qMax(s.longest, s.partialSize);
            if (s.partialShown)
                s.longestShown = qMax(s.longestShown, s.partialSize);
            if (s.partialShown && s.partialHeader)
                s.longestHeader = qMax(s.longestHeader, s.partialSize);
            if (done) {
                s.partial = false;
                ended();
            }
        }
    }
    while (i < page.segments) {
        const qint64 start = offset;
        bool done = false;
        nextPacketEnd(&done);
        const qint64 length = offset - start;
        const uint8_t *p = body ? body + start : nullptr;
        const bool header = headerPacket(s, p && length > 0 ? p[0] : 0);
        const int blank = p ? blankFrom(s, p, qMin<qint64>(length, 8), length) : -1;
        if (blank >= 0 && blank < length)
            shown.zeros.emplace_back(qint32(start + blank), qint32(offset));
        // Among the sound FFmpeg's Vorbis reader takes a comment packet behind another on its
        // page for a sign to read the first packet of the page as comments: that one is shown
        // as a header packet the decoder has no use for, which FFmpeg passes over.
        if (blank >= 0 && s.codec == Codec::Vorbis && !s.header && start > 0)
            shown.bytes.emplace_back(qint32(start), uint8_t(5));
        s.current.clear();
        keep(page.BodyAt() + start, length);
        s.partialFirst = p && length > 0 ? p[0] : 0;
        if (done) {
            ended();
        } else {
            // FFmpeg takes no packet in the making for an empty one
            s.partial = length > 0;
            s.partialShown = blank < 0;
            s.partialHeader = header;
            s.partialSize = length;
        }
    }
    if (body && !shown.removed)
        breakCapturePatterns(shown, body, page.body);
    shown.changed = !shown.zeros.empty() || !shown.bytes.empty();
    if (shown.changed && computeCrc && body)
        shown.crc = shownChecksum(page, shown, body);
}

Head WalkHead(FileBytes &file, qint64 start, bool show)
{
    Head head;
    head.start = head.end = start;
    const auto streamOf = [&head](quint32 serial) -> Stream * {
        for (Stream &known : head.streams)
            if (known.serial == serial)
                return &known;
        return nullptr;
    };
    const auto dataSeen = [&head] {
        return std::any_of(head.streams.begin(), head.streams.end(), [](const Stream &s) { return s.gotData; });
    };
    const auto audioInHeaders = [&head] {
        return std::any_of(head.streams.begin(), head.streams.end(),
                           [](const Stream &s) { return isAudio(s.codec) && s.header; });
    };
    // A page of a serial no stream has, and that is no stream's first, begins no stream FFmpeg could
    // play: it is taken for junk by its header alone, its body unread.
    Search search;
    search.taken = [&streamOf](const Page &page) { return page.First() || streamOf(page.Serial()); };
    const auto refused = [&head](Limit limit) {
        head.refusal = limit;
        return std::move(head);
    };
    qint64 at = start, skipped = FileBytes::kSmall, pages = 0;
    int junk = 0;
    while (at < file.Size()) {
        Page page;
        const bool whole = ReadPage(file, at, page, skipped);
        Stream *s = whole ? streamOf(page.Serial()) : nullptr;
        // the middle of a packet shown blank: its header alone is read, and the page left out
        // (unless it says it is a stream's first, which FFmpeg takes note of)
        const bool hop = whole && s && s->partial && !s->partialShown && !page.First()
            && std::all_of(page.lacing, page.lacing + page.segments, [](uint8_t l) { return l == 255; });
        if (!hop && !(whole && (at == start || search.taken(page)) && ChecksumHolds(file, page))) {
            // bytes of no page, which take no room in the view: FFmpeg looks for the next page
            // through them
            const qint64 next = NextPage(file, at + 1, page, &search);
            if (++junk + search.refused > kMaxOggHeadJunk)
                return refused(Limit::HeadJunk);
            at = next >= 0 ? next : file.Size();
            skipped = 0;
            continue;
        }
        if (++pages > kMaxOggHeadPages)
            return refused(Limit::HeadPages);
        const uint8_t *body = hop || page.body == 0 ? nullptr : file.At(page.BodyAt(), page.body);
        if (!hop && page.body > 0 && !body)
            break;
        // a stream begun again, a page numbered first that opens with an identification header (a
        // live stream's recording joined to a later one, the first holding its header packets
        // alone): the next link's
        if (s && page.First() && page.at != s->firstAt && !page.Continued()
            && qFromLittleEndian<quint32>(page.head + 18) == 0 && CodecOf(body, body ? page.body : 0) != Codec::Unknown)
            break;
        if (!s) {
            if (dataSeen())
                break; // a link of a chained file, or a stream FFmpeg would not take: the sound's domain
            if (int(head.streams.size()) >= kMaxStreams)
                return refused(Limit::Streams);
            head.streams.emplace_back();
            s = &head.streams.back();
            s->serial = page.Serial();
            s->firstAt = page.at;
            s->codec = CodecOf(body, body ? page.body : 0);
        }
        Shown shown;
        shown.removed = hop;
        ShowPage(page, shown, *s, body, show, show ? nullptr : &head.packets, int(s - head.streams.data()));
        s->gotData = !page.First();
        if (s->longestHeader > kMaxHeaderPacket)
            return refused(Limit::HeaderPacket);
        if (s->longestShown > kMaxSoundPacket)
            return refused(Limit::SoundPacket);
        if (show && !hop) {
            // pages shown as they are make one stretch with those before them
            std::vector<Head::Stretch> &stretches = head.stretches;
            if (shown.changed) {
                stretches.push_back({page.at, page.End(), qint32(head.shown.size())});
                head.shown.push_back(std::move(shown));
            } else if (!stretches.empty() && stretches.back().shown < 0 && stretches.back().to == page.at) {
                stretches.back().to = page.End();
            } else {
                stretches.push_back({page.at, page.End(), -1});
            }
        }
        head.last = page.at;
        at = page.End();
        // behind a large page the next header is read alone: its body may be passed over too, as
        // the next page's of a packet left out will be
        skipped = hop ? FileBytes::kBlock : page.body;
        if (dataSeen() && !audioInHeaders())
            break;
    }
    head.end = at;
    return head;
}

} // namespace taggate::ogg
