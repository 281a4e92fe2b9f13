/*
 * Builds, in memory, the bytes of MPEG, WAVE, Ogg Vorbis, Ogg Opus and WMA files whose tags are
 * oversized or malformed, for tests, benchmarks and fuzzer seeds. Little-endian helpers and
 * builders for chunks, ASF objects, APE items and ID3 frames are joined into byte arrays. PlainOgg
 * and PlainWma run the program's encoder on PlainWav once and keep the result. Ogg edits parse a
 * file into OggPage records, regroup their packets, lay them out again and render every page with
 * new sequence numbers and checksums. Shapes maps names to generator functions, so nothing is
 * built until a caller asks for that shape.
 */
#include "HostileFiles.h"

#include "engines/ffmpeg/ConversionJob.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <array>
#include <atomic>
#include <cstring>

extern "C" {
#include <libavcodec/vorbis_parser.h>
}

namespace hostile {

// Writes v lowest byte first, so 0x1234 becomes 34 12. Le32 and Le64 do the same with four and
// eight bytes.
QByteArray Le16(quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    return QByteArray(b, 2);
}

QByteArray Le32(quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

QByteArray Le64(quint64 v)
{
    char b[8];
    qToLittleEndian(v, b);
    return QByteArray(b, 8);
}

// Each frame is its four header bytes plus 413 zeros, 417 bytes in all, so 40 frames make 16,680
// bytes.
QByteArray PlainMp3()
{
    // 40 frames of 128 kbit/s at 44.1 kHz
    return (QByteArray::fromHex("FFFB9064") + QByteArray(413, '\0')).repeated(40);
}

QByteArray PlainWav()
{
    // half a second of a slow ramp, 8 kHz mono 16 bit
    QByteArray samples;
    // Each value is (i % 200) * 100 - 10000. It climbs from -10000 to 9900 in steps of 100 and
    // starts over every 200 samples. 4000 samples at 8000 Hz last half a second and take 8000
    // bytes.
    for (int i = 0; i < 4000; ++i)
        samples += Le16(quint16(qint16((i % 200) * 100 - 10000)));
    // The PCM format fields in order: format 1, one channel, 8000 samples a second, 16000 bytes a
    // second (8000 × 2), a block of 2 bytes, 16 bits per sample.
    const QByteArray format = Le16(1) + Le16(1) + Le32(8000) + Le32(16000) + Le16(2) + Le16(16);
    const QByteArray body = "WAVE" + Chunk("fmt ", format) + Chunk("data", samples);
    // The RIFF size counts what follows the size field, which is the body: 4 + (8 + 16) + (8 +
    // 8000) = 8036.
    return "RIFF" + Le32(quint32(body.size())) + body;
}

namespace {

// The plain WAVE file encoded by the program's own encoder.
QByteArray encoded(qint32 format)
{
    // QTemporaryDir deletes the folder and both files when this function returns, so only the
    // bytes read back survive.
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("plain.wav"));
    QFile wav(source);
    // A failure to write the source, to convert or to read the result back gives an empty array.
    if (!wav.open(QIODevice::WriteOnly) || wav.write(PlainWav()) < 0)
        return QByteArray();
    wav.close();
    ffmpeg::ConversionSettings s;
    s.outputFormat = format;
    s.ogg = OggDestinationFormat{0, 0, 50};
    s.wma = WmaDestinationFormat{0, 0};
    s.source = source;
    s.destination = dir.filePath(QStringLiteral("plain.out"));
    // The abort flag is never raised, and progress reports are thrown away.
    const std::atomic_bool abort{false};
    ffmpeg::ConversionResult r = ffmpeg::RunConversion(s, abort, [](qint32) {});
    // Only JobEnd::Finished counts as success. Any other end gives an empty array.
    if (ffmpeg::CompleteJob(r, false) != ffmpeg::JobEnd::Finished)
        return QByteArray();
    QFile out(s.destination);
    return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
}

} // namespace

QByteArray PlainOgg()
{
    // A function-local static, so the encoder runs once per process, on the first call. An empty
    // result from a failed encode is kept as well, and every later call returns it.
    static const QByteArray bytes = encoded(DestOgg);
    return bytes;
}

QByteArray PlainWma()
{
    static const QByteArray bytes = encoded(DestWma);
    return bytes;
}

QByteArray ApeItem(const QByteArray &key, const QByteArray &value, quint32 flags)
{
    // The value length, the flags, the key ended by a zero byte, then the value. ApeItem("Title",
    // "Tone") takes 4 + 4 + 5 + 1 + 4 = 18 bytes.
    return Le32(quint32(value.size())) + Le32(flags) + key + '\0' + value;
}

QByteArray ApeTag(const QByteArray &items, quint32 count)
{
    // The header and the footer are 32 bytes each: preamble, version 2000, size, count, flags and
    // 8 zero bytes. The size, items.size() + 32, counts the items and the footer but not the
    // header.
    const auto part = [&](quint32 flags) {
        return "APETAGEX" + Le32(2000) + Le32(quint32(items.size() + 32)) + Le32(count) + Le32(flags)
            + QByteArray(8, '\0');
    };
    // a header, then the items, then the footer
    return part(0xA0000000u) + items + part(0x80000000u);
}

QByteArray Chunk(const char *id, const QByteArray &data)
{
    // The size field holds the data's length without the pad byte. Odd data gets one zero byte
    // appended, so Chunk("INAM", "abc") takes 12 bytes with a size of 3.
    return id + Le32(quint32(data.size())) + data + (data.size() % 2 ? QByteArray(1, '\0') : QByteArray());
}

QByteArray WavWith(const QByteArray &chunks)
{
    QByteArray wav = PlainWav() + chunks;
    // Rewrites the RIFF size at offset 4 as the whole length minus 8, so that the appended chunks
    // count.
    qToLittleEndian<quint32>(quint32(wav.size() - 8), wav.data() + 4);
    return wav;
}

QByteArray InfoList(qint64 count, const QByteArray &text)
{
    // each entry of a name of its own: a reader that looks every new name up among those before it
    // pays for each
    QByteArray entries;
    // Each entry needs an 8-byte chunk header, the text, and at most one pad byte.
    entries.reserve(count * (8 + text.size() + 1));
    for (qint64 i = 0; i < count; ++i) {
        char id[5] = {};
        // Spells i in base 94 over the characters '!' (0x21) to '~', with the last character
        // lowest. i = 0 gives "!!!!" and i = 95 gives !!"". Names stay distinct for i below 94^4 =
        // 78,074,896.
        for (qint64 n = i, k = 3; k >= 0; --k, n /= 94)
            id[k] = char(0x21 + n % 94);
        entries += Chunk(id, text);
    }
    // An INFO list is a LIST chunk whose data begins with the four bytes "INFO".
    return Chunk("LIST", "INFO" + entries);
}

QByteArray CueChunk(qint64 count)
{
    // The point count, then 24 bytes per point. For count 3 the point ids run 3, 2, 1, while the
    // position and sample-offset fields run 0, 1, 2.
    QByteArray points = Le32(quint32(count));
    points.reserve(4 + 24 * count);
    for (qint64 i = 0; i < count; ++i)
        // each point's name below those before it: a reader that looks a new one up among those
        // before it goes through them all
        points += Le32(quint32(count - i)) + Le32(quint32(i)) + "data" + Le32(0) + Le32(0) + Le32(quint32(i));
    return Chunk("cue ", points);
}

// A table-driven 32-bit CRC, taken most significant bit first with no reflection, starting from 0
// with no final XOR. The caller must already have zeroed the page's checksum bytes 22 to 25.
quint32 OggChecksum(const QByteArray &page)
{
    // The table is built once per process. Entry i is i shifted into the top byte, then put
    // through eight shift-and-XOR steps.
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
    // Each byte is XORed with the top byte of crc to pick a table entry, which is then XORed into
    // crc shifted left by 8.
    for (const char c : page)
        crc = (crc << 8) ^ table[((crc >> 24) ^ uchar(c)) & 0xFF];
    return crc;
}

namespace {

// Holds the page header fields this file changes, with the lacing values and the body kept apart.
// The version, sequence number and checksum are not stored: render writes them.
struct OggPage {
    quint8 flags = 0;
    quint64 granule = 0;
    quint32 serial = 0;
    QByteArray lacing, body;
};

// Header bytes: "OggS", version 0, flags at 5, granule at 6, serial at 14, sequence at 18,
// checksum at 22 (zero at first), segment count at 26. The lacing values and the body follow.
QByteArray render(const OggPage &p, quint32 sequence)
{
    QByteArray page = "OggS" + QByteArray(1, '\0') + char(p.flags) + Le64(p.granule) + Le32(p.serial) + Le32(sequence)
        + Le32(0) + char(p.lacing.size()) + p.lacing + p.body;
    // The checksum is computed over the whole page while its field holds zero, then stored in that
    // field.
    qToLittleEndian<quint32>(OggChecksum(page), page.data() + 22);
    return page;
}

// Stops at the first offset that has fewer than 27 bytes left or does not start with "OggS". A
// truncated lacing or body is simply cut short by QByteArray::mid.
QList<OggPage> pagesOf(const QByteArray &file)
{
    QList<OggPage> pages;
    for (qsizetype at = 0; at + 27 <= file.size() && file.mid(at, 4) == "OggS";) {
        OggPage p;
        p.flags = quint8(file.at(at + 5));
        p.granule = qFromLittleEndian<quint64>(file.constData() + at + 6);
        p.serial = qFromLittleEndian<quint32>(file.constData() + at + 14);
        const int segments = uchar(file.at(at + 26));
        p.lacing = file.mid(at + 27, segments);
        qsizetype body = 0;
        for (const char c : p.lacing)
            body += uchar(c);
        p.body = file.mid(at + 27 + segments, body);
        pages += p;
        // The next page starts right after this one's 27-byte header, its lacing values and its
        // body.
        at += 27 + segments + body;
    }
    return pages;
}

// The packets laid out on pages of at most 255 segments, the first page not continued.
QList<OggPage> paginate(const QList<QByteArray> &packets, quint32 serial)
{
    // flush gives a page granule 0 when its last lacing value ended a packet, and all ones
    // otherwise. The next page is marked continued (flag 1) when a packet runs on into it.
    QList<OggPage> pages;
    OggPage page;
    page.serial = serial;
    const auto flush = [&](bool packetEnded, bool nextContinued) {
        page.granule = packetEnded ? 0 : ~quint64(0);
        pages += page;
        page = OggPage();
        page.serial = serial;
        page.flags = nextContinued ? 1 : 0;
    };
    for (const QByteArray &packet : packets) {
        qsizetype at = 0;
        for (;;) {
            // A 600-byte packet gets the lacing values 255, 255, 90. One of exactly 510 bytes gets
            // 255, 255, 0, because a take of 0 is below 255 and ends it. An empty packet gets a
            // single 0.
            const qsizetype take = qMin<qsizetype>(255, packet.size() - at);
            page.lacing += char(take);
            page.body += packet.mid(at, take);
            at += take;
            const bool last = take < 255;
            // A page is closed at 255 lacing values. If its last value ended the packet, the next
            // page does not start as a continuation.
            if (page.lacing.size() == 255)
                flush(last, !last);
            if (last)
                break;
        }
    }
    // A page is only left unflushed after a packet ended on it, so the final page is flushed as
    // ended and not continued.
    if (!page.lacing.isEmpty())
        flush(true, false);
    return pages;
}

// The packets that end on the page, the first of them begun by what the pages before left
// unfinished (`pending`, which keeps what this page leaves).
QList<QByteArray> packetsEnding(const OggPage &page, QByteArray &pending)
{
    // A lacing value below 255 ends a packet, and 255 carries it on. pending takes each segment,
    // so a packet begun on an earlier page is finished here.
    QList<QByteArray> ended;
    qsizetype at = 0;
    for (const char c : page.lacing) {
        pending += page.body.mid(at, uchar(c));
        at += uchar(c);
        if (uchar(c) < 255) {
            ended += pending;
            pending.clear();
        }
    }
    return ended;
}

// The `count` header packets from page `from` on, and the first page of sound behind them; -1 when
// they do not end on a page's end.
qsizetype headerPackets(const QList<OggPage> &pages, qsizetype from, qsizetype count, QList<QByteArray> &packets)
{
    // Succeeds only when exactly count packets have ended by the page where the count is reached
    // and nothing is left pending, that is, when the headers end at a page boundary. It returns
    // the index of the page after that one.
    QByteArray pending;
    for (qsizetype i = from; i < pages.size(); ++i) {
        packets += packetsEnding(pages[i], pending);
        if (packets.size() >= count)
            return packets.size() == count && pending.isEmpty() ? i + 1 : -1;
    }
    return -1;
}

} // namespace

// Like pagesOf, but each page is kept as raw bytes. The bound on the loop keeps lacing reads
// inside the file when the file is truncated.
QList<QByteArray> OggPagesOf(const QByteArray &ogg)
{
    QList<QByteArray> pages;
    for (qsizetype at = 0; at + 27 <= ogg.size() && ogg.mid(at, 4) == "OggS";) {
        const int segments = uchar(ogg.at(at + 26));
        qsizetype size = 27 + segments;
        for (int i = 0; i < segments && at + 27 + i < ogg.size(); ++i)
            size += uchar(ogg.at(at + 27 + i));
        pages += ogg.mid(at, size);
        at += size;
    }
    return pages;
}

// The page is taken by value, so the caller's copy stays as it was. It must hold at least 26
// bytes. The checksum field is zeroed before the sum, as OggChecksum requires.
QByteArray OggPageFlagged(QByteArray page, quint8 flags)
{
    page[5] = char(flags);
    qToLittleEndian<quint32>(0, page.data() + 22);
    qToLittleEndian<quint32>(OggChecksum(page), page.data() + 22);
    return page;
}

// An input with no page gives an empty array. The granule is written as eight bytes at offset 6 of
// the last page.
QByteArray OggWithLastGranule(const QByteArray &ogg, qint64 granule)
{
    QList<QByteArray> pages = OggPagesOf(ogg);
    if (pages.isEmpty())
        return QByteArray();
    QByteArray &page = pages.last();
    qToLittleEndian<qint64>(granule, page.data() + 6);
    qToLittleEndian<quint32>(0, page.data() + 22);
    qToLittleEndian<quint32>(OggChecksum(page), page.data() + 22);
    return pages.join();
}

// Each packet's lacing is its size / 255 values of 255, then its size % 255. A 510-byte packet
// therefore ends with a 0, so that it counts as whole.
QByteArray OggPageOf(const QList<QByteArray> &packets, quint32 serial, quint32 sequence, quint8 flags)
{
    OggPage page;
    page.flags = flags;
    page.serial = serial;
    for (const QByteArray &packet : packets) {
        page.lacing += QByteArray(packet.size() / 255, '\xFF') + char(packet.size() % 255);
        page.body += packet;
    }
    return render(page, sequence);
}

// count one-page streams, each holding the single packet "x", with serials 100, 101 and so on,
// sequence 0 and the first-page flag 2, all placed before the Vorbis file's pages.
QByteArray OggWithStreamsBeside(int count)
{
    QByteArray pages;
    for (int i = 0; i < count; ++i)
        pages += OggPageOf({"x"}, quint32(100 + i), 0, 2);
    return pages + OggWithComments({"TITLE=Tone"});
}

// Flags, granules and bodies are kept. Each page gets the new serial, its index as sequence
// number, and a new checksum.
QByteArray OggWithSerial(const QByteArray &ogg, quint32 serial)
{
    QByteArray file;
    const QList<OggPage> pages = pagesOf(ogg);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        OggPage page = pages[i];
        page.serial = serial;
        file += render(page, quint32(i));
    }
    return file;
}

