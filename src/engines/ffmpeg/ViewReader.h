#pragma once
// FFmpeg's reader and decoder of what the program shows it of a file (taggate::SoundView): of a whole
// file, or of one link of a chained Ogg file. Shared by the decoder of files and the reader of
// chains.
#include "engines/taggate/SoundView.h"

#include <QString>
#include <QtGlobal>

#include <memory>

extern "C" {
#include <libavutil/rational.h>
}

struct AVCodecContext;
struct AVFormatContext;
struct AVIOContext;

namespace ffmpeg {

// FFmpeg reads a view of the file, through the descriptor that was checked to be a regular file,
// never by name.
struct Source {
    std::unique_ptr<taggate::SoundView> view;
    qint64 position = 0;
};

// One FFmpeg reader and its decoder.
struct Reader {
    Source source;
    AVIOContext *io = nullptr;
    AVFormatContext *fmt = nullptr;
    AVCodecContext *codec = nullptr;
    int stream = -1;
    AVRational timeBase{1, 1};
    int64_t startTime = 0;   // the timestamp of its first sample
    int64_t soundStart = -1; // where the demuxer's header left it: a WAV file's first block
    bool flushed = false;

    ~Reader();
    // Why the view refused the file part way, in the words the program shows; empty while it did not.
    QString Refusal() const;
};

// Whether a rate and a count of channels are a shape real audio has; the reason in *error when not.
bool shapeIsSane(int rate, int channels, QString *error);

// What a file taken for MP3 that holds no frame that can be read is told.
QString NoMp3FramesText();

// FFmpeg's reader and decoder of the view: the format its bytes told, never one FFmpeg would take
// from the name. nullptr with the reason in *error.
std::unique_ptr<Reader> openReader(std::unique_ptr<taggate::SoundView> view, QString *error);

// FFmpeg's Ogg reader moved to the page at `at` (a place in its view, where a packet begins), its
// streams as its own seek leaves them (no packet in the making), nothing read on the way: its seek
// finds the page in its index, entered there for the very timestamp asked for (that of `samples`
// from its start). The caller knows where the packets from there stand, whatever they are timed.
bool seekToPage(Reader &r, qint64 at, qint64 samples);

} // namespace ffmpeg
