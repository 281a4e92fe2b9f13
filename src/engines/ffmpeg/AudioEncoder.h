#pragma once
#include "engines/DestinationFormats.h"
#include "engines/taglib/FileTags.h"

#include <QString>
#include <memory>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

struct AVFrame;
class JobOutputSettings;

namespace engines {
class OutputFile;
}

namespace ffmpeg {

// Error codes of the Error events of the components that write audio files.
enum ConversionError : qint32 {
    ErrSource = 1,      // the source cannot be read or holds no audio
    ErrDestination = 2, // the destination cannot be written
    ErrFormat = 3,      // the chosen format or its settings cannot be written
    ErrDamaged = 4,     // the source ends early or cannot be decoded
    ErrBusy = 5,        // a job is already running
};

// What an output is written as: the format, its settings record and the tags.
struct EncoderSettings {
    qint32 outputFormat = DestWav;
    WavDestinationFormat wav;
    // DestWav: the samples alone, written front to back with no header (a file read back only by
    // the program, which knows its shape)
    bool headerless = false;
    QString acmTag, acmFormat;
    Mp3DestinationFormat mp3;
    WmaDestinationFormat wma;
    OggDestinationFormat ogg;
    filetags::FileTags tags;
};

// A copy of a component's output values, for a worker thread to own.
EncoderSettings EncoderSettingsOf(const JobOutputSettings &values);

// The shape of the first audio an encoder is given; a record that keeps the source's rate or
// channels takes them from here, and the writer picks its sample format to match when it can.
struct SourceShape {
    int sampleRate = 0;
    int channels = 0;
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
};

// Writes one audio file from decoded samples of any shape: the plan from the settings record,
// the encoder (FFmpeg's, or LAME for MP3), resampling to the output's shape, and the tags written
// on the descriptor once the stream is finished. The file has no name until the caller commits
// TakeOutput(); dropped uncommitted, nothing of it stays. Shared by every component that writes
// audio files; one instance per output, used from one thread.
class AudioEncoder
{
public:
    AudioEncoder();
    ~AudioEncoder();
    AudioEncoder(const AudioEncoder &) = delete;
    AudioEncoder &operator=(const AudioEncoder &) = delete;

    // Plans the output, creates the unnamed file in the destination's folder and opens the writer.
    bool Open(const EncoderSettings &settings, const QString &destination, const SourceShape &source);
    // Samples [offset, offset + count) of a decoded frame.
    bool Push(const AVFrame *frame, int offset, int count);
    // `count` samples in the given shape (one plane a channel for a planar format, else one).
    bool Push(const uint8_t *const *planes, int count, AVSampleFormat format, int sampleRate,
              const AVChannelLayout &layout);
    // Drains the resampler, ends the stream and writes the tags.
    bool Finish();
    // The finished file, still to be put in place.
    std::shared_ptr<engines::OutputFile> TakeOutput();

    // Of the last failure: a ConversionError and a text for the user.
    qint32 ErrorCode() const { return m_code; }
    QString ErrorText() const { return m_text; }
    // Of a failure to write the output: the system's reason, when it gave one.
    QString DestinationCause() const { return m_cause; }

private:
    bool fail(qint32 code, const QString &text, const QString &cause = QString());

    EncoderSettings m_settings;
    QString m_destination;
    filetags::TagContainer m_tagKind = filetags::TagContainer::Wav;
    std::shared_ptr<engines::OutputFile> m_output;
    struct Writer;
    std::unique_ptr<Writer> m_writer;
    qint32 m_code = 0;
    QString m_text;
    QString m_cause;
};

} // namespace ffmpeg
