// Writes the seeds of a fuzz target into a folder: the plain and the tagged files of each format,
// and a small variant of every hostile tag shape (the many-entries, many-pieces, huge-value and
// lying-count shapes of tests/support/HostileFiles and of bench/damaged, those that cost FFmpeg
// minutes where it parsed them, of tests/support/FfmpegShapes, and those that cost the sound view's
// own walks, of tests/support/ViewShapes), each made as large as still fits
// in the target's -max_len, so that the fuzzer starts from the shapes that once cost minutes to
// open and mutates them. Nothing binary is kept in the repository: bench/fuzz/seeds
// runs this before every fuzz run.
// Usage: fuzz_seeds fuzz_tag_gate|fuzz_engines|fuzz_id3 FOLDER MAX_BYTES
//   fuzz_engines: every seed behind the byte that picks its extension; fuzz_id3: MP3 and WAVE only.
#include "support/FfmpegShapes.h"
#include "support/HostileFiles.h"
#include "support/ViewShapes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QtEndian>

#include <cstdio>

using namespace hostile;

namespace {

QByteArray id3v1(const QByteArray &title)
{
    QByteArray tag = "TAG" + title.left(30).leftJustified(30, '\0') + QByteArray(30 + 30 + 4 + 28, '\0');
    return tag + '\0' + '\x01' + '\x0C'; // track 1, genre 12
}

// A header extension object holding the objects given.
QByteArray asfHeaderExtension(const QByteArray &objects)
{
    return AsfObject(AsfHeaderExtensionGuid(),
                     QByteArray::fromHex("11D3D3ABBAA9CF118EE600C00C205365") + Le16(6) + Le32(quint32(objects.size()))
                         + objects);
}

// A metadata library object of records (language, stream, name, type, value).
QByteArray asfLibrary(qint64 count, const QByteArray &records)
{
    return AsfObject(AsfMetadataLibraryGuid(), Le16(quint16(count)) + records);
}

QByteArray asfLibraryRecord(const QByteArray &name, quint16 type, const QByteArray &value)
{
    const QByteArray n = Utf16(name);
    return Le16(0) + Le16(0) + Le16(quint16(n.size())) + Le16(type) + Le32(quint32(value.size())) + n + value;
}

// A marker object of `count` markers, each named.
QByteArray asfMarkers(qint64 count)
{
    QByteArray markers;
    for (qint64 i = 0; i < count; ++i) {
        const QByteArray name = Utf16("M" + QByteArray::number(i));
        markers +=
            Le64(0) + Le64(quint64(i) * 10000) + Le16(0) + Le32(0) + Le32(0) + Le32(quint32(name.size() / 2)) + name;
    }
    return AsfObject(AsfMarkerGuid(), QByteArray(16, '\0') + Le32(quint32(count)) + Le16(0) + Le16(0) + markers);
}

// A small picture of the kind tags hold: a PNG header and noise-like bytes.
QByteArray picture(qint64 bytes)
{
    QByteArray p = QByteArray::fromHex("89504E470D0A1A0A");
    for (qint64 i = p.size(); i < bytes; ++i)
        p += char((i * 131) ^ (i >> 3));
    return p;
}

// A WM/Picture value: its type, size, MIME type and description, then the picture.
QByteArray wmPicture(const QByteArray &png)
{
    return '\x03' + Le32(quint32(png.size())) + Utf16("image/png") + Utf16("cover") + png;
}

QByteArray riff(const QByteArray &head, const QByteArray &rest)
{
    QByteArray b = head + rest;
    qToLittleEndian<quint32>(quint32(b.size() - 8), b.data() + 4);
    return b;
}

// GSM 6.10 and 8-bit PCM format chunks, 8 kHz mono
const QByteArray kGsm = Chunk("fmt ", QByteArray::fromHex("31000100401f0000590600004100000002004001"));
const QByteArray kPcm8 = Chunk("fmt ", QByteArray::fromHex("01000100401f0000401f000001000800"));

// A LIST that claims about 4 GB, its one entry 1 GB.
QByteArray listClaiming4Gb()
{
    return "LIST" + Le32(0xFFFFFFF0u) + "INFOINAM" + Le32(0x40000000u) + "A title";
}

// Vorbis comments of `n` names of `prefix` and a number, or of a letter, a zero byte and a number.
QList<QByteArray> namedComments(qint64 n, const QByteArray &prefix)
{
    QList<QByteArray> comments{"TITLE=Tone"};
    for (qint64 i = 0; i < n; ++i)
        comments += prefix + QByteArray::number(i) + "=v";
    return comments;
}

// A WMA file of `n` attributes named as given, each of the value.
QByteArray wmaOfAttributes(qint64 n, const QByteArray &name, quint16 type, const QByteArray &value)
{
    return ffmpegshapes::WmaWithAttributes(QList<ffmpegshapes::AsfAttribute>(n, {Utf16(name), type, value}));
}

// FLAC in Ogg with `n` more VORBIS_COMMENT blocks behind its own.
QByteArray flacWithBlocks(qint64 n)
{
    static const QList<ffmpegshapes::OggPacket> packets =
        ffmpegshapes::OggPackets(ffmpegshapes::EncodedOgg("flac", {"title=Tone"}, 0.2));
    if (packets.size() < 3)
        return QByteArray();
    QList<ffmpegshapes::OggPacket> more = packets;
    ffmpegshapes::OggPacket block = packets[1];
    block.data[0] = '\x04';
    block.granule = 0;
    for (qint64 i = 0; i < n; ++i)
        more.insert(2, block);
    return ffmpegshapes::OggOf(more);
}

QByteArray pcm8Data(int samples)
{
    QByteArray data;
    for (int i = 0; i < samples; ++i)
        data += char(128 + (i % 64) - 32);
    return Chunk("data", data);
}

// A shape made of n pieces (entries, bytes, chunks); the seed is the largest n, up to `most`, whose
// file fits.
struct Seed {
    const char *name;
    qint64 most;
    QByteArray (*make)(qint64 n);
};

const QList<Seed> &seeds()
{
    static const QList<Seed> list{
        // plain and real-shaped files
        {"plain.mp3", 1, [](qint64) { return PlainMp3(); }},
        {"plain.wav", 1, [](qint64) { return PlainWav(); }},
        {"plain.ogg", 1, [](qint64) { return PlainOgg(); }},
        {"plain.opus", 1, [](qint64) { return OpusWithComments({}); }},
        {"plain.wma", 1, [](qint64) { return PlainWma(); }},
        {"tagged-id3v23.mp3", 1,
         [](qint64) {
             const QByteArray frames = Id3Frame("TIT2", QByteArray("\x01\xFF\xFET\0i\0t\0l\0e\0", 13), 3)
                 + Id3Frame("TPE1", QByteArray("\0Artist", 7), 3)
                 + Id3Frame("COMM", QByteArray("\0eng\0A comment", 14), 3)
                 + Id3Frame("APIC", QByteArray("\0image/png\0\x03\0", 13) + picture(2048), 3)
                 + Id3Frame("TXXX", QByteArray("\0key\0one\0two", 12), 3);
             return Id3Tag(frames + QByteArray(64, '\0'), 3) + PlainMp3() + id3v1("Old title");
         }},
        {"tagged-id3v24.mp3", 1,
         [](qint64) {
             const QByteArray chapter = Id3Frame(
                 "CHAP", QByteArray("ch1\0", 4) + QByteArray(16, '\0') + Id3Frame("TIT2", QByteArray("\x03Part", 5)));
             const QByteArray toc = Id3Frame("CTOC", QByteArray("toc\0\x03\x01", 6) + QByteArray("ch1\0", 4));
             // a compressed frame with its data length
             const QByteArray title = "\x03" + QByteArray(300, 'T');
             const QByteArray packed = Synchsafe(quint32(title.size())) + qCompress(title).mid(4);
             return Id3Tag(
                        Id3Frame("TIT2", packed, 4, 0x09) + chapter + toc
                        + Id3Frame("ETCO", QByteArray::fromHex("0201000000100300001000"))
                        + Id3Frame("SYLT", '\x03' + QByteArray("eng\x02\x01\0", 6) + QByteArray("line\0\0\0\0\x10", 9)))
                 + PlainMp3();
         }},
        {"tagged-ape.mp3", 1,
         [](qint64) {
             const QByteArray items = ApeItem("Title", "A title") + ApeItem("Artist", QByteArray("One\0Two", 7))
                 + ApeItem("Cover Art (Front)", "cover.png" + QByteArray(1, '\0') + picture(2048), 2);
             return PlainMp3() + ApeTag(items, 3) + id3v1("Title");
         }},
        {"tagged.wav", 1,
         [](qint64) {
             const QByteArray info =
                 Chunk("LIST", "INFO" + Chunk("INAM", "A title") + Chunk("IART", "Artist") + Chunk("ICMT", "Hi"));
             const QByteArray id3 = Id3Tag(Id3Frame("TIT2", QByteArray("\0Title", 6), 3), 3);
             return WavWith(info + Chunk("id3 ", id3) + CueChunk(2) + Chunk("bext", QByteArray(602, '\0')));
         }},
        {"tagged.ogg", 1,
         [](qint64) {
             return OggWithComments({"TITLE=A title", "ARTIST=Artist", "TRACKNUMBER=3",
                                     "METADATA_BLOCK_PICTURE=" + FlacPicture("image/png", picture(3000)).toBase64()});
         }},
        {"tagged.opus", 1,
         [](qint64) {
             return OpusWithComments({"TITLE=A title", "ARTIST=Artist", "DATE=2001"});
         }},
        {"tagged.wma", 1,
         [](qint64) {
             const QByteArray extended =
                 AsfObject(AsfExtendedContentGuid(),
                           Le16(3) + AsfDescriptor("WM/AlbumTitle", "Album") + AsfDescriptor("WM/Year", "2001")
                               + AsfBinaryDescriptor("WM/Picture", wmPicture(picture(2000))));
             const QByteArray library = asfLibrary(
                 2, asfLibraryRecord("WM/Genre", 0, Utf16("Rock")) + asfLibraryRecord("WM/Track", 3, Le32(4)));
             return WmaWithObject(AsfContentDescription("A title", "Artist") + extended + asfHeaderExtension(library)
                                  + asfMarkers(2));
         }},

        // the shapes of tests/support/HostileFiles, scaled to the fuzzer's inputs
        {"ape-nuls.mp3", 15 << 20,
         [](qint64 n) { return PlainMp3() + ApeTag(ApeItem("Comment", QByteArray(n, '\0')), 1); }},
        {"ape-items.mp3", 1000000,
         [](qint64 n) { return PlainMp3() + ApeTag(ApeItem("Ab", "12345").repeated(n), quint32(n)); }},
        {"info-entries.wav", (16 << 20) / 10, [](qint64 n) { return WavWith(InfoList(n, "a")); }},
        {"ogg-keys.ogg", 1 << 20, [](qint64 n) { return OggWithComments(Comments(n, false, 1)); }},
        {"ogg-one-key.ogg", 1 << 20, [](qint64 n) { return OggWithComments(Comments(n, true, 4)); }},
        {"ogg-one-value.ogg", 16 << 20, [](qint64 n) { return OggWithComments(Comments(1, false, n)); }},
        {"opus-keys.opus", 1 << 20, [](qint64 n) { return OpusWithComments(Comments(n, false, 1)); }},
        {"opus-one-value.opus", 16 << 20, [](qint64 n) { return OpusWithComments(Comments(1, false, n)); }},
        {"wma-names.wma", 65535,
         [](qint64 n) {
             QByteArray descriptors;
             for (qint64 i = 0; i < n; ++i)
                 descriptors += AsfDescriptor("N" + QByteArray::number(i), "v");
             return WmaWithObject(AsfObject(AsfExtendedContentGuid(), Le16(quint16(n)) + descriptors));
         }},
        {"wma-claims-65535.wma", 700,
         [](qint64 n) {
             return WmaWithObject(
                 AsfObject(AsfExtendedContentGuid(), Le16(65535) + AsfDescriptor("Title", "x").repeated(n)));
         }},
        {"cue-points.wav", 700000, [](qint64 n) { return WavWith(CueChunk(n)); }},

        // more shapes of each walk: Ogg streams, leading tags that claim more than the file holds
        {"ogg-streams.ogg", 4096,
         [](qint64 n) {
             QByteArray pages;
             for (qint64 i = 0; i < n; ++i)
                 pages += OggPageOf({QByteArray(i % 2 ? "x" : "")}, quint32(1000 + i), 0, 2);
             return pages + PlainOgg();
         }},
        {"id3-past-end.mp3", 64 << 20,
         [](qint64 n) {
             const QByteArray title = '\x03' + QByteArray(n, 'A');
             const QByteArray frames =
                 Id3Frame("TIT2", Synchsafe(quint32(title.size())) + qCompress(title, 9).mid(4), 4, 0x09) + PlainMp3();
             return "ID3" + QByteArray(1, '\x04') + QByteArray(2, '\0') + Synchsafe(quint32(frames.size() + 100))
                 + frames;
         }},

        // ASF markers and metadata library records, ID3v2 pieces
        {"wma-markers.wma", 65535, [](qint64 n) { return WmaWithObject(asfMarkers(n)); }},
        {"wma-library.wma", 65535,
         [](qint64 n) {
             QByteArray records;
             for (qint64 i = 0; i < n; ++i)
                 records += asfLibraryRecord("L" + QByteArray::number(i), 3, Le32(quint32(i)));
             return WmaWithObject(asfHeaderExtension(asfLibrary(n, records)));
         }},
        {"id3-values.mp3", 16 << 20,
         [](qint64 n) { return Id3Tag(Id3Frame("TXXX", QByteArray(1, '\0') + QByteArray(n, '\0'))) + PlainMp3(); }},
        {"id3-etco.mp3", 1 << 22,
         [](qint64 n) {
             return Id3Tag(Id3Frame("ETCO", '\x02' + QByteArray::fromHex("0100000010").repeated(n))) + PlainMp3();
         }},
        {"id3-chapters.mp3", 12,
         [](qint64 n) {
             QByteArray frame = Id3Frame("TIT2", QByteArray("\x03Part", 5));
             for (qint64 i = 0; i < n; ++i)
                 frame = Id3Frame("CHAP", "c" + QByteArray::number(i) + '\0' + QByteArray(16, '\0') + frame);
             return Id3Tag(frame) + PlainMp3();
         }},
        {"wav-id3-frames.wav", 1 << 20,
         [](qint64 n) { return WavWith(Chunk("id3 ", Id3Tag(Id3Frame("TIT2", QByteArray("\0ab", 3)).repeated(n)))); }},

        // tags in tags, searches that never end, values of one key in streams side by side and in
        // links, large covers, long UTF-16 texts
        {"wma-id3-values.wma", 8 * 3300,
         [](qint64 n) { return WmaWithId3Values((n + 3299) / 3300, qMin<qint64>(n, 3300)); }},
        {"id3-endless-tocs.mp3", 16 << 20, [](qint64 n) { return Mp3WithEndlessTocs(n); }},
        {"mp3-sync-junk.mp3", 8 << 20, [](qint64 n) { return Mp3AfterSyncJunk(n, "Title"); }},
        {"mp3-empty-tags.mp3", 1670000, [](qint64 n) { return Mp3AfterEmptyTags(n, "Title"); }},
        {"ogg-one-key-side-by-side.ogg", 4090,
         [](qint64 n) { return OggSideBySide(QList<QByteArray>(12, OggWithComments(Comments(n, true, 245)))); }},
        {"ogg-one-key-links.ogg", 4090,
         [](qint64 n) { return OggChained(QList<QByteArray>(2, OggWithComments(Comments(n, true, 245)))); }},
        {"ogg-links.ogg", 1100, [](qint64 n) { return OggChained(QList<QByteArray>(n, PlainOgg())); }},
        {"ogg-cover.ogg", 16 << 20, [](qint64 n) { return OggWithCover(n, "Title", "Artist"); }},
        {"mp3-cover.mp3", 17 << 20, [](qint64 n) { return Mp3WithCover(n, "Title", "Artist"); }},
        {"mp3-utf16-title.mp3", 110000,
         [](qint64 n) { return Mp3WithUtf16Title(QString(n, QLatin1Char('a')), "Artist"); }},

        // the shapes that cost FFmpeg minutes where it parsed them: junk before an Ogg file, names
        // of a long shared start or with a zero byte inside, "ID3" attributes empty or named with a
        // zero, many FLAC comment blocks, PNG pictures of millions of pixels, chained links
        {"ogg-junk-before.ogg", 4090,
         [](qint64 n) { return QByteArray(1, '\0') + OggWithComments(Comments(n, true, 245) << "TITLE=Tone"); }},
        {"ogg-shared-prefix.ogg", 1000,
         [](qint64 n) { return OggWithComments(namedComments(n, QByteArray(4000, 'P'))); }},
        {"ogg-nul-names.ogg", 4000, [](qint64 n) { return OggWithComments(namedComments(n, QByteArray("K\0", 2))); }},
        {"wma-empty-id3.wma", 1000, [](qint64 n) { return wmaOfAttributes(n, "ID3", 1, QByteArray()); }},
        {"wma-nul-id3.wma", 3000,
         [](qint64 n) {
             QByteArray frames;
             for (qint64 i = 0; i < n; ++i)
                 frames += Id3Frame("TXXX", '\0' + QByteArray::number(i, 36) + '\0' + 'v');
             return wmaOfAttributes(4, QByteArray("ID3\0x", 5), 1, Id3Tag(frames));
         }},
        {"wma-shared-prefix.wma", 120,
         [](qint64 n) {
             QList<ffmpegshapes::AsfAttribute> attributes;
             for (qint64 i = 0; i < n; ++i)
                 attributes += {Utf16(QByteArray(30000, 'P') + QByteArray::number(i)), 0, Utf16("v")};
             return ffmpegshapes::WmaWithAttributes(attributes);
         }},
        {"flac-blocks.ogg", 10000, [](qint64 n) { return flacWithBlocks(n); }},
        {"png-bomb.opus", 8000,
         [](qint64 n) {
             const QByteArray png = ffmpegshapes::PngBomb(int(n), int(n));
             return OpusWithComments(
                 {"TITLE=Tone", "METADATA_BLOCK_PICTURE=" + FlacPicture("image/png", png).toBase64()});
         }},
        {"png-bomb.wma", 7000,
         [](qint64 n) {
             return wmaOfAttributes(1, "WM/Picture", 1,
                                    ffmpegshapes::WmaPicture("image/png", ffmpegshapes::PngBomb(int(n), int(n))));
         }},
        {"ogg-chained-comments.ogg", 2000,
         [](qint64 n) { return OggChained(QList<QByteArray>(4, OggWithComments(Comments(n, false, 100)))); }},

        // what costs the sound view's own walks, or once led a tag past it: heads of empty and of
        // false pages, a padded setup packet, streams side by side with covers, a comment over
        // pages of 255 bytes, ASF headers of many objects and of many streams, an ID3v1 tag behind
        // "APE", streams begun amid the sound
        {"ogg-empty-head-pages.ogg", 20000, [](qint64 n) { return viewshapes::EmptyPagesInHead(n); }},
        {"ogg-false-head-pages.ogg", 100, [](qint64 n) { return viewshapes::FalsePagesInHead(n, false); }},
        {"ogg-false-first-pages.ogg", 100, [](qint64 n) { return viewshapes::FalsePagesInHead(n, true); }},
        {"ogg-padded-setup.ogg", 2 << 20, [](qint64 n) { return viewshapes::PaddedSetup(n); }},
        {"ogg-streams-covers.ogg", 200000, [](qint64 n) { return viewshapes::StreamsWithCovers(17, n); }},
        {"ogg-comment-pages.ogg", 1 << 20, [](qint64 n) { return viewshapes::CommentOverPages(n, 1); }},
        {"wma-objects.wma", 100000, [](qint64 n) { return viewshapes::WmaOfObjects(n); }},
        {"wma-streams.wma", 120, [](qint64 n) { return viewshapes::WmaOfStreams(int(n)); }},
        {"mp3-ape-id3v1.mp3", 1, [](qint64) { return viewshapes::Mp3ApeThenId3v1("EXact title"); }},
        {"ogg-speex-amid.ogg", 1, [](qint64) { return viewshapes::SpeexAmidSound(1, "Amid"); }},
        {"ogg-speex-amid-many.ogg", 1000, [](qint64 n) { return viewshapes::SpeexAmidSound(int(n), "Amid"); }},

        // the shapes of bench/damaged
        {"list-claims-4g.wav", 1,
         [](qint64) { return riff("RIFF" + Le32(0) + "WAVE", kGsm + listClaiming4Gb() + QByteArray(560, '\0')); }},
        {"rf64-list.wav", 1,
         [](qint64) {
             return "RF64" + Le32(0xFFFFFFFFu) + "WAVE" + "ds64" + Le32(28) + QByteArray(28, '\0') + kPcm8
                 + listClaiming4Gb() + QByteArray(520, '\0');
         }},
        {"junk-then-list.wav", 4100,
         [](qint64 n) {
             return riff("RIFF" + Le32(0) + "WAVE",
                         kGsm + QByteArray("JUNK\0\0\0\0", 8).repeated(n) + listClaiming4Gb());
         }},
        {"empty-chunks.wav", 1000000,
         [](qint64 n) {
             return riff("RIFF" + Le32(0) + "WAVE", kPcm8 + QByteArray("JUNK\0\0\0\0", 8).repeated(n) + pcm8Data(571));
         }},
        {"id3-inflating.mp3", 64 << 20,
         [](qint64 n) {
             const QByteArray title = '\x03' + QByteArray(n, 'A');
             return Id3Tag(Id3Frame("TIT2", Synchsafe(quint32(title.size())) + qCompress(title, 9).mid(4), 4, 0x09))
                 + PlainMp3();
         }},
        {"id3-frames.mp3", 1000000,
         [](qint64 n) { return Id3Tag(Id3Frame("TIT2", QByteArray("\0ab", 3)).repeated(n)) + PlainMp3(); }},
    };
    return list;
}

// The largest n up to the seed's most whose file fits in `budget`; an empty file when none does.
QByteArray fitted(const Seed &seed, qint64 budget)
{
    QByteArray best;
    qint64 fits = 0, over = seed.most + 1;
    // double while it fits, then halve the gap
    for (qint64 n = 1; n <= seed.most; n *= 2) {
        QByteArray bytes = seed.make(n);
        if (bytes.isEmpty() || bytes.size() > budget) {
            over = n;
            break;
        }
        fits = n;
        best = std::move(bytes);
    }
    if (fits == 0)
        return best;
    if (over == seed.most + 1 && fits < seed.most) {
        QByteArray bytes = seed.make(seed.most);
        if (bytes.size() <= budget)
            return bytes;
        over = seed.most;
    }
    while (over - fits > 1) {
        const qint64 n = fits + (over - fits) / 2;
        QByteArray bytes = seed.make(n);
        if (bytes.size() <= budget) {
            fits = n;
            best = std::move(bytes);
        } else {
            over = n;
        }
    }
    return best;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QStringList targets{"fuzz_tag_gate", "fuzz_engines", "fuzz_id3"};
    if (args.size() != 4 || !targets.contains(args[1]) || args[3].toLongLong() < 1024) {
        std::fprintf(stderr, "usage: fuzz_seeds fuzz_tag_gate|fuzz_engines|fuzz_id3 FOLDER MAX_BYTES\n");
        return 2;
    }
    const QString target = args[1];
    QDir folder(args[2]);
    if (!folder.mkpath(QStringLiteral(".")))
        return 1;
    // the extension byte of fuzz_engines: wav, mp3, ogg, wma
    const QMap<QString, char> kindByte{{"wav", 0}, {"mp3", 1}, {"ogg", 2}, {"opus", 2}, {"wma", 3}};
    const bool framed = target == QLatin1String("fuzz_engines");
    const qint64 budget = args[3].toLongLong() - (framed ? 1 : 0);
    int written = 0;
    for (const Seed &seed : seeds()) {
        const QString suffix = QFileInfo(QString::fromLatin1(seed.name)).suffix();
        if (target == QLatin1String("fuzz_id3") && suffix != QLatin1String("mp3") && suffix != QLatin1String("wav"))
            continue;
        QByteArray bytes = fitted(seed, budget);
        if (bytes.isEmpty()) {
            std::fprintf(stderr, "fuzz_seeds: %s does not fit in %lld bytes\n", seed.name, budget);
            continue;
        }
        if (framed)
            bytes.prepend(kindByte.value(suffix));
        QFile out(folder.filePath(QString::fromLatin1(seed.name)));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
            return 1;
        ++written;
    }
    std::printf("fuzz_seeds: %d seeds of at most %lld bytes in %s\n", written, budget, qPrintable(folder.path()));
    return 0;
}
