#pragma once
#include <QtGlobal>

#include <array>

// Enough of MPEG audio frames to tell the sound's start from other bytes before it, and to count
// the sound a stream of them holds.
namespace taggate {

class FileBytes;

// The longest frame (MPEG-2 Layer II at 160 kbit/s and 8 kHz) and the header behind it.
constexpr qint64 kMpegLongestFrame = 2881 + 4;

// What a frame's 4-byte header tells.
struct MpegHeader {
    qint64 length = 0; // of the frame, header included; 0: the bytes are no frame header
    int layer = 0;
    bool lsf = false; // MPEG-2 or 2.5: layer III frames of half as many samples
    bool mono = false;
    int rate = 0;    // samples a second
    int samples = 0; // a frame's
    int kbits = 0;   // kbit/s
    int bitrateIndex = 0;
    // The shortest frame of this kind (its lowest bitrate, unpadded) and the exact mean length of
    // frames of this kind and bitrate, which padding keeps them at.
    qint64 shortest = 0;
    double mean = 0;
};
// A free-format frame (bitrate index 0), whose length only the next header tells, is none: FFmpeg
// reads none either.
MpegHeader ReadMpegHeader(const uchar *p);

// The length of a frame by the bits of its header's second and third bytes after the sync (version,
// layer, check sum; bitrate, rate, padding), 0 where they are no header's: the two bytes as one
// number, one bit down, index it.
extern const std::array<quint16, 4096> kMpegFrameLengths;

// The length of the frame whose header's sync and the three bits after it stand at p; 0 where the
// rest are no header's. A look over junk asks it of every sync.
inline qint64 MpegSyncLength(const uchar *p)
{
    return kMpegFrameLengths[(p[1] << 8 | p[2]) >> 1 & 0xFFF];
}

// The length of the frame whose 4-byte header starts at p; 0 when the bytes are no frame header.
inline qint64 MpegFrameLength(const uchar *p)
{
    return p[0] == 0xFF && (p[1] & 0xE0) == 0xE0 ? MpegSyncLength(p) : 0;
}

// Whether two headers are of frames of the same version, layer and sample rate, which stay the
// same from frame to frame.
inline bool MpegSameKind(const uchar *a, const uchar *b)
{
    return (a[1] & 0x1E) == (b[1] & 0x1E) && (a[2] & 0x0C) == (b[2] & 0x0C);
}

// What the side information of the layer III frame whose first `n` bytes stand at p tells: whether
// the decoder refuses it (a region longer than a granule, a switched block of no type), which then
// gives no sound, or its main data could not end within it (no encoder's frame: a sync amid junk);
// where its main data begins (bytes back into the frames before), and the room it leaves behind
// its own, where the next frame's main data may begin. Frames of other layers, and one too short to
// tell, are fine, of no such bytes (-1).
enum class MpegSide { Fine, Refused, Implausible };
struct MpegSideInfo {
    MpegSide verdict = MpegSide::Fine;
    qint64 mainDataBegin = -1, room = -1;
};
MpegSideInfo MpegSideOf(const uchar *p, qint64 n);
// Whether the main data of a frame can begin where its side information says, behind the frame
// before: within the room that one left (frames an encoder wrote one after the other).
inline bool MpegFollows(const MpegSideInfo &before, const MpegSideInfo &after)
{
    return before.room < 0 || after.mainDataBegin < 0 || after.mainDataBegin <= before.room;
}
// The bytes a header and the longest side information take.
constexpr qint64 kMpegSideEnd = 4 + 2 + 32;

// Three frames in a row of the same kind from `at`, as FFmpeg's reader wants them before it takes
// bytes for MPEG audio; where `end` comes first, one or two that reach it.
bool MpegFramesAt(FileBytes &file, qint64 at, qint64 end);

} // namespace taggate
