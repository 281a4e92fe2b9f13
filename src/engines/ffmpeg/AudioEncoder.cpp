/*
 * Turns decoded audio into one output file of a chosen format. makePlan maps the job's settings
 * and the source's shape to a Plan: muxer, encoder, rate, channels, bitrate and tag container.
 * AudioEncoder::Open creates the output file and, on its descriptor, opens either a LameSink (MP3
 * through LAME) or an FfmpegSink (FFmpeg encoder and muxer), then puts a Converter in front of it.
 * Each Push goes through the Converter, which either passes audio of the sink's own shape straight
 * on or resamples it with swresample, and the sink queues and encodes it. Finish drains the
 * Converter and then the sink, frees both, and writes tags through the descriptor; the calls must
 * come in the order Open, Push…, Finish, and TakeOutput then hands the file on.
 */
#include "engines/ffmpeg/AudioEncoder.h"
#include "engines/ffmpeg/Av.h"

#include "engines/JobOutputSettings.h"
#include "engines/OutputFile.h"
#include "engines/ffmpeg/AudioDecoder.h"
#include "engines/ffmpeg/TargetCatalog.h"
#include "platform/Twips.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <memory>
#include <vector>

#include <lame/lame.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace ffmpeg {

namespace {

// ---- what to write ----------------------------------------------------------------------------

struct Plan {
    bool lame = false; // MP3 through LAME itself (every field of the MP3 record)
    // FFmpeg muxer name; stays null on the LAME path, which writes the MP3 stream itself.
    const char *muxer = nullptr;
    const char *encoder = nullptr;
    int sampleRate = 0;
    int channels = 0;
    // Bits per second: the kbit/s values of the settings are multiplied by 1000 before they land
    // here.
    qint64 bitRate = 0;
    // Bytes of one ADPCM block across all channels, passed as the encoder's block_size; 0 keeps
    // the encoder's own choice.
    int blockAlign = 0;
    int vorbisQuality = -1; // 0..100, quality mode of Vorbis
    // When set, FfmpegSink recomputes the stream's bit rate from the opened encoder's block and
    // frame sizes.
    bool fixByteRate = false;
    // Which tag layout AudioEncoder::Finish writes into the finished file.
    filetags::TagContainer tags = filetags::TagContainer::Wav;
    Mp3DestinationFormat mp3;
};

// FFmpeg PCM encoder for a bit depth: 8-bit samples are unsigned, all others signed little-endian;
// any other depth gives nullptr, which makePlan turns into an error.
const char *pcmEncoder(int bits)
{
    switch (bits) {
    case 8: return "pcm_u8";
    case 16: return "pcm_s16le";
    case 24: return "pcm_s24le";
    case 32: return "pcm_s32le";
    default: return nullptr;
    }
}

// The nine sampling rates that MP3 frames can carry (MPEG-1, 2 and 2.5).
bool isMp3Rate(int rate)
{
    for (int r : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000})
        if (r == rate)
            return true;
    return false;
}

