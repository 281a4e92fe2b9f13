/*
 * Wraps an ffmpeg::AudioDecoder so callers can read interleaved frames in one packed sample
 * format, starting from any frame index. Open builds the decoder through openDecoder and copies
 * its rate, channels and length. Seek either asks the decoder for an exact position or reopens it;
 * in the second case refill reaches the frame by dropping decoded frames that end at or before
 * m_position. refill converts each accepted frame with a resampler kept in Impl and leaves the
 * result in m_buffer. Read copies out of m_buffer, calls refill when the buffer is used up, and
 * advances m_position by the frames it hands out.
 */
#include "engines/sdl/SampleReader.h"
#include "engines/ffmpeg/Av.h"

#include "engines/ffmpeg/AudioDecoder.h"

#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

// Holds the FFmpeg objects behind the reader: the decoder, one AVFrame reused for every decoded
// frame, and the resampler with the input format and channel count it was built for, so refill can
// tell when it must rebuild it.
struct SampleReader::Impl {
    std::unique_ptr<ffmpeg::AudioDecoder> decoder;
    AVFrame *frame = nullptr;
    SwrContext *swr = nullptr;
    int swrFormat = -1;
    int swrChannels = 0;

    ~Impl()
    {
        ::ffmpeg::Av().swr_free(&swr);
        ::ffmpeg::Av().av_frame_free(&frame);
    }
};

SampleReader::~SampleReader() = default;

std::unique_ptr<SampleReader> SampleReader::Open(const QString &path, AVSampleFormat format, QString *error,
                                                 ffmpeg::AudioDecoder::Uncounted uncounted)
{
    std::unique_ptr<SampleReader> reader(new SampleReader());
    reader->m_path = path;
    reader->m_uncounted = uncounted;
    // Planar formats are turned into their packed form, so Read always hands out interleaved
    // frames; a planar float request becomes AV_SAMPLE_FMT_FLT.
    reader->m_format = ::ffmpeg::Av().av_get_packed_sample_fmt(format);
    QString reason;
    if (!reader->openDecoder(&reason)) {
        if (error)
            *error = reason;
        return nullptr;
    }
    const ffmpeg::AudioDecoder &dec = *reader->d->decoder;
    reader->m_rate = dec.SampleRate();
    reader->m_channels = dec.Channels();
    reader->m_sourceBits = dec.BitsPerSample();
    reader->m_sourceFormat = dec.SampleFormat();
    reader->m_duration = dec.DurationSamples();
    reader->m_durationExact = dec.DurationExact();
    // Bytes of one interleaved frame in the output format: 2 channels of S16 give 2 × 2 = 4.
    reader->m_frameBytes = reader->m_channels * ::ffmpeg::Av().av_get_bytes_per_sample(reader->m_format);
    // The first seek tells whether positions are exact; it costs nothing at the start.
    reader->m_exactSeek = reader->d->decoder->SeekExact(0);
    return reader;
}

bool SampleReader::openDecoder(QString *error)
{
    // A fresh Impl on every call, so a reopen from Seek drops the old decoder, frame and resampler
    // together.
    d = std::make_unique<Impl>();
    d->decoder = ffmpeg::AudioDecoder::Open(m_path, error, m_uncounted);
    if (!d->decoder)
        return false;
    // its conversion changes the sample format alone, sample for sample: the decoder's clamp to
    // full scale is the only one float sound needs (integer formats have no room past it)
    d->decoder->ReadWithinFullScale();
    d->frame = ::ffmpeg::Av().av_frame_alloc();
    if (!d->frame) {
        *error = QStringLiteral("Out of memory.");
        return false;
    }
    // A file that opened before but shows another shape now is not the same file.
    if (m_rate != 0 && (d->decoder->SampleRate() != m_rate || d->decoder->Channels() != m_channels)) {
        *error = QStringLiteral("The file has changed.");
        return false;
    }
    return true;
}

