#pragma once
// The parts tag shapes are composed of, as bytes: ID3v2 frames and tags of every version, APE and
// ID3v1 tags, RIFF INFO entries, Vorbis comments and Ogg streams side by side and chained, ASF
// attributes and objects. Texts are ASCII (as every encoding holds it), sizes exact.
#include <QByteArray>
#include <QList>
#include <QString>

namespace tagshapes {

// How the frames of an ID3v2 tag are written.
struct Id3Form {
    int version = 3; // 2, 3 or 4
    // of the texts: 0 Latin-1, 1 UTF-16 with a byte order mark, 2 UTF-16BE, 3 UTF-8 (2 and 3 in 2.4 only)
    int encoding = 0;
    bool unsync = false;
    // version 2.4 unsynchronises frame by frame; its tag's flag may say so too
    bool tagUnsyncFlag = false;
    // the frames that may be compressed are (2.3 and 2.4)
    bool compress = false;
};
QString EncodingName(int encoding);
qint64 CharBytes(int encoding);

// A frame of the 2.3 or 2.4 ID (2.2 takes its three-character one, and at most 16 MB of the body),
// compressed when asked and the form compresses, unsynchronised as version 2.4 does it.
QByteArray Id3Frame(const Id3Form &form, const QByteArray &id, const QByteArray &body, bool compressible = false);
QByteArray TextFrame(const Id3Form &form, const QByteArray &id, const QByteArray &text, bool compressible = false);
// The tag of the frames (and whatever stands before them), unsynchronised as versions 2.2 and 2.3 do
// it, and `padding` zero bytes behind them.
QByteArray Id3Tag(const Id3Form &form, const QByteArray &frames, qint64 padding = 0);

// A frame TagLib stops at: 0 of size 0, 1 of a lower-case ID, 2 of an ID with a sign in it.
QByteArray OddFrame(const Id3Form &form, int kind);

// Many small frames of one kind, `prefix` in their descriptions and IDs.
constexpr int kEntryKinds = 6;
QString EntryKindName(int kind);
QByteArray Id3Entries(const Id3Form &form, int kind, qint64 n, qint64 valueBytes, const QByteArray &prefix);

// One long text: 0 a TXXX value, 1 a comment, 2 lyrics, 3 a text frame.
constexpr int kLargeKinds = 4;
QString LargeKindName(int kind);
QByteArray LargeText(const Id3Form &form, int kind, qint64 chars);

QByteArray Id3Pictures(const Id3Form &form, qint64 n, const QByteArray &data);
// n frames of binary data, compressed when the form compresses: each inflates to `bytes`.
QByteArray PrivateFrames(const Id3Form &form, qint64 n, qint64 bytes);

// Chapters (versions 2.3 and 2.4).
enum ChapterKind { kTocsUndelimited, kTocsClaiming, kDeepChapters, kManyChapters, kChapterKinds };
// A table of contents of n chapters and the chapters, each with a title, the second level each
// holding one chapter more.
QByteArray TableOfChapters(const Id3Form &form, qint64 n, int depth);
// n tables that claim 255 children each in `body` bytes: of none delimited, or of three delimited
// and then none.
QByteArray ClaimingTocs(const Id3Form &form, qint64 n, qint64 body, bool undelimited);
// A chapter in a chapter, n deep, a title in the last.
QByteArray DeepChapters(const Id3Form &form, qint64 n);

// Bytes where a reader looks for a tag or a frame: 0 a zero byte then "FF E2" pairs, 1 "FF E2"
// pairs, 2 zero bytes.
constexpr int kJunkKinds = 3;
QString JunkKindName(int kind);
QByteArray Junk(int kind, qint64 n);

// n ID3v2 tags, empty or of one tiny frame each.
QByteArray TagsInARow(qint64 n, bool tiny);
QByteArray Id3v1(const QByteArray &title);

// n bytes of text.
QByteArray TextOf(qint64 n);

QByteArray ApeItems(qint64 n, qint64 valueBytes, bool oneKey);
QByteArray InfoEntries(qint64 n, qint64 valueBytes, bool oneId);

QList<QByteArray> VorbisComments(qint64 n, qint64 valueBytes, bool oneKey);
// A FLAC picture block, as METADATA_BLOCK_PICTURE holds it in base64.
QByteArray FlacPicture(const QByteArray &data);
// The Ogg file `links` times in a chain, each link of `streams` copies side by side, every stream
// of a serial number of its own.
QByteArray OggLinks(const QByteArray &ogg, qint64 streams, qint64 links);
// n Vorbis comments whose names share a start of `prefix` bytes (a number of its own after it), or
// whose names hold a zero byte after it.
QList<QByteArray> PrefixComments(qint64 n, const QByteArray &prefix, bool zeroAfter, const QByteArray &value);
// Half a second of FLAC in Ogg with these comments in its VORBIS_COMMENT block, and `blocks` more
// such blocks behind it of a comment each; empty where the ffmpeg program cannot encode it.
QByteArray FlacOgg(const QList<QByteArray> &comments, qint64 blocks);
// The Ogg file inside pages FFmpeg refuses, each holding one of its pages whole: pages of version 1,
// or of a checksum that does not hold.
QByteArray InsideRefusedPages(const QByteArray &ogg, bool badVersion);
// A PNG of a grey picture of side by side pixels: a few kilobytes for millions of pixels, made once
// a run.
QByteArray PngBombOf(int side);

QByteArray AsfAttributes(qint64 n, qint64 valueBytes, bool oneName);
// n text attributes of names that share a start of `prefix` characters (a number of its own after
// it), or whose names hold a zero byte after `prefix` (FFmpeg's name ends there).
QByteArray AsfPrefixAttributes(qint64 n, const QByteArray &prefix, bool zeroAfter, const QByteArray &value);
QByteArray WmPicture(const QByteArray &data);
// Metadata library records: n texts, or one binary value.
QByteArray LibraryRecords(qint64 n, qint64 valueBytes);
QByteArray LibraryRecord(const QByteArray &name, const QByteArray &value);
// The plain WMA file with a title, the extended content descriptors and the metadata library
// records given, the library in the header extension or at the top.
QByteArray WmaOf(const QByteArray &title, const QByteArray &descriptors, qint64 descriptorCount,
                 const QByteArray &records, qint64 recordCount, bool inExtension);

} // namespace tagshapes