// Page 0, the identification header page, is kept as it is. headerPackets gathers the comment and
// setup packets from page 1 onward. The old comment packet (packets[0]) is dropped and the setup
// packet (packets[1]) is laid out again behind the new one.
QByteArray OggWithCommentBlock(const QByteArray &block)
{
    const QList<OggPage> pages = pagesOf(PlainOgg());
    if (pages.size() < 3)
        return QByteArray();
    // the setup packet, and the first page of sound behind the header pages
    QList<QByteArray> packets;
    // An empty or untagged encoding fails here or at the size check above, and gives an empty
    // array.
    const qsizetype soundFrom = headerPackets(pages, 1, 2, packets);
    if (soundFrom < 0)
        return QByteArray();
    QList<OggPage> out{pages[0]};
    out += paginate({"\x03vorbis" + block, packets[1]}, pages[0].serial);
    out += pages.mid(soundFrom);
    QByteArray file;
    for (qsizetype i = 0; i < out.size(); ++i)
        file += render(out[i], quint32(i));
    return file;
}

namespace {

// A Vorbis comment block: the vendor, then a count and the comments, each after its length.
QByteArray commentBlock(const QList<QByteArray> &comments, const QByteArray &vendor)
{
    // The vendor's length, the vendor, the comment count, then each comment after its 32-bit
    // length. Vendor "v" with the comment "A=b" gives 4 + 1 + 4 + 4 + 3 = 16 bytes. The reserve
    // leaves room for the one byte that callers append.
    QByteArray block = Le32(quint32(vendor.size())) + vendor + Le32(quint32(comments.size()));
    qsizetype total = block.size();
    for (const QByteArray &c : comments)
        total += 4 + c.size();
    block.reserve(total + 1);
    for (const QByteArray &c : comments)
        block += Le32(quint32(c.size())) + c;
    return block;
}

} // namespace

