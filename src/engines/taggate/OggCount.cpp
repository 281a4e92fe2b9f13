#include "engines/taggate/OggCount.h"

#include "engines/taggate/TagLimits.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

namespace taggate::ogg {

namespace {

// FFmpeg's "no timestamp"
constexpr qint64 kNone = std::numeric_limits<qint64>::min();
// The bytes of a Speex packet read for its frames: ten frames of the widest mode take a few
// hundred.
constexpr qint64 kSpeexHeld = 4096;

// Sums as FFmpeg's 64-bit arithmetic makes them, wrapping where a position no encoder writes
// would overflow.
qint64 wrapped(quint64 a, quint64 b, quint64 c = 0, quint64 d = 0)
{
    return qint64(a + b + c - d);
}

int floorLog2(unsigned v)
{
    int n = 0;
    while (v >>= 1)
        ++n;
    return n;
}

// The samples of one frame of each Opus configuration (a TOC byte's first five bits).
constexpr std::array<int, 32> kOpusFrames = [] {
    std::array<int, 32> frames{};
    for (unsigned config = 0; config < 32; ++config)
        frames[config] = config < 12 ? qMax(480, 960 * int(config & 3))
            : config < 16            ? 480 << (config & 1)
                                     : 120 << (config & 3);
    return frames;
}();

// The samples an Opus packet of one frame or two holds, by its TOC byte; 0 for a packet of a
// count of frames (code 3), which its second byte tells.
constexpr std::array<int, 256> kOpusPackets = [] {
    std::array<int, 256> samples{};
    for (unsigned toc = 0; toc < 256; ++toc)
        samples[toc] = (toc & 3) == 3 ? 0 : kOpusFrames[toc >> 3] * ((toc & 3) == 0 ? 1 : 2);
    return samples;
}();

// The samples an Opus packet holds, as its TOC tells; -1 where it tells none.
inline int opusDuration(const uint8_t *p, qint64 size)
{
    if (size < 1)
        return -1;
    const unsigned code = p[0] & 3;
    if (code == 3 && size < 2)
        return -1;
    return kOpusFrames[p[0] >> 3] * (code == 0 ? 1 : code < 3 ? 2 : p[1] & 0x3F);
}

// The block size of a FLAC frame as FFmpeg's decoder reads its header; -1 where the decoder refuses
// the header (no frame header, a reserved code, its checksum failing), which then decodes to
// nothing.
int flacBlock(const uint8_t *p, qint64 size)
{
    const qint64 n = qMin<qint64>(size, 16);
    if (n < 6 || p[0] != 0xFF || (p[1] & 0xFE) != 0xF8)
        return -1;
    const int code = p[2] >> 4, rateCode = p[2] & 0x0F, channels = p[3] >> 4;
    if (code == 0 || rateCode == 15 || channels > 10 || (p[3] & 1))
        return -1;
    // the frame's number, as UTF-8 writes one, from the fifth byte
    int length = 1;
    if (p[4] >= 0x80) {
        while (length < 8 && (p[4] & (0x80 >> length)))
            ++length;
        if (length == 1 || length > 7)
            return -1;
    }
    qint64 at = 4 + length;
    int block = 0;
    if (code == 1)
        block = 192;
    else if (code <= 5)
        block = 576 << (code - 2);
    else if (code >= 8)
        block = 256 << (code - 8);
    else if (code == 6 && at + 1 <= n)
        block = p[at++] + 1;
    else if (code == 7 && at + 2 <= n)
        block = (p[at] << 8 | p[at + 1]) + 1, at += 2;
    else
        return -1;
    at += rateCode == 12 ? 1 : rateCode == 13 || rateCode == 14 ? 2 : 0;
    // its CRC-8, over the header and itself, comes to 0
    if (at + 1 > n)
        return -1;
    unsigned crc = 0;
    for (qint64 i = 0; i <= at; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x80) ? ((crc << 1) ^ 0x07) & 0xFF : (crc << 1) & 0xFF;
    }
    return crc == 0 ? block : -1;
}

// A Speex packet's bits as FFmpeg's decoder reads them, the first first: past the packet's end it
// reads zeros. Only its first `held` bytes are at hand: a read past them leaves the count unsure.
struct SpeexBits {
    const uint8_t *bytes;
    qint64 bits, held;
    qint64 at = 0;
    bool unsure = false;
    qint64 Left() const { return bits - at; }
    unsigned Get(int n)
    {
        unsigned v = 0;
        for (int i = 0; i < n; ++i, ++at) {
            const bool in = at < bits;
            unsure = unsure || (in && at >= held);
            v = v << 1 | (in && at < held ? (bytes[at >> 3] >> (7 - (at & 7))) & 1 : 0);
        }
        return v;
    }
    unsigned Peek()
    {
        const qint64 from = at;
        const unsigned v = Get(1);
        at = from;
        return v;
    }
    void Skip(qint64 n) { at = qMin(at + n, bits + 8); }
};

// The bits of a narrowband frame of each submode, its five of header included.
constexpr int kSpeexNarrow[9] = {5, 43, 119, 160, 220, 300, 364, 492, 79};
// The bits of a wideband layer of each submode, its four of header included; -1 for none.
constexpr int kSpeexWide[8] = {0, 36, 112, 192, 352, -1, -1, -1};

// One narrowband frame, in-band requests and wideband layers a narrowband decoder passes over
// included; false where the decoder refuses it.
bool speexNarrow(SpeexBits &b)
{
    for (;;) {
        if (b.Left() < 5)
            return false;
        for (int layer = 0; b.Get(1); ++layer) {
            const int advance = layer < 2 ? kSpeexWide[b.Get(3)] - 4 : -1;
            if (advance < 0)
                return false;
            b.Skip(advance);
            if (layer == 0 && b.Left() < 5)
                return false;
        }
        if (b.Left() < 4)
            return false;
        const unsigned mode = b.Get(4);
        if (mode == 15 || (mode > 8 && mode < 13))
            return false;
        if (mode == 14) {
            // a request of the codec's own (stereo, say), of a length its number gives
            const unsigned id = b.Get(4);
            b.Skip(id < 2 ? 1 : id < 8 ? 4 : id < 10 ? 8 : id < 12 ? 16 : id < 14 ? 32 : 64);
        } else if (mode == 13) {
            b.Skip(5 + 8 * qint64(b.Get(4)));
        } else {
            b.Skip(kSpeexNarrow[mode] - 5);
            return true;
        }
    }
}

// The layer a wideband (`submodes` 5) or ultra-wideband (2) frame adds, where its bit says it has
// one; false where the decoder refuses its submode.
bool speexLayer(SpeexBits &b, int submodes)
{
    if (b.Left() <= 0 || !b.Peek())
        return true;
    b.Get(1);
    const unsigned submode = b.Get(3);
    if (submode >= unsigned(submodes))
        return false;
    if (submode > 0)
        b.Skip(kSpeexWide[submode] - 4);
    return true;
}

} // namespace

