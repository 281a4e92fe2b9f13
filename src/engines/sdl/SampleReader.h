#pragma once
#include <QString>
#include <QtGlobal>

#include "engines/ffmpeg/AudioDecoder.h"

#include <memory>
#include <vector>

extern "C" {
#include <libavutil/samplefmt.h>
}

// Reads an audio file's samples from any frame on, interleaved in one chosen sample format, at
// the file's own rate and channel count: a PCM WAV source comes out sample for sample. The
// editor's view, playback and saving read through it. One thread at a time.
class SampleReader
{
public:
    ~SampleReader();
    SampleReader(const SampleReader &) = delete;
    SampleReader &operator=(const SampleReader &) = delete;

    // nullptr with a text for the user when the file cannot be decoded. `format` is packed
    // (AV_SAMPLE_FMT_U8, S16, S32 or FLT). `uncounted` as the decoder takes it: a look from the
    // window's thread leaves a length only a whole reading tells unknown.
    static std::unique_ptr<SampleReader>
    Open(const QString &path, AVSampleFormat format, QString *error = nullptr,
         ffmpeg::AudioDecoder::Uncounted uncounted = ffmpeg::AudioDecoder::Uncounted::Count);

    int SampleRate() const { return m_rate; }
    int Channels() const { return m_channels; }
    // Bits of a PCM source, 16 for compressed ones.
    int SourceBits() const { return m_sourceBits; }
    AVSampleFormat SourceFormat() const { return m_sourceFormat; }
    // Length in frames as the file states it, -1 when unknown; exact when DurationExact.
    qint64 DurationFrames() const { return m_duration; }
    bool DurationExact() const { return m_durationExact; }
    // True when a Seek lands at once (PCM WAV); otherwise it decodes from the start.
    bool SeeksExactly() const { return m_exactSeek; }
    int BytesPerFrame() const { return m_frameBytes; }

    // The next Read starts at this frame; false when the file cannot be read again.
    bool Seek(qint64 frame);
    // Up to `frames` frames into out; the frames read, 0 at the end, < 0 on a read error.
    int Read(quint8 *out, int frames);
    qint64 Position() const { return m_position; }

private:
    SampleReader() = default;
    bool openDecoder(QString *error);
    // Decodes the next frame into m_buffer; false at the end or on an error (m_failed).
    bool refill();

    struct Impl;
    std::unique_ptr<Impl> d;
    QString m_path;
    ffmpeg::AudioDecoder::Uncounted m_uncounted = ffmpeg::AudioDecoder::Uncounted::Count;
    AVSampleFormat m_format = AV_SAMPLE_FMT_S16;
    int m_rate = 0;
    int m_channels = 0;
    int m_sourceBits = 16;
    AVSampleFormat m_sourceFormat = AV_SAMPLE_FMT_NONE;
    qint64 m_duration = -1;
    bool m_durationExact = false;
    bool m_exactSeek = false;
    int m_frameBytes = 0;

    std::vector<quint8> m_buffer; // converted frames not yet read
    size_t m_bufferAt = 0;        // bytes of m_buffer already read
    qint64 m_bufferFirst = 0;     // frame index of m_buffer's first frame
    qint64 m_position = 0;        // frame index of the next Read
    bool m_failed = false;
};