QByteArray OggWithCommentsAmidSound(const QList<QByteArray> &comments, const QByteArray &vorbis)
{
    // All three headers are read from page 0 on. soundFrom must also be below the page count, so
    // that at least one page of sound exists to keep.
    const QList<OggPage> pages = pagesOf(vorbis.isEmpty() ? PlainOgg() : vorbis);
    QList<QByteArray> headers;
    const qsizetype soundFrom = headerPackets(pages, 0, 3, headers);
    if (soundFrom < 0 || soundFrom >= pages.size())
        return QByteArray();
    // a Vorbis stream may set its comments anew at any packet: one behind the first page of sound
    QList<OggPage> out = pages.mid(0, soundFrom + 1);
    // The appended '\x01' closes the comment packet, as it does in OggWithComments.
    out += paginate({"\x03vorbis" + commentBlock(comments, "Corvane test") + '\x01'}, pages[0].serial);
    out += pages.mid(soundFrom + 1);
    // the stream's last page is the file's last
    for (OggPage &page : out)
        page.flags &= ~quint8(4);
    // out always holds pages up to and including the first sound page, so back() is valid. The
    // last-stream flag 4 is cleared everywhere and set only here.
    out.back().flags |= 4;
    QByteArray file;
    for (qsizetype i = 0; i < out.size(); ++i)
        file += render(out[i], quint32(i));
    return file;
}

