#pragma once
#include <QtGlobal>

// What the tags of one file may cost before they are left unread (or, where FFmpeg has to parse them
// to reach the sound, before the file is refused as damaged). A file's sizes and counts are claims:
// TagLib and FFmpeg spend time and memory on what they claim, so the tags are measured against these
// first. Real files stay far below every one of them: a few hundred entries, values of some
// kilobytes, cover pictures of several megabytes.
namespace taggate {

// Frames and the values TagLib splits them into, in one tag. Real tags hold a few thousand at most;
// TagLib spends microseconds and hundreds of bytes on each.
constexpr qint64 kMaxTagPieces = 50000;
// What the compressed frames of one tag may inflate to, together.
constexpr qint64 kMaxInflatedBytes = 4 << 20;
// The text of one tag, together: TagLib holds it at four bytes a character, and more than once.
// Real tags hold a few kilobytes, lyrics included.
constexpr qint64 kMaxTextBytes = 1 << 20;
// TagLib copies the rest of the tag for every compressed frame it inflates.
constexpr qint64 kMaxCompressedInput = 64 << 20;
// Chapter frames hold frames, which TagLib reads by calling itself; real ones nest once or twice.
constexpr int kMaxNesting = 8;

// Entries of one dictionary of a file's tags: FFmpeg looks up every entry it adds among those
// before it (seconds for 50,000), TagLib keeps each at hundreds of bytes. Real tags hold a few
// dozen, or a few hundred.
constexpr qint64 kMaxEntries = 4096;
// Binary values, cover pictures above all: real ones are of a few megabytes.
constexpr qint64 kMaxBinaryBytes = 16 << 20;

// Real WAVE files have a few dozen chunks. FFmpeg and TagLib spend seconds on every hundred
// thousand, so a file of more than this many is taken as damaged.
constexpr int kMaxRiffChunks = 10000;

} // namespace taggate