void PacketCount::Begin(FileBytes &file, const Page &first)
{
    m_serial = first.Serial();
    const qint64 n = qMin<qint64>(first.body, 80);
    const uint8_t *p = n > 0 ? file.At(first.BodyAt(), n) : nullptr;
    if (!p)
        return;
    m_codec = CodecOf(p, n);
    switch (m_codec) {
    case Codec::Vorbis: {
        if (n < 30)
            return;
        const int shorter = p[28] & 0x0F, longer = p[28] >> 4;
        if (shorter < 6 || longer > 13 || shorter > longer)
            return;
        m_blocks[0] = 1 << shorter;
        m_blocks[1] = 1 << longer;
        m_parserPrevious = m_blocks[0];
        break;
    }
    case Codec::Opus:
        if (n < 12)
            return;
        m_preskip = qFromLittleEndian<quint16>(p + 10);
        m_toSkip = m_preskip; // the decoder drops them
        break;
    case Codec::Flac:
        // the decoder refuses a frame longer than the stream's own header says its frames are
        if (n >= 21)
            m_flacLongest = qFromBigEndian<quint16>(p + 19);
        break;
    case Codec::Speex: {
        if (n < 68)
            return;
        const qint64 frame = qFromLittleEndian<qint32>(p + 56), frames = qFromLittleEndian<qint32>(p + 64);
        const qint32 mode = qFromLittleEndian<qint32>(p + 40);
        if (frame < 1 || frame > 1920 || frames < 1 || frames > 10 || mode < 0 || mode > 2)
            return;
        m_packetSamples = frame * frames;
        m_speexMode = mode;
        m_speexFrames = int(frames);
        break;
    }
    default: return;
    }
    m_failed = false;
}

