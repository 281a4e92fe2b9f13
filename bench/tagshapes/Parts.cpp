/*
 * Builds the byte pieces that compositions are assembled from. These include ID3v2 frames and tags
 * of versions 2.2 to 2.4, shaped by an Id3Form's version, text encoding, compression and
 * unsynchronisation. They also include APE items, RIFF INFO chunks, Vorbis comments, FLAC-in-Ogg
 * streams, ASF objects and records, and Ogg pages rearranged or wrapped. Id3Frame turns a body
 * into a frame of the form's version, and Id3Tag wraps frames into a tag. A few builders write
 * frames directly so that an odd shape survives. FlacOgg keeps its encoded packets and PngBombOf
 * its images for the whole run, so they are made only once.
 */
#include "Parts.h"

#include "engines/taggate/OggPages.h"
#include "support/FfmpegShapes.h"
#include "support/HostileFiles.h"
#include "tags/TagTestSupport.h"

#include <QHash>
#include <QMap>
#include <QtEndian>

#include <mutex>

namespace tagshapes {

using hostile::Le16;
using hostile::Le32;
using tagtest::BigEndian;

namespace {

// Gives the three-character version 2.2 ID for a longer ID. An ID outside the table is cut to its
// first three characters, so "PRIV" becomes "PRI" and "CTOC" becomes "CTO".
QByteArray id22(const QByteArray &id)
{
    static const QHash<QByteArray, QByteArray> ids{{"TIT2", "TT2"}, {"TPE1", "TP1"}, {"TIT3", "TT3"},
                                                   {"TEXT", "TXT"}, {"TXXX", "TXX"}, {"COMM", "COM"},
                                                   {"APIC", "PIC"}, {"USLT", "ULT"}, {"TCOM", "TCM"}};
    return ids.value(id, id.left(3));
}

// Encoding 1 goes through tagtest::Utf16. Encoding 2 puts a zero byte before each character,
// giving big-endian 16-bit units. Encodings 0 and 3 keep the bytes, since Latin-1 and UTF-8 agree
// on ASCII.
QByteArray encoded(int encoding, const QByteArray &ascii)
{
    switch (encoding) {
    case 1: return tagtest::Utf16(QString::fromLatin1(ascii));
    case 2: {
        QByteArray out;
        out.reserve(2 * ascii.size());
        for (const char c : ascii)
            out += '\0', out += c;
        return out;
    }
    default: return ascii;
    }
}

// Two zero bytes for the 16-bit encodings 1 and 2 and one for the others, matching CharBytes.
QByteArray terminator(int encoding)
{
    return QByteArray(encoding == 1 || encoding == 2 ? 2 : 1, '\0');
}

// An ID3v2 ID of capitals and digits for a number.
QByteArray idOf(qint64 n, int length)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray id(length, 'X');
    // The first character stays 'X' and the rest are base-36 digits, least significant last: n =
    // 37 at length 4 gives "XABB". IDs repeat after 36^(length-1) numbers, which is 1296 for three
    // characters.
    for (int k = length - 1; k >= 1; --k, n /= 36)
        id[k] = digits[n % 36];
    return id;
}

// The parts of a chapter frame before its sub-frames: its element ID and its times.
QByteArray chapterHead(const QByteArray &element, qint64 i)
{
    // The start and end times are i*1000 and i*1000+1000, big-endian, so the chapters follow one
    // another. Eight FF bytes fill the two offset fields.
    return element + '\0' + BigEndian(quint32(i * 1000), 4) + BigEndian(quint32(i * 1000 + 1000), 4)
        + QByteArray(8, '\xFF');
}

} // namespace

// Indexes 0 to 3 match an ID3 text frame's encoding byte; any other index gives an empty string.
QString EncodingName(int encoding)
{
    return QStringList{"Latin-1", "UTF-16", "UTF-16BE", "UTF-8"}.value(encoding);
}

qint64 CharBytes(int encoding)
{
    return encoding == 1 || encoding == 2 ? 2 : 1;
}

