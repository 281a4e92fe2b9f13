#pragma once
// The walks over the tag structures of each kind of file (TagCensus.h is what the program calls).
#include "engines/taggate/FileBytes.h"
#include "engines/taggate/TagLimits.h"

#include <QByteArray>
#include <QtEndian>
#include <QtGlobal>

#include <memory>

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

// What one reader would build from a file's tags, measured against the limits; it stays over them
// once it has passed one.
class Budget
{
public:
    explicit Budget(qint64 maxEntries = kMaxEntries) : m_maxEntries(maxEntries) {}
    bool Entries(qint64 n) { return add(m_entries, n, m_maxEntries); }
    bool Text(qint64 bytes) { return add(m_text, bytes, kMaxTextBytes); }
    bool Binary(qint64 bytes) { return add(m_binary, bytes, kMaxBinaryBytes); }
    bool Pieces(qint64 n) { return add(m_pieces, n, kMaxTagPieces); }
    bool Over() const { return m_over; }
    qint64 EntriesCounted() const { return m_entries; }

private:
    bool add(qint64 &count, qint64 n, qint64 limit)
    {
        count += qMax<qint64>(n, 0);
        if (count > limit)
            m_over = true;
        return !m_over;
    }
    qint64 m_maxEntries;
    qint64 m_entries = 0, m_text = 0, m_binary = 0, m_pieces = 0;
    bool m_over = false;
};

// ID3v2, as TagLib reads it: the tag at `offset` of the stream, or one whole tag in bytes.
bool Id3v2TooCostly(TagLib::IOStream *stream, long offset);
bool Id3v2TooCostly(const QByteArray &tag);
// Where TagLib reads an MP3 file's ID3v2 tag (-1 when it reads none).
long Mp3Id3v2Offset(TagLib::IOStream *stream);
// Where the ID3v2 tags at a file's head end (0 when there are none), by FFmpeg's rule.
qint64 LeadingId3v2End(FileBytes &file);

// APEv2 behind MPEG audio, as TagLib finds and reads it.
bool ApeTooCostly(FileBytes &file);
// Where an APE tag behind the audio starts, for FFmpeg's view to end there; -1 when there is none.
qint64 ApeTagStart(FileBytes &file, qint64 audioStart);

// The entries of a RIFF INFO list (the chunk's data, "INFO" first), as TagLib reads them.
bool InfoTooCostly(FileBytes &file, qint64 dataAt, qint64 size);

// The two readers a file's tags are measured for: FFmpeg's, which opens the file to decode it, and
// TagLib's, which reads its tags.
enum class Reader { Decoder, TagReader };

// The comment packets of an Ogg file: FFmpeg's reading goes through every logical stream and link
// from `from` on; TagLib's takes the second packet of the file, whatever stream its pages belong to.
bool OggTooCostly(FileBytes &file, qint64 from, Reader reader);

// The header objects of an ASF file, by FFmpeg's reading from `from` and by TagLib's from 0.
bool AsfTooCostly(FileBytes &file, qint64 from, Reader reader);

} // namespace taggate::census