// A page of Opus sound amid the stream (past the samples its decoder drops, before its last page),
// every packet of which begins and ends on it and states its duration: what the packets one by one
// (sound) come to, in one step a packet. False, and nothing taken, for any other page.
bool PacketCount::opusPage(FileBytes &file, const Page &page)
{
    const qint64 granule = page.Granule();
    if (m_codec != Codec::Opus || m_inHeaders || m_partial || m_toSkip > 0 || page.Continued() || page.Last()
        || page.segments == 0 || page.lacing[page.segments - 1] == 255 || granule < 0
        || quint64(granule) > (quint64(1) << 62))
        return false;
    const uint8_t *body = file.At(page.BodyAt(), page.body);
    if (!body)
        return false;
    qint64 sum = 0, refused = 0;
    int packets = 0, firstDuration = 0;
    for (int i = 0, at = 0; i < page.segments;) {
        int piece = page.lacing[i++], length = piece;
        while (piece == 255 && i < page.segments)
            length += piece = page.lacing[i++];
        if (length == 0)
            return false;
        int d = kOpusPackets[body[at]];
        if (d == 0) {
            d = opusDuration(body + at, length);
            if (d < 0)
                return false;
            // the decoder refuses a packet of more than 120 ms
            refused += d > 5760 ? d : 0;
        }
        if (packets++ == 0)
            firstDuration = d;
        sum += d;
        at += length;
    }
    const qint64 out = sum - refused;
    // each packet after the first is timed from the page's position anew (FFmpeg's reader knows
    // none within a page): the last ends where the page says
    const qint64 first =
        m_lastPts == 0 || m_lastPts == kNone ? wrapped(quint64(granule), 0, 0, quint64(sum)) : m_lastPts;
    m_curDts = packets > 1 ? wrapped(quint64(granule), 0, 0, quint64(m_preskip))
                           : wrapped(quint64(first), quint64(firstDuration), 0, quint64(m_preskip));
    m_lastPts = granule;
    m_uncut += out;
    m_samples += out;
    return true;
}

void PacketCount::Take(FileBytes &file, const Page &page)
{
    if (m_failed || m_stopped || page.Serial() != m_serial || opusPage(file, page))
        return;
    m_ended.clear();
    m_laterSummed = false;
    // the end of a packet whose start FFmpeg never saw is dropped; a packet the stream's last page
    // left unfinished goes on, whatever this page says
    bool orphan = !m_partial && page.Continued();
    qint64 offset = 0;
    const uint8_t *body = nullptr;
    for (int i = 0; i < page.segments;) {
        const qint64 start = offset;
        bool done = false;
        while (i < page.segments) {
            const uint8_t length = page.lacing[i++];
            offset += length;
            if (length < 255) {
                done = true;
                break;
            }
        }
        const qint64 length = offset - start;
        if (orphan) {
            orphan = false;
            continue;
        }
        // only the bytes the count needs are read: a cover's pages are passed over; of a Speex
        // packet its frames' bits
        const qint64 held = m_codec == Codec::Speex ? kSpeexHeld : 16;
        if (!m_partial && done && !(m_inHeaders && m_codec == Codec::Vorbis)) {
            // a packet the page holds whole (the most of them): its bytes where they stand, the
            // page's body read once
            if (length > 0 && !body && !(body = file.At(page.BodyAt(), page.body))) {
                m_failed = true;
                return;
            }
            m_ended.push_back(packetOf(body ? body + start : nullptr, length, qMin(length, held)));
            continue;
        }
        if (!m_partial) {
            m_bytes.clear();
            m_size = 0;
            m_whole = false;
        }
        const qint64 keep = m_whole ? length : qMax<qint64>(0, qMin<qint64>(length, held - qint64(m_bytes.size())));
        const uint8_t *bytes = keep > 0 ? file.At(page.BodyAt() + start, keep) : nullptr;
        if (keep > 0 && !bytes) {
            m_failed = true;
            return;
        }
        // a Vorbis setup header is read whole, for the block sizes of its modes
        if (m_size == 0 && keep > 0 && m_inHeaders && m_codec == Codec::Vorbis && bytes[0] == 5) {
            m_whole = true;
            bytes = file.At(page.BodyAt() + start, length);
            if (!bytes) {
                m_failed = true;
                return;
            }
            m_bytes.insert(m_bytes.end(), bytes, bytes + length);
        } else if (keep > 0) {
            m_bytes.insert(m_bytes.end(), bytes, bytes + keep);
        }
        m_size += length;
        if (m_whole && m_size > kMaxHeaderPacket) {
            m_failed = true;
            return;
        }
        m_partial = !done;
        if (done) {
            if (m_whole && !parseSetup()) {
                m_failed = true;
                return;
            }
            m_ended.push_back(packetOf(m_bytes.data(), m_size, qint64(m_bytes.size())));
        }
    }
    ended(page, page.segments > 0 && page.lacing[page.segments - 1] < 255);
}

