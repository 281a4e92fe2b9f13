#include "engines/ffmpeg/AudioDecoder.h"
#include "engines/ffmpeg/Av.h"

#include "engines/RegularFile.h"
#include "engines/taggate/SoundView.h"
#include "engines/taggate/TagCensus.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace ffmpeg {

namespace {

// The containers the program's inputs come in (.wav/.acm, .mp3, .ogg, .wma, .voc).
constexpr const char *kDemuxers = "wav,mp3,ogg,asf,voc";
constexpr int kVoxRate = 8000;
constexpr int kVoxChunk = 16384;
constexpr int kIoBuffer = 32768;
// Beyond what any real recording uses; a header claiming more is damaged or hostile, and
// setting up a resampler for it would take gigabytes.
constexpr int kMaxSampleRate = 768000;
constexpr int kMaxChannels = 32;

} // namespace

QString AvErrorText(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    ::ffmpeg::Av().av_strerror(code, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

namespace {

// FFmpeg reads the view of the file (taggate::SoundView), through the descriptor that was checked
// to be a regular file, never by name.
struct Source {
    int fd = -1;
    std::unique_ptr<taggate::SoundView> view;
    qint64 position = 0;
};

int readView(void *opaque, uint8_t *buf, int size)
{
    auto *src = static_cast<Source *>(opaque);
    const qint64 got = src->view->Read(src->position, buf, size);
    if (got < 0)
        return src->view->Refusal() != taggate::Limit::None ? AVERROR_INVALIDDATA : AVERROR(errno);
    if (got == 0)
        return AVERROR_EOF;
    src->position += got;
    return int(got);
}

int64_t seekView(void *opaque, int64_t offset, int whence)
{
    auto *src = static_cast<Source *>(opaque);
    const qint64 size = src->view->Size();
    if (whence & AVSEEK_SIZE)
        return size;
    qint64 to = offset;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: break;
    case SEEK_CUR: to += src->position; break;
    case SEEK_END: to += size; break;
    default: return AVERROR(EINVAL);
    }
    if (to < 0)
        return AVERROR(EINVAL);
    src->position = to;
    return to;
}

template <typename T> void clampPlane(T *s, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const T v = s[i];
        if (!std::isfinite(v))
            s[i] = 0;
        else if (v > T(1))
            s[i] = T(1);
        else if (v < T(-1))
            s[i] = T(-1);
    }
}

} // namespace

void SanitizeSamples(uint8_t *const *data, int channels, int samples, AVSampleFormat format)
{
    if (samples <= 0 || channels <= 0)
        return;
    const bool planar = ::ffmpeg::Av().av_sample_fmt_is_planar(format);
    const int planes = planar ? channels : 1;
    const size_t perPlane = size_t(samples) * (planar ? 1 : size_t(channels));
    for (int p = 0; p < planes; ++p) {
        if (format == AV_SAMPLE_FMT_FLT || format == AV_SAMPLE_FMT_FLTP)
            clampPlane(reinterpret_cast<float *>(data[p]), perPlane);
        else if (format == AV_SAMPLE_FMT_DBL || format == AV_SAMPLE_FMT_DBLP)
            clampPlane(reinterpret_cast<double *>(data[p]), perPlane);
    }
}

namespace {
bool isFloatFormat(AVSampleFormat f)
{
    return f == AV_SAMPLE_FMT_FLT || f == AV_SAMPLE_FMT_FLTP || f == AV_SAMPLE_FMT_DBL || f == AV_SAMPLE_FMT_DBLP;
}
} // namespace

struct AudioDecoder::Impl {
    Source source;
    int &fd = source.fd;
    AVIOContext *io = nullptr;
    AVFormatContext *fmt = nullptr;
    AVCodecContext *codec = nullptr;
    AVPacket *packet = nullptr;
    int stream = -1;
    AVRational timeBase{1, 1};
    std::FILE *vox = nullptr;
    bool exactSeek = false;
    bool flushed = false;
    bool resync = false; // after a seek the next frame's timestamp gives the position
    qint64 position = 0; // index of the next decoded sample

    ~Impl()
    {
        ::ffmpeg::Av().avcodec_free_context(&codec);
        ::ffmpeg::Av().avformat_close_input(&fmt);
        if (io)
            ::ffmpeg::Av().av_freep(&io->buffer);
        ::ffmpeg::Av().avio_context_free(&io);
        ::ffmpeg::Av().av_packet_free(&packet);
        if (vox)
            std::fclose(vox); // closes fd as well
        else if (fd >= 0)
            ::close(fd);
    }
};

