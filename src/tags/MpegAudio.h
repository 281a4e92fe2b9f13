#pragma once
#include <QtGlobal>

namespace ID3FileIO {
class File;
}

// Enough of MPEG audio frames to tell audio from other bytes in front of an ID3v2 tag.
namespace MpegAudio {

// Whether the file's bytes before end hold MPEG audio: a frame header followed, where the frame
// ends, by a header of the same kind or by end itself. Returns 0 or the system's error number.
int HoldsAudio(ID3FileIO::File &file, qint64 end, bool &found);

} // namespace MpegAudio