// A packet that ended, of `size` bytes whose first `held` are at hand: as far as the count needs
// it.
PacketCount::Packet PacketCount::packetOf(const uint8_t *bytes, qint64 size, qint64 held) const
{
    Packet packet;
    std::copy_n(bytes, qMin<qint64>(held, qint64(packet.head.size())), packet.head.begin());
    packet.size = size;
    switch (m_codec) {
    case Codec::Opus: packet.samples = opusDuration(packet.head.data(), size); break;
    case Codec::Speex: packet.samples = speexSamples(bytes, size, held); break;
    default: break;
    }
    return packet;
}

void PacketCount::ended(const Page &page, bool pageEnd)
{
    for (size_t i = 0; i < m_ended.size() && !m_failed && !m_stopped; ++i) {
        const Packet &p = m_ended[i];
        if (m_inHeaders) {
            bool header = false;
            switch (m_codec) {
            case Codec::Vorbis: header = p.size > 0 && (p.head[0] & 1); break;
            case Codec::Flac: header = p.size == 0 || p.head[0] != 0xFF; break;
            default: header = m_headers < 2; break;
            }
            if (header) {
                ++m_headers;
                continue;
            }
            m_inHeaders = false;
            if (m_codec == Codec::Vorbis && m_modes == 0) {
                m_failed = true;
                return;
            }
        }
        sound(page, i, pageEnd && i + 1 == m_ended.size());
    }
}

int PacketCount::vorbisDuration(const Packet &packet, int *parserPrevious) const
{
    const uint8_t b = packet.head[0];
    const int mode = m_modes == 1 ? 0 : (b & m_modeMask) >> 1;
    // headers among the sound (a link's, or a tagger's): no sound
    if (packet.size > 0 && (b == 1 || b == 3 || b == 5))
        return 0;
    if (packet.size < 1 || (b & 1) || mode >= m_modes)
        return -1;
    int previous = *parserPrevious;
    if (m_modeLong[mode])
        previous = m_blocks[(b & m_prevMask) ? 1 : 0];
    const int current = m_blocks[m_modeLong[mode] ? 1 : 0];
    *parserPrevious = current;
    return (previous + current) >> 2;
}

// What the packets of the page at hand after `index` last, as FFmpeg's reader adds them to time
// the first of them: -1 where one of them cannot be timed. For Vorbis, by the block size the
// parser has after that packet. Summed backwards once a page, for both block sizes a Vorbis
// parser may have: a page of many packets costs as many steps.
qint64 PacketCount::later(size_t index, int parserPrevious)
{
    const size_t n = m_ended.size();
    if (!m_laterSummed) {
        m_laterSummed = true;
        for (std::vector<qint64> &sums : m_later)
            sums.assign(n + 1, 0);
        for (size_t j = n; j-- > 0;) {
            if (m_codec != Codec::Vorbis) {
                m_later[0][j] = m_later[0][j + 1] + qMax<qint64>(0, m_ended[j].samples);
                continue;
            }
            for (int s = 0; s < 2; ++s) {
                int previous = m_blocks[s];
                const qint64 d = vorbisDuration(m_ended[j], &previous);
                const qint64 rest = m_later[previous == m_blocks[0] ? 0 : 1][j + 1];
                m_later[s][j] = d < 0 || rest < 0 ? -1 : d + rest;
            }
        }
    }
    return m_later[m_codec == Codec::Vorbis && parserPrevious != m_blocks[0] ? 1 : 0][index + 1];
}