QByteArray Id3Frame(const Id3Form &form, const QByteArray &id, const QByteArray &body, bool compressible)
{
    // a version 2.2 frame's size has 24 bits
    if (form.version == 2)
        return tagtest::Frame22(id22(id), body.left(0xFFFFFF));
    quint16 flags = 0;
    QByteArray data = body;
    if (compressible && form.compress) {
        // Version 2.3 marks compression with 0x0080 and a plain 4-byte uncompressed size. Version
        // 2.4 sets 0x0009 and gives a sync-safe size. Either size counts the body before
        // compression.
        flags = form.version == 3 ? 0x0080 : 0x0009;
        data = (form.version == 3 ? BigEndian(quint32(body.size()), 4) : tagtest::SyncSafe(quint32(body.size())))
            + tagtest::Zlib(body);
    }
    // Version 2.4 unsynchronises each frame after compression. Earlier versions unsynchronise the
    // whole tag in Id3Tag instead.
    if (form.version == 4 && form.unsync) {
        flags |= 0x0002;
        data = tagtest::Unsynchronised(data);
    }
    return tagtest::Frame(id, data, form.version, flags);
}

// The body is the encoding byte, then the text, with no terminator.
QByteArray TextFrame(const Id3Form &form, const QByteArray &id, const QByteArray &text, bool compressible)
{
    return Id3Frame(form, id, char(form.encoding) + encoded(form.encoding, text), compressible);
}

QByteArray Id3Tag(const Id3Form &form, const QByteArray &frames, qint64 padding)
{
    // Before version 2.4, unsynchronisation covers all frames and sets the header flag 0x80. In
    // 2.4 the frames arrive already unsynchronised, and the flag is set only when tagUnsyncFlag
    // asks for it.
    const bool whole = form.unsync && form.version < 4;
    const quint8 flags = whole || (form.unsync && form.tagUnsyncFlag) ? 0x80 : 0;
    return tagtest::Tag(whole ? tagtest::Unsynchronised(frames) : frames, form.version, int(padding), flags);
}

// Kind 0 is a title frame with an empty body. Kind 1 has a lowercase ID and kind 2 an ID with a
// punctuation mark; both carry encoding 0 and "ab". The frame is written directly, with no
// compression or unsynchronisation. The kind must be 0, 1 or 2.
QByteArray OddFrame(const Id3Form &form, int kind)
{
    const QByteArray body = kind == 0 ? QByteArray() : QByteArray("\0ab", 3);
    if (form.version == 2)
        return tagtest::Frame22(QList<QByteArray>{"TT2", "tt2", "T!2"}.at(kind), body);
    return tagtest::Frame(QList<QByteArray>{"TIT2", "tit2", "T!T2"}.at(kind), body, form.version);
}

// Names the kinds of Id3Entries, in its order.
QString EntryKindName(int kind)
{
    return QStringList{"tiny TIT3 frames",        "TXXX of distinct descriptions",
                       "TXXX of one description", "COMM of distinct descriptions",
                       "frames of distinct IDs",  "values in one TCOM"}
        .value(kind);
}

// Each of the n entries holds TextOf(valueBytes) in the form's encoding. The prefix goes into the
// descriptions of kinds 1 and 3, so that entries from different calls keep distinct descriptions.
QByteArray Id3Entries(const Id3Form &form, int kind, qint64 n, qint64 valueBytes, const QByteArray &prefix)
{
    const QByteArray value = TextOf(valueBytes), enc(1, char(form.encoding));
    const QByteArray term = terminator(form.encoding), text = encoded(form.encoding, value);
    QByteArray out;
    // Kind 5 is a single frame whose values are separated by terminators. For n = 3 that is text,
    // term, text, term, text, with no terminator after the last.
    if (kind == 5) {
        QByteArray values;
        values.reserve(n * (text.size() + term.size()));
        for (qint64 i = 0; i < n; ++i)
            values += (i ? term : QByteArray()) + text;
        return Id3Frame(form, "TCOM", enc + values);
    }
    out.reserve(n * (16 + text.size() + prefix.size()));
    for (qint64 i = 0; i < n; ++i) {
        const QByteArray number = prefix + QByteArray::number(i);
        switch (kind) {
        case 0: out += Id3Frame(form, "TIT3", enc + text); break;
        case 1: out += Id3Frame(form, "TXXX", enc + encoded(form.encoding, "D" + number) + term + text); break;
        case 2: out += Id3Frame(form, "TXXX", enc + encoded(form.encoding, "NOTE") + term + text); break;
        case 3: out += Id3Frame(form, "COMM", enc + "eng" + encoded(form.encoding, "C" + number) + term + text); break;
        // Kind 4, and any higher kind, gives each frame its own idOf ID. Version 2.2 takes
        // three-character IDs directly, bypassing id22, so distinct IDs hold for 1296 frames there
        // and 46656 otherwise.
        default:
            out +=
                form.version == 2 ? tagtest::Frame22(idOf(i, 3), enc + text) : Id3Frame(form, idOf(i, 4), enc + text);
            break;
        }
    }
    return out;
}

