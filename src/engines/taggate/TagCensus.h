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

// The kinds of file whose tags are read, told by their first bytes (the extension only when they
// tell nothing).
enum class TagKind { Unknown, Mp3, Ogg, Asf, Wav };
TagKind SniffTagKind(int fd, const QString &path);

// The limit a file's tags passed, None when they passed none.
enum class Limit { None, Pieces, Text, Inflated, Nesting, Entries, Binary, TagBytes, Work, Scan, Chunks, Streams };
// What it means, in a user's words: "its tags hold more than 4096 entries, more than any real
// file has".
QString LimitText(Limit limit);

// The tags of a file as TagLib is handed them: each tag's own bytes, so that TagLib reads no more
// than was measured. Every tag of the file is measured against one budget; when they pass a
// limit, none is handed.
struct ReaderTags {
    Limit passed = Limit::None;
    QByteArray id3v2; // an ID3v2 tag whole, its header first
    QByteArray ape;   // an APE tag whole, its footer last
    QByteArray id3v1; // the 128 bytes of an ID3v1 tag
    QByteArray info;  // a RIFF INFO list's data, "INFO" first, its sizes little-endian
    // a Vorbis comment block (vendor, count, comments), its pictures left out
    QByteArray vorbisComments;
    QByteArray asfHeader; // an ASF header object whole
};
ReaderTags TagsForReader(int fd, TagKind kind);

// What FFmpeg is shown of a file: where tags it would parse can be taken out of its view, they
// are; where it must parse them to reach the sound (an ASF header), a file whose tags cost too
// much is refused before FFmpeg sees it. An Ogg file's comment packets stand among its sound, so
// they are measured as FFmpeg reads them (OggWatch).
struct DecoderView {
    // why the file is refused, None when it is not
    Limit refusal = Limit::None;
    // the ID3v2 tags at its head, which FFmpeg skips
    qint64 skipInitial = 0;
    // where FFmpeg's view of the file ends: before an APE tag behind MPEG audio, or where a WAVE
    // file's chunks stop making sense; -1 at the file's end
    qint64 end = -1;
    // byte ranges FFmpeg reads as zeros: the tag chunks of a WAVE file
    std::vector<std::pair<qint64, qint64>> hidden;
    // the size of a WAVE file's sound as its header states it, -1 when it states none
    qint64 wavDataBytes = -1;
    // the play length an ASF header states, in 100 ns units without the preroll; -1 when none
    qint64 asfPlayLength = -1;
    // an Ogg file, whose reading FFmpeg is to be watched
    bool ogg = false;
};
DecoderView ViewForDecoder(int fd);

// The comment packets of an Ogg file as FFmpeg meets them: before FFmpeg is handed bytes of the
// file, the pages they complete are walked, and the comments of each logical stream measured as
// FFmpeg keeps them (the streams side by side together, a chained link's in place of the one
// before). The walk reads only what FFmpeg reads, a page's length ahead at most.
class OggWatch
{
public:
    explicit OggWatch(int fd);
    ~OggWatch();
    OggWatch(const OggWatch &) = delete;
    OggWatch &operator=(const OggWatch &) = delete;

    // Before bytes [at, at + n) of the file go to FFmpeg: false when the packets they complete
    // cost more than the limits, and from then on.
    bool Reading(qint64 at, qint64 n);
    Limit Refusal() const;

private:
    struct Walk;
    std::unique_ptr<Walk> d;
};

} // namespace taggate