// One packet of sound, as FFmpeg's Ogg reader times it and its decoder decodes it: the samples it
// gives, less what the reader asks to cut off the end of a stream's last page and what the decoder
// drops of the start. A packet the reader cannot time it marks damaged; the decoder then refuses
// it, as it refuses one it cannot decode: it gives nothing, and the decoding goes on.
void PacketCount::sound(const Page &page, size_t index, bool pageEnd)
{
    const Packet &p = m_ended[index];
    const qint64 granule = page.Granule();
    const bool eos = page.Last();
    qint64 out = 0;
    qint64 trim = 0; // the reader's cut off the end
    switch (m_codec) {
    case Codec::Vorbis: {
        bool timed = true;
        if ((m_lastPts == 0 || m_lastPts == kNone) && !eos && granule >= 0) {
            // the packet's position: the page's granule position less what its packets from
            // this one on last
            int previous = m_blocks[0];
            const qint64 d = vorbisDuration(p, &previous);
            m_parserPrevious = m_blocks[0];
            if (d < 0) {
                timed = false;
            } else {
                const qint64 more = later(index, previous);
                m_lastPts = wrapped(quint64(granule), 0, 0, quint64(more < 0 ? granule : d + more));
                if (granule == 0 && (more < 0 ? granule : d + more))
                    m_lastPts = kNone;
                m_finalPts = kNone;
            }
        }
        int duration = timed ? vorbisDuration(p, &m_parserPrevious) : -1;
        if (duration >= 0 && eos) {
            if (m_lastPts != kNone) {
                m_finalPts = m_lastPts;
                m_finalDuration = 0;
            }
            if (pageEnd) {
                const qint64 skip =
                    wrapped(quint64(m_finalPts), quint64(m_finalDuration), quint64(duration), quint64(granule));
                if (skip > 0)
                    trim = qint32(quint32(quint64(skip))); // the reader keeps it in an int
                duration = int(wrapped(quint64(granule), 0, 0, quint64(m_finalPts) + quint64(m_finalDuration)));
            }
            m_finalDuration = wrapped(quint64(m_finalDuration), quint64(qint64(duration)));
        }
        const uint8_t b = p.head[0];
        const int mode = m_modes == 1 ? 0 : (b & m_modeMask) >> 1;
        // which the decoder passes over, or refuses
        if (p.size == 0 || (b & 1) || mode >= m_modes)
            break;
        const int current = m_blocks[m_modeLong[mode] ? 1 : 0];
        // the decoder gives nothing for its first packet
        out = m_decoderPrevious < 0 ? 0 : m_decoderPrevious / 4 + current / 4;
        m_decoderPrevious = current;
        break;
    }
    case Codec::Opus: {
        // the reader stops at a packet it cannot time
        if (p.size == 0 || quint64(granule) > (quint64(1) << 62)) {
            m_stopped = true;
            return;
        }
        const qint64 d = p.samples;
        if ((m_lastPts == 0 || m_lastPts == kNone) && !eos) {
            if (d < 0) {
                m_failed = true;
                return;
            }
            m_lastPts = wrapped(quint64(granule), 0, 0, quint64(d + later(index, 0)));
        }
        if (d < 0) {
            m_stopped = true;
            return;
        }
        if (m_lastPts != kNone) {
            m_lastPts = wrapped(quint64(m_lastPts), 0, 0, quint64(m_preskip));
            m_curDts = m_lastPts;
        }
        m_curDts = wrapped(quint64(m_curDts), quint64(d));
        if (eos) {
            const qint64 skip = qMin<qint64>(wrapped(quint64(m_curDts), quint64(m_preskip), 0, quint64(granule)), d);
            if (skip > 0)
                trim = skip;
        }
        // the decoder refuses a packet of more than 120 ms (comments among the sound, say)
        out = d <= 5760 ? d : 0;
        break;
    }
    case Codec::Flac:
        // an empty packet (FFmpeg's muxer ends a stream with one), one of no frame (a metadata
        // block among the sound), a frame whose header the decoder refuses and one longer than the
        // stream's header allows decode to nothing
        out = p.size == 0 || p.head[0] != 0xFF ? 0 : qMax(0, flacBlock(p.head.data(), p.size));
        if (out > m_flacLongest)
            out = 0;
        break;
    case Codec::Speex:
        // as many frames as the header says, or none where one of them is refused (the encoder's
        // last, which holds fewer; a damaged one)
        out = p.samples;
        break;
    default: out = -1; break;
    }
    if (out < 0) {
        m_failed = true;
        return;
    }
    // FFmpeg's reader times a packet that ends a page by that page's granule position
    m_lastPts = pageEnd && granule != -1 ? granule : kNone;
    m_uncut += out;
    // The decoder: a cut off the end comes with a cut off the start, in place of what it still had
    // to drop: the pre-skip on the stream's first packet, 0 after; a cut of the whole packet or less.
    if (trim != 0 && !m_firstPacket)
        m_toSkip = 0;
    m_firstPacket = false;
    if (m_toSkip > 0) {
        const qint64 skipped = qMin(m_toSkip, out);
        m_toSkip -= skipped;
        out -= skipped;
        if (out == 0)
            return;
    }
    const quint32 padding = quint32(trim);
    if (padding > 0 && padding <= out)
        out -= padding;
    m_samples += out;
}

