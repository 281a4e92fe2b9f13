#pragma once
#include <QtGlobal>

// Enough of MPEG audio frames to tell the sound's start from other bytes before it.
namespace taggate {

// The longest frame (MPEG-2 Layer II at 160 kbit/s and 8 kHz) and the header behind it.
constexpr qint64 kMpegLongestFrame = 2881 + 4;

// The length of the frame whose 4-byte header starts at p; 0 when the bytes are no frame header.
qint64 MpegFrameLength(const uchar *p);

// Whether two headers are of frames of the same version, layer and sample rate, which stay the
// same from frame to frame.
bool MpegSameKind(const uchar *a, const uchar *b);

} // namespace taggate
