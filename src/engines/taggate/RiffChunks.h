#pragma once
#include "engines/taggate/FileBytes.h"

#include <QByteArray>
#include <QtGlobal>

#include <vector>

namespace taggate {

// The wrappers of a WAVE file: RIFF, its big-endian RIFX, and RF64 and BW64, whose sizes past 4 GB
// stand in a "ds64" chunk right behind the header.
enum class RiffForm { None, Riff, Rifx, Rf64, Bw64 };

struct RiffChunk {
    char id[4];
    qint64 at = 0;      // the chunk's header; its data follows 8 bytes later
    qint64 size = 0;    // the data's length as walked (ds64's for the sound of an RF64 or BW64 file)
    quint32 stated = 0; // the size field as the chunk states it
    bool Is(const char *name) const;
    qint64 DataAt() const { return at + 8; }
};

// How a reader walks the chunks; each of the file's readers has its own rule, and the walk is
// done by the rule of the reader whose view matters.
enum class RiffRule {
    // FFmpeg's: on to the end of the file whatever the RIFF's size says, every chunk at an even
    // offset, the sound as long as ds64 says in an RF64 or BW64 file; a sound chunk of no stated
    // size (0, or 0xFFFFFFFF) runs to the end of the file.
    Decoder,
    // TagLib's: on to the end of the file, a pad byte only where it is zero, no chunk behind one
    // whose name is not printable.
    TagReader,
    // The tag editor's: within the RIFF's own size (and the file), every chunk at an even offset.
    Editor,
};

// Why a walk ended.
enum class RiffStop {
    End,        // at the end of the file or the RIFF, every chunk whole
    PastEnd,    // a chunk claims more bytes than follow it (`StopAt` is its header)
    SoundToEnd, // the sound runs to the end of the file, cut short or of no stated size
    TooMany,    // more chunks than kMaxRiffChunks: damaged, or made to cost
    BadName,    // a name TagLib does not take (TagReader)
    Unreadable, // a read failed (the system's error number in Error)
};

struct RiffWalk {
    RiffForm form = RiffForm::None;
    bool bigEndian = false;
    quint32 statedSize = 0; // the header's size field
    // Where the RIFF ends by its own sizes: 8 + its size (ds64's for RF64 and BW64), -1 when the
    // header states none.
    qint64 end = -1;
    // The ds64 chunk of an RF64 or BW64 file: its header (-1 when none) and the sizes it gives.
    qint64 ds64At = -1;
    quint64 ds64RiffSize = 0, ds64DataSize = 0;
    std::vector<RiffChunk> chunks;
    RiffStop stop = RiffStop::End;
    qint64 stopAt = 0; // where the walk ended
    int error = 0;

    bool IsRiff() const { return form != RiffForm::None; }
    // The first chunk of that name, nullptr when there is none.
    const RiffChunk *Find(const char *name) const;
};

// The wrapper a file's first 12 bytes name; None when they are no WAVE file's.
RiffForm RiffFormOf(const QByteArray &head);

// Walks the chunks of a WAVE file (its header at `from`) by a reader's rule, never further than
// kMaxRiffChunks chunks. Every place is counted from the file's start.
RiffWalk WalkRiff(FileBytes &file, RiffRule rule, qint64 from = 0);

} // namespace taggate