// The block sizes of a Vorbis stream's modes, from the end of its setup header backwards as
// FFmpeg's own parser finds them.
bool PacketCount::parseSetup()
{
    const std::vector<uint8_t> &b = m_bytes;
    const qint64 n = qint64(b.size());
    if (n < 7 || b[0] != 5 || std::memcmp(b.data() + 1, "vorbis", 6) != 0)
        return false;
    const qint64 total = n * 8;
    qint64 at = 0;
    const auto bits = [&](int count) {
        unsigned v = 0;
        for (int i = 0; i < count; ++i, ++at)
            v = v << 1 | ((b[size_t(n - 1 - at / 8)] >> (7 - at % 8)) & 1);
        return v;
    };
    qint64 framing = 0;
    while (total - at > 97) {
        if (bits(1)) {
            framing = at;
            break;
        }
    }
    if (!framing)
        return false;
    int modes = 0, found = 0;
    while (total - at >= 97) {
        if (bits(8) > 63 || bits(16) || bits(16))
            break;
        at += 1;
        if (++modes > 64)
            break;
        const qint64 back = at;
        if (int(bits(6)) + 1 == modes)
            found = modes;
        at = back;
    }
    if (found == 0 || found > 63)
        return false;
    m_modes = found;
    m_modeMask = ((1 << (floorLog2(unsigned(found - 1)) + 1)) - 1) << 1;
    m_prevMask = (m_modeMask | 1) + 1;
    at = framing;
    for (int i = found - 1; i >= 0; --i) {
        at += 40;
        m_modeLong[i] = bits(1) != 0;
    }
    return true;
}

