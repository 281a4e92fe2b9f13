/*
 * Builds media files in memory whose tags are costly to parse, for tests and a benchmark. An Ogg
 * stream encoded by the ffmpeg program is split into packets by OggPackets, changed or extended,
 * and put back into pages by OggOf, which signs each page with its checksum through oggPage.
 * PngBomb compresses a large plain picture with zlib, and WmaWithAttributes wraps attribute
 * records in an ASF object. Shapes pairs each file name with a lambda that builds the file only
 * when it is called, scaled by its argument.
 */
#include "support/FfmpegShapes.h"

#include "support/ChildProcess.h"
#include "support/HostileFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <zlib.h>

namespace ffmpegshapes {

using hostile::Le16;
using hostile::Le32;
using hostile::Le64;

namespace {

QByteArray oggPage(quint8 flags, qint64 granule, quint32 serial, quint32 sequence, const QByteArray &lacing,
                   const QByteArray &body, quint8 version = 0)
{
    // The zero Le32 is the checksum field, which sits at offset 4+1+1+8+4+4 = 22, the place the
    // next line overwrites.
    QByteArray page = "OggS" + QByteArray(1, char(version)) + char(flags) + Le64(quint64(granule)) + Le32(serial)
        + Le32(sequence) + Le32(0) + char(lacing.size()) + lacing + body;
    // The checksum is taken over the whole page while that field is still zero, so it must come
    // after the body is appended.
    qToLittleEndian<quint32>(hostile::OggChecksum(page), page.data() + 22);
    return page;
}

QByteArray pngChunk(const char *type, const QByteArray &data)
{
    // The CRC covers the type and the data but not the length, and it is written big-endian after
    // them.
    const QByteArray typed = QByteArray(type, 4) + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))),
                          crc.data());
    QByteArray length(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), length.data());
    return length + typed + crc;
}

QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

QByteArray vorbisComments(const QList<QByteArray> &comments)
{
    // A zero length and the comment count come first, then each comment prefixed by its own
    // little-endian length.
    QByteArray block = Le32(0) + Le32(quint32(comments.size()));
    for (const QByteArray &c : comments)
        block += Le32(quint32(c.size())) + c;
    return block;
}

// Comments of a thousand values each: one key ("NOTE") or names that share a long start.
QList<QByteArray> sharedPrefixComments(int count, int prefix)
{
    QList<QByteArray> out;
    // For count 3 and prefix 4 this gives "PPPP0=v", "PPPP1=v" and "PPPP2=v".
    const QByteArray start(prefix, 'P');
    for (int i = 0; i < count; ++i)
        out += start + QByteArray::number(i) + "=v";
    return out;
}

// The pages of an Ogg file, each a page FFmpeg refuses (of another version) holding it whole.
QByteArray insideRefusedPages(const QByteArray &file)
{
    // pages small enough for another page's body
    const QByteArray ogg = OggOf(OggPackets(file), 250);
    QByteArray out;
    quint32 sequence = 0;
    for (qsizetype at = 0; at < ogg.size();) {
        // Byte 26 is the page's segment count. For segments of 255, 255 and 10, the size is 27 + 3
        // + 520 = 550 bytes.
        const int segments = uchar(ogg.at(at + 26));
        qsizetype size = 27 + segments;
        for (int i = 0; i < segments; ++i)
            size += uchar(ogg.at(at + 27 + i));
        const QByteArray inner = ogg.mid(at, size);
        // the inner page as the outer one's body, in segments of 255
        QByteArray lacing(inner.size() / 255, '\xFF');
        // A 550-byte inner page gets the lacing 255, 255, 40. Inner pages of at most 250 segments
        // are at most 27+250+250*255 = 64027 bytes, which needs 252 segments, so it fits one outer
        // page.
        lacing += char(inner.size() % 255);
        // The outer pages carry version 1, granule 0 and no flags, and their sequence number runs
        // across all of them.
        out += oggPage(0, 0, 0xBAD, sequence++, lacing, inner, 1);
        at += size;
    }
    return out;
}