QByteArray OggWithComments(const QList<QByteArray> &comments, const QByteArray &vendor)
{
    // Vorbis comment packets end in the byte '\x01'. The Opus version passes the block without it.
    return OggWithCommentBlock(commentBlock(comments, vendor) + '\x01');
}

QByteArray OpusWithCommentBlock(const QByteArray &block)
{
    constexpr quint32 serial = 0x4F707573;
    constexpr quint16 preSkip = 312;
    OggPage head;
    head.flags = 2; // the stream's first page
    head.serial = serial;
    // OpusHead, 19 bytes: version 1, one channel, pre-skip, 48000 Hz input rate, gain 0, mapping
    // family 0.
    head.body = "OpusHead" + QByteArray(1, '\x01') + QByteArray(1, '\x01') + Le16(preSkip) + Le32(48000) + Le16(0)
        + QByteArray(1, '\0');
    // 19 bytes is below 255, so one lacing value holds the whole packet and ends it.
    head.lacing = QByteArray(1, char(head.body.size()));
    QList<OggPage> pages{head};
    pages += paginate({"OpusTags" + block}, serial);
    // fifty packets of 20 ms of silence (CELT, mono) on the last page
    OggPage sound;
    sound.flags = 4;
    sound.serial = serial;
    // Fifty packets of 20 ms make one second, that is 48000 samples. The granule also counts the
    // pre-skip samples, giving 312 + 48000 = 48312.
    sound.granule = preSkip + 48000;
    // Each silent packet is 3 bytes long, so every lacing value is 3 and each one ends a packet.
    sound.lacing = QByteArray(50, '\x03');
    sound.body = QByteArray::fromHex("F8FFFE").repeated(50);
    pages += sound;
    QByteArray file;
    for (qsizetype i = 0; i < pages.size(); ++i)
        file += render(pages[i], quint32(i));
    return file;
}