QString LargeKindName(int kind)
{
    return QStringList{"TXXX value", "comment", "lyrics frame", "text frame (TEXT)"}.value(kind);
}

// The frame holds `chars` characters, which is 2 * chars text bytes in the 16-bit encodings, and
// may be compressed. COMM and USLT carry the language "eng" and an empty description.
QByteArray LargeText(const Id3Form &form, int kind, qint64 chars)
{
    const QByteArray enc(1, char(form.encoding)), term = terminator(form.encoding);
    const QByteArray text = encoded(form.encoding, TextOf(chars));
    switch (kind) {
    case 0: return Id3Frame(form, "TXXX", enc + encoded(form.encoding, "LONG") + term + text, true);
    case 1: return Id3Frame(form, "COMM", enc + "eng" + term + text, true);
    case 2: return Id3Frame(form, "USLT", enc + "eng" + term + text, true);
    default: return Id3Frame(form, "TEXT", enc + text, true);
    }
}

QByteArray Id3Pictures(const Id3Form &form, qint64 n, const QByteArray &data)
{
    const QByteArray enc(1, char(form.encoding)), term = terminator(form.encoding);
    QByteArray out;
    out.reserve(n * (data.size() + 40));
    for (qint64 i = 0; i < n; ++i) {
        const QByteArray description = encoded(form.encoding, "P" + QByteArray::number(i)) + term;
        // The first picture is type 3 and the rest type 0. The descriptions "P0", "P1" and so on
        // keep the frames distinct.
        const QByteArray type(1, i == 0 ? '\x03' : '\x00');
        // Version 2.2 names the image format in three characters with no terminator; later
        // versions give a zero-terminated MIME type.
        out += form.version == 2 ? Id3Frame(form, "APIC", enc + "JPG" + type + description + data)
                                 : Id3Frame(form, "APIC", enc + "image/jpeg" + '\0' + type + description + data);
    }
    return out;
}

// Each body is max(bytes, 8) bytes long: for bytes = 1000, a seven-byte owner and 993 zeros.
QByteArray PrivateFrames(const Id3Form &form, qint64 n, qint64 bytes)
{
    // an owner, then zeros: a few bytes compressed
    const QByteArray body = "corvane" + QByteArray(qMax<qint64>(1, bytes - 7), '\0');
    QByteArray out;
    for (qint64 i = 0; i < n; ++i)
        out += Id3Frame(form, "PRIV", body, true);
    return out;
}

QByteArray TableOfChapters(const Id3Form &form, qint64 n, int depth)
{
    // The entry count is one byte, so at most 255 chapters are listed. With a larger n, the
    // further CHAP frames are in the tag but not in the table.
    const qint64 listed = qMin<qint64>(n, 255);
    QByteArray children;
    for (qint64 i = 0; i < listed; ++i)
        children += "c" + QByteArray::number(i) + '\0';
    QByteArray out =
        Id3Frame(form, "CTOC",
                 "toc" + QByteArray(1, '\0') + '\x03' + char(listed) + children + TextFrame(form, "TIT2", "Contents"));
    for (qint64 i = 0; i < n; ++i) {
        const QByteArray element = "c" + QByteArray::number(i);
        QByteArray inner = TextFrame(form, "TIT2", "Chapter " + QByteArray::number(i));
        // Above depth 1, each chapter holds one more CHAP, "c<i>n", with the same times.
        if (depth > 1)
            inner += Id3Frame(form, "CHAP", chapterHead(element + "n", i) + TextFrame(form, "TIT2", "Part"));
        out += Id3Frame(form, "CHAP", chapterHead(element, i) + inner);
    }
    return out;
}

