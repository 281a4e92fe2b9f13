#pragma once
// The view's own walk of each kind of file: what FFmpeg is shown of it (SoundView.h). The walks
// that measure tags for TagLib are the census's (Census.h).
#include "engines/taggate/FileBytes.h"
#include "engines/taggate/SoundView.h"
#include "engines/taggate/TagCensus.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <utility>
#include <vector>

namespace taggate {

// Ranges of a file that a view shows otherwise: as zeros, or as other bytes. Ranges of each kind
// stand apart, in file order.
struct Patches {
    std::vector<std::pair<qint64, qint64>> zeros; // [from, to)
    std::vector<std::pair<qint64, QByteArray>> bytes;
};

// An ASF file's header as FFmpeg walks it, from `from`: every object the sound does not need
// (descriptions, attributes, markers, languages, scripts, signatures and every other) shown as
// padding, the objects of a row of them as one padding object. Gives the play length the header
// states, in 100 ns units with the preroll taken off; -1 when it states none. A header of more
// streams than any real file has leaves the limit in *refusal.
qint64 AsfSoundView(FileBytes &file, qint64 from, Patches &patches, Limit *refusal);

// Where an MP3 file's sound ends for FFmpeg's view: before the ID3v1, APE, Lyrics3 and footed ID3v2
// tags behind it, in whatever order they stand.
qint64 Mp3SoundEnd(FileBytes &file, qint64 audioStart);

// The view of an Ogg file whose first page is at `start`, behind `skip` bytes of ID3v2 tags.
std::unique_ptr<SoundView> OpenOggView(std::unique_ptr<FileBytes> file, qint64 skip, qint64 start, QString *error);

} // namespace taggate
