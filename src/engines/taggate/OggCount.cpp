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

// The samples an Opus packet holds, as its TOC tells; -1 where it tells none.
int opusDuration(const uint8_t *p, qint64 size)
{
    if (size < 1)
        return -1;
    const unsigned config = p[0] >> 3;
    const unsigned code = p[0] & 3;
    const int frame = config < 12 ? qMax(480, 960 * int(config & 3))
        : config < 16             ? 480 << (config & 1)
                                  : 120 << (config & 3);
    int frames = 1;
    if (code == 3) {
        if (size < 2)
            return -1;
        frames = p[1] & 0x3F;
    } else if (code) {
        frames = 2;
    }
    return frame * frames;
}

// The block size a FLAC frame's header states; -1 where the packet holds no frame header.
int flacBlock(const uint8_t *p, qint64 size)
{
    if (size < 6 || p[0] != 0xFF || (p[1] & 0xFE) != 0xF8)
        return -1;
    const int code = p[2] >> 4;
    // the frame's number, as UTF-8 writes one, from the fifth byte
    int length = 1;
    if (p[4] >= 0x80) {
        while (length < 8 && (p[4] & (0x80 >> length)))
            ++length;
        if (length == 1 || length > 7)
            return -1;
    }
    const qint64 at = 4 + length;
    if (code == 1)
        return 192;
    if (code >= 2 && code <= 5)
        return 576 << (code - 2);
    if (code >= 8)
        return 256 << (code - 8);
    if (code == 6 && at + 1 <= qMin<qint64>(size, 16))
        return p[at] + 1;
    if (code == 7 && at + 2 <= qMin<qint64>(size, 16))
        return (p[at] << 8 | p[at + 1]) + 1;
    return -1;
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
        if (frame < 1 || frame > 1920 || frames < 1 || frames > 10)
            return;
        m_packetSamples = frame * frames;
        break;
    }
    default: return;
    }
    m_failed = false;
}

void PacketCount::Take(FileBytes &file, const Page &page)
{
    if (m_failed || m_stopped || page.Serial() != m_serial)
        return;
    m_ended.clear();
    // the end of a packet whose start FFmpeg never saw is dropped; a packet the stream's last page
    // left unfinished goes on, whatever this page says
    bool orphan = !m_partial && page.Continued();
    qint64 offset = 0;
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
        if (!m_partial) {
            m_bytes.clear();
            m_size = 0;
            m_whole = false;
        }
        // only the bytes the count needs are read: a cover's pages are passed over
        const qint64 keep = m_whole ? length : qMin<qint64>(length, 16 - qint64(m_bytes.size()));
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
            Packet packet;
            std::copy_n(m_bytes.begin(), qMin<size_t>(m_bytes.size(), packet.head.size()), packet.head.begin());
            packet.size = m_size;
            m_ended.push_back(packet);
        }
    }
    ended(page, page.segments > 0 && page.lacing[page.segments - 1] < 255);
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
    // comments or a setup header among the sound (a link's, or a tagger's): no sound
    if (packet.size > 0 && (b == 3 || b == 5))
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

int PacketCount::duration(const Packet &packet) const
{
    return opusDuration(packet.head.data(), packet.size);
}

// One packet of sound, as FFmpeg's Ogg reader times it and its decoder decodes it: the samples it
// gives, less what the reader asks to cut off the end of a stream's last page and what the decoder
// drops of the start.
void PacketCount::sound(const Page &page, size_t index, bool pageEnd)
{
    const Packet &p = m_ended[index];
    const qint64 granule = page.Granule();
    const bool eos = page.Last();
    qint64 out = 0;
    qint64 trim = 0; // the reader's cut off the end
    switch (m_codec) {
    case Codec::Vorbis: {
        if ((m_lastPts == 0 || m_lastPts == kNone) && !eos && granule >= 0) {
            // the packet's position: the page's granule position less what its packets from
            // this one on last
            int previous = m_blocks[0];
            qint64 d = vorbisDuration(p, &previous);
            if (d < 0) {
                m_failed = true;
                return;
            }
            for (size_t j = index + 1; j < m_ended.size(); ++j) {
                const int more = vorbisDuration(m_ended[j], &previous);
                if (more < 0) {
                    d = granule;
                    break;
                }
                d += more;
            }
            m_lastPts = wrapped(quint64(granule), 0, 0, quint64(d));
            if (granule == 0 && d)
                m_lastPts = kNone;
            m_finalPts = kNone;
            m_parserPrevious = m_blocks[0];
        }
        int duration = vorbisDuration(p, &m_parserPrevious);
        if (duration < 0) {
            m_failed = true;
            return;
        }
        if (eos) {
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
        if (b & 1)
            break; // which the decoder passes over
        const int mode = m_modes == 1 ? 0 : (b & m_modeMask) >> 1;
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
        if ((m_lastPts == 0 || m_lastPts == kNone) && !eos) {
            qint64 d = duration(p);
            if (d < 0) {
                m_failed = true;
                return;
            }
            for (size_t j = index + 1; j < m_ended.size(); ++j)
                d += qMax(0, duration(m_ended[j]));
            m_lastPts = wrapped(quint64(granule), 0, 0, quint64(d));
        }
        const int d = duration(p);
        if (d < 0) {
            m_stopped = true;
            return;
        }
        if (m_lastPts != kNone) {
            m_lastPts = wrapped(quint64(m_lastPts), 0, 0, quint64(m_preskip));
            m_curDts = m_lastPts;
        }
        m_curDts = wrapped(quint64(m_curDts), quint64(qint64(d)));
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
        // an empty packet (FFmpeg's muxer ends a stream with one) or one of no frame (a metadata
        // block among the sound) decodes to nothing
        out = p.size == 0 || p.head[0] != 0xFF ? 0 : flacBlock(p.head.data(), qMin<qint64>(p.size, 16));
        if (out > m_flacLongest)
            out = 0;
        break;
    case Codec::Speex: out = p.size > 0 ? m_packetSamples : 0; break;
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

} // namespace taggate::ogg