// Each CTOC's flags byte is 0x01 and its count byte claims 255 children. It holds three delimited
// IDs and then `body` 'c' bytes with no terminator, or only that run when undelimited. The run is
// at least one byte long.
QByteArray ClaimingTocs(const Id3Form &form, qint64 n, qint64 body, bool undelimited)
{
    const QByteArray children =
        (undelimited ? QByteArray() : QByteArray("a\0b\0c\0", 6)) + QByteArray(qMax<qint64>(1, body), 'c');
    QByteArray out;
    out.reserve(n * (children.size() + 24));
    for (qint64 i = 0; i < n; ++i)
        out += Id3Frame(form, "CTOC", "t" + QByteArray::number(i) + '\0' + '\x01' + '\xFF' + children);
    return out;
}

// Nests n CHAP frames, each the last content of the one before, with a TIT2 "deep" at the bottom.
// The headers are written by hand with zero flags, so each size can cover the whole nest below it.
QByteArray DeepChapters(const Id3Form &form, qint64 n)
{
    // written from the outside in: each chapter's last sub-frame is the next chapter
    const QByteArray inner = tagtest::Frame("TIT2", QByteArray("\0deep", 5), form.version);
    const QByteArray head = chapterHead("c", 0);
    QByteArray out;
    out.reserve(n * (10 + head.size()) + inner.size());
    for (qint64 i = 0; i < n; ++i) {
        // Frame i holds its own head, the n - i - 1 deeper frames with their 10-byte headers and
        // heads, and the innermost TIT2. For n = 2, the outer size is 2 heads + 10 + inner and the
        // inner size is 1 head + inner.
        const qint64 size = (n - i) * head.size() + (n - i - 1) * 10 + inner.size();
        // The size is sync-safe in version 2.4 and plain big-endian otherwise.
        const QByteArray sizeBytes = form.version == 4 ? tagtest::SyncSafe(quint32(size)) : BigEndian(quint32(size), 4);
        out += "CHAP" + sizeBytes + QByteArray(2, '\0') + head;
    }
    return out + inner;
}

QString JunkKindName(int kind)
{
    return QStringList{"a zero byte then FF E2 pairs", "FF E2 pairs", "zero bytes"}.value(kind);
}

// Always exactly n bytes. For example, kind 0 with n = 4 gives 00 FF E2 FF.
QByteArray Junk(int kind, qint64 n)
{
    if (kind == 2)
        return QByteArray(n, '\0');
    const QByteArray first = kind == 0 ? QByteArray(1, '\0') : QByteArray();
    return (first + QByteArray("\xFF\xE2", 2).repeated((n + 1) / 2)).left(n);
}

// n tags back to back, all version 2.4, each holding one TIT3 "ab" frame or no frame.
QByteArray TagsInARow(qint64 n, bool tiny)
{
    Id3Form form;
    form.version = 4;
    const QByteArray tag = tiny ? Id3Tag(form, TextFrame(form, "TIT3", "ab")) : Id3Tag(form, QByteArray());
    return tag.repeated(n);
}

// 128 bytes: "TAG", then 30-byte title, artist and album fields, a 4-byte year, a 30-byte comment
// and genre byte FF. Each field is cut or zero-padded to its width.
QByteArray Id3v1(const QByteArray &title)
{
    const auto field = [](const QByteArray &text, int size) { return text.left(size).leftJustified(size, '\0'); };
    return "TAG" + field(title, 30) + field("Composer of shapes", 30) + field("", 30) + field("2024", 4) + field("", 30)
        + '\xFF';
}

// Exactly n bytes of the 27-byte phrase repeated. For n = 30 it is repeated twice and cut to 30; n
// = 0 gives an empty array.
QByteArray TextOf(qint64 n)
{
    static const QByteArray words("lorem ipsum dolor sit amet ");
    return words.repeated(n / words.size() + 1).left(n);
}

// n items with the same value, keyed "Key0", "Key1" and so on, or all "Note".
QByteArray ApeItems(qint64 n, qint64 valueBytes, bool oneKey)
{
    const QByteArray value = TextOf(valueBytes);
    QByteArray out;
    out.reserve(n * (valueBytes + 20));
    for (qint64 i = 0; i < n; ++i)
        out += hostile::ApeItem(oneKey ? QByteArray("Note") : "Key" + QByteArray::number(i), value);
    return out;
}

QByteArray InfoEntries(qint64 n, qint64 valueBytes, bool oneId)
{
    const QByteArray value = TextOf(valueBytes);
    // Every chunk shares the ID ICMT and the value.
    if (oneId)
        return hostile::Chunk("ICMT", value).repeated(n);
    // the list of entries of names of their own, without its "LIST" and "INFO"
    return hostile::InfoList(n, value).mid(12);
}

