#pragma once
#include "engines/taggate/FileBytes.h"
#include "engines/taggate/MpegSound.h"
#include "engines/taggate/TagCensus.h"

#include <QString>
#include <QtGlobal>

#include <memory>

// What FFmpeg is shown of an audio file: the structures of its sound, walked and accepted by the
// program itself, and in place of everything else (tags, pictures, chapters, junk) zeros or
// padding that FFmpeg skips. No tag FFmpeg would parse reaches it, so no tag can cost it time or
// memory; every tag the program shows comes from TagLib or its own reader.
namespace taggate {

namespace ogg {
struct Head;
}

class SoundView
{
public:
    virtual ~SoundView();
    SoundView(const SoundView &) = delete;
    SoundView &operator=(const SoundView &) = delete;

    // The view of the file open at fd (which stays the caller's); nullptr with the reason in *error
    // when its bytes are of no kind the view can walk, or of a structure no real file has.
    static std::unique_ptr<SoundView> Open(int fd, QString *error);
    // The view of the bytes [from, to) of the file, as if they were a file of their own: one link of
    // a chained Ogg file. A part at the file's start takes what `head` holds of it unread.
    static std::unique_ptr<SoundView> OpenPart(int fd, qint64 from, qint64 to, QString *error,
                                               const FileHead *head = nullptr);

    // The kind the file's bytes told, and the FFmpeg demuxer that reads it.
    TagKind Kind() const { return m_kind; }
    const char *Demuxer() const;
    // The ID3v2 tags at the head of the file, which FFmpeg is told to skip (and reads as zeros).
    qint64 SkipInitial() const { return m_skip; }
    // Where the file's first structure starts (its first Ogg page, its first MPEG frame, ...).
    qint64 SoundAt() const { return m_at; }
    // The file's bytes as the view reads them.
    FileBytes &Bytes() { return m_file; }
    // The view's length in bytes (less than the file's where tags behind the sound are left out).
    virtual qint64 Size() const = 0;
    // Up to n bytes of the view from `at`; 0 at its end, -1 on a read error (errno set).
    virtual qint64 Read(qint64 at, uint8_t *out, qint64 n) = 0;
    // A limit the file passed part way, which ends the reading in error; None while there is none.
    virtual Limit Refusal() const { return Limit::None; }
    // What the walk of an Ogg file's head found, for a reader of its pages next; nullptr for others.
    virtual const ogg::Head *OggHead() const { return nullptr; }
    // Where a page of an Ogg file's sound, at `at` among its bytes (past its head), stands in the
    // view; -1 for a place the view does not show so, and for other kinds.
    virtual qint64 PageInView(qint64 at) const
    {
        Q_UNUSED(at);
        return -1;
    }
    // How long an MP3 file's sound decodes (MpegSound.h), asked before FFmpeg reads it: where a
    // walk over its frames (which `walk` allows) tells it, the bytes between them are left out of
    // the view from then on (its size and places then count without them), and junk after the last
    // reads as zeros, which FFmpeg steps over. Told nothing of other kinds.
    virtual MpegLength MeasureMpeg(bool walk)
    {
        Q_UNUSED(walk);
        return {};
    }

    // The size of a WAVE file's sound as its header states it, -1 when it states none.
    qint64 WavDataBytes() const { return m_wavDataBytes; }
    // The play length an ASF header states, in 100 ns units without the preroll; -1 when none.
    qint64 AsfPlayLength() const { return m_asfPlayLength; }

protected:
    explicit SoundView(std::unique_ptr<FileBytes> file);
    static std::unique_ptr<SoundView> open(std::unique_ptr<FileBytes> bytes, QString *error);
    // the bytes the kind was told from and the structures walked, read on for FFmpeg
    std::unique_ptr<FileBytes> m_bytes;
    FileBytes &m_file;
    TagKind m_kind = TagKind::Unknown;
    qint64 m_skip = 0;
    qint64 m_at = 0;
    qint64 m_wavDataBytes = -1;
    qint64 m_asfPlayLength = -1;
};

// The file's kind by its first bytes, as the view and the tag reader take it, and where its first
// structure starts (past ID3v2 tags at its head, and for MPEG audio or Ogg past junk before its
// first frame or page).
struct Sniffed {
    TagKind kind = TagKind::Unknown;
    qint64 skip = 0; // the ID3v2 tags at its head
    qint64 at = 0;
};
Sniffed Sniff(FileBytes &file);

} // namespace taggate
