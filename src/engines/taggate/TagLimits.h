#pragma once
#include <QtGlobal>

// What the tags of one file may cost before they are left unread, and the few structures of the
// sound itself that no real file has. A file's sizes and counts are claims: TagLib spends time and
// memory on what they claim, so the tags are measured against these first. Real files stay far below
// every one of them: a few hundred entries, values of some kilobytes, cover pictures of several
// megabytes. Each limit is counted once over the whole file, whichever of its tags the entries come
// from. FFmpeg is shown no tag at all (SoundView.h).
namespace taggate {

// Frames and the values a reader splits them into, objects and other pieces it keeps apart. Real
// tags hold a few thousand at most; TagLib spends microseconds and hundreds of bytes on each.
constexpr qint64 kMaxTagPieces = 50000;
// What the compressed frames of a file's tags may inflate to, together.
constexpr qint64 kMaxInflatedBytes = 4 << 20;
// The text of a file's tags, together: TagLib holds it at four bytes a character, and more than once.
// Real tags hold a few kilobytes, lyrics included.
constexpr qint64 kMaxTextBytes = 1 << 20;
// TagLib copies the rest of the tag for every compressed frame it inflates.
constexpr qint64 kMaxCompressedInput = 64 << 20;
// Chapter frames hold frames, which TagLib reads by calling itself; real ones nest once or twice.
constexpr int kMaxNesting = 8;

// Entries of a file's tags: TagLib keeps each at hundreds of bytes and looks each up among those
// before it. Real tags hold a few dozen, or a few hundred.
constexpr qint64 kMaxEntries = 4096;
// Binary values, cover pictures above all, counted as the reader keeps them (a picture in base64
// as its decoded bytes): real ones are of a few megabytes.
constexpr qint64 kMaxBinaryBytes = 16 << 20;
// One tag as it is stored, or what of it is read whole for a reader: a cover of kMaxBinaryBytes in
// base64, the texts, and room to spare.
constexpr qint64 kMaxTagBytes = 24 << 20;

// Where a reader searches (for a delimiter, for a tag past junk), the bytes it looks at may be
// this many times the tag's size, and this many more: a search that fails again and again over
// the same bytes costs the square of them.
constexpr qint64 kMaxScanFactor = 4;
constexpr qint64 kScanSlack = 64 << 10;

// Real WAVE files have a few dozen chunks. FFmpeg and TagLib spend seconds on every hundred
// thousand, so a file of more than this many is taken as damaged.
constexpr int kMaxRiffChunks = 10000;

// Streams FFmpeg keeps side by side: Ogg streams that begin before any stream has had a page of
// data, and again wherever every stream's last page was a first one (the others are links of a
// chained file, which take the place of the one before), and ASF streams. FFmpeg opens a decoder
// for each when it looks into them, some hundreds of KB: real files have one, a few beside video.
constexpr int kMaxStreams = 16;
// An Ogg packet FFmpeg has to hold whole to reach the sound: of tags, comments set anew amid the
// sound, which FFmpeg is shown blank but whole, as large as a tag may be. (A comment packet at the
// head of the file, or of a chained link, which is read as a file of its own, is shown to it cut
// down to a page or two, whatever its size.)
constexpr qint64 kMaxOggPacket = kMaxTagBytes;
// Of sound, or of video beside it: FFmpeg holds some copies of each packet, and a list's files are
// measured eight at a time. Real ones are of kilobytes, a FLAC frame's of some hundred at most.
constexpr qint64 kMaxSoundPacket = 2 << 20;
// A header packet FFmpeg holds whole and copies a dozen times over (an identification, setup or
// OpusHead packet, a FLAC STREAMINFO): real ones are of a few kilobytes.
constexpr qint64 kMaxHeaderPacket = 256 << 10;
// The pages of an Ogg file before its sound: real heads hold a few, and the pages of a large cover
// (taggers write pages of 4 or 8 KB: a few thousand for the largest tag read).
constexpr qint64 kMaxOggHeadPages = 16384;
// Damaged pages and stretches of bytes of no page there, which FFmpeg looks through for the next
// page: a real file has none, or a few.
constexpr int kMaxOggHeadJunk = 64;

} // namespace taggate