// Names are "K0", "K1" and so on, or all "COMMENT".
QList<QByteArray> VorbisComments(qint64 n, qint64 valueBytes, bool oneKey)
{
    const QByteArray value = TextOf(valueBytes);
    QList<QByteArray> out;
    out.reserve(n);
    for (qint64 i = 0; i < n; ++i)
        out += (oneKey ? QByteArray("COMMENT") : "K" + QByteArray::number(i)) + '=' + value;
    return out;
}

// The body of a FLAC picture block, without its block header. It holds type 3, the MIME type and
// "Cover", each after its length, then zero width, height, depth and colour count, then the data
// length and data, all big-endian.
QByteArray FlacPicture(const QByteArray &data)
{
    const auto be = [](qint64 v) { return BigEndian(quint32(v), 4); };
    return be(3) + be(10) + "image/jpeg" + be(5) + "Cover" + be(0) + be(0) + be(0) + be(0) + be(data.size()) + data;
}

// Chains `links` groups one after another, each group made of `streams` copies of the stream side
// by side. One stream in one link returns the input as it is.
QByteArray OggLinks(const QByteArray &ogg, qint64 streams, qint64 links)
{
    if (streams <= 1 && links <= 1)
        return ogg;
    QByteArray out;
    out.reserve(ogg.size() * streams * links);
    // Serials count up from 0x1000 across all links, so no two streams share one.
    quint32 serial = 0x1000;
    for (qint64 link = 0; link < links; ++link) {
        // every stream's first page, then the rest of each in turn
        QList<QList<QByteArray>> side;
        for (qint64 s = 0; s < streams; ++s)
            side += hostile::OggPagesOf(hostile::OggWithSerial(ogg, serial++));
        // Pages after the first go stream by stream, not interleaved.
        for (const QList<QByteArray> &pages : side)
            out += pages.value(0);
        for (const QList<QByteArray> &pages : side)
            for (qsizetype i = 1; i < pages.size(); ++i)
                out += pages.at(i);
    }
    return out;
}

// Gives "prefix0=value", "prefix1=value" and so on. zeroAfter puts a zero byte inside each name,
// between the prefix and the number.
QList<QByteArray> PrefixComments(qint64 n, const QByteArray &prefix, bool zeroAfter, const QByteArray &value)
{
    const QByteArray start = zeroAfter ? prefix + '\0' : prefix;
    QList<QByteArray> out;
    out.reserve(n);
    for (qint64 i = 0; i < n; ++i)
        out += start + QByteArray::number(i) + '=' + value;
    return out;
}

// The comment metadata block is replaced by one holding the comments, followed by `blocks` more
// blocks of a single "A=i" each. It returns an empty array when encoding gave fewer than three
// packets or an empty second one.
QByteArray FlacOgg(const QList<QByteArray> &comments, qint64 blocks)
{
    // encoded once a run; its comment block is made anew
    static const QList<ffmpegshapes::OggPacket> encoded =
        ffmpegshapes::OggPackets(ffmpegshapes::EncodedOgg("flac", {}, 0.5));
    if (encoded.size() < 3 || encoded[1].data.isEmpty())
        return QByteArray();
    QList<ffmpegshapes::OggPacket> packets = encoded;
    // The high bit of the encoded comment block's first byte marks the last metadata block; it
    // moves to whichever block ends up last.
    const char last = char(encoded[1].data.at(0) & 0x80);
    // a VORBIS_COMMENT metadata block: its type, its length in three bytes, a Vorbis comment block
    const auto block = [](const QList<QByteArray> &list, char flags) {
        QByteArray body = Le32(6) + "Shapes" + Le32(quint32(list.size()));
        for (const QByteArray &c : list)
            body += Le32(quint32(c.size())) + c;
        return char(flags | 4) + BigEndian(quint32(body.size()), 3) + body;
    };
    // With blocks = 2, this block drops the flag, packets are inserted at positions 2 and 3, and
    // only the one at 3 carries it.
    packets[1].data = block(comments, blocks > 0 ? 0 : last);
    for (qint64 i = 0; i < blocks; ++i) {
        ffmpegshapes::OggPacket more = encoded[1];
        // Every other field of an added block comes from encoded[1].
        more.granule = 0;
        more.data = block({"A=" + QByteArray::number(i)}, i + 1 == blocks ? last : 0);
        packets.insert(2 + i, more);
    }
    return ffmpegshapes::OggOf(packets);
}

