#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <utility>
#include <vector>

// Before FFmpeg opens a file and before TagLib reads its tags, the file's own tag structures are
// walked and measured against the limits of TagLimits.h: a tag of more entries than any real one,
// of megabytes of text, or of sizes and counts that claim far more than the file holds, costs the
// libraries minutes and gigabytes for a file of a few. The walks read no more than the structures
// the reader reads, take no size or count at its word, and count what the reader spends: every
// entry of every tag it keeps together, the searches it makes, the values it joins.
namespace taggate {

// The kinds of audio file, told by their bytes (SoundView.h).
enum class TagKind { Unknown, Mp3, Ogg, Asf, Wav, Voc };

// The limit a file's tags passed, None when they passed none.
enum class Limit {
    None,
    Pieces,
    Text,
    Inflated,
    Nesting,
    Entries,
    Binary,
    TagBytes,
    Scan,
    Chunks,
    Streams,
    Packet,
    SoundPacket,
    HeaderPacket,
    HeadPages,
    HeadJunk
};
// What it means, in a user's words: "its tags hold more than 4096 entries, more than any real
// file has".
QString LimitText(Limit limit);
// Why a file of a structure no real file has is refused, in the words the program shows: "The file
// is damaged: ...".
QString RefusalText(Limit limit);

// The tags of a file as TagLib is handed them: each tag's own bytes, so that TagLib reads no more
// than was measured, and of them only what a row shows (no picture or other binary value). Every
// tag of the file is measured against one budget; when they pass a limit, none is handed.
struct ReaderTags {
    TagKind kind = TagKind::Unknown;
    Limit passed = Limit::None;
    QByteArray id3v2; // an ID3v2 tag of its text and comment frames, its header first
    QByteArray ape;   // an APE tag of its text items, its footer last
    QByteArray id3v1; // the 128 bytes of an ID3v1 tag
    QByteArray info;  // a RIFF INFO list's data, "INFO" first, its sizes little-endian
    // a Vorbis comment block (vendor, count, comments), its pictures left out
    QByteArray vorbisComments;
    QByteArray asfHeader; // an ASF header object of its texts and numbers
    // an ID3v2 tag at the head of a file of another kind than MP3, as the id3v2 tool writes one,
    // of its text and comment frames
    QByteArray headId3v2;
};
// The tags of the file open at fd; its first bytes taken from `head` where another reader of the
// same file read them.
struct FileHead;
ReaderTags TagsForReader(int fd, const FileHead *head = nullptr);

} // namespace taggate
