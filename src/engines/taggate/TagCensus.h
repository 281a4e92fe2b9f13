#pragma once
#include <QString>
#include <QtGlobal>

#include <utility>
#include <vector>

// Before FFmpeg opens a file and before TagLib reads its tags, the file's own tag structures are
// walked and measured against the limits of TagLimits.h: a tag of more entries than any real one,
// of megabytes of text, or of sizes and counts that claim far more than the file holds, costs the
// libraries minutes and gigabytes for a file of a few. The walks read no more than the structures
// they measure, and take no size or count at its word.
namespace taggate {

// The kinds of file whose tags are read, told by their first bytes (the extension only when they
// tell nothing).
enum class TagKind { Unknown, Mp3, Ogg, Asf, Wav };
TagKind SniffTagKind(int fd, const QString &path);

// True when TagLib must leave the tags of the file (open at fd, read as `kind`) unread.
bool TagsTooCostly(int fd, TagKind kind);

// True when the ID3v2 tag whose header stands at `offset` costs more than any real tag: the tag
// editor's own reader leaves such a tag unread, as TagLib does.
bool Id3v2TagTooCostly(int fd, qint64 offset);

// What FFmpeg is shown of a file: where tags it would parse can be taken out of its view, they
// are; where it must parse them to reach the sound (an Ogg comment packet, an ASF header), a file
// whose tags cost too much is refused before FFmpeg sees it.
struct DecoderView {
    enum class Refusal { None, Damaged, TooManyChunks };
    Refusal refusal = Refusal::None;
    // the ID3v2 tags at its head, which FFmpeg skips
    qint64 skipInitial = 0;
    // where FFmpeg's view of the file ends: before an APE tag behind MPEG audio, or where a WAVE
    // file's chunks stop making sense; -1 at the file's end
    qint64 end = -1;
    // byte ranges FFmpeg reads as zeros: the tag chunks of a WAVE file
    std::vector<std::pair<qint64, qint64>> hidden;
    // the size of a WAVE file's sound as its header states it, -1 when it states none
    qint64 wavDataBytes = -1;
};
DecoderView ViewForDecoder(int fd);

} // namespace taggate