QByteArray OpusWithComments(const QList<QByteArray> &comments, const QByteArray &vendor)
{
    return OpusWithCommentBlock(commentBlock(comments, vendor));
}

QByteArray AsfObject(const QByteArray &guid, const QByteArray &data)
{
    // The size counts the object's own 16-byte GUID and 8-byte size field as well as the data.
    return guid + Le64(quint64(24 + data.size())) + data;
}

QByteArray AsfExtendedContentGuid()
{
    return QByteArray::fromHex("40A4D0D207E3D21197F000A0C95EA850");
}

QByteArray AsfContentGuid()
{
    return QByteArray::fromHex("3326B2758E66CF11A6D900AA0062CE6C");
}

QByteArray AsfHeaderExtensionGuid()
{
    return QByteArray::fromHex("B503BF5F2EA9CF118EE300C00C205365");
}

QByteArray AsfMetadataLibraryGuid()
{
    return QByteArray::fromHex("941C23449894D149A1411D134E457054");
}

QByteArray AsfMarkerGuid()
{
    return QByteArray::fromHex("01CD87F451A9CF118EE600C00C205365");
}

// Puts a zero byte after each input byte, ending zero included. This is right only for ASCII: "ab"
// gives 61 00 62 00 00 00.
QByteArray Utf16(const QByteArray &ascii)
{
    QByteArray out;
    for (const char c : ascii + '\0')
        out += QByteArray(1, c) + '\0';
    return out;
}

// The name's byte length, the name, value type 0 (text), the value's byte length, the value. Both
// lengths include the closing zero.
QByteArray AsfDescriptor(const QByteArray &name, const QByteArray &value)
{
    const QByteArray n = Utf16(name), v = Utf16(value);
    return Le16(quint16(n.size())) + n + Le16(0) + Le16(quint16(v.size())) + v;
}

QByteArray AsfBinaryDescriptor(const QByteArray &name, const QByteArray &value)
{
    const QByteArray n = Utf16(name);
    return Le16(quint16(n.size())) + n + Le16(1) + Le16(quint16(value.size())) + value;
}

// The header object holds its GUID at 0, its size at 16 and its child count at 24, with the first
// child at 30. The walk stops at a child size below 24, so a damaged size cannot loop forever.
QByteArray WmaWithObject(const QByteArray &object, quint32 objects)
{
    QByteArray wma = PlainWma();
    if (wma.size() < 30)
        return QByteArray();
    const qint64 headerSize = qFromLittleEndian<qint64>(wma.constData() + 16);
    const quint32 before = qFromLittleEndian<quint32>(wma.constData() + 24);
    // the file's size, as its file properties state it, grows with it
    const QByteArray fileProperties = QByteArray::fromHex("A1DCAB8C47A9CF118EE400C00C205365");
    for (qint64 at = 30; at + 24 <= headerSize;) {
        const qint64 size = qFromLittleEndian<qint64>(wma.constData() + at + 16);
        if (size < 24)
            break;
        if (wma.mid(at, 16) == fileProperties)
            qToLittleEndian<quint64>(quint64(wma.size() + object.size()), wma.data() + at + 40);
        at += size;
    }
    // The new objects go right after the last header child, then the header's size and child count
    // are raised to match.
    wma.insert(headerSize, object);
    qToLittleEndian<quint64>(quint64(headerSize + object.size()), wma.data() + 16);
    qToLittleEndian<quint32>(before + objects, wma.data() + 24);
    return wma;
}

QByteArray AsfContentDescription(const QByteArray &title, const QByteArray &author)
{
    const QByteArray t = Utf16(title), a = Utf16(author), none = Utf16("");
    const QByteArray noneSize = Le16(quint16(none.size()));
    return AsfObject(AsfContentGuid(),
                     Le16(quint16(t.size())) + Le16(quint16(a.size())) + noneSize.repeated(3) + t + a
                         + none.repeated(3));
}

QByteArray Synchsafe(quint32 v)
{
    // Seven bits per byte, the top bit always clear: 300 gives 00 00 02 2C. Bits above the 28th
    // are dropped.
    const char b[4] = {char((v >> 21) & 0x7F), char((v >> 14) & 0x7F), char((v >> 7) & 0x7F), char(v & 0x7F)};
    return QByteArray(b, 4);
}

QByteArray Id3Frame(const char *id, const QByteArray &body, int version, quint16 flags)
{
    QByteArray size(4, '\0');
    // Version 4 frame sizes are synchsafe, other versions a plain 32-bit big-endian number. The
    // two flag bytes follow, high byte first.
    if (version == 4)
        size = Synchsafe(quint32(body.size()));
    else
        qToBigEndian<quint32>(quint32(body.size()), size.data());
    return id + size + char(flags >> 8) + char(flags & 0xFF) + body;
}

QByteArray Id3Tag(const QByteArray &frames, int version)
{
    // "ID3", the major version, revision 0, flags 0, then the synchsafe size of the frames alone,
    // without the 10-byte header.
    return "ID3" + QByteArray(1, char(version)) + QByteArray(2, '\0') + Synchsafe(quint32(frames.size())) + frames;
}