// Fills *p for the chosen output format, or returns false with a message in *error; after a
// failure *p may be partly filled and must not be used. Source channel counts are capped at 8
// before any format sees them.
bool makePlan(const EncoderSettings &s, const SourceShape &src, Plan *p, QString *error)
{
    const int srcChannels = qMin(src.channels, 8);
    switch (s.outputFormat) {
    case DestWav: {
        // A Bits of 0 means the default of 16.
        const int bits = s.wav.Bits ? s.wav.Bits : 16;
        p->encoder = pcmEncoder(bits);
        // a raw muxer is named as its encoder without "pcm_"
        p->muxer = !s.headerless ? "wav" : p->encoder ? p->encoder + 4 : nullptr;
        // Zero or negative rate and channel settings mean "as the source".
        p->sampleRate = s.wav.SampleRate > 0 ? s.wav.SampleRate : src.sampleRate;
        p->channels = s.wav.Channels > 0 ? s.wav.Channels : srcChannels;
        if (!p->encoder) {
            *error = QStringLiteral("WAV files cannot be written with %1 bits per sample.").arg(bits);
            return false;
        }
        if (p->sampleRate < 1000 || p->sampleRate > 384000 || p->channels > 8) {
            *error = QStringLiteral("WAV files cannot be written at %1 Hz with %2 channels.")
                         .arg(p->sampleRate)
                         .arg(p->channels);
            return false;
        }
        p->tags = filetags::TagContainer::Wav;
        return true;
    }
    case DestAcm: {
        // The ACM format is matched by its display text within the tag; the loop does not stop, so
        // with duplicate texts the last one wins.
        const AcmTag *tag = FindAcmTag(s.acmTag);
        const AcmFormat *format = nullptr;
        if (tag)
            for (const AcmFormat &f : tag->formats)
                if (f.text == s.acmFormat)
                    format = &f;
        if (!format) {
            *error = QStringLiteral("The ACM format \"%1\" / \"%2\" is not available.").arg(s.acmTag, s.acmFormat);
            return false;
        }
        p->muxer = "wav";
        // A tag without an FFmpeg encoder of its own stands for PCM at the format's bit depth.
        p->encoder = tag->encoder ? tag->encoder : pcmEncoder(format->bits);
        p->sampleRate = format->sampleRate;
        p->channels = format->channels;
        p->bitRate = qint64(format->bitrate) * 1000;
        const QByteArray enc(p->encoder);
        if (enc.startsWith("adpcm")) {
            // Block sizes of the usual ACM codecs: 256 bytes a channel up to 11 kHz, doubling above.
            const int perChannel = format->sampleRate <= 11025 ? 256 : format->sampleRate <= 22050 ? 512 : 1024;
            p->blockAlign = perChannel * format->channels;
        }
        // ADPCM and MS GSM are the encoders whose WAV byte rate FfmpegSink recomputes after
        // opening.
        p->fixByteRate = enc.startsWith("adpcm") || enc == "libgsm_ms";
        p->tags = filetags::TagContainer::Wav;
        return true;
    }
    case DestMp3: {
        p->lame = true;
        p->mp3 = s.mp3;
        // An explicit MP3 rate must be one LAME can write; no rate at all is never an error.
        if (s.mp3.SampleRate > 0 && !isMp3Rate(s.mp3.SampleRate)) {
            *error = QStringLiteral("MP3 files cannot be written at %1 Hz.").arg(s.mp3.SampleRate);
            return false;
        }
        // Example: a 96000 Hz source with no rate set becomes 44100; a 22050 Hz source keeps
        // 22050.
        p->sampleRate = s.mp3.SampleRate > 0 ? s.mp3.SampleRate : isMp3Rate(src.sampleRate) ? src.sampleRate : 44100;
        // Mode 3 is mono; every other mode keeps the source's channels, but at most two.
        p->channels = s.mp3.Mode == 3 ? 1 : qMin(srcChannels, 2);
        p->tags = filetags::TagContainer::Mp3;
        return true;
    }
    case DestWma: {
        const auto &codecs = WmaCodecs();
        const auto &formats = WmaFormats();
        // Both indices are checked against the catalog, since they come from saved settings.
        if (s.wma.CodecIndex < 0 || s.wma.CodecIndex >= codecs.size() || s.wma.FormatIndex < 0
            || s.wma.FormatIndex >= formats.size()) {
            *error = QStringLiteral("The WMA codec %1, format %2 is not available.")
                         .arg(s.wma.CodecIndex)
                         .arg(s.wma.FormatIndex);
            return false;
        }
        const WmaFormat &f = formats[s.wma.FormatIndex];
        p->muxer = "asf";
        p->encoder = codecs[s.wma.CodecIndex].encoder;
        p->sampleRate = f.sampleRate;
        p->channels = f.channels;
        p->bitRate = qint64(f.bitrate) * 1000;
        p->tags = filetags::TagContainer::Asf;
        return true;
    }
    case DestOgg: {
        p->muxer = "ogg";
        p->encoder = "libvorbis";
        p->sampleRate = src.sampleRate;
        p->channels = srcChannels;
        // Mode 2 is nominal-bitrate encoding and needs a positive bitrate; every other mode uses
        // the 0..100 quality, clamped here.
        if (s.ogg.Mode == 2) {
            if (s.ogg.NominalBitrate <= 0) {
                *error =
                    QStringLiteral("OGG files cannot be written at a bitrate of %1 kbit/s.").arg(s.ogg.NominalBitrate);
                return false;
            }
            p->bitRate = qint64(s.ogg.NominalBitrate) * 1000;
        } else {
            p->vorbisQuality = qBound(0, s.ogg.Quality, 100);
        }
        p->tags = filetags::TagContainer::Ogg;
        return true;
    }
    // APE is rejected with its own message instead of the generic unknown-format one.
    case DestApe:
        *error = QStringLiteral("APE files cannot be written: this program has no APE encoder.");
        return false;
    default: *error = QStringLiteral("Unknown output format %1.").arg(s.outputFormat); return false;
    }
}

// ---- writers ----------------------------------------------------------------------------------

class Sink
{
public:
    // Base of both writers. Open fills sampleRate, layout and format with the shape the writer
    // accepts, and the Converter compares every input against them; the layout is released here
    // for both writers.
    virtual ~Sink() { ::ffmpeg::Av().av_channel_layout_uninit(&layout); }
    // Samples in `format` at `sampleRate` with `layout`, as the writer chose at opening.
    virtual bool Write(const uint8_t *const *data, int samples, QString *error) = 0;
    virtual bool Finish(QString *error) = 0;

    int sampleRate = 0;
    AVChannelLayout layout{};
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    // Copied by AudioEncoder into its error cause when an open, write or finish fails.
    QString ioCause; // the system's reason of a failed write
};

// Encoder and muxer of FFmpeg.
class FfmpegSink : public Sink
{
public:
    // With custom IO the format context does not own the AVIO context, so pb is detached first and
    // the AVIO buffer (the current one, which avio may have replaced) and its context are freed
    // here; members never allocated are null and are skipped by the free calls.
    ~FfmpegSink() override
    {
        if (m_out)
            m_out->pb = nullptr;
        if (m_io)
            ::ffmpeg::Av().av_freep(&m_io->buffer);
        ::ffmpeg::Av().avio_context_free(&m_io);
        ::ffmpeg::Av().avformat_free_context(m_out);
        ::ffmpeg::Av().avcodec_free_context(&m_enc);
        ::ffmpeg::Av().av_audio_fifo_free(m_fifo);
        ::ffmpeg::Av().av_frame_free(&m_frame);
        ::ffmpeg::Av().av_packet_free(&m_packet);
    }

