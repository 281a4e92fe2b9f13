#include "support/ViewShapes.h"

#include "engines/taggate/TagCensus.h"
#include "engines/taggate/TagLimits.h"
#include "support/FfmpegShapes.h"
#include "support/HostileFiles.h"

#include <QtEndian>

namespace viewshapes {

using hostile::Le32;

namespace {

quint32 serialOf(const QByteArray &page)
{
    return page.size() >= 27 ? qFromLittleEndian<quint32>(page.constData() + 14) : 0;
}

qint64 granuleOf(const QByteArray &page)
{
    return page.size() >= 27 ? qFromLittleEndian<qint64>(page.constData() + 6) : 0;
}

// The file's first page, `between` behind it, then the rest of its pages.
QByteArray behindFirstPage(const QByteArray &ogg, const QByteArray &between)
{
    const QList<QByteArray> pages = hostile::OggPagesOf(ogg);
    return pages.value(0) + between + QList<QByteArray>(pages.mid(1)).join();
}

QByteArray titled(const QByteArray &title)
{
    return hostile::OggWithComments({"TITLE=" + title});
}

// The pages of a Speex stream, one header packet and one of comments: 16 kHz mono, a frame a
// packet.
QList<QByteArray> speexStream(quint32 serial, const QByteArray &title)
{
    QByteArray header = QByteArray("Speex   ") + QByteArray("1.2").leftJustified(20, '\0');
    for (const quint32 field : {1u, 80u, 16000u, 1u, 4u, 1u, quint32(-1), 320u, 0u, 1u, 0u, 0u, 0u})
        header += Le32(field);
    const QByteArray comment = "TITLE=" + title;
    const QByteArray comments = Le32(7) + "Corvane" + Le32(1) + Le32(quint32(comment.size())) + comment;
    return {hostile::OggPageOf({header}, serial, 0, 2), hostile::OggPageOf({comments}, serial, 1)};
}

} // namespace

QByteArray EmptyPagesInHead(qint64 pages, const QByteArray &title)
{
    const QByteArray ogg = titled(title);
    const QByteArray empty = hostile::OggPageOf({}, serialOf(ogg), 1, 0);
    return behindFirstPage(ogg, empty.repeated(pages));
}

QByteArray FalsePagesInHead(qint64 count, bool firstPages, const QByteArray &title)
{
    const QByteArray ogg = titled(title);
    // a header that claims 255 segments of 255 bytes, which its checksum does not sum
    const QByteArray claim = "OggS" + QByteArray(1, '\0') + char(firstPages ? 2 : 0) + QByteArray(8, '\0')
        + Le32(serialOf(ogg) ^ 0x5A5A) + Le32(0) + Le32(0xDEADBEEF) + char(255) + QByteArray(255, '\xFF');
    const QByteArray empty = hostile::OggPageOf({}, serialOf(ogg), 1, 0);
    return behindFirstPage(ogg, (claim + empty).repeated(count));
}

QByteArray WithPaddedSetup(const QByteArray &vorbis, qint64 bytes)
{
    QList<ffmpegshapes::OggPacket> packets = ffmpegshapes::OggPackets(vorbis);
    if (packets.size() < 3)
        return QByteArray();
    packets[2].data += QByteArray(qMax<qint64>(0, bytes - packets[2].data.size()), '\0');
    return ffmpegshapes::OggOf(packets);
}

QByteArray PaddedSetup(qint64 bytes)
{
    return WithPaddedSetup(hostile::PlainOgg(), bytes);
}

QByteArray WithSoundPacket(const QByteArray &ogg, qint64 bytes, int headers)
{
    QList<ffmpegshapes::OggPacket> packets = ffmpegshapes::OggPackets(ogg);
    if (packets.size() <= headers)
        return QByteArray();
    ffmpegshapes::OggPacket big = packets[headers];
    big.data = QByteArray(bytes, '\0');
    big.granule = packets[headers - 1].granule;
    big.first = big.last = false;
    packets.insert(headers, big);
    return ffmpegshapes::OggOf(packets);
}

QByteArray StreamsWithCovers(int streams, qint64 coverBytes)
{
    return hostile::OggSideBySide(QList<QByteArray>(streams, hostile::OggWithCover(coverBytes, "Tone", QByteArray())));
}

QByteArray StreamsOfLargePackets(int streams, qint64 setupBytes, qint64 soundBytes)
{
    const QByteArray one = WithSoundPacket(PaddedSetup(setupBytes), soundBytes, 3);
    return hostile::OggSideBySide(QList<QByteArray>(streams, one));
}

QByteArray CommentOverPages(qint64 bytes, int segmentsPerPage, const QByteArray &title)
{
    const QByteArray ogg = hostile::OggWithComments({"TITLE=" + title, "NOTE=" + QByteArray(bytes, 'n')});
    return ffmpegshapes::OggOf(ffmpegshapes::OggPackets(ogg), segmentsPerPage);
}

QByteArray WmaOfObjects(qint64 objects)
{
    const QByteArray unknown = QByteArray::fromHex("0123456789ABCDEF0123456789ABCDEF");
    return hostile::WmaWithObject(hostile::AsfObject(unknown, QByteArray()).repeated(objects), quint32(objects));
}

QByteArray WmaOfStreams(int streams)
{
    const QByteArray wma = hostile::PlainWma();
    const QByteArray guid = QByteArray::fromHex("9107DCB7B7A9CF118EE600C00C205365");
    const qsizetype at = wma.indexOf(guid);
    if (at < 0 || streams < 1)
        return QByteArray();
    const QByteArray own = wma.mid(at, qsizetype(qFromLittleEndian<quint64>(wma.constData() + at + 16)));
    QByteArray more;
    for (int i = 1; i < streams; ++i) {
        // the stream's number, in the low bits of its flags
        QByteArray copy = own;
        copy[72] = char((uchar(copy.at(72)) & 0x80) | (i % 127 + 1));
        more += copy;
    }
    return hostile::WmaWithObject(more, quint32(streams - 1));
}

QByteArray Mp3ApeThenId3v1(const QByteArray &title)
{
    const QByteArray id3v1 =
        "TAG" + title.leftJustified(30, '\0', true) + QByteArray(30 + 30 + 4 + 30, '\0') + char(12);
    return hostile::PlainMp3() + "APE" + id3v1;
}

QByteArray WithSpeexBehindPage(const QByteArray &ogg, qsizetype flagged, int streams, const QByteArray &title)
{
    const QList<QByteArray> pages = hostile::OggPagesOf(ogg);
    if (flagged < 0 || flagged >= pages.size())
        return QByteArray();
    QByteArray out = QList<QByteArray>(pages.mid(0, flagged)).join();
    out += hostile::OggPageFlagged(pages[flagged], quint8(pages[flagged].at(5) | 2));
    // every stream's first page, then their comments
    QList<QList<QByteArray>> speex;
    for (int i = 0; i < streams; ++i)
        speex += speexStream(quint32(0x5EE0000 + i), title);
    for (int page = 0; page < 2; ++page)
        for (const QList<QByteArray> &stream : speex)
            out += stream[page];
    return out + QList<QByteArray>(pages.mid(flagged + 1)).join();
}

QByteArray WithSpeexAmidSound(const QByteArray &ogg, int streams, const QByteArray &title)
{
    // the second page of sound (the first has a granule position past the headers': 0, or none
    // where a packet goes on to the next page); FFmpeg takes a packet on the first page of a stream
    // for its first header packet
    const QList<QByteArray> pages = hostile::OggPagesOf(ogg);
    qsizetype sound = 0;
    while (sound < pages.size() && granuleOf(pages[sound]) <= 0)
        ++sound;
    return WithSpeexBehindPage(ogg, sound + 1, streams, title);
}

QByteArray SpeexAmidSound(int streams, const QByteArray &title)
{
    return WithSpeexAmidSound(hostile::LongOgg(1 << 16), streams, title);
}

QList<Shape> Shapes(int scale)
{
    using taggate::Limit;
    const bool full = scale > 1;
    const auto refused = [](Limit limit) { return taggate::RefusalText(limit); };
    const QString tone = QStringLiteral("Tone"), none;
    return {
        // heads of empty pages (no segment, good checksums) before the comments
        {QStringLiteral("empty-pages-head.ogg"),
         [full] { return EmptyPagesInHead(full ? 1000000 : taggate::kMaxOggHeadPages); }, refused(Limit::HeadPages),
         none},
        {QStringLiteral("empty-pages-head-200k.ogg"), [full] { return EmptyPagesInHead(full ? 200000 : 1000); },
         full ? refused(Limit::HeadPages) : none, tone},
        // false pages claiming 65 KB, each before a true empty page
        {QStringLiteral("false-pages-head.ogg"), [full] { return FalsePagesInHead(full ? 100000 : 20, false); },
         full ? refused(Limit::HeadJunk) : none, tone},
        {QStringLiteral("false-first-pages-head.ogg"), [full] { return FalsePagesInHead(full ? 20000 : 100, true); },
         refused(Limit::HeadJunk), none},
        // a setup packet padded to just under the packet limit, and to half a megabyte
        {QStringLiteral("padded-setup.ogg"),
         [full] { return PaddedSetup(full ? taggate::kMaxOggPacket - 1024 : 2 << 20); }, refused(Limit::HeaderPacket),
         none},
        {QStringLiteral("padded-setup-200k.ogg"), [] { return PaddedSetup(200 << 10); }, none, none},
        // a packet of sound behind them is no header packet, and is held to a limit of its own
        {QStringLiteral("sound-packet.ogg"),
         [] { return WithSoundPacket(hostile::PlainOgg(), taggate::kMaxSoundPacket - 1024, 3); }, none, none},
        {QStringLiteral("sound-packet-big.ogg"),
         [full] {
             return WithSoundPacket(hostile::PlainOgg(),
                                    full ? taggate::kMaxOggPacket - 1024 : taggate::kMaxSoundPacket + 65536, 3);
         },
         refused(Limit::SoundPacket), none},
        // streams side by side, each with a cover: as many as real files hold, and more
        {QStringLiteral("streams-covers.ogg"),
         [full] { return StreamsWithCovers(taggate::kMaxStreams, full ? 200000 : 20000); }, none, tone},
        {QStringLiteral("streams-covers-63.ogg"), [full] { return StreamsWithCovers(63, full ? 200000 : 2000); },
         refused(Limit::Streams), none},
        // as many streams as real files hold, each with the largest packets one may hold
        {QStringLiteral("streams-packets.ogg"),
         [full] {
             return full ? StreamsOfLargePackets(taggate::kMaxStreams, taggate::kMaxHeaderPacket - 1024,
                                                 taggate::kMaxSoundPacket - 1024)
                         : StreamsOfLargePackets(taggate::kMaxStreams, 16 << 10, 64 << 10);
         },
         none, none},
        // comments amid the sound, which FFmpeg holds whole, as large as one may be
        {QStringLiteral("comments-amid.ogg"),
         [full] {
             return hostile::OggWithCommentsAmidSound(
                 {"NOTE=" + QByteArray(full ? taggate::kMaxOggPacket - 70000 : 256 << 10, 'n')});
         },
         none, none},
        // a comment over pages of 255 bytes
        {QStringLiteral("comment-pages.ogg"), [full] { return CommentOverPages(full ? 16 << 20 : 512 << 10, 1); },
         full ? refused(Limit::HeadPages) : none, tone},
        // ASF headers of empty objects, and of streams
        {QStringLiteral("objects.wma"), [full] { return WmaOfObjects(full ? 100000 : 20000); }, none, none},
        {QStringLiteral("streams.wma"), [] { return WmaOfStreams(taggate::kMaxStreams); }, none, none},
        {QStringLiteral("streams-120.wma"), [full] { return WmaOfStreams(full ? 120 : taggate::kMaxStreams + 1); },
         refused(Limit::Streams), none},
        // an ID3v1 tag behind "APE", which TagLib takes for the end of an APE tag
        {QStringLiteral("ape-id3v1.mp3"), [] { return Mp3ApeThenId3v1("EXact title"); }, none, none},
        // streams begun amid the sound
        {QStringLiteral("speex-amid.ogg"), [] { return SpeexAmidSound(1, "Amid"); }, none, none},
        // ... and amid a comment packet, behind a page of it flagged as a stream's first
        {QStringLiteral("speex-amid-comments.ogg"),
         [] { return WithSpeexBehindPage(CommentOverPages(200000, 255), 2, 1, "Amid"); }, none, tone},
        {QStringLiteral("speex-amid-many.ogg"),
         [full] { return SpeexAmidSound(full ? 1000 : taggate::kMaxStreams, "Amid"); }, refused(Limit::Streams), none},
    };
}

} // namespace viewshapes