QList<QByteArray> Comments(qint64 count, bool oneKey, qint64 valueBytes)
{
    QList<QByteArray> comments;
    comments.reserve(count);
    const QByteArray value(valueBytes, 'v');
    for (qint64 i = 0; i < count; ++i)
        comments += (oneKey ? QByteArray("NOTE") : "K" + QByteArray::number(i)) + '=' + value;
    return comments;
}

QByteArray CoverBytes(qint64 bytes)
{
    QByteArray data(bytes, 'c');
    // Overwrites the first two bytes with FF D8, cut to fit: a 1-byte cover is just FF, and a
    // 0-byte one stays empty.
    data.replace(0, qMin<qint64>(bytes, 2), QByteArray::fromHex("FFD8").left(bytes));
    return data;
}

QByteArray FlacPicture(const QByteArray &mime, const QByteArray &picture)
{
    const auto be = [](quint32 v) {
        QByteArray b(4, '\0');
        qToBigEndian(v, b.data());
        return b;
    };
    // type 3 (front cover), MIME type, description, width, height, depth, colours, the picture
    return be(3) + be(quint32(mime.size())) + mime + be(5) + "cover" + be(1) + be(1) + be(24) + be(0)
        + be(quint32(picture.size())) + picture;
}

QByteArray OggSideBySide(const QList<QByteArray> &files)
{
    QList<QList<OggPage>> streams;
    // Stream i gets serial i + 1 and its pages are numbered from 0 by OggWithSerial.
    for (qsizetype i = 0; i < files.size(); ++i)
        streams += pagesOf(OggWithSerial(files[i], quint32(i + 1)));
    // every stream's first page, then the rest of each stream in turn
    QByteArray out;
    // Every stream's first page goes out before any second page, each with sequence 0. The later
    // pages keep their index within their own stream as their sequence.
    for (const QList<OggPage> &pages : streams)
        out += render(pages.first(), 0);
    for (const QList<OggPage> &pages : streams)
        for (qsizetype i = 1; i < pages.size(); ++i)
            out += render(pages[i], quint32(i));
    return out;
}

QByteArray OggChained(const QList<QByteArray> &files)
{
    QByteArray out;
    // The links are placed end to end, with serials 1, 2 and so on.
    for (qsizetype i = 0; i < files.size(); ++i)
        out += OggWithSerial(files[i], quint32(i + 1));
    return out;
}

QByteArray LongOgg(qint64 bytes)
{
    const QList<OggPage> pages = pagesOf(PlainOgg());
    QList<QByteArray> headers;
    const qsizetype soundFrom = headerPackets(pages, 0, 3, headers);
    if (soundFrom < 0 || soundFrom >= pages.size())
        return QByteArray();
    // what each packet of sound adds depends on its block size and the one before: FFmpeg's
    // parser tells it from the headers
    QByteArray extradata(1, '\x02');
    // The parser's extradata: a byte of 2, the lengths of the first two headers in 255-style
    // lacing, then all three headers. The third header's length follows from the rest.
    for (qsizetype i = 0; i < 2; ++i)
        extradata += QByteArray(headers[i].size() / 255, '\xFF') + char(headers[i].size() % 255);
    extradata += headers[0] + headers[1] + headers[2];
    AVVorbisParseContext *parser =
        av_vorbis_parse_init(reinterpret_cast<const uint8_t *>(extradata.constData()), int(extradata.size()));
    // When the headers cannot be parsed, the result is empty.
    if (!parser)
        return QByteArray();

    QByteArray out;
    for (qsizetype i = 0; i < soundFrom; ++i)
        out += render(pages[i], quint32(i));
    qint64 roundBytes = 0;
    for (qsizetype i = soundFrom; i < pages.size(); ++i)
        roundBytes += 27 + pages[i].lacing.size() + pages[i].body.size();
    // Rounds is the ceiling of what is still needed divided by the bytes of one pass over the
    // sound pages, and at least 1. With 4,000 header bytes, 12,000 per round and bytes = 100,000:
    // (96,000 + 11,999) / 12,000 = 8 rounds, exactly 100,000 bytes.
    const qint64 rounds = qMax<qint64>(1, (bytes - out.size() + roundBytes - 1) / roundBytes);
    out.reserve(out.size() + rounds * roundBytes);
    quint32 sequence = quint32(soundFrom);
    // samples is the running granule over all rounds. trim is how far the plain file's last
    // granule falls short of the count at its last page, and it cuts the final page the same way.
    quint64 samples = 0, trim = 0;
    bool first = true;
    QByteArray pending;
    for (qint64 round = 0; round < rounds; ++round) {
        for (qsizetype i = soundFrom; i < pages.size(); ++i) {
            OggPage page = pages[i];
            const QList<QByteArray> ended = packetsEnding(page, pending);
            for (const QByteArray &packet : ended) {
                const int duration = av_vorbis_parse_frame(
                    parser, reinterpret_cast<const uint8_t *>(packet.constData()), int(packet.size()));
                // the first packet of a stream only primes the decoder
                samples += first ? 0 : quint64(qMax(duration, 0));
                first = false;
            }
            // A page on which no packet ends gets the all-ones granule, and the last-page flag is
            // cleared on every copy.
            page.granule = ended.isEmpty() ? ~quint64(0) : samples;
            page.flags = quint8(page.flags & ~4);
            if (round == 0 && i == pages.size() - 1)
                trim = samples - qMin(samples, pages[i].granule);
            if (round == rounds - 1 && i == pages.size() - 1) {
                // the stream's last page, its sound cut where the plain file's is
                page.flags |= 4;
                page.granule = samples - trim;
            }
            // sequence keeps rising across rounds, and pending carries a packet split across pages
            // into the next round.
            out += render(page, sequence++);
        }
    }
    av_vorbis_parse_free(&parser);
    return out;
}

