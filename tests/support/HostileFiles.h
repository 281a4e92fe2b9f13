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
// The Ogg Vorbis file (the plain one by default) with a second comment packet of these comments
// behind its first page of sound, which a reader takes for the stream's comments from there on.
QByteArray OggWithCommentsAmidSound(const QList<QByteArray> &comments, const QByteArray &vorbis = QByteArray());
// Its comment packet with exactly the bytes given after "\x03vorbis" (a count that lies, say).
QByteArray OggWithCommentBlock(const QByteArray &block);
// The checksum of an Ogg page, its own checksum field holding zeros.
quint32 OggChecksum(const QByteArray &page);
// The pages of an Ogg file, each whole as it stands.
QList<QByteArray> OggPagesOf(const QByteArray &ogg);
// A page with other flags (2 a stream's first page, 4 its last), its checksum made anew.
QByteArray OggPageFlagged(QByteArray page, quint8 flags);
// The Ogg file with the granule position of its last page set to `granule`, the page summed anew.
QByteArray OggWithLastGranule(const QByteArray &ogg, qint64 granule);
// One Ogg page holding the packets given, each whole (flags: 2 a stream's first page, 4 its last).
QByteArray OggPageOf(const QList<QByteArray> &packets, quint32 serial, quint32 sequence, quint8 flags = 0);
// The pages of an Ogg file under another serial number: a link to chain behind the file.
QByteArray OggWithSerial(const QByteArray &ogg, quint32 serial);
// An Ogg Opus file of a second of silence (48 kHz mono), its comment packet made of these comments.
QByteArray OpusWithComments(const QList<QByteArray> &comments, const QByteArray &vendor = "Corvane test");
// Its comment packet with exactly the bytes given after "OpusTags".
QByteArray OpusWithCommentBlock(const QByteArray &block);

// The plain WMA file with more objects at its header's end (`objects` of them, one after the other).
QByteArray WmaWithObject(const QByteArray &object, quint32 objects = 1);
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
// The content description object: title, author, copyright, description, rating.
QByteArray AsfContentDescription(const QByteArray &title, const QByteArray &author);

// ID3v2: a synchsafe number, a frame of a tag of version 3 or 4, a tag of the frames given.
QByteArray Synchsafe(quint32 v);
QByteArray Id3Frame(const char *id, const QByteArray &body, int version = 4, quint16 flags = 0);
QByteArray Id3Tag(const QByteArray &frames, int version = 4);

// Vorbis comments: `count` of them, each of a key of its own ("K12=...") or all of one key
// ("NOTE=...", which no reader shows), their values of `valueBytes` bytes.
QList<QByteArray> Comments(qint64 count, bool oneKey, qint64 valueBytes);

// A cover picture's bytes: a JPEG's first marker, then filler.
QByteArray CoverBytes(qint64 bytes);
// A FLAC picture block (what METADATA_BLOCK_PICTURE holds before base64): a front cover.
QByteArray FlacPicture(const QByteArray &mime, const QByteArray &picture);

// Ogg files made of others, each stream under a serial of its own: side by side (every stream
// begun before any has a page of sound, as FFmpeg keeps them) or chained (one after the other).
QByteArray OggSideBySide(const QList<QByteArray> &files);
QByteArray OggChained(const QList<QByteArray> &files);
// The plain Ogg Vorbis file, its sound repeated until the file holds at least `bytes`: sequence
// numbers, granule positions and checksums follow, so that it plays to its full length.
QByteArray LongOgg(qint64 bytes);
// The plain Ogg Vorbis file with a title, an artist and a cover of `pictureBytes` in its comments,
// as taggers write it (METADATA_BLOCK_PICTURE, base64).
QByteArray OggWithCover(qint64 pictureBytes, const QByteArray &title, const QByteArray &artist);

// A WMA file whose extended content description holds `values` binary attributes named "ID3", each
// an ID3v2 tag of `frames` TXXX frames, every description its own (at most 3,400 frames fit in one
// value); the title and the artist in its content description when given.
QByteArray WmaWithId3Values(qint64 values, qint64 frames, const QByteArray &title = QByteArray(),
                            const QByteArray &artist = QByteArray());

// The plain MP3 file behind an ID3v2 tag of a title and an artist, then CTOC frames of `bytes`
// together, each claiming 255 child entries and holding no zero byte to end any.
QByteArray Mp3WithEndlessTocs(qint64 bytes);
// The plain MP3 file behind a zero byte and `pairs` pairs of "FF E2", which look like the start of
// a frame and are none, and an ID3v2 tag of the title when one is given.
QByteArray Mp3AfterSyncJunk(qint64 pairs, const QByteArray &title = QByteArray());
// The plain MP3 file behind an ID3v2 tag of a title, then `count` empty ID3v2 tags (ten bytes each).
QByteArray Mp3AfterEmptyTags(qint64 count, const QByteArray &title);
// The plain MP3 file behind an ID3v2 tag of a title, an artist and a cover of `pictureBytes`.
QByteArray Mp3WithCover(qint64 pictureBytes, const QByteArray &title, const QByteArray &artist);
// The plain MP3 file behind an ID3v2 tag of a title in UTF-16 (with its byte order mark) and an artist.
QByteArray Mp3WithUtf16Title(const QString &title, const QByteArray &artist);

// A file of the kind (".mp3": MPEG audio with an APEv2 tag, ".wav": a RIFF INFO list, ".ogg": Vorbis
// comments) whose tag holds `entries` entries: the title and the artist, then entries of a key no
// reader shows, each of one byte.
QByteArray WithEntries(const QByteArray &kind, qint64 entries, const QByteArray &title, const QByteArray &artist);

// The plain Ogg Vorbis file behind `count` streams of another codec, one page each, side by side
// with it: past 64 of them, a structure no real file has.
QByteArray OggWithStreamsBeside(int count);

// The shapes of the damaged-file table, by name, each file at most 16 MB: each is added with its
// sound and its tags left unread.
struct Shape {
    const char *name;
    QByteArray (*bytes)();
};
const QList<Shape> &Shapes();

} // namespace hostile