qint64 PacketCount::SpeexEnding(FileBytes &file, const Page &first, const Page &last, qint64 *before)
{
    PacketCount count;
    count.Begin(file, first);
    if (count.m_failed || count.m_codec != Codec::Speex)
        return -1;
    // the page before, within the longest page's bytes
    const qint64 from = qMax<qint64>(0, last.at - kMaxPage);
    QByteArray bytes;
    if (!file.Read(from, last.at - from, bytes))
        return -1;
    Page page;
    qint64 at = bytes.size() - 27;
    for (; at >= 0; --at)
        if (bytes[at] == 'O' && bytes.mid(at, 4) == "OggS" && ReadPage(file, from + at, page) && page.End() == last.at
            && page.Serial() == last.Serial())
            break;
    // junk between them, which FFmpeg passes over as it looks for the next page: the stream's last
    // page before it whose checksum holds, where the next such page is the last
    if (at < 0) {
        Page next;
        for (at = bytes.size() - 27; at >= 0; --at)
            if (bytes[at] == 'O' && bytes.mid(at, 4) == "OggS" && ReadPage(file, from + at, page)
                && page.End() < last.at && page.Serial() == last.Serial() && ChecksumHolds(file, page)
                && NextPage(file, page.End(), next) == last.at)
                break;
    }
    if (at < 0)
        return -1;
    *before = page.Granule();
    // the pages hold sound; the one before is read for a packet begun on it
    count.m_inHeaders = false;
    if (last.Continued())
        count.Take(file, page);
    const qint64 was = count.Samples();
    count.Take(file, last);
    return was < 0 || count.Samples() < 0 ? -1 : count.Samples() - was;
}

qint64 PacketCount::Overhang(FileBytes &file, const Page &first, qint64 soundAt, const Page &before, const Page &last)
{
    PacketCount count;
    count.Begin(file, first);
    if (count.m_failed || (count.m_codec != Codec::Vorbis && count.m_codec != Codec::Opus) || before.End() != last.at
        || before.Granule() < 0 || last.Granule() < 0)
        return -1;
    const bool vorbis = count.m_codec == Codec::Vorbis;
    // the header pages, up to the Vorbis setup header's modes
    Page page = first;
    for (count.Take(file, page); vorbis && count.m_modes == 0 && page.End() < soundAt;) {
        if (!ReadPage(file, page.End(), page))
            return -1;
        count.Take(file, page);
    }
    if (count.m_failed || (vorbis && count.m_modes == 0))
        return -1;
    // The packets of the page before and of the last, as their lacing lays them out, each told by
    // its first bytes: the page before's for the Vorbis block size of the packet before the last
    // page's first (and for the first bytes of one it begins that the last page ends). Where the
    // page before goes on with a packet begun earlier, its block size is not known: the short one
    // is taken, as FFmpeg's parser takes it at a stream's start.
    int previous = count.m_blocks[0];
    qint64 reach = before.Granule();
    Packet packet;
    qint64 held = 0;
    bool known = !before.Continued();
    for (const Page *page : {&before, &last}) {
        const uint8_t *body = page->body > 0 ? file.At(page->BodyAt(), page->body) : nullptr;
        if (page->body > 0 && !body)
            return -1;
        qint64 offset = 0;
        for (int i = 0; i < page->segments; ++i) {
            const uint8_t length = page->lacing[i];
            const qint64 more = qMin<qint64>(length, qint64(packet.head.size()) - held);
            std::copy_n(body + offset, more, packet.head.begin() + held);
            held += more;
            packet.size += length;
            offset += length;
            if (length == 255)
                continue;
            if (page == &last && !known)
                return -1;
            if (known && packet.size > 0) {
                const int d = vorbis ? count.vorbisDuration(packet, &previous) : opusDuration(packet.head.data(), held);
                if (page == &last && d < 0)
                    return -1;
                reach += page == &last ? d : 0;
            }
            known = true;
            packet = Packet();
            held = 0;
        }
    }
    // a last page that leaves its last packet unfinished is no encoder's end
    if (packet.size > 0)
        return -1;
    return reach - last.Granule();
}

// The samples a Speex packet decodes to: as many frames as the stream's header says, each of its
// mode's layers; none where the decoder refuses one (a packet of fewer frames, a damaged one), -1
// where the bytes held do not tell.
qint64 PacketCount::speexSamples(const uint8_t *bytes, qint64 size, qint64 held) const
{
    SpeexBits b{bytes, size * 8, held * 8};
    bool whole = true;
    for (int i = 0; i < m_speexFrames && whole; ++i)
        whole = speexNarrow(b) && (m_speexMode < 1 || speexLayer(b, 5)) && (m_speexMode < 2 || speexLayer(b, 2));
    return b.unsure ? -1 : whole ? m_packetSamples : 0;
}

} // namespace taggate::ogg
