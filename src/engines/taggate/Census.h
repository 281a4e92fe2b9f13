#pragma once
// The walks over the tag structures of each kind of file (TagCensus.h is what the program calls).
#include "engines/taggate/FileBytes.h"
#include "engines/taggate/TagCensus.h"
#include "engines/taggate/TagLimits.h"

#include <QByteArray>
#include <QtEndian>
#include <QtGlobal>

#include <memory>
#include <utility>
#include <vector>

namespace TagLib {
class IOStream;
class FileStream;
} // namespace TagLib

namespace taggate {

// TagLib's stream over a descriptor of ours, which it owns and closes (also when the stream cannot
// be made); nullptr for a descriptor below 0.
std::unique_ptr<TagLib::FileStream> StreamOn(int fd, bool readOnly);

} // namespace taggate

namespace taggate::census {

// What one reader builds from a file's tags, all of them together, measured against the limits;
// it stays over them once it has passed one, and tells which.
class Budget
{
public:
    // What a reader keeps of one dictionary, to be given back when the reader drops it.
    struct Kept {
        qint64 entries = 0, text = 0, binary = 0, pieces = 0;
    };

    bool Entries(qint64 n) { return add(m_kept.entries, n, kMaxEntries, Limit::Entries); }
    bool Text(qint64 bytes) { return add(m_kept.text, bytes, kMaxTextBytes, Limit::Text); }
    bool Binary(qint64 bytes) { return add(m_kept.binary, bytes, kMaxBinaryBytes, Limit::Binary); }
    bool Pieces(qint64 n) { return add(m_kept.pieces, n, kMaxTagPieces, Limit::Pieces); }
    bool Inflated(qint64 bytes) { return add(m_inflated, bytes, kMaxInflatedBytes, Limit::Inflated); }
    // A limit a walk counts by itself (a tag's size, a search's length, nesting).
    bool Pass(Limit limit)
    {
        if (m_passed == Limit::None)
            m_passed = limit;
        return false;
    }

    const Kept &Counts() const { return m_kept; }
    // A dictionary the reader dropped: what it kept no longer counts.
    void Release(const Kept &kept)
    {
        m_kept.entries -= kept.entries;
        m_kept.text -= kept.text;
        m_kept.binary -= kept.binary;
        m_kept.pieces -= kept.pieces;
    }

    bool Over() const { return m_passed != Limit::None; }
    Limit Passed() const { return m_passed; }

private:
    bool add(qint64 &count, qint64 n, qint64 limit, Limit which)
    {
        count += qMax<qint64>(n, 0);
        if (count > limit && m_passed == Limit::None)
            m_passed = which;
        return !Over();
    }
    Kept m_kept;
    qint64 m_inflated = 0;
    Limit m_passed = Limit::None;
};

// A number of four seven-bit bytes, as ID3v2 sizes are written.
qint64 Synchsafe(const uint8_t *p);

// ID3v2, as TagLib reads it: one whole tag in bytes (header first).
void MeasureId3v2(const QByteArray &tag, Budget &budget);
// Where TagLib would read an MP3 file's ID3v2 tag (-1 when there is none): at its start, or else
// the first one before an MPEG frame.
qint64 Mp3Id3v2Offset(FileBytes &file);
// The ID3v2 tag at `at` (up to the file's end, or `end`) made again of the frames a row shows (texts
// and comments) as they stand, found by TagLib's rules; every other frame is counted by its size and
// never read. Empty when there is none, or when the tag costs too much (which `budget` is then told).
QByteArray Id3v2TagAt(FileBytes &file, qint64 at, Budget &budget, qint64 end = -1);
// Where the ID3v2 tags at a file's head end (0 when there are none), by FFmpeg's rule.
qint64 LeadingId3v2End(FileBytes &file);
// The same of the tags standing at `at` (`at` where none does): a second file's, amid files joined.
qint64 Id3v2TagsEnd(FileBytes &file, qint64 at);
// Where the one ID3v2 tag at `at` ends by its own size (`at` where none stands there).
qint64 Id3v2TagEnd(FileBytes &file, qint64 at);

// Whether the file ends with an ID3v1 tag, told apart from an APE footer whose magic stands in the
// same place.
bool HasId3v1(FileBytes &file);
// APEv2 behind MPEG audio, as TagLib finds and reads it: where its footer is (-1 when none).
qint64 ApeFooterAt(FileBytes &file);
// Its items measured, and made again of the text items under a footer of their own; binary values
// are counted by their length and never read.
QByteArray ApeTag(FileBytes &file, qint64 footerAt, Budget &budget);

// The entries of a RIFF INFO list (the chunk's data, "INFO" first), as TagLib reads them.
void MeasureInfo(const QByteArray &list, Budget &budget);

// A Vorbis comment block (vendor, count, comments) as TagLib reads it: measured, and given back
// without its cover pictures, which are no text.
QByteArray VorbisCommentsForReader(const QByteArray &block, Budget &budget);
// The comments of an Ogg file's first stream of sound (Vorbis, Opus, FLAC or Speex), its first page
// at `start`: their block made again of the text comments alone, measured. Pictures are counted
// by their length and never read.
QByteArray OggCommentsForReader(FileBytes &file, qint64 start, Budget &budget);

// The header object at `from` as TagLib is handed it, measured by TagLib's reading of the file's
// own: made again of the two objects TagLib requires, empty, and the tag objects' texts and
// numbers; binary values are counted and never read. Empty when there is none or it is over the
// limits.
QByteArray AsfHeaderForReader(FileBytes &file, qint64 from, Budget &budget);

} // namespace taggate::census
