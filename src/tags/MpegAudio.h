#pragma once
#include <QtGlobal>

namespace ID3FileIO {
class File;
}

// Enough of MPEG audio frames to tell audio from other bytes in front of an ID3v2 tag.
namespace MpegAudio {

// The length of the frame whose 4-byte header starts at p; 0 when the bytes are no frame header.
qint64 FrameLength(const uchar *p);

// Whether the file's bytes before end hold MPEG audio: a frame header followed, where the frame
// ends, by a header of the same kind or by end itself. Returns 0 or the system's error number.
int HoldsAudio(ID3FileIO::File &file, qint64 end, bool &found);

} // namespace MpegAudio