bool SampleReader::Seek(qint64 frame)
{
    // Negative frames clamp to 0, and the buffer is emptied so the next Read calls refill, which
    // lands inside the first decoded frame that reaches m_position.
    frame = qMax<qint64>(0, frame);
    m_buffer.clear();
    m_bufferAt = 0;
    m_bufferFirst = frame;
    m_position = frame;
    m_failed = false;
    if (m_exactSeek && d->decoder->SeekExact(frame))
        return true;
    // Positions that cannot be sought are reached by decoding from the start.
    QString error;
    // A reopened decoder starts from the beginning, and refill drops frames until it reaches
    // m_position, so Read still begins at the asked frame; a failed reopen sets m_failed, and Read
    // then returns -1.
    if (!openDecoder(&error)) {
        m_failed = true;
        return false;
    }
    return true;
}

bool SampleReader::refill()
{
    for (;;) {
        qint64 first = 0;
        const int got = d->decoder->Next(d->frame, &first);
        // 0 from Next is the end of the file without an error; a negative value is a decoding
        // error, which Read reports as -1.
        if (got <= 0) {
            m_failed = got < 0;
            return false;
        }
        AVFrame *f = d->frame;
        // A frame of another shape (a stream that changes mid-way) cannot join the others.
        if (f->ch_layout.nb_channels != m_channels || f->sample_rate != m_rate || f->nb_samples <= 0) {
            ::ffmpeg::Av().av_frame_unref(f);
            continue;
        }
        // first is the decoder's index of this frame's first sample: first 1000 with 1152 samples
        // gives end 2152, so with m_position 2200 the frame is dropped.
        const qint64 end = first + f->nb_samples;
        if (end <= m_position) { // before the frame asked for: skipped
            ::ffmpeg::Av().av_frame_unref(f);
            continue;
        }
        // The rate and layout are the same going in and coming out, so the resampler changes only
        // the sample format; it is rebuilt only when the input format or channel count differs
        // from the one it was built for.
        if (!d->swr || d->swrFormat != f->format || d->swrChannels != f->ch_layout.nb_channels) {
            ::ffmpeg::Av().swr_free(&d->swr);
            if (::ffmpeg::Av().swr_alloc_set_opts2(&d->swr, &f->ch_layout, m_format, m_rate, &f->ch_layout,
                                                   AVSampleFormat(f->format), m_rate, 0, nullptr)
                    < 0
                || ::ffmpeg::Av().swr_init(d->swr) < 0) {
                ::ffmpeg::Av().av_frame_unref(f);
                m_failed = true;
                return false;
            }
            d->swrFormat = f->format;
            d->swrChannels = f->ch_layout.nb_channels;
        }
        // Room for every input sample; the buffer is then cut to the count swr_convert returns.
        m_buffer.resize(size_t(f->nb_samples) * size_t(m_frameBytes));
        uint8_t *out = m_buffer.data();
        const int converted = ::ffmpeg::Av().swr_convert(d->swr, &out, f->nb_samples,
                                                         const_cast<const uint8_t **>(f->extended_data), f->nb_samples);
        ::ffmpeg::Av().av_frame_unref(f);
        if (converted < 0) {
            m_failed = true;
            return false;
        }
        m_buffer.resize(size_t(converted) * size_t(m_frameBytes));
        m_bufferFirst = first;
        m_bufferAt = 0;
        // Starting mid-frame: with first 1000 and m_position 1500, reading begins 500 frames in,
        // capped at the frames converted.
        if (first < m_position) // the frame asked for lies inside this one
            m_bufferAt = size_t(qMin<qint64>(m_position - first, converted)) * size_t(m_frameBytes);
        // When nothing is left past the offset, the loop decodes the next frame.
        if (m_bufferAt < m_buffer.size())
            return true;
    }
}

int SampleReader::Read(quint8 *out, int frames)
{
    int done = 0;
    while (done < frames) {
        if (m_bufferAt >= m_buffer.size()) {
            // Frames already copied are returned even when the end or an error came after them;
            // m_failed stays set, so the next call returns -1.
            if (m_failed || !refill())
                return done > 0 ? done : (m_failed ? -1 : 0);
        }
        const size_t have = (m_buffer.size() - m_bufferAt) / size_t(m_frameBytes);
        const size_t take = qMin(have, size_t(frames - done));
        std::memcpy(out + size_t(done) * size_t(m_frameBytes), m_buffer.data() + m_bufferAt,
                    take * size_t(m_frameBytes));
        m_bufferAt += take * size_t(m_frameBytes);
        done += int(take);
        m_position += qint64(take);
    }
    return done;
}
