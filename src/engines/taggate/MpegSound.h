#pragma once
#include "engines/taggate/LargeArrays.h"

#include <QtGlobal>

#include <utility>
#include <vector>

// How long the sound of an MP3 file decodes, as FFmpeg's reader and decoder give it.
namespace taggate {

class FileBytes;

// The first frame of another rate than the frame before it (files of other rates joined), which
// a seek past it has to know of: FFmpeg's reader times the first frames after it as the frame before.
struct MpegRateChange {
    qint64 at = 0;                         // its place in the file (in the view, as SoundView::MeasureMpeg gives it)
    int rate = 0, samples = 0;             // its own, a second and a frame
    int rateBefore = 0, samplesBefore = 0; // the frame's before it
};

// The most changes of rate a walk notes: files joined have a few. A file made to change its rate
// from frame to frame costs no more than these, and its seeks past the last go by FFmpeg's times.
constexpr size_t kMostMpegRateChanges = 4096;

struct MpegLength {
    bool told = false;        // false: nothing here tells it (a first frame of free format); FFmpeg's figure stands
    qint64 samples = -1;      // what decoding to the end gives, at `rate`; -1 where only a walk could tell
    int rate = 0;             // the first frame's, which the decoder gives every frame in
    qint64 bytes = -1;        // where every frame was walked: the bytes of the frames of sound
    qint64 frameSamples = -1; // and the samples those frames hold, at `rate`, before any delay is cut:
                              // the file's bitrate is what its frames take a second
    std::vector<MpegRateChange> rateChanges; // where every frame was walked, in file order
};

// Ranges [from, to) of bytes that are no frame, in file order: those amid the frames to be left out
// of FFmpeg's view (`cuts`), so that it reads the frames as the file without them; junk after the
// last frame to be shown as zeros (`zeros`), a long stretch of it mostly cut.
using MpegStretches = std::vector<std::pair<qint64, qint64>, LargeArrayAllocator<std::pair<qint64, qint64>>>;
struct MpegJunk {
    MpegStretches zeros, cuts;
};

// The sound of an MP3 file whose first frame is at `at` and whose frames end by `end`, behind `skip`
// bytes of ID3v2 tags. Where its first frame speaks for the whole file (an Info, Xing or VBRI
// header right behind the tags whose frames and bytes cover it, or frames all as long as the
// first's, as sampled in the middle and at the end), told by it; else, where `walk` allows, by a
// walk over every frame's header (the stretches between them, a second file's tags and junk, left
// in *junk, which FFmpeg is not to be shown: it then decodes every frame the walk counts, each as
// the file without the junk), and left unknown where it does not. A header at the head is believed
// only where its frames stand as it says where sampled; frames the decoder refuses are no sound. Counts as FFmpeg does: a header frame is no sound, nor are
// the frames its reader passes over at the start, its encoder's delay and padding (of the first
// file only) are cut as its decoder cuts them, frames of another rate are converted to the first's.
// A walk is done once a file: every later measure of the same file, as it was, takes what it found
// (KeptWalks.h), also where `walk` does not allow one.
MpegLength MpegSoundLength(FileBytes &file, qint64 skip, qint64 at, qint64 end, bool walk, MpegJunk *junk);
// Forgets every walk kept (a benchmark measures the walk itself).
void ForgetMpegWalks();

} // namespace taggate