QByteArray tone(const QList<QByteArray> &comments)
{
    return hostile::OggWithComments(comments);
}

QByteArray flacWithCommentBlocks(int blocks)
{
    QList<OggPacket> packets = OggPackets(EncodedOgg("flac", {"title=Tone"}));
    // The new packets go in at index 2, so the stream needs at least its first two packets and one
    // after them.
    if (packets.size() < 3)
        return QByteArray();
    // behind the stream's own comment block: many more, each of a comment
    QList<OggPacket> extra;
    for (int i = 0; i < blocks; ++i) {
        const QByteArray comments = vorbisComments({"A=" + QByteArray::number(i)});
        // The copy keeps packet 1's serial and flags; only its data and granule are replaced.
        OggPacket p = packets[1];
        // A marker byte is followed by the block length in three big-endian bytes, which are
        // be32's last three. A 20-byte block gives 00 00 14.
        p.data = QByteArray(1, '\x04') + be32(quint32(comments.size())).mid(1) + comments;
        p.granule = 0;
        extra += p;
    }
    // Inserting at 2+i keeps the extra blocks in order, and the stream's own later packets move
    // behind them.
    for (int i = 0; i < extra.size(); ++i)
        packets.insert(2 + i, extra[i]);
    return OggOf(packets);
}

} // namespace