AudioDecoder::AudioDecoder() : d(std::make_unique<Impl>())
{
}

AudioDecoder::~AudioDecoder()
{
    ::ffmpeg::Av().av_channel_layout_uninit(&m_layout);
}

std::unique_ptr<AudioDecoder> AudioDecoder::Open(const QString &path, QString *error)
{
    // The library's warnings about odd files mean nothing to a user; failures come back as texts.
    static const bool quiet = [] {
        ::ffmpeg::Av().av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    Q_UNUSED(quiet);
    QString reason;
    std::unique_ptr<AudioDecoder> dec(new AudioDecoder());
    bool ok = false;
    dec->d->fd = engines::OpenRegularFile(path, &reason);
    if (dec->d->fd < 0)
        ok = false;
    else if (QFileInfo(path).suffix().compare(QLatin1String("vox"), Qt::CaseInsensitive) == 0)
        ok = dec->openVox(&reason);
    else
        ok = dec->openFormat(&reason);
    if (ok && !(dec->m_rate > 0 && dec->m_layout.nb_channels > 0)) {
        ok = false;
        reason = QStringLiteral("The file has no usable audio.");
    }
    if (ok && !shapeIsSane(dec->m_rate, dec->m_layout.nb_channels, &reason))
        ok = false;
    if (ok && dec->m_durationSamples == 0) {
        ok = false;
        reason = QStringLiteral("The file holds no audio.");
    }
    if (!ok) {
        if (error)
            *error = reason;
        return nullptr;
    }
    dec->d->packet = ::ffmpeg::Av().av_packet_alloc();
    return dec;
}

bool AudioDecoder::shapeIsSane(int rate, int channels, QString *error)
{
    if (rate > kMaxSampleRate) {
        *error = QStringLiteral("The file claims a sample rate of %1 Hz, which no audio file has.").arg(rate);
        return false;
    }
    if (channels > kMaxChannels) {
        *error = QStringLiteral("The file claims %1 channels, more than any audio file has.").arg(channels);
        return false;
    }
    return true;
}

bool AudioDecoder::openVox(QString *error)
{
    struct stat st {};
    const qint64 size = ::fstat(d->fd, &st) == 0 ? qint64(st.st_size) : 0;
    d->vox = ::fdopen(d->fd, "rb");
    const AVCodec *codec = ::ffmpeg::Av().avcodec_find_decoder(AV_CODEC_ID_ADPCM_IMA_OKI);
    if (!d->vox || !codec) {
        *error = QStringLiteral("The file cannot be read.");
        return false;
    }
    d->codec = ::ffmpeg::Av().avcodec_alloc_context3(codec);
    d->codec->sample_rate = kVoxRate;
    ::ffmpeg::Av().av_channel_layout_default(&d->codec->ch_layout, 1);
    if (::ffmpeg::Av().avcodec_open2(d->codec, codec, nullptr) < 0) {
        *error = QStringLiteral("The file cannot be decoded.");
        return false;
    }
    m_rate = kVoxRate;
    ::ffmpeg::Av().av_channel_layout_default(&m_layout, 1);
    m_format = d->codec->sample_fmt;
    m_bits = 4;
    m_bitRate = qint64(kVoxRate) * 4;
    m_durationSamples = size * 2; // two 4-bit samples a byte
    m_durationExact = true;
    return true;
}

bool AudioDecoder::openFormat(QString *error)
{
    // the file as FFmpeg is shown it: its sound, and no tag; a file whose bytes tell no kind of
    // audio, or of a structure no real file has, leaves nothing of FFmpeg's to free
    d->source.view = taggate::SoundView::Open(d->fd, error);
    if (!d->source.view)
        return false;
    // the format its bytes told, never one FFmpeg would take from the name
    const AVInputFormat *format = ::ffmpeg::Av().av_find_input_format(d->source.view->Demuxer());
    if (!format) {
        *error = QStringLiteral("The file is not an audio file that can be read.");
        return false;
    }
    AVDictionary *opts = nullptr;
    ::ffmpeg::Av().av_dict_set(&opts, "protocol_whitelist", "file", 0);
    ::ffmpeg::Av().av_dict_set(&opts, "format_whitelist", kDemuxers, 0);
    ::ffmpeg::Av().av_dict_set(&opts, "max_size", "65536", 0); // bigger WAV packets: fewer calls per second of audio
    uint8_t *buffer = static_cast<uint8_t *>(::ffmpeg::Av().av_malloc(kIoBuffer));
    d->io = buffer ? ::ffmpeg::Av().avio_alloc_context(buffer, kIoBuffer, 0, &d->source, readView, nullptr, seekView)
                   : nullptr;
    d->fmt = d->io ? ::ffmpeg::Av().avformat_alloc_context() : nullptr;
    if (!d->fmt) {
        if (!d->io)
            ::ffmpeg::Av().av_free(buffer);
        ::ffmpeg::Av().av_dict_free(&opts);
        *error = QStringLiteral("Out of memory.");
        return false;
    }
    d->fmt->pb = d->io;
    d->fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    d->fmt->skip_initial_bytes = d->source.view->SkipInitial();
    int ret = ::ffmpeg::Av().avformat_open_input(&d->fmt, "", format, &opts);
    ::ffmpeg::Av().av_dict_free(&opts);
    if (!Refusal().isEmpty()) {
        *error = Refusal();
        return false;
    }
    if (ret < 0) {
        *error = ret == AVERROR_INVALIDDATA ? QStringLiteral("The file is not an audio file that can be read.")
                                            : QStringLiteral("The file cannot be read: %1").arg(AvErrorText(ret));
        return false;
    }
    // A damaged header can claim any shape: refuse it before the probe decodes anything.
    for (unsigned i = 0; i < d->fmt->nb_streams; ++i) {
        const AVCodecParameters *par = d->fmt->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && !shapeIsSane(par->sample_rate, par->ch_layout.nb_channels, error))
            return false;
    }
    // With 64 KB packets the stream-info probe of a WAV file would read megabytes (about 100 ms for
    // 20 seconds of CD audio); its header already holds everything the probe can learn.
    if (qstrcmp(d->fmt->iformat->name, "wav") == 0)
        d->fmt->probesize = 65536;
    ret = ::ffmpeg::Av().avformat_find_stream_info(d->fmt, nullptr);
    if (!Refusal().isEmpty()) {
        *error = Refusal();
        return false;
    }
    if (ret < 0) {
        *error = QStringLiteral("The file is damaged: %1").arg(AvErrorText(ret));
        return false;
    }
    const AVCodec *codec = nullptr;
    d->stream = ::ffmpeg::Av().av_find_best_stream(d->fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (d->stream < 0 || !codec) {
        *error = d->stream == AVERROR_DECODER_NOT_FOUND ? QStringLiteral("The audio of this file cannot be decoded.")
                                                        : QStringLiteral("The file holds no audio.");
        return false;
    }
    for (unsigned i = 0; i < d->fmt->nb_streams; ++i)
        if (int(i) != d->stream)
            d->fmt->streams[i]->discard = AVDISCARD_ALL;
    AVStream *st = d->fmt->streams[d->stream];
    d->timeBase = st->time_base;
    d->codec = ::ffmpeg::Av().avcodec_alloc_context3(codec);
    if (!d->codec || ::ffmpeg::Av().avcodec_parameters_to_context(d->codec, st->codecpar) < 0) {
        *error = QStringLiteral("The audio of this file cannot be decoded.");
        return false;
    }
    d->codec->pkt_timebase = st->time_base;
    if ((ret = ::ffmpeg::Av().avcodec_open2(d->codec, codec, nullptr)) < 0) {
        *error = QStringLiteral("The audio of this file cannot be decoded: %1").arg(AvErrorText(ret));
        return false;
    }
    m_rate = d->codec->sample_rate;
    if (d->codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC
        || !::ffmpeg::Av().av_channel_layout_check(&d->codec->ch_layout))
        ::ffmpeg::Av().av_channel_layout_default(&m_layout, d->codec->ch_layout.nb_channels);
    else
        ::ffmpeg::Av().av_channel_layout_copy(&m_layout, &d->codec->ch_layout);
    m_format = d->codec->sample_fmt;
    const int exactBits = ::ffmpeg::Av().av_get_exact_bits_per_sample(st->codecpar->codec_id);
    const bool pcm =
        st->codecpar->codec_id >= AV_CODEC_ID_FIRST_AUDIO && st->codecpar->codec_id < AV_CODEC_ID_ADPCM_IMA_QT;
    m_bits = pcm && exactBits > 0 ? exactBits : 16;
    m_bitRate = st->codecpar->bit_rate > 0 ? st->codecpar->bit_rate : d->fmt->bit_rate;
    if (m_rate > 0) {
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
            m_durationSamples = ::ffmpeg::Av().av_rescale_q(st->duration, st->time_base, AVRational{1, m_rate});
        else if (d->fmt->duration != AV_NOPTS_VALUE && d->fmt->duration > 0)
            m_durationSamples = ::ffmpeg::Av().av_rescale(d->fmt->duration, m_rate, AV_TIME_BASE);
    }
    m_durationExact = m_durationSamples >= 0 && d->fmt->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
    taggate::SoundView &view = *d->source.view;
    if (m_rate > 0) {
        // the links of a chained file, each as long as it says: FFmpeg measures the last alone
        if (const qint64 length = view.LengthSamples(m_rate); length > 0) {
            m_durationSamples = length;
            m_durationExact = true;
        }
    }
    if (m_rate > 0 && qstrcmp(d->fmt->iformat->name, "asf") == 0) {
        // The length the header states is the file's own; FFmpeg's, when it has to guess it from
        // the bitrate (a header grown by a tagger throws that guess off), is no promise.
        if (view.AsfPlayLength() > 0) {
            m_statedSamples = ::ffmpeg::Av().av_rescale(view.AsfPlayLength(), m_rate, 10000000);
            m_durationSamples = m_statedSamples;
            m_durationExact = true;
        }
    } else if (pcm && exactBits > 0 && qstrcmp(d->fmt->iformat->name, "wav") == 0 && st->codecpar->block_align > 0) {
        if (view.WavDataBytes() > 0)
            m_statedSamples = view.WavDataBytes() / st->codecpar->block_align;
    }
    d->exactSeek = pcm && qstrcmp(d->fmt->iformat->name, "wav") == 0 && st->time_base.num == 1
        && st->time_base.den == m_rate && (d->fmt->pb->seekable & AVIO_SEEKABLE_NORMAL);
    return true;
}

QString AudioDecoder::Refusal() const
{
    const taggate::Limit limit = d->source.view ? d->source.view->Refusal() : taggate::Limit::None;
    return limit == taggate::Limit::None ? QString() : taggate::RefusalText(limit);
}

QStringList AudioDecoder::HeldTags() const
{
    QStringList held;
    if (!d->fmt)
        return held;
    // What FFmpeg makes of the sound's own headers, by format: an MPEG stream's encoder, as its
    // first frame (a LAME header) names it. The same key from a tag (an ID3v2 TSSE, a RIFF ISFT, an
    // ASF WM/Tool) is a tag held.
    const bool mpeg = qstrcmp(d->fmt->iformat->name, "mp3") == 0;
    const auto entries = [&held](const AVDictionary *dictionary, const QString &where, const char *own) {
        const AVDictionaryEntry *e = nullptr;
        while ((e = ::ffmpeg::Av().av_dict_get(dictionary, "", e, AV_DICT_IGNORE_SUFFIX)))
            if (!own || qstrcmp(e->key, own) != 0)
                held += QStringLiteral("%1%2=%3").arg(where, QString::fromUtf8(e->key),
                                                      QString::fromUtf8(e->value).left(40));
    };
    entries(d->fmt->metadata, QString(), nullptr);
    for (unsigned i = 0; i < d->fmt->nb_streams; ++i) {
        const AVStream *st = d->fmt->streams[i];
        entries(st->metadata, QStringLiteral("stream %1: ").arg(i), mpeg ? "encoder" : nullptr);
        if (st->disposition & AV_DISPOSITION_ATTACHED_PIC)
            held += QStringLiteral("stream %1: a picture").arg(i);
    }
    for (unsigned i = 0; i < d->fmt->nb_chapters; ++i)
        held += QStringLiteral("chapter %1").arg(i);
    return held;
}

qint64 AudioDecoder::DurationMs() const
{
    if (m_durationSamples <= 0 || m_rate <= 0)
        return 0;
    return ::ffmpeg::Av().av_rescale(m_durationSamples, 1000, m_rate);
}

bool AudioDecoder::SeekExact(qint64 sample)
{
    if (!d->exactSeek || !d->fmt)
        return false;
    const int64_t ts = ::ffmpeg::Av().av_rescale_q(sample, AVRational{1, m_rate}, d->timeBase);
    if (::ffmpeg::Av().av_seek_frame(d->fmt, d->stream, ts, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    ::ffmpeg::Av().avcodec_flush_buffers(d->codec);
    d->flushed = false;
    d->resync = true;
    return true;
}

bool AudioDecoder::Seek(qint64 sample)
{
    sample = qMax<qint64>(sample, 0);
    if (SeekExact(sample))
        return true;
    if (d->vox) {
        // two samples a byte and no frames: any byte is a place to start
        if (std::fseek(d->vox, long(sample / 2), SEEK_SET) != 0)
            return false;
        ::ffmpeg::Av().avcodec_flush_buffers(d->codec);
        d->flushed = false;
        d->position = sample / 2 * 2;
        return true;
    }
    if (!d->fmt)
        return false;
    const int64_t ts = ::ffmpeg::Av().av_rescale_q(sample, AVRational{1, m_rate}, d->timeBase);
    if (::ffmpeg::Av().av_seek_frame(d->fmt, d->stream, ts, AVSEEK_FLAG_BACKWARD) < 0
        && ::ffmpeg::Av().av_seek_frame(d->fmt, d->stream, ts, 0) < 0)
        return false;
    ::ffmpeg::Av().avcodec_flush_buffers(d->codec);
    d->flushed = false;
    d->resync = true;
    d->position = sample;
    return true;
}

int AudioDecoder::readPacket()
{
    if (d->vox) {
        if (::ffmpeg::Av().av_new_packet(d->packet, kVoxChunk) < 0)
            return AVERROR(ENOMEM);
        const size_t got = std::fread(d->packet->data, 1, kVoxChunk, d->vox);
        if (got == 0) {
            ::ffmpeg::Av().av_packet_unref(d->packet);
            return std::ferror(d->vox) ? AVERROR(EIO) : AVERROR_EOF;
        }
        ::ffmpeg::Av().av_shrink_packet(d->packet, int(got));
        return 0;
    }
    for (;;) {
        const int ret = ::ffmpeg::Av().av_read_frame(d->fmt, d->packet);
        if (ret < 0)
            return ret;
        if (d->packet->stream_index == d->stream)
            return 0;
        ::ffmpeg::Av().av_packet_unref(d->packet);
    }
}

int AudioDecoder::Next(AVFrame *frame, qint64 *firstSample)
{
    for (;;) {
        int ret = ::ffmpeg::Av().avcodec_receive_frame(d->codec, frame);
        if (ret == 0) {
            if (d->resync) {
                d->resync = false;
                if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
                    d->position =
                        ::ffmpeg::Av().av_rescale_q(frame->best_effort_timestamp, d->timeBase, AVRational{1, m_rate});
            }
            *firstSample = d->position;
            d->position += frame->nb_samples;
            // NaN, infinite or far out-of-range float samples crash encoders (LAME asserts).
            const auto format = AVSampleFormat(frame->format);
            if (isFloatFormat(format)) {
                if (::ffmpeg::Av().av_frame_make_writable(frame) < 0)
                    return AVERROR(ENOMEM);
                SanitizeSamples(frame->extended_data, frame->ch_layout.nb_channels, frame->nb_samples, format);
            }
            return 1;
        }
        if (ret == AVERROR_EOF)
            return 0;
        if (ret != AVERROR(EAGAIN)) {
            ++m_damaged;
            return ret;
        }
        if (d->flushed)
            return 0;
        ret = readPacket();
        if (ret < 0 && !Refusal().isEmpty())
            return ret; // what was read so far is no whole file
        if (ret < 0) {
            // The end, or a read error: drain what the decoder still holds either way.
            if (ret != AVERROR_EOF)
                ++m_damaged;
            d->flushed = true;
            ::ffmpeg::Av().avcodec_send_packet(d->codec, nullptr);
            continue;
        }
        ret = ::ffmpeg::Av().avcodec_send_packet(d->codec, d->packet);
        ::ffmpeg::Av().av_packet_unref(d->packet);
        if (ret < 0 && ret != AVERROR(EAGAIN))
            ++m_damaged; // a damaged packet: skip it, as players do
    }
}

} // namespace ffmpeg