    // Steps: find the encoder, allocate muxer and stream, configure and open the encoder, copy its
    // parameters to the stream, attach custom IO over fd, write the header, then allocate the
    // FIFO, frame and packet. A failure at any step leaves the members made so far to the
    // destructor.
    bool Open(const Plan &p, int fd, AVSampleFormat sourceFormat, QString *error)
    {
        m_fd = fd;
        const AVCodec *codec = ::ffmpeg::Av().avcodec_find_encoder_by_name(p.encoder);
        if (!codec) {
            *error = QStringLiteral("The encoder %1 is not available.").arg(QLatin1String(p.encoder));
            return false;
        }
        if (::ffmpeg::Av().avformat_alloc_output_context2(&m_out, nullptr, p.muxer, nullptr) < 0 || !m_out) {
            *error = QStringLiteral("The file type %1 cannot be written.").arg(QLatin1String(p.muxer));
            return false;
        }
        m_out->flags |= AVFMT_FLAG_BITEXACT; // no encoder name in the file: tags are ours
        AVStream *st = ::ffmpeg::Av().avformat_new_stream(m_out, nullptr);
        m_enc = ::ffmpeg::Av().avcodec_alloc_context3(codec);
        if (!st || !m_enc)
            return nomem(error);
        m_enc->sample_rate = p.sampleRate;
        ::ffmpeg::Av().av_channel_layout_default(&m_enc->ch_layout, p.channels);
        // The source's own format is preferred when the encoder lists it, which saves a
        // conversion; otherwise the first listed format is used, and encoders with no list take
        // the source's format.
        m_enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : sourceFormat;
        if (codec->sample_fmts)
            for (const AVSampleFormat *f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
                if (*f == sourceFormat)
                    m_enc->sample_fmt = sourceFormat;
        m_enc->time_base = AVRational{1, p.sampleRate};
        m_enc->bit_rate = p.bitRate;
        if (p.vorbisQuality >= 0) {
            m_enc->flags |= AV_CODEC_FLAG_QSCALE;
            // The 0..100 quality becomes a 0..10 scale in lambda units, e.g. 50 gives 5.0 ×
            // FF_QP2LAMBDA.
            m_enc->global_quality = int(p.vorbisQuality / 10.0 * FF_QP2LAMBDA);
        }
        // Muxers that store codec headers out of band need the encoder to emit them as extradata.
        if (m_out->oformat->flags & AVFMT_GLOBALHEADER)
            m_enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary *encOpts = nullptr;
        // block_size only reaches encoders that know the option; the dictionary is freed right
        // after opening.
        if (p.blockAlign > 0)
            ::ffmpeg::Av().av_dict_set_int(&encOpts, "block_size", p.blockAlign, 0); // ADPCM block bytes, all channels
        int ret = ::ffmpeg::Av().avcodec_open2(m_enc, codec, &encOpts);
        ::ffmpeg::Av().av_dict_free(&encOpts);
        if (ret < 0) {
            *error = QStringLiteral("The encoder refuses these settings (%1 Hz, %2 channels): %3")
                         .arg(p.sampleRate)
                         .arg(p.channels)
                         .arg(AvErrorText(ret));
            return false;
        }
        if ((ret = ::ffmpeg::Av().avcodec_parameters_from_context(st->codecpar, m_enc)) < 0)
            return nomem(error);
        st->time_base = m_enc->time_base;
        // Example with made-up sizes: 8000 Hz, 256-byte blocks of 505 samples give 8000 × 256 /
        // 505 = 4055.4, rounded to 4055 bytes/s, stored as 32440 bit/s.
        if (p.fixByteRate && m_enc->frame_size > 0 && m_enc->block_align > 0) {
            // FFmpeg leaves the average byte rate of ADPCM and GSM WAV headers wrong.
            const qint64 bytesPerSecond =
                platform::RoundHalfEven(double(p.sampleRate) * m_enc->block_align / m_enc->frame_size);
            st->codecpar->bit_rate = bytesPerSecond * 8;
        }
        // 64 KiB write buffer; the opaque pointer is &m_fd, which stays valid for as long as the
        // sink lives, and both callbacks read the descriptor through it.
        constexpr int kIoBuffer = 1 << 16;
        uint8_t *buffer = static_cast<uint8_t *>(::ffmpeg::Av().av_malloc(kIoBuffer));
        m_io =
            buffer ? ::ffmpeg::Av().avio_alloc_context(buffer, kIoBuffer, 1, &m_fd, nullptr, writeFd, seekFd) : nullptr;
        if (!m_io) {
            ::ffmpeg::Av().av_free(buffer);
            return nomem(error);
        }
        m_out->pb = m_io;
        m_out->flags |= AVFMT_FLAG_CUSTOM_IO;
        // A header failure is a write to the file, so it is flagged as an I/O error and Open's
        // caller reports it as a destination error.
        if ((ret = ::ffmpeg::Av().avformat_write_header(m_out, nullptr)) < 0) {
            ioCause = AvErrorText(ret);
            *error = QStringLiteral("The destination file cannot be written: %1").arg(ioCause);
            m_ioError = true;
            return false;
        }
        // Encoders with frame_size 0 (such as PCM) accept any count; 16384 then only sets how much
        // is queued before it is encoded.
        m_chunk = m_enc->frame_size > 0 ? m_enc->frame_size : 16384;
        // Fixed frames: each frame sent must hold exactly frame_size samples, except a short last
        // one when m_smallLast allows it.
        m_fixedFrames = m_enc->frame_size > 0 && !(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
        m_smallLast = codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
        // The FIFO starts with room for four chunks; av_audio_fifo_write grows it when a larger
        // block arrives.
        m_fifo = ::ffmpeg::Av().av_audio_fifo_alloc(m_enc->sample_fmt, p.channels, m_chunk * 4);
        m_frame = ::ffmpeg::Av().av_frame_alloc();
        m_packet = ::ffmpeg::Av().av_packet_alloc();
        if (!m_fifo || !m_frame || !m_packet)
            return nomem(error);
        // These published values are what the Converter must deliver to Write.
        sampleRate = p.sampleRate;
        ::ffmpeg::Av().av_channel_layout_copy(&layout, &m_enc->ch_layout);
        format = m_enc->sample_fmt;
        return true;
    }

    bool ioError() const { return m_ioError; }

    // Queues the samples and sends only whole chunks; the remainder waits for the next Write or
    // for Finish. Example: chunk 1152 and writes of 1000 samples: the first sends nothing, the
    // second sends 1152 and keeps 848.
    bool Write(const uint8_t *const *data, int samples, QString *error) override
    {
        if (::ffmpeg::Av().av_audio_fifo_write(m_fifo, reinterpret_cast<void **>(const_cast<uint8_t **>(data)), samples)
            < samples)
            return nomem(error);
        while (::ffmpeg::Av().av_audio_fifo_size(m_fifo) >= m_chunk)
            if (!sendFromFifo(m_chunk, error))
                return false;
        return true;
    }

    // Sends what the FIFO still holds, drains the encoder with a null frame, then writes the
    // trailer. An error recorded in the AVIO context during the flush counts as a failure even
    // when the trailer call succeeded.
    bool Finish(QString *error) override
    {
        const int left = ::ffmpeg::Av().av_audio_fifo_size(m_fifo);
        if (left > 0 && !sendFromFifo(left, error))
            return false;
        if (!encode(nullptr, error))
            return false;
        int ret = ::ffmpeg::Av().av_write_trailer(m_out);
        ::ffmpeg::Av().avio_flush(m_io);
        if (ret >= 0 && m_io->error < 0)
            ret = m_io->error;
        if (ret < 0) {
            m_ioError = true;
            ioCause = AvErrorText(ret);
            *error = QStringLiteral("The destination file cannot be written: %1").arg(ioCause);
            return false;
        }
        return true;
    }

private:
    bool nomem(QString *error)
    {
        *error = QStringLiteral("Out of memory.");
        return false;
    }

    // AVIO write callback: loops until every byte is written, retries after EINTR, and treats a
    // zero-byte write as EIO so it cannot loop forever.
    static int writeFd(void *opaque, uint8_t *data, int size)
    {
        const int fd = *static_cast<int *>(opaque);
        for (int done = 0; done < size;) {
            const ssize_t n = ::write(fd, data + done, size_t(size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return n < 0 ? AVERROR(errno) : AVERROR(EIO);
            done += int(n);
        }
        return size;
    }

    // AVIO seek callback. AVSEEK_SIZE asks for the file size, measured by seeking to the end and
    // back to the current position; the AVSEEK_FORCE bit is stripped before the rest of whence
    // reaches lseek.
    static int64_t seekFd(void *opaque, int64_t offset, int whence)
    {
        const int fd = *static_cast<int *>(opaque);
        if (whence & AVSEEK_SIZE) {
            const off_t here = ::lseek(fd, 0, SEEK_CUR);
            const off_t end = ::lseek(fd, 0, SEEK_END);
            ::lseek(fd, here, SEEK_SET);
            return end < 0 ? AVERROR(errno) : int64_t(end);
        }
        const off_t pos = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
        return pos < 0 ? AVERROR(errno) : int64_t(pos);
    }

    // Builds one frame from the FIFO and encodes it. Example: chunk 1024, 300 samples left, fixed
    // frames without small-last support: the frame holds 1024 samples, 300 read and 724 of
    // silence.
    bool sendFromFifo(int samples, QString *error)
    {
        // Fixed-size encoders get their last frame padded with silence, as the ffmpeg tool does.
        const int frameSamples = (m_fixedFrames && !m_smallLast) ? m_chunk : samples;
        ::ffmpeg::Av().av_frame_unref(m_frame);
        m_frame->nb_samples = frameSamples;
        m_frame->format = m_enc->sample_fmt;
        m_frame->sample_rate = m_enc->sample_rate;
        ::ffmpeg::Av().av_channel_layout_copy(&m_frame->ch_layout, &m_enc->ch_layout);
        if (::ffmpeg::Av().av_frame_get_buffer(m_frame, 0) < 0)
            return nomem(error);
        const int got =
            ::ffmpeg::Av().av_audio_fifo_read(m_fifo, reinterpret_cast<void **>(m_frame->extended_data), samples);
        if (got < frameSamples)
            ::ffmpeg::Av().av_samples_set_silence(m_frame->extended_data, got, frameSamples - got,
                                                  m_enc->ch_layout.nb_channels, m_enc->sample_fmt);
        // Timestamps count samples, matching the encoder time base of 1/sampleRate; padding counts
        // too, so the next frame follows it.
        m_frame->pts = m_samplesSent;
        m_samplesSent += frameSamples;
        return encode(m_frame, error);
    }

    // A null frame puts the encoder into draining. Every ready packet is rescaled to the stream's
    // time base, which the muxer may have changed while writing the header, and then written.
    bool encode(AVFrame *frame, QString *error)
    {
        int ret = ::ffmpeg::Av().avcodec_send_frame(m_enc, frame);
        if (ret < 0) {
            *error = QStringLiteral("Encoding failed: %1").arg(AvErrorText(ret));
            return false;
        }
        while ((ret = ::ffmpeg::Av().avcodec_receive_packet(m_enc, m_packet)) == 0) {
            ::ffmpeg::Av().av_packet_rescale_ts(m_packet, m_enc->time_base, m_out->streams[0]->time_base);
            m_packet->stream_index = 0;
            ret = ::ffmpeg::Av().av_write_frame(m_out, m_packet);
            ::ffmpeg::Av().av_packet_unref(m_packet);
            if (ret < 0) {
                m_ioError = true;
                ioCause = AvErrorText(ret);
                *error = QStringLiteral("The destination file cannot be written: %1").arg(ioCause);
                return false;
            }
        }
        // EAGAIN means the encoder wants more input and EOF means draining is complete; both end a
        // successful call.
        if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
            *error = QStringLiteral("Encoding failed: %1").arg(AvErrorText(ret));
            return false;
        }
        return true;
    }

    int m_fd = -1;
    AVIOContext *m_io = nullptr;
    AVFormatContext *m_out = nullptr;
    AVCodecContext *m_enc = nullptr;
    AVAudioFifo *m_fifo = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_packet = nullptr;
    int m_chunk = 0;
    bool m_fixedFrames = false;
    bool m_smallLast = false;
    bool m_ioError = false;
    qint64 m_samplesSent = 0;
};

// MP3 through LAME directly: FFmpeg's wrapper cannot set dual channel, VBR bitrate limits, error
// protection or strict ISO.
class LameSink : public Sink
{
public:
    // m_file is null after a successful Finish, so the stream is closed at most once.
    ~LameSink() override
    {
        if (m_gf)
            lame_close(m_gf);
        if (m_file)
            std::fclose(m_file);
    }

    // LAME is fully configured and checked by lame_init_params before the file stream is made, so
    // settings errors are reported as format errors without touching the output.
    bool Open(const Plan &p, int fd, AVSampleFormat sourceFormat, QString *error)
    {
        const Mp3DestinationFormat &m = p.mp3;
        m_gf = lame_init();
        if (!m_gf) {
            *error = QStringLiteral("Out of memory.");
            return false;
        }
        m_channels = p.channels;
        lame_set_in_samplerate(m_gf, p.sampleRate);
        lame_set_out_samplerate(m_gf, p.sampleRate);
        lame_set_num_channels(m_gf, p.channels);
        // Mode 5 is joint stereo with mid/side forced on every frame; values not listed leave the
        // mode to LAME.
        switch (m.Mode) {
        case 0: lame_set_mode(m_gf, STEREO); break;
        case 1: lame_set_mode(m_gf, JOINT_STEREO); break;
        case 2: lame_set_mode(m_gf, DUAL_CHANNEL); break;
        case 3: lame_set_mode(m_gf, MONO); break;
        case 5:
            lame_set_mode(m_gf, JOINT_STEREO);
            lame_set_force_ms(m_gf, 1);
            break;
        default: // not set: LAME chooses
            break;
        }
        // One output channel always forces mono, whatever Mode asked for.
        if (p.channels == 1)
            lame_set_mode(m_gf, MONO);
        lame_set_quality(m_gf, qBound(0, m.Quality, 9));
        lame_set_copyright(m_gf, m.Copyright != 0);
        lame_set_original(m_gf, m.Original != 0);
        lame_set_error_protection(m_gf, m.ErrorProtection != 0);
        lame_set_strict_ISO(m_gf, m.StrictIso != 0);
        // Out-of-range indices are clamped to the list, and reversed limits are swapped, e.g. min
        // index giving 256 and max giving 128 become 128..256.
        const int listSize = int(std::size(Mp3BitrateList));
        int minKbps = Mp3BitrateList[qBound(0, m.MinBitrateIndex, listSize - 1)];
        int maxKbps = Mp3BitrateList[qBound(0, m.MaxBitrateIndex, listSize - 1)];
        if (minKbps > maxKbps)
            std::swap(minKbps, maxKbps);
        // VbrMethod 0 is constant bitrate (128 kbit/s when unset), 3 is ABR, and every other value
        // is VBR by quality index.
        if (m.VbrMethod == 0) {
            lame_set_VBR(m_gf, vbr_off);
            lame_set_brate(m_gf, m.Bitrate > 0 ? m.Bitrate : 128);
        } else if (m.VbrMethod == 3) {
            const int mean = m.AbrBitrate > 0 ? m.AbrBitrate : 128;
            lame_set_VBR(m_gf, vbr_abr);
            lame_set_VBR_mean_bitrate_kbps(m_gf, mean);
            // ABR limits are applied only when the mean lies inside them; otherwise LAME keeps its
            // own limits.
            if (minKbps <= mean && mean <= maxKbps) {
                lame_set_VBR_min_bitrate_kbps(m_gf, minKbps);
                lame_set_VBR_max_bitrate_kbps(m_gf, maxKbps);
            }
            lame_set_VBR_hard_min(m_gf, m.VbrForceMinBitrate != 0);
        } else {
            lame_set_VBR(m_gf, vbr_default);
            lame_set_VBR_q(m_gf, qBound(0, m.VbrQualityIndex, 9));
            lame_set_VBR_min_bitrate_kbps(m_gf, minKbps);
            lame_set_VBR_max_bitrate_kbps(m_gf, maxKbps);
            lame_set_VBR_hard_min(m_gf, m.VbrForceMinBitrate != 0);
        }
        m_vbrTag = m.WriteVbrTag != 0;
        lame_set_bWriteVbrTag(m_gf, m_vbrTag ? 1 : 0);
        if (lame_init_params(m_gf) < 0) {
            *error = QStringLiteral("These MP3 settings cannot be encoded (%1 Hz, %2 channels).")
                         .arg(p.sampleRate)
                         .arg(p.channels);
            return false;
        }
        // A stream of its own on a copy of the descriptor; closing it leaves the output open.
        const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        m_file = own >= 0 ? ::fdopen(own, "wb") : nullptr;
        // When fdopen fails, the duplicated descriptor is closed here, because no stream owns it.
        if (!m_file && own >= 0)
            ::close(own);
        if (!m_file) {
            m_ioError = true;
            *error = QStringLiteral("The destination file cannot be written.");
            return false;
        }
        // A 1 MiB stdio buffer, so the many small MP3 writes reach the descriptor in large blocks.
        std::setvbuf(m_file, nullptr, _IOFBF, 1 << 20);
        sampleRate = p.sampleRate;
        ::ffmpeg::Av().av_channel_layout_default(&layout, p.channels);
        // Float sources, packed or planar, are encoded from planar float; every other source is
        // first converted by the Converter to interleaved 16-bit.
        format = (sourceFormat == AV_SAMPLE_FMT_FLTP || sourceFormat == AV_SAMPLE_FMT_FLT) ? AV_SAMPLE_FMT_FLTP
                                                                                           : AV_SAMPLE_FMT_S16;
        return true;
    }

    bool ioError() const { return m_ioError; }

    // Encodes in steps of at most 32768 samples, so the output buffer stays bounded. Its size is
    // LAME's worst-case estimate of 1.25 × samples + 7200 bytes, e.g. 32768 samples need 48160
    // bytes.
    bool Write(const uint8_t *const *data, int samples, QString *error) override
    {
        constexpr int kStep = 32768; // keeps the output buffer bounded
        for (int done = 0; done < samples;) {
            const int n = qMin(kStep, samples - done);
            m_buffer.resize(size_t(n) * 5 / 4 + 7200);
            int bytes;
            if (format == AV_SAMPLE_FMT_FLTP) {
                const float *l = reinterpret_cast<const float *>(data[0]) + done;
                // Mono float passes the one plane as both left and right.
                const float *r = m_channels > 1 ? reinterpret_cast<const float *>(data[1]) + done : l;
                bytes = lame_encode_buffer_ieee_float(m_gf, l, r, n, m_buffer.data(), int(m_buffer.size()));
            } else {
                // Interleaved 16-bit data advances by done × channels shorts into the single
                // plane.
                const short *pcm = reinterpret_cast<const short *>(data[0]) + size_t(done) * m_channels;
                bytes = m_channels > 1 ? lame_encode_buffer_interleaved(m_gf, const_cast<short *>(pcm), n,
                                                                        m_buffer.data(), int(m_buffer.size()))
                                       : lame_encode_buffer(m_gf, pcm, pcm, n, m_buffer.data(), int(m_buffer.size()));
            }
            if (bytes < 0) {
                *error = QStringLiteral("MP3 encoding failed (%1).").arg(bytes);
                return false;
            }
            if (!put(m_buffer.data(), bytes, error))
                return false;
            done += n;
        }
        return true;
    }

    bool Finish(QString *error) override
    {
        // LAME's flush can emit up to 7200 bytes; twice that leaves room.
        m_buffer.resize(7200 * 2);
        const int bytes = lame_encode_flush(m_gf, m_buffer.data(), int(m_buffer.size()));
        if (bytes < 0) {
            *error = QStringLiteral("MP3 encoding failed (%1).").arg(bytes);
            return false;
        }
        if (!put(m_buffer.data(), bytes, error))
            return false;
        if (m_vbrTag) {
            // The first frame was kept free for the Xing/LAME header that describes the stream.
            unsigned char tag[2880];
            // The header is fetched only after the flush, when LAME knows the stream's frame count
            // and sizes.
            const size_t n = lame_get_lametag_frame(m_gf, tag, sizeof tag);
            // Seeks back to the start and overwrites the first frame with the header; a failed
            // seek or write fails the whole Finish.
            if (n > 0 && n <= sizeof tag && (std::fseek(m_file, 0, SEEK_SET) != 0 || !put(tag, int(n), error)))
                return false;
        }
        // fflush pushes the stdio buffer to the descriptor; both a flush error and a close error
        // count as write failures.
        const bool ok = std::fflush(m_file) == 0 && !std::ferror(m_file);
        const bool closed = std::fclose(m_file) == 0;
        m_file = nullptr;
        if (!ok || !closed) {
            m_ioError = true;
            *error = QStringLiteral("The destination file cannot be written.");
            return false;
        }
        return true;
    }

private:
    // Writes all bytes or records strerror(errno) as the cause; zero bytes is a no-op.
    bool put(const unsigned char *data, int bytes, QString *error)
    {
        if (bytes > 0 && std::fwrite(data, 1, size_t(bytes), m_file) != size_t(bytes)) {
            m_ioError = true;
            ioCause = QString::fromLocal8Bit(std::strerror(errno));
            *error = QStringLiteral("The destination file cannot be written.");
            return false;
        }
        return true;
    }

    lame_global_flags *m_gf = nullptr;
    std::FILE *m_file = nullptr;
    std::vector<unsigned char> m_buffer;
    // Set by Open; Write uses it to tell mono from stereo and to step through interleaved data.
    int m_channels = 2;
    bool m_vbrTag = false;
    bool m_ioError = false;
};

// ---- the sample path from decoder to writer -----------------------------------------------

class Converter
{
public:
    // Sits between decoded audio and a Sink and keeps only a reference to it, so the sink must
    // outlive the converter.
    explicit Converter(Sink &sink) : m_sink(sink) {}
    ~Converter()
    {
        ::ffmpeg::Av().swr_free(&m_swr);
        if (m_out)
            ::ffmpeg::Av().av_freep(&m_out[0]);
        ::ffmpeg::Av().av_freep(&m_out);
        ::ffmpeg::Av().av_channel_layout_uninit(&m_inLayout);
    }

    // Samples [offset, offset + count) of the frame.
    bool Push(const AVFrame *frame, int offset, int count, QString *error)
    {
        // Builds plane pointers at the requested offset. Example: packed 16-bit stereo at offset
        // 100 starts 100 × 2 × 2 = 400 bytes into plane 0; planar data starts 200 bytes into each
        // plane.
        const auto fmt = AVSampleFormat(frame->format);
        const int channels = frame->ch_layout.nb_channels;
        const int bytes = ::ffmpeg::Av().av_get_bytes_per_sample(fmt);
        const bool planar = ::ffmpeg::Av().av_sample_fmt_is_planar(fmt);
        m_in.resize(planar ? size_t(channels) : 1);
        for (size_t c = 0; c < m_in.size(); ++c)
            m_in[c] = frame->extended_data[c] + size_t(offset) * bytes * (planar ? 1 : channels);

        AVChannelLayout inLayout{};
        // A layout with unspecified order is replaced by the default layout for its channel count,
        // so it can compare equal to the sink's layout.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            ::ffmpeg::Av().av_channel_layout_default(&inLayout, channels);
        else
            ::ffmpeg::Av().av_channel_layout_copy(&inLayout, &frame->ch_layout);
        const bool ok = Push(m_in.data(), count, fmt, frame->sample_rate, inLayout, error);
        ::ffmpeg::Av().av_channel_layout_uninit(&inLayout);
        return ok;
    }

    // Chooses between a direct path for audio already in the sink's format, rate and layout, and a
    // resampler for anything else; the resampler is rebuilt only when the input shape differs from
    // the previous call.
    bool Push(const uint8_t *const *in, int count, AVSampleFormat fmt, int rate, const AVChannelLayout &inLayout,
              QString *error)
    {
        const bool same = fmt == m_sink.format && rate == m_sink.sampleRate
            && ::ffmpeg::Av().av_channel_layout_compare(&inLayout, &m_sink.layout) == 0;
        if (same) {
            // Audio of the output's own shape goes straight through, also after a stretch that
            // needed converting (the next source of a join).
            if (m_swr && !Flush(error))
                return false;
            ::ffmpeg::Av().swr_free(&m_swr);
            const uint8_t *const *samples = fullScale(in, count, error);
            return samples && m_sink.Write(samples, count, error);
        }
        // The old resampler is flushed first, so its delayed samples reach the sink before audio
        // of the new shape.
        if (!m_swr || fmt != m_inFormat || rate != m_inRate
            || ::ffmpeg::Av().av_channel_layout_compare(&inLayout, &m_inLayout) != 0) {
            // A stream that changes its shape midway (chained Ogg, the next source of a join)
            // gets a new resampler.
            if (m_swr && !Flush(error))
                return false;
            ::ffmpeg::Av().swr_free(&m_swr);
            // Arguments run output shape first (the sink's), then input shape.
            if (NewResampler(&m_swr, m_sink.layout, m_sink.format, m_sink.sampleRate, inLayout, fmt, rate) < 0) {
                *error = QStringLiteral("The audio cannot be converted to the target shape.");
                return false;
            }
            m_inFormat = fmt;
            m_inRate = rate;
            ::ffmpeg::Av().av_channel_layout_uninit(&m_inLayout);
            ::ffmpeg::Av().av_channel_layout_copy(&m_inLayout, &inLayout);
        }
        return convert(const_cast<const uint8_t **>(in), count, error);
    }

    // Drains the resampler's delayed samples into the sink; with no resampler there is nothing
    // held back.
    bool Flush(QString *error)
    {
        if (!m_swr)
            return true;
        return convert(nullptr, 0, error);
    }

private:
    // Room for that many samples of the sink's shape in m_out.
    bool reserve(int samples, QString *error)
    {
        if (samples <= m_outCapacity)
            return true;
        if (m_out)
            ::ffmpeg::Av().av_freep(&m_out[0]);
        ::ffmpeg::Av().av_freep(&m_out);
        if (::ffmpeg::Av().av_samples_alloc_array_and_samples(&m_out, nullptr, m_sink.layout.nb_channels, samples,
                                                              m_sink.format, 0)
            < 0) {
            m_outCapacity = 0;
            *error = QStringLiteral("Out of memory.");
            return false;
        }
        m_outCapacity = samples;
        return true;
    }

    // Samples of the sink's own shape within full scale: as they are, or where float ones pass it
    // (the decoder leaves them room for a fold), clipped in a copy; nullptr out of memory.
    const uint8_t *const *fullScale(const uint8_t *const *in, int count, QString *error)
    {
        // Integer formats cannot exceed full scale, so only float and double data are scanned.
        const AVSampleFormat format = m_sink.format;
        const AVSampleFormat packed = ::ffmpeg::Av().av_get_packed_sample_fmt(format);
        if (packed != AV_SAMPLE_FMT_FLT && packed != AV_SAMPLE_FMT_DBL)
            return in;
        const int channels = m_sink.layout.nb_channels;
        const bool planar = ::ffmpeg::Av().av_sample_fmt_is_planar(format);
        const size_t perPlane = size_t(count) * size_t(planar ? 1 : channels);
        bool over = false;
        // Planar data is scanned plane by plane and packed data as one plane of count × channels
        // values; the first plane over full scale stops the scan.
        for (int p = 0; p < (planar ? channels : 1); ++p)
            over = over
                || (packed == AV_SAMPLE_FMT_FLT ? passesFullScale<float>(in[p], perPlane)
                                                : passesFullScale<double>(in[p], perPlane));
        // Audio within full scale goes to the sink with no copy.
        if (!over)
            return in;
        if (!reserve(count, error))
            return nullptr;
        // Bytes of one plane: e.g. planar float, 1024 samples, gives 4096 bytes in each plane.
        const size_t plane = perPlane * size_t(::ffmpeg::Av().av_get_bytes_per_sample(format));
        for (int p = 0; p < (planar ? channels : 1); ++p)
            std::memcpy(m_out[p], in[p], plane);
        SanitizeSamples(m_out, channels, count, format);
        return m_out;
    }

    // Whether any of the (finite) samples passes full scale.
    template <typename T> static bool passesFullScale(const uint8_t *plane, size_t n)
    {
        const T *s = reinterpret_cast<const T *>(plane);
        // Peak of the absolute values; exactly 1.0 still counts as within full scale.
        T peak = 0;
        for (size_t i = 0; i < n; ++i) {
            const T a = s[i] < 0 ? -s[i] : s[i];
            peak = a > peak ? a : peak;
        }
        return peak > T(1);
    }

    // swr_get_out_samples gives an upper bound for the output of count input samples plus what the
    // resampler holds, and m_out is sized to it. With input the loop runs once; when flushing (in
    // null) it repeats until the resampler returns nothing.
    bool convert(const uint8_t **in, int count, QString *error)
    {
        for (;;) {
            const int room = ::ffmpeg::Av().swr_get_out_samples(m_swr, count);
            if (room <= 0)
                return true;
            if (!reserve(room, error))
                return false;
            const int got = ::ffmpeg::Av().swr_convert(m_swr, m_out, room, in, count);
            if (got < 0) {
                *error = QStringLiteral("The audio cannot be converted to the target shape.");
                return false;
            }
            // Resampling filters can overshoot full scale a little.
            SanitizeSamples(m_out, m_sink.layout.nb_channels, got, m_sink.format);
            // A call that only fills the resampler's delay returns 0 samples, and nothing is sent
            // to the sink.
            if (got > 0 && !m_sink.Write(m_out, got, error))
                return false;
            if (in || got == 0)
                return true;
            // flushing: go on until the resampler is empty
        }
    }

    Sink &m_sink;
    SwrContext *m_swr = nullptr;
    AVSampleFormat m_inFormat = AV_SAMPLE_FMT_NONE;
    int m_inRate = 0;
    AVChannelLayout m_inLayout{};
    // Plane pointers built by the frame overload of Push; the vector is reused from call to call.
    std::vector<const uint8_t *> m_in;
    // Plane array allocated with its sample buffer: m_out[0] owns the block, so it is freed before
    // the array.
    uint8_t **m_out = nullptr;
    int m_outCapacity = 0;
};

} // namespace

// Copies every field the encoder needs out of the job settings, so the encoder no longer reads the
// job.
EncoderSettings EncoderSettingsOf(const JobOutputSettings &v)
{
    EncoderSettings s;
    s.outputFormat = v.OutputFormat();
    s.wav = v.WavFormat();
    s.acmTag = v.AcmTagName();
    s.acmFormat = v.AcmFormatName();
    s.mp3 = v.Mp3Format();
    s.wma = v.WmaFormat();
    s.ogg = v.OggFormat();
    s.tags = filetags::FileTags{v.TagAlbum(), v.TagArtist(), v.TagComment(), v.TagGenre(),
                                v.TagTitle(), v.TagTrack(),  v.TagYear()};
    return s;
}

// The writer and the sample path into it, for the life of one output.
struct AudioEncoder::Writer {
    // Declared before the converter, so it is destroyed after it; the converter holds a reference
    // to this sink.
    std::unique_ptr<Sink> sink;
    std::unique_ptr<Converter> converter;
};

AudioEncoder::AudioEncoder() = default;

AudioEncoder::~AudioEncoder() = default;

// Records the error code, text and cause for the caller and returns false, so that failure paths
// can end with a single return.
bool AudioEncoder::fail(qint32 code, const QString &text, const QString &cause)
{
    m_code = code;
    m_text = text;
    m_cause = cause;
    return false;
}

// Plan errors are format errors. The output file is created before any sink, and a sink's open
// failure counts as a destination error only when the sink flagged an I/O failure.
bool AudioEncoder::Open(const EncoderSettings &settings, const QString &destination, const SourceShape &source)
{
    m_settings = settings;
    m_destination = destination;
    QString why;
    Plan plan;
    if (!makePlan(settings, source, &plan, &why))
        return fail(ErrFormat, why);
    m_tagKind = plan.tags;

    m_output = std::make_shared<engines::OutputFile>();
    if (!m_output->Create(destination, &why))
        return fail(ErrDestination, why, m_output->Cause());

    m_writer = std::make_unique<Writer>();
    bool opened = false;
    bool ioError = false;
    if (plan.lame) {
        auto lame = std::make_unique<LameSink>();
        // The sink is opened on the descriptor of the output file, which stays owned by m_output.
        opened = lame->Open(plan, m_output->Fd(), source.format, &why);
        ioError = lame->ioError();
        m_writer->sink = std::move(lame);
    } else {
        auto ff = std::make_unique<FfmpegSink>();
        opened = ff->Open(plan, m_output->Fd(), source.format, &why);
        ioError = ff->ioError();
        m_writer->sink = std::move(ff);
    }
    if (!opened)
        return fail(ioError ? ErrDestination : ErrFormat, why, m_writer->sink->ioCause);
    // The converter exists only once a sink is open, so a failed Open leaves Push and Finish
    // without a converter to call.
    m_writer->converter = std::make_unique<Converter>(*m_writer->sink);
    return true;
}

// Every conversion or encoding failure is reported as a destination error; calling this before a
// successful Open fails with an empty text.
bool AudioEncoder::Push(const AVFrame *frame, int offset, int count)
{
    QString why;
    if (!m_writer || !m_writer->converter->Push(frame, offset, count, &why))
        return fail(ErrDestination, why, m_writer ? m_writer->sink->ioCause : QString());
    return true;
}

bool AudioEncoder::Push(const uint8_t *const *planes, int count, AVSampleFormat format, int sampleRate,
                        const AVChannelLayout &layout)
{
    QString why;
    if (!m_writer || !m_writer->converter->Push(planes, count, format, sampleRate, layout, &why))
        return fail(ErrDestination, why, m_writer ? m_writer->sink->ioCause : QString());
    return true;
}

// The converter is flushed before the sink finishes, so resampler tails are encoded. The writer is
// dropped before tagging, so the encoders and streams are gone when the tags are written through
// the descriptor.
bool AudioEncoder::Finish()
{
    QString why;
    if (!m_writer || !m_writer->converter->Flush(&why) || !m_writer->sink->Finish(&why))
        return fail(ErrDestination, why, m_writer ? m_writer->sink->ioCause : QString());
    m_writer.reset();
    // Tags are written only when at least one is set, in the layout chosen by the plan.
    if (!m_settings.tags.isEmpty() && !filetags::WriteFileTags(m_output->Fd(), m_tagKind, m_settings.tags))
        return fail(ErrDestination, QStringLiteral("The tags of \"%1\" cannot be written.").arg(m_destination));
    return true;
}

// Moves the file out; m_output is empty afterwards.
std::shared_ptr<engines::OutputFile> AudioEncoder::TakeOutput()
{
    return std::move(m_output);
}

} // namespace ffmpeg