QByteArray EncodedOgg(const OggEncoding &e)
{
    // The temporary directory is removed when dir goes out of scope, which happens after the file
    // has been read.
    QTemporaryDir dir;
    if (!dir.isValid())
        return QByteArray();
    const QString out = dir.filePath(QStringLiteral("out.ogg"));
    // every lavfi audio source takes its length and rate by these names
    const QString source = e.source + (e.source.contains(QLatin1Char('=')) ? QLatin1Char(':') : QLatin1Char('='))
        + QStringLiteral("duration=%1:sample_rate=%2").arg(e.seconds).arg(e.rate);
    // The -nostdin option keeps ffmpeg from reading the test's standard input, and the log level
    // leaves only errors on the output.
    QStringList args{QStringLiteral("-nostdin"),
                     QStringLiteral("-loglevel"),
                     QStringLiteral("error"),
                     QStringLiteral("-f"),
                     QStringLiteral("lavfi"),
                     QStringLiteral("-i"),
                     source,
                     QStringLiteral("-ac"),
                     QString::number(e.channels),
                     QStringLiteral("-c:a"),
                     QString::fromLatin1(e.codec)};
    for (const QString &m : e.metadata)
        args << QStringLiteral("-metadata") << m;
    // The muxer arguments come before "-f ogg" and the output path, so they apply to the output
    // file.
    args << e.muxer << QStringLiteral("-f") << QStringLiteral("ogg") << out;
    if (!testenv::RunProgram(QStringLiteral("ffmpeg"), args).Ok())
        return QByteArray();
    QFile file(out);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray EncodedOgg(const char *codec, const QStringList &metadata, double seconds)
{
    OggEncoding e;
    e.codec = codec;
    e.seconds = seconds;
    // Speex is encoded at 16000 Hz, Opus at 48000 Hz, and every other codec at 44100 Hz.
    e.rate = qstrcmp(codec, "libspeex") == 0 ? 16000 : qstrcmp(codec, "libopus") == 0 ? 48000 : 44100;
    e.metadata = metadata;
    return EncodedOgg(e);
}

qint64 OpusSamples(const QByteArray &packet)
{
    if (packet.isEmpty())
        return 0;
    // For a first byte of 0x03, config is 0 and code is 3. The frame is max(480, 960*0) = 480, and
    // a second byte of 0x05 then gives 480*5 = 2400 samples.
    const int config = uchar(packet.at(0)) >> 3, code = uchar(packet.at(0)) & 3;
    const int frame = config < 12 ? qMax(480, 960 * (config & 3))
        : config < 16             ? 480 << (config & 1)
                                  : 120 << (config & 3);
    // Code 0 holds one frame and codes 1 and 2 hold two. Code 3 takes the frame count from the low
    // six bits of the second byte, or gives 0 when that byte is missing.
    return qint64(frame) * (code == 0 ? 1 : code < 3 ? 2 : packet.size() > 1 ? uchar(packet.at(1)) & 0x3F : 0);
}

QList<OggPacket> OggPackets(const QByteArray &ogg)
{
    QList<OggPacket> packets;
    // A packet that runs over a page end stays in pending under its serial. The started map makes
    // only the first packet completed on each serial count as first.
    QMap<quint32, QByteArray> pending;
    QMap<quint32, bool> started;
    // Parsing stops at the first place that is not a capture pattern or has fewer than 27 bytes
    // left; checksums are not verified.
    for (qsizetype at = 0; at + 27 <= ogg.size() && ogg.mid(at, 4) == "OggS";) {
        const quint8 flags = quint8(ogg.at(at + 5));
        const qint64 granule = qFromLittleEndian<qint64>(ogg.constData() + at + 6);
        const quint32 serial = qFromLittleEndian<quint32>(ogg.constData() + at + 14);
        const int segments = uchar(ogg.at(at + 26));
        qsizetype body = at + 27 + segments;
        for (int i = 0; i < segments; ++i) {
            const int length = uchar(ogg.at(at + 27 + i));
            pending[serial] += ogg.mid(body, length);
            body += length;
            // A segment shorter than 255 ends a packet, which takes the granule of the page it
            // ends on. Segments of 255 carry on, if need be into the next page.
            if (length < 255) {
                OggPacket p;
                p.serial = serial;
                p.data = pending.take(serial);
                p.granule = granule;
                p.first = !started.value(serial);
                started[serial] = true;
                packets += p;
            }
        }
        // Flag bit 4 is the one OggOf sets for p.last; it marks the newest packet of that serial
        // as its stream's last.
        if (flags & 4) {
            for (int i = int(packets.size()) - 1; i >= 0; --i) {
                if (packets[i].serial == serial) {
                    packets[i].last = true;
                    break;
                }
            }
        }
        at = body;
    }
    return packets;
}

QByteArray OggOf(const QList<OggPacket> &packets, int segmentsPerPage)
{
    QByteArray out;
    QMap<quint32, quint32> sequence;
    for (const OggPacket &p : packets) {
        // pages for the packet alone, the last of them carrying its granule position
        QByteArray lacing(p.data.size() / 255, '\xFF');
        lacing += char(p.data.size() % 255);
        qsizetype body = 0;
        // With two segments per page, a 600-byte packet (255, 255, 90) takes one page for the
        // first two segments and a second page for the 90.
        for (qsizetype segment = 0; segment < lacing.size(); segment += segmentsPerPage) {
            const QByteArray pageLacing = lacing.mid(segment, segmentsPerPage);
            qsizetype bytes = 0;
            for (const char c : pageLacing)
                bytes += uchar(c);
            const bool lastPage = segment + segmentsPerPage >= lacing.size();
            const quint8 flags =
                quint8((segment > 0 ? 1 : 0) | (p.first && segment == 0 ? 2 : 0) | (p.last && lastPage ? 4 : 0));
            // Pages on which the packet does not end get granule -1, and sequence numbers are
            // counted for each serial on its own.
            out += oggPage(flags, lastPage ? p.granule : -1, p.serial, sequence[p.serial]++, pageLacing,
                           p.data.mid(body, bytes));
            body += bytes;
        }
    }
    return out;
}

QByteArray PngBomb(int width, int height)
{
    // Zero-initialising the stream leaves zlib's allocation callbacks null, so zlib uses its
    // default allocator; deflate runs at level 9.
    z_stream z{};
    deflateInit(&z, 9);
    QByteArray compressed;
    // At width 8000 a row is 8001 zero bytes, so height 8000 gives about 64 MB before compression.
    const QByteArray row(width + 1, '\0'); // filter byte, then black
    QByteArray chunk(1 << 16, '\0');
    for (int y = 0; y < height; ++y) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
        z.avail_in = uInt(row.size());
        // Only the last row finishes the stream; earlier rows let zlib keep building its output.
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        int result = Z_OK;
        do {
            z.next_out = reinterpret_cast<Bytef *>(chunk.data());
            z.avail_out = uInt(chunk.size());
            result = deflate(&z, flush);
            compressed.append(chunk.constData(), chunk.size() - int(z.avail_out));
        } while (z.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END && result != Z_STREAM_ERROR));
    }
    deflateEnd(&z);
    const QByteArray header = be32(quint32(width)) + be32(quint32(height)) + QByteArray::fromHex("0800000000");
    return QByteArray::fromHex("89504E470D0A1A0A") + pngChunk("IHDR", header) + pngChunk("IDAT", compressed)
        + pngChunk("IEND", QByteArray());
}