// Re-pages the stream into small pages, then wraps each whole page as the only packet of an outer
// page with serial 0xBAD. With badVersion, an outer page has version byte 1 and a correct
// checksum. Otherwise its checksum is inverted. Either way, the inner pages sit in bodies of outer
// pages made to be refused.
QByteArray InsideRefusedPages(const QByteArray &ogg, bool badVersion)
{
    // pages small enough for another page's body
    const QByteArray inner = ffmpegshapes::OggOf(ffmpegshapes::OggPackets(ogg), 250);
    QByteArray out;
    quint32 sequence = 0;
    for (const QByteArray &page : hostile::OggPagesOf(inner)) {
        ffmpegshapes::OggPacket packet;
        packet.serial = 0xBAD;
        packet.data = page;
        QByteArray outer = ffmpegshapes::OggOf({packet});
        // Offset 18 holds the page sequence number, counted on across the outer pages.
        qToLittleEndian(sequence++, outer.data() + 18);
        if (badVersion)
            outer[4] = 1;
        // the checksum made anew over what the page holds, or made not to hold
        qToLittleEndian<quint32>(0, outer.data() + 22);
        // The checksum is taken with its own field zeroed.
        const quint32 crc = taggate::ogg::Crc(0, reinterpret_cast<const uint8_t *>(outer.constData()), outer.size());
        qToLittleEndian<quint32>(badVersion ? crc : ~crc, outer.data() + 22);
        out += outer;
    }
    return out;
}

// Each side is made once a run and kept. The mutex guards the shared map when the function is
// called from several threads.
QByteArray PngBombOf(int side)
{
    static std::mutex lock;
    static QMap<int, QByteArray> made;
    const std::lock_guard<std::mutex> hold(lock);
    auto png = made.find(side);
    if (png == made.end())
        png = made.insert(side, ffmpegshapes::PngBomb(side, side));
    return *png;
}

// Like PrefixComments, but as ASF descriptors.
QByteArray AsfPrefixAttributes(qint64 n, const QByteArray &prefix, bool zeroAfter, const QByteArray &value)
{
    const QByteArray start = zeroAfter ? prefix + '\0' : prefix;
    QByteArray out;
    for (qint64 i = 0; i < n; ++i)
        out += hostile::AsfDescriptor(start + QByteArray::number(i), value);
    return out;
}

// Names are "N0", "N1" and so on, or all "Note", each with the same value.
QByteArray AsfAttributes(qint64 n, qint64 valueBytes, bool oneName)
{
    const QByteArray value = TextOf(valueBytes);
    QByteArray out;
    out.reserve(n * (2 * valueBytes + 24));
    for (qint64 i = 0; i < n; ++i)
        out += hostile::AsfDescriptor(oneName ? QByteArray("Note") : "N" + QByteArray::number(i), value);
    return out;
}

// A picture attribute value: type byte 3, a 32-bit little-endian data size, the MIME type and
// description through hostile::Utf16, then the data.
QByteArray WmPicture(const QByteArray &data)
{
    return '\x03' + Le32(quint32(data.size())) + hostile::Utf16("image/jpeg") + hostile::Utf16("Cover") + data;
}

namespace {

QByteArray record(const QByteArray &name, const QByteArray &value, quint16 type)
{
    const QByteArray n = hostile::Utf16(name);
    // Language index 0 and stream 0, then name length, data type and value length, then the UTF-16
    // name and the value.
    return Le16(0) + Le16(0) + Le16(quint16(n.size())) + Le16(type) + Le32(quint32(value.size())) + n + value;
}

} // namespace

// Records "L0", "L1" and so on, of type 0, each with the value in UTF-16.
QByteArray LibraryRecords(qint64 n, qint64 valueBytes)
{
    const QByteArray value = hostile::Utf16(TextOf(valueBytes));
    QByteArray out;
    out.reserve(n * (value.size() + 24));
    for (qint64 i = 0; i < n; ++i)
        out += record("L" + QByteArray::number(i), value, 0);
    return out;
}

// A single type-1 record whose value bytes are kept as given.
QByteArray LibraryRecord(const QByteArray &name, const QByteArray &value)
{
    return record(name, value, 1);
}

