#pragma once
#include <QByteArray>
#include <QList>
#include <QStringList>

#include <functional>

// Files whose tags cost FFmpeg minutes or gigabytes where it parses them, in the shapes hostile users
// found where a model of that cost and FFmpeg parted ways: names it cuts at a zero byte, names that
// share a long start, attributes it takes for ID3 tags, comment blocks it reads again and again,
// pictures that decode to gigabytes, junk and pages it refuses before the comments. FFmpeg is shown
// none of them; each is added with its sound. Made in memory; shared by the tests and the damaged-file
// benchmark.
namespace ffmpegshapes {

// What the ffmpeg program encodes into an Ogg file: `seconds` of a lavfi source ("sine=frequency=440",
// "anoisesrc=color=pink", "aevalsrc=exprs='...'") at `rate`, made `channels` wide, with the codec
// named ("libvorbis", "libopus", "flac", "libspeex"), tagged with the metadata given ("title=..."),
// the muxer given the arguments added ("-serial_offset", ...).
struct OggEncoding {
    const char *codec = "libvorbis";
    QString source = QStringLiteral("sine=frequency=440");
    double seconds = 1.0;
    int rate = 44100;
    int channels = 1;
    QStringList metadata;
    QStringList muxer;
};
// The file; empty when it cannot be made.
QByteArray EncodedOgg(const OggEncoding &encoding);
// A tone of `seconds` at the codec's usual rate, mono.
QByteArray EncodedOgg(const char *codec, const QStringList &metadata, double seconds = 1.0);

// An Ogg file's packets, each with the stream it belongs to and the granule position of the page
// it ends on (-1 where that page ends none), and the file made of packets again, a page or more each.
struct OggPacket {
    quint32 serial = 0;
    QByteArray data;
    qint64 granule = 0;
    bool first = false, last = false; // its stream's first or last
};
QList<OggPacket> OggPackets(const QByteArray &ogg);
// The samples (at 48 kHz) an Opus packet holds, by its TOC.
qint64 OpusSamples(const QByteArray &packet);
QByteArray OggOf(const QList<OggPacket> &packets, int segmentsPerPage = 255);

// A PNG of a grey picture of that size, a few kilobytes for millions of pixels.
QByteArray PngBomb(int width, int height);
// A WMA file whose extended content description holds these attributes (name as UTF-16 bytes, its
// closing zero included; value type; value).
struct AsfAttribute {
    QByteArray name;
    quint16 type;
    QByteArray value;
};
QByteArray WmaWithAttributes(const QList<AsfAttribute> &attributes);
// A WM/Picture value of the picture.
QByteArray WmaPicture(const QByteArray &mime, const QByteArray &picture);

// The shapes, by name: the file, and the title its tags give (empty where they are left unread).
// At scale 1 each is of a megabyte or two; the damaged-file benchmark makes them larger, where they
// cost FFmpeg minutes.
struct Shape {
    QString name;
    std::function<QByteArray()> bytes;
    QString title;
};
QList<Shape> Shapes(int scale = 1);

} // namespace ffmpegshapes