QByteArray OggWithCover(qint64 pictureBytes, const QByteArray &title, const QByteArray &artist)
{
    return OggWithComments(
        {"TITLE=" + title, "ARTIST=" + artist,
         "METADATA_BLOCK_PICTURE=" + FlacPicture("image/jpeg", CoverBytes(pictureBytes)).toBase64()});
}

// Each value is its own ID3 tag of frames TXXX frames. A frame's body is encoding 0, a base-36
// number unique across all values, a zero byte, then 'v'.
QByteArray WmaWithId3Values(qint64 values, qint64 frames, const QByteArray &title, const QByteArray &artist)
{
    QByteArray descriptors;
    for (qint64 v = 0; v < values; ++v) {
        QByteArray tag;
        for (qint64 i = 0; i < frames; ++i)
            tag += Id3Frame("TXXX", '\0' + QByteArray::number(v * frames + i, 36) + '\0' + 'v');
        descriptors += AsfBinaryDescriptor("ID3", Id3Tag(tag));
    }
    const QByteArray extended = AsfObject(AsfExtendedContentGuid(), Le16(quint16(values)) + descriptors);
    if (title.isEmpty() && artist.isEmpty())
        return WmaWithObject(extended);
    // With a title or an artist, two objects are inserted, so the header's count grows by 2.
    return WmaWithObject(AsfContentDescription(title, artist) + extended, 2);
}

namespace {

QByteArray titleAndArtist(const QByteArray &title, const QByteArray &artist)
{
    return Id3Frame("TIT2", '\x03' + title) + Id3Frame("TPE1", '\x03' + artist);
}

} // namespace

QByteArray Mp3WithEndlessTocs(qint64 bytes)
{
    // TagLib looks for each child's end to the end of the frame
    constexpr qint64 kFrame = 1 << 20;
    QByteArray frames = titleAndArtist("Title", "Artist");
    frames.reserve(bytes + kFrame);
    for (qint64 i = 0; frames.size() < bytes; ++i) {
        // Element id "tocN" ended by a zero, the byte 03, then 255. The 'c' filler that follows
        // holds no zero byte.
        const QByteArray head = "toc" + QByteArray::number(i) + '\0' + '\x03' + '\xFF';
        frames += Id3Frame("CTOC", head + QByteArray(qMin(kFrame, bytes - frames.size()), 'c'));
    }
    return Id3Tag(frames) + PlainMp3();
}

QByteArray Mp3AfterSyncJunk(qint64 pairs, const QByteArray &title)
{
    const QByteArray tag = title.isEmpty() ? QByteArray() : Id3Tag(Id3Frame("TIT2", '\x03' + title));
    // A zero byte, then pairs repeats of FF E2. The tag, when there is one, sits behind the junk,
    // before the frames.
    return '\0' + QByteArray::fromHex("FFE2").repeated(pairs) + tag + PlainMp3();
}

QByteArray Mp3AfterEmptyTags(qint64 count, const QByteArray &title)
{
    // Each Id3Tag(QByteArray()) is a bare 10-byte header of size 0.
    return Id3Tag(Id3Frame("TIT2", '\x03' + title)) + Id3Tag(QByteArray()).repeated(count) + PlainMp3();
}

QByteArray Mp3WithCover(qint64 pictureBytes, const QByteArray &title, const QByteArray &artist)
{
    // Encoding 0, "image/jpeg" and its zero, picture type 3, an empty description (one zero byte):
    // 14 bytes before the picture.
    const QByteArray apic = QByteArray("\0image/jpeg\0\x03\0", 14) + CoverBytes(pictureBytes);
    return Id3Tag(titleAndArtist(title, artist) + Id3Frame("APIC", apic)) + PlainMp3();
}

QByteArray Mp3WithUtf16Title(const QString &title, const QByteArray &artist)
{
    // Encoding 1 and the byte order mark FF FE, then the QString's UTF-16 code units copied as
    // stored, 2 bytes each, with no closing zero.
    QByteArray text = '\x01' + QByteArray::fromHex("FFFE");
    text.append(reinterpret_cast<const char *>(title.utf16()), title.size() * 2);
    return Id3Tag(Id3Frame("TIT2", text) + Id3Frame("TPE1", '\x03' + artist)) + PlainMp3();
}

