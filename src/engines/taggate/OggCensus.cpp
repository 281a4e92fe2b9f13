/*
 * Rebuilds a Vorbis comment block with its text comments only, for a reader to parse, and charges
 * every entry it keeps or drops to a Budget. Any Budget refusal makes the whole result empty.
 * OggCommentsForReader walks the Ogg head, takes the first stream of a codec it knows, and finds
 * that stream's comment packet. PacketBytes lets textComments read that packet where its pieces
 * lie in the file, a few bytes at a time. VorbisCommentsForReader feeds a block already in memory
 * through the same path.
 */
#include "engines/taggate/Census.h"
#include "engines/taggate/OggPages.h"

#include <algorithm>
#include <cstring>

namespace taggate::census {

namespace {

using ogg::Codec;
using ogg::Piece;

bool isPictureKey(const QByteArray &key)
{
    return key.compare("METADATA_BLOCK_PICTURE", Qt::CaseInsensitive) == 0
        || key.compare("COVERART", Qt::CaseInsensitive) == 0;
}

// The bytes of one packet where they stand in the file, read a few at a time: the values the reader
// passes over are never read.
class PacketBytes
{
public:
    PacketBytes(FileBytes &file, const std::vector<Piece> &pieces) : m_file(file), m_pieces(pieces)
    {
        for (const Piece &p : pieces)
            m_size += p.length;
    }
    qint64 Size() const { return m_size; }

    // Walks the pieces keeping `offset`, where each piece begins in the packet, and carries a read
    // across piece boundaries. For pieces of 10 and 20 bytes, from 8 with n 5, it takes 2 bytes at
    // within 8, then 3 from the second piece at within 0. It fails when the range leaves the
    // packet or a file read fails.
    bool Read(qint64 from, qint64 n, char *out) const
    {
        if (from < 0 || n < 0 || from + n > m_size)
            return false;
        qint64 offset = 0;
        for (const Piece &piece : m_pieces) {
            if (n == 0)
                break;
            if (from < offset + piece.length) {
                const qint64 within = from - offset;
                const qint64 take = qMin(n, piece.length - within);
                if (!m_file.Read(piece.at + within, take, reinterpret_cast<uint8_t *>(out)))
                    return false;
                out += take;
                from += take;
                n -= take;
            }
            offset += piece.length;
        }
        return n == 0;
    }
    bool Number(qint64 at, quint32 *value) const
    {
        char b[4];
        if (!Read(at, 4, b))
            return false;
        *value = qFromLittleEndian<quint32>(b);
        return true;
    }

private:
    FileBytes &m_file;
    const std::vector<Piece> &m_pieces;
    qint64 m_size = 0;
};

// The comment block from `at` of a packet, made again of its text comments: the vendor, then each
// comment of a name and a '=' as long as it says, pictures counted and passed over.
QByteArray textComments(const PacketBytes &packet, qint64 at, Budget &budget)
{
    quint32 vendor = 0, count = 0;
    // The vendor string must leave room for the 4-byte count that follows it.
    if (!packet.Number(at, &vendor) || vendor > quint64(packet.Size() - at - 8) || !budget.Text(vendor))
        return QByteArray();
    QByteArray out(int(4 + vendor), '\0');
    if (!packet.Read(at, 4 + vendor, out.data()) || !packet.Number(at + 4 + vendor, &count))
        return QByteArray();
    qint64 pos = at + 8 + vendor;
    // Each comment needs at least its 4-byte length, so a count above the remaining bytes divided
    // by 4 cannot be met.
    if (count > quint64(packet.Size() - pos) / 4)
        return QByteArray();
    QByteArray fields;
    quint32 kept = 0;
    for (quint32 i = 0; i < count; ++i) {
        quint32 length = 0;
        // A length that runs past the packet ends the loop, and the comments kept so far are still
        // returned.
        if (!packet.Number(pos, &length) || length > quint64(packet.Size() - pos - 4))
            break;
        // the name: what stands before the '=' (a name is short; the value may be megabytes)
        char name[256];
        // Only up to 256 bytes are searched for '='. A comment with no '=' in them, or with an
        // empty name, gets no nameLength of 1 or more and is dropped uncharged.
        const qint64 look = qMin<qint64>(length, sizeof name);
        if (!packet.Read(pos + 4, look, name))
            break;
        const void *eq = std::memchr(name, '=', size_t(look));
        const qint64 nameLength = eq ? static_cast<const char *>(eq) - name : -1;
        if (nameLength >= 1) {
            if (isPictureKey(QByteArray::fromRawData(name, int(nameLength)))) {
                // A picture value is base64, so it is charged at three quarters of its text: a
                // 400-byte value charges 300.
                if (!budget.Binary((length - nameLength - 1) / 4 * 3))
                    return QByteArray();
            } else {
                if (!budget.Entries(1) || !budget.Text(length))
                    return QByteArray();
                const int from = fields.size();
                fields.resize(from + 4 + int(length));
                // The 4-byte length prefix is copied with the comment, so `fields` is already in
                // block format.
                if (!packet.Read(pos, 4 + length, fields.data() + from))
                    return QByteArray();
                ++kept;
            }
        }
        pos += 4 + length;
    }
    // The count written is `kept`, not `count`, so the block agrees with the comments it actually
    // holds.
    char number[4];
    qToLittleEndian(kept, number);
    return out + QByteArray(number, 4) + fields;
}

} // namespace

QByteArray VorbisCommentsForReader(const QByteArray &block, Budget &budget)
{
    FileBytes bytes(block);
    const std::vector<Piece> whole{{0, block.size()}};
    return textComments(PacketBytes(bytes, whole), 0, budget);
}

QByteArray OggCommentsForReader(FileBytes &file, qint64 start, Budget &budget)
{
    const ogg::Head head = ogg::WalkHead(file, start, false);
    // the first stream of sound, which FFmpeg plays
    const auto stream = std::find_if(head.streams.begin(), head.streams.end(), [](const ogg::Stream &s) {
        return s.codec == Codec::Vorbis || s.codec == Codec::Opus || s.codec == Codec::Flac || s.codec == Codec::Speex;
    });
    if (stream == head.streams.end())
        return QByteArray();
    const int index = int(stream - head.streams.begin());
    for (const ogg::Head::Packet &packet : head.packets) {
        // Packet 0 is the stream's identification header and never holds comments.
        if (packet.stream != index || packet.index == 0)
            continue;
        const PacketBytes bytes(file, packet.pieces);
        char h[8] = {};
        // A packet shorter than 8 bytes leaves the rest of `h` zero, so the signature checks fail.
        bytes.Read(0, qMin<qint64>(8, bytes.Size()), h);
        qint64 at = -1;
        switch (stream->codec) {
        case Codec::Vorbis: at = packet.index == 1 && std::memcmp(h, "\x03vorbis", 7) == 0 ? 7 : -1; break;
        case Codec::Opus: at = packet.index == 1 && std::memcmp(h, "OpusTags", 8) == 0 ? 8 : -1; break;
        case Codec::Speex: at = packet.index == 1 ? 0 : -1; break;
        case Codec::Flac:
            // the metadata block of comments, among the others
            at = (uchar(h[0]) & 0x7F) == 4 && uchar(h[0]) != 0xFF ? 4 : -1;
            break;
        default: break;
        }
        if (at >= 0)
            return textComments(bytes, at, budget);
        // Vorbis, Opus and Speex hold comments only in packet 1, so the search stops there. FLAC
        // keeps scanning its metadata packets.
        if (stream->codec != Codec::Flac && packet.index >= 1)
            break;
    }
    return QByteArray();
}

} // namespace taggate::census