namespace {

// The WMA file with the object inside its header extension; at the top when it has none.
QByteArray intoHeaderExtension(QByteArray wma, const QByteArray &object)
{
    // The header's total size sits after its 16-byte GUID, and its child objects begin at offset
    // 30.
    const qint64 headerSize = qFromLittleEndian<qint64>(wma.constData() + 16);
    const QByteArray fileProperties = QByteArray::fromHex("A1DCAB8C47A9CF118EE400C00C205365");
    qint64 extension = -1, properties = -1;
    // A size below 24, an object header's own length, ends the walk, so a zero size cannot loop
    // forever. If several extensions appear, the last one is used.
    for (qint64 at = 30; at + 24 <= headerSize && at + 24 <= wma.size();) {
        const qint64 size = qFromLittleEndian<qint64>(wma.constData() + at + 16);
        if (size < 24)
            break;
        // At least 46 bytes, so the 4-byte data size at +42 lies inside the object.
        if (wma.mid(at, 16) == hostile::AsfHeaderExtensionGuid() && size >= 46)
            extension = at;
        if (wma.mid(at, 16) == fileProperties)
            properties = at;
        at += size;
    }
    // Empty when no extension is found; WmaOf then places the object at the top.
    if (extension < 0)
        return QByteArray();
    const auto grow = [&](qint64 at, int bytes) {
        if (bytes == 8)
            qToLittleEndian<quint64>(qFromLittleEndian<quint64>(wma.constData() + at) + object.size(), wma.data() + at);
        else
            qToLittleEndian<quint32>(qFromLittleEndian<quint32>(wma.constData() + at) + object.size(), wma.data() + at);
    };
    // The object goes at the extension's end. Each size enclosing it then grows by its length: the
    // header's, the extension's, the extension's data size and the field at +40 of the object
    // matched by fileProperties. The header's object count stays, since the object is nested.
    wma.insert(extension + qFromLittleEndian<qint64>(wma.constData() + extension + 16), object);
    grow(16, 8);             // the header
    grow(extension + 16, 8); // the extension
    grow(extension + 42, 4); // its data
    if (properties >= 0)
        grow(properties + 40, 8); // the file's size
    return wma;
}

} // namespace

// The content description holds the title and a fixed author. An extended content description and
// a metadata library object are added when their counts are above zero. The library goes into the
// header extension when inExtension is set and the file has one, and to the top otherwise.
QByteArray WmaOf(const QByteArray &title, const QByteArray &descriptors, qint64 descriptorCount,
                 const QByteArray &records, qint64 recordCount, bool inExtension)
{
    const QByteArray t = hostile::Utf16(title), a = hostile::Utf16("Composer of shapes");
    QByteArray objects =
        hostile::AsfObject(hostile::AsfContentGuid(),
                           Le16(quint16(t.size())) + Le16(quint16(a.size())) + Le16(0) + Le16(0) + Le16(0) + t + a);
    // Counts the top-level objects held in `objects`; the library adds one more on the last path.
    quint32 count = 1;
    if (descriptorCount > 0) {
        objects += hostile::AsfObject(hostile::AsfExtendedContentGuid(), Le16(quint16(descriptorCount)) + descriptors);
        ++count;
    }
    const QByteArray library = recordCount > 0
        ? hostile::AsfObject(hostile::AsfMetadataLibraryGuid(), Le16(quint16(recordCount)) + records)
        : QByteArray();
    // WmaWithObject builds a file around the blob. The header's object count at offset 24 is
    // raised by count - 1 so that every object in it is counted. Files too short to hold that
    // field are left as they are.
    const auto withObjects = [](const QByteArray &objects, quint32 count) {
        QByteArray wma = hostile::WmaWithObject(objects);
        if (wma.size() >= 30)
            qToLittleEndian<quint32>(qFromLittleEndian<quint32>(wma.constData() + 24) + count - 1, wma.data() + 24);
        return wma;
    };
    if (library.isEmpty())
        return withObjects(objects, count);
    if (inExtension) {
        const QByteArray wma = intoHeaderExtension(withObjects(objects, count), library);
        if (!wma.isEmpty())
            return wma;
    }
    // Reached with no library extension placement, including when inExtension found no header
    // extension.
    return withObjects(objects + library, count + 1);
}

} // namespace tagshapes