QByteArray WithEntries(const QByteArray &kind, qint64 entries, const QByteArray &title, const QByteArray &artist)
{
    // filler is entries - 2, never below zero, so entries of 0 or 1 still hold the title and the
    // artist. Any other kind gives an empty array.
    const qint64 filler = qMax<qint64>(entries - 2, 0);
    if (kind == ".mp3") {
        QByteArray items = ApeItem("Title", title) + ApeItem("Artist", artist);
        for (qint64 i = 0; i < filler; ++i)
            items += ApeItem("X" + QByteArray::number(i), "v");
        // The count written is entries itself: 5 means the title, the artist and filler items X0
        // to X2.
        return PlainMp3() + ApeTag(items, quint32(entries));
    }
    if (kind == ".wav") {
        QByteArray list = "INFO" + Chunk("INAM", title) + Chunk("IART", artist);
        for (qint64 i = 0; i < filler; ++i)
            list += Chunk("IXXX", "v");
        return WavWith(Chunk("LIST", list));
    }
    if (kind == ".ogg") {
        QList<QByteArray> comments{"TITLE=" + title, "ARTIST=" + artist};
        for (qint64 i = 0; i < filler; ++i)
            comments += "X" + QByteArray::number(i) + "=v";
        return OggWithComments(comments);
    }
    return QByteArray();
}

namespace {

QByteArray apeNuls(qint64 bytes)
{
    // One APE item, "Comment", whose value is bytes zero bytes.
    return PlainMp3() + ApeTag(ApeItem("Comment", QByteArray(bytes, '\0')), 1);
}

QByteArray manyComments(qint64 count, bool oneKey, qint64 valueBytes)
{
    return OggWithComments(Comments(count, oneKey, valueBytes));
}

QByteArray wmaNames(qint64 count)
{
    QByteArray descriptors;
    for (qint64 i = 0; i < count; ++i)
        descriptors += AsfDescriptor("N" + QByteArray::number(i), "v");
    // The count is written as 16 bits, so 65535 is the most it can state.
    return WmaWithObject(AsfObject(AsfExtendedContentGuid(), Le16(quint16(count)) + descriptors));
}

} // namespace

const QList<Shape> &Shapes()
{
    // Built once. Each captureless lambda converts to the plain function pointer that Shape holds,
    // so a file is made only when its bytes() is called. "info-16m.wav" holds 1,677,721 entries of
    // 10 bytes each (8-byte header, "a", pad), about 16 MB.
    static const QList<Shape> shapes{
        {"ape-nuls-1m.mp3", [] { return apeNuls(1 << 20); }},
        {"ape-nuls-4m.mp3", [] { return apeNuls(4 << 20); }},
        {"ape-nuls-15m.mp3", [] { return apeNuls(15 << 20); }},
        {"ape-items.mp3",
         [] {
             QByteArray items;
             items.reserve(16 << 20);
             // 900,000 items, each 8 bytes plus a key of 2 to 7 characters, its zero and a
             // one-byte value.
             for (int i = 0; i < 900000; ++i)
                 items += ApeItem("K" + QByteArray::number(i), "1");
             return PlainMp3() + ApeTag(items, 900000);
         }},
        {"info-100k.wav", [] { return WavWith(InfoList(100000, "a")); }},
        {"info-16m.wav", [] { return WavWith(InfoList((16 << 20) / 10, "a")); }},
        {"ogg-50k.ogg", [] { return manyComments(50000, false, 3); }},
        {"ogg-16m-one-key.ogg", [] { return manyComments((16 << 20) / 16, true, 4); }},
        {"ogg-16m-keys.ogg", [] { return manyComments((16 << 20) / 16, false, 1); }},
        {"ogg-one-16m.ogg", [] { return manyComments(1, false, 16 << 20); }},
        {"wma-65535-names.wma", [] { return wmaNames(65535); }},
        {"wma-claims-65535.wma",
         [] {
             // 65,535 descriptors claimed in 20 KB
             return WmaWithObject(
                 AsfObject(AsfExtendedContentGuid(), Le16(65535) + AsfDescriptor("Title", "x").repeated(700)));
         }},
        {"wma-names-behind-a-long-value.wma",
         [] {
             // a metadata value longer than FFmpeg reads ends that object for it, not the header:
             // the names behind it are still read
             const QByteArray name = Utf16("WM/Long");
             // The record's fields: two zero 16-bit fields, the name's length, type 1, a 32-bit
             // data length of 70000, the name, then 70000 bytes of 'v'.
             const QByteArray record =
                 Le16(0) + Le16(0) + Le16(quint16(name.size())) + Le16(1) + Le32(70000) + name + QByteArray(70000, 'v');
             QByteArray names;
             for (int i = 0; i < 65535; ++i)
                 names += AsfDescriptor("N" + QByteArray::number(i), "v");
             QByteArray wma = WmaWithObject(AsfObject(AsfMetadataLibraryGuid(), Le16(1) + record)
                                            + AsfObject(AsfExtendedContentGuid(), Le16(65535) + names));
             // WmaWithObject added only its default 1 to the header's object count, but two
             // objects were inserted. This adds the second to the count at offset 24.
             qToLittleEndian<quint32>(qFromLittleEndian<quint32>(wma.constData() + 24) + 1, wma.data() + 24);
             return wma;
         }},
        {"cue-1m.wav", [] { return WavWith(CueChunk(60000)); }},
        {"cue-16m.wav", [] { return WavWith(CueChunk(700000)); }},
    };
    // Callers receive a reference to the one static table.
    return shapes;
}

} // namespace hostile
