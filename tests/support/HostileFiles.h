#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// Files of every supported kind whose tags claim, or hold, far more than any real file's: the
// shapes that once cost minutes and gigabytes to open. Made in memory; shared by the tests, the
// damaged-file benchmark and the fuzzers' seeds.
namespace hostile {

QByteArray Le16(quint16 v);
QByteArray Le32(quint32 v);
QByteArray Le64(quint64 v);

// Plain files of a second or so of sound, without tags: MPEG audio (1.04 s of silent frames), a
// PCM WAVE file (0.5 s, 8 kHz mono), and Ogg Vorbis and WMA made from that one by the program's
// own encoder (empty when it fails).
QByteArray PlainMp3();
QByteArray PlainWav();
QByteArray PlainOgg();
QByteArray PlainWma();

// An APEv2 tag (header, items, footer) of the items given, each already made by ApeItem.
QByteArray ApeTag(const QByteArray &items, quint32 count);
// One item: flags 0 is text, 2 binary.
QByteArray ApeItem(const QByteArray &key, const QByteArray &value, quint32 flags = 0);

// A chunk with its pad byte.
QByteArray Chunk(const char *id, const QByteArray &data);
// The plain WAVE file with these chunks behind its sound.
QByteArray WavWith(const QByteArray &chunks);
// A RIFF INFO list of `count` entries of the text, each a chunk of a name of its own.
QByteArray InfoList(qint64 count, const QByteArray &text);
// A cue chunk of `count` points.
QByteArray CueChunk(qint64 count);

// The plain Ogg Vorbis file with its comment packet made of these comments ("KEY=value") and,
// before them, a vendor text.
QByteArray OggWithComments(const QList<QByteArray> &comments, const QByteArray &vendor = "Corvane test");
// Its comment packet with exactly the bytes given after "\x03vorbis" (a count that lies, say).
QByteArray OggWithCommentBlock(const QByteArray &block);
// One Ogg page holding the packets given, each whole (flags: 2 a stream's first page, 4 its last).
QByteArray OggPageOf(const QList<QByteArray> &packets, quint32 serial, quint32 sequence, quint8 flags = 0);
// The pages of an Ogg file under another serial number: a link to chain behind the file.
QByteArray OggWithSerial(const QByteArray &ogg, quint32 serial);
// An Ogg Opus file of a second of silence (48 kHz mono), its comment packet made of these comments.
QByteArray OpusWithComments(const QList<QByteArray> &comments, const QByteArray &vendor = "Corvane test");
// Its comment packet with exactly the bytes given after "OpusTags".
QByteArray OpusWithCommentBlock(const QByteArray &block);

// The plain WMA file with one more object at its header's end.
QByteArray WmaWithObject(const QByteArray &object);
// An ASF object of the GUID (16 bytes) and data.
QByteArray AsfObject(const QByteArray &guid, const QByteArray &data);
QByteArray AsfExtendedContentGuid();
QByteArray AsfContentGuid();
QByteArray AsfHeaderExtensionGuid();
QByteArray AsfMetadataLibraryGuid();
QByteArray AsfMarkerGuid();
// A text in UTF-16LE with its closing zero.
QByteArray Utf16(const QByteArray &ascii);
// One descriptor of an extended content description: a name and a text value.
QByteArray AsfDescriptor(const QByteArray &name, const QByteArray &value);
// One descriptor of a binary value.
QByteArray AsfBinaryDescriptor(const QByteArray &name, const QByteArray &value);

// A file of the kind (".mp3": MPEG audio with an APEv2 tag, ".wav": a RIFF INFO list, ".ogg": Vorbis
// comments) whose tag holds `entries` entries: the title and the artist, then entries of a key no
// reader shows, each of one byte.
QByteArray WithEntries(const QByteArray &kind, qint64 entries, const QByteArray &title, const QByteArray &artist);

// The shapes of the damaged-file table, by name, each file at most 16 MB.
struct Shape {
    const char *name;
    QByteArray (*bytes)();
    // what happens to the file: it is refused before FFmpeg sees it, or its tags are left unread
    bool refused;
};
const QList<Shape> &Shapes();

} // namespace hostile