QByteArray WmaPicture(const QByteArray &mime, const QByteArray &picture)
{
    // The picture's length goes in a 32-bit little-endian field, and the MIME type and an empty
    // string are written as UTF-16 between the first byte and the picture.
    return QByteArray(1, '\x03') + Le32(quint32(picture.size())) + hostile::Utf16(mime) + hostile::Utf16("") + picture;
}

QByteArray WmaWithAttributes(const QList<AsfAttribute> &attributes)
{
    QByteArray records;
    for (const AsfAttribute &a : attributes)
        records += Le16(quint16(a.name.size())) + a.name + Le16(a.type) + Le16(quint16(a.value.size())) + a.value;
    return hostile::WmaWithObject(
        hostile::AsfObject(hostile::AsfExtendedContentGuid(), Le16(quint16(attributes.size())) + records));
}

QList<Shape> Shapes(int scale)
{
    // Any scale below 1 builds the smallest files.
    const int k = qMax(scale, 1);
    const QString title = QStringLiteral("Tone");
    // Each lambda captures k by value, so the list is cheap to make and each file is built only
    // when its bytes are asked for.
    return {
        // a zero byte before an Ogg file: FFmpeg, led by the name, finds the first page itself
        {QStringLiteral("junk-byte.ogg"),
         [k] {
             return QByteArray(1, '\0')
                 + tone(hostile::Comments(4090, true, 245 * k) + QList<QByteArray>{"TITLE=Tone"});
         },
         k == 1 ? title : QString()},
        // pages FFmpeg refuses, whose bodies hold the pages of an Ogg file of costly comments
        {QStringLiteral("refused-pages.ogg"),
         [k] { return insideRefusedPages(tone(hostile::Comments(4090, true, 245 * k))) + hostile::PlainOgg(); },
         QString()},
        // WMA attributes named "ID3", a zero, and more: FFmpeg's name ends at the zero
        {QStringLiteral("id3-nul-name.wma"),
         [k] {
             QList<AsfAttribute> attributes;
             // The attributes number 4*k, each an ID3 tag of 3000 TXXX frames. Names are v*3000+i
             // in base 36, so they never repeat: v=1 and i=0 give "2bc".
             for (int v = 0; v < 4 * k; ++v) {
                 QByteArray frames;
                 for (int i = 0; i < 3000; ++i)
                     frames += hostile::Id3Frame("TXXX", '\0' + QByteArray::number(v * 3000 + i, 36) + '\0' + 'v');
                 attributes +=
                     {hostile::Utf16(QByteArray("ID3\0x", 5) + QByteArray::number(v)), 1, hostile::Id3Tag(frames)};
             }
             return WmaWithAttributes(attributes);
         },
         QString()},
        // Vorbis comment names with a zero inside: one name to FFmpeg, whose values it joins
        {QStringLiteral("nul-names.ogg"),
         [k] {
             QList<QByteArray> comments{"TITLE=Tone"};
             for (int i = 0; i < 4000 * k; ++i)
                 comments += QByteArray("K\0", 2) + QByteArray::number(i) + '=' + QByteArray(240, 'v');
             return tone(comments);
         },
         k == 1 ? title : QString()},
        // empty "ID3" attributes: after each, FFmpeg rebuilt its whole dictionary
        {QStringLiteral("empty-id3.wma"),
         [k] {
             // All 1000*k attributes are identical: the name "ID3", type 1 and an empty value.
             return WmaWithAttributes(QList<AsfAttribute>(1000 * k, {hostile::Utf16("ID3"), 1, QByteArray()}));
         },
         QString()},
        // names that share a long start, each compared with every one before it
        {QStringLiteral("shared-prefix.ogg"), [k] { return tone(sharedPrefixComments(1000 * k, 4000)); }, QString()},
        {QStringLiteral("shared-prefix.wma"),
         [k] {
             QList<AsfAttribute> attributes;
             // The attribute count is written as 16 bits, so it is capped at 65535.
             for (int i = 0; i < qMin(120 * k, 65535); ++i)
                 attributes += {hostile::Utf16(QByteArray(30000, 'P') + QByteArray::number(i)), 0, hostile::Utf16("v")};
             return WmaWithAttributes(attributes);
         },
         QString()},
        {QStringLiteral("shared-prefix-id3.wma"),
         [k] {
             QList<AsfAttribute> attributes;
             // These 16 tags of 240 frames each do not grow with the scale.
             for (int v = 0; v < 16; ++v) {
                 QByteArray frames;
                 for (int i = 0; i < 240; ++i)
                     frames += hostile::Id3Frame(
                         "TXXX", '\0' + QByteArray(230, 'P') + QByteArray::number(v * 240 + i) + '\0' + 'v');
                 attributes += {hostile::Utf16("ID3"), 1, hostile::Id3Tag(frames)};
             }
             return WmaWithAttributes(attributes);
         },
         QString()},
        // FLAC in Ogg with thousands of comment blocks: FFmpeg converted its dictionary at each
        {QStringLiteral("flac-blocks.ogg"), [k] { return flacWithCommentBlocks(10000 * k); }, title},
        // covers that are PNG pictures of millions of pixels in a few kilobytes
        {QStringLiteral("png-bomb.ogg"),
         [k] {
             // The picture's side grows with k, so its raw size grows with k squared while its
             // compressed size stays small.
             const QByteArray png = PngBomb(8000 * k, 8000 * k);
             return tone({"TITLE=Tone", "METADATA_BLOCK_PICTURE=" + hostile::FlacPicture("image/png", png).toBase64()});
         },
         title},
        {QStringLiteral("png-bomb.opus"),
         [k] {
             const QByteArray png = PngBomb(8000 * k, 8000 * k);
             // It carries the same picture comment as the Ogg shape, in an Opus stream built by
             // hostile::OpusWithComments.
             return hostile::OpusWithComments(
                 {"TITLE=Tone", "METADATA_BLOCK_PICTURE=" + hostile::FlacPicture("image/png", png).toBase64()});
         },
         title},
        {QStringLiteral("png-bomb.wma"),
         [] {
             // an attribute's value holds at most 64 KB
             return WmaWithAttributes(
                 {{hostile::Utf16("WM/Picture"), 1, WmaPicture("image/png", PngBomb(7000, 7000))}});
         },
         QString()},
        // links of thousands of comments each
        {QStringLiteral("chained-comments.ogg"),
         [k] {
             // One link is built once, and OggChained puts four copies of it one after another.
             const QByteArray link = tone(hostile::Comments(2000, false, 100 * k) + QList<QByteArray>{"TITLE=Tone"});
             return hostile::OggChained({link, link, link, link});
         },
         title},
    };
}

} // namespace ffmpegshapes
