#include "engines/ffmpeg/AudioDecoder.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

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

QString avErrorText(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

} // namespace

struct AudioDecoder::Impl {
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
        avcodec_free_context(&codec);
        avformat_close_input(&fmt);
        av_packet_free(&packet);
        if (vox)
            std::fclose(vox);
    }
};

AudioDecoder::AudioDecoder() : d(std::make_unique<Impl>()) {}

AudioDecoder::~AudioDecoder()
{
    av_channel_layout_uninit(&m_layout);
}

std::unique_ptr<AudioDecoder> AudioDecoder::Open(const QString &path, QString *error)
{
    // The library's warnings about odd files mean nothing to a user; failures come back as texts.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    Q_UNUSED(quiet);
    QString reason;
    std::unique_ptr<AudioDecoder> dec(new AudioDecoder());
    const QFileInfo info(path);
    bool ok = false;
    if (path.isEmpty() || !info.isFile())
        reason = QStringLiteral("The file does not exist.");
    else if (info.suffix().compare(QLatin1String("vox"), Qt::CaseInsensitive) == 0)
        ok = dec->openVox(path, &reason);
    else
        ok = dec->openFormat(path, &reason);
    if (ok && !(dec->m_rate > 0 && dec->m_layout.nb_channels > 0)) {
        ok = false;
        reason = QStringLiteral("The file has no usable audio.");
    }
    if (ok && dec->m_durationSamples == 0) {
        ok = false;
        reason = QStringLiteral("The file holds no audio.");
    }
    if (!ok) {
        if (error)
            *error = reason;
        return nullptr;
    }
    dec->d->packet = av_packet_alloc();
    return dec;
}

bool AudioDecoder::openVox(const QString &path, QString *error)
{
    const qint64 size = QFileInfo(path).size();
    d->vox = std::fopen(QFile::encodeName(path).constData(), "rb");
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_IMA_OKI);
    if (!d->vox || !codec) {
        *error = QStringLiteral("The file cannot be read.");
        return false;
    }
    d->codec = avcodec_alloc_context3(codec);
    d->codec->sample_rate = kVoxRate;
    av_channel_layout_default(&d->codec->ch_layout, 1);
    if (avcodec_open2(d->codec, codec, nullptr) < 0) {
        *error = QStringLiteral("The file cannot be decoded.");
        return false;
    }
    m_rate = kVoxRate;
    av_channel_layout_default(&m_layout, 1);
    m_format = d->codec->sample_fmt;
    m_bits = 4;
    m_bitRate = qint64(kVoxRate) * 4;
    m_durationSamples = size * 2; // two 4-bit samples a byte
    m_durationExact = true;
    return true;
}

bool AudioDecoder::openFormat(const QString &path, QString *error)
{
    AVDictionary *opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    av_dict_set(&opts, "format_whitelist", kDemuxers, 0);
    av_dict_set(&opts, "max_size", "65536", 0); // bigger WAV packets: fewer calls per second of audio
    // "file:" keeps a colon in the name from being read as another protocol.
    const QByteArray url = "file:" + QFile::encodeName(path);
    int ret = avformat_open_input(&d->fmt, url.constData(), nullptr, &opts);
    av_dict_free(&opts);
    if (ret < 0) {
        *error = ret == AVERROR_INVALIDDATA ? QStringLiteral("The file is not an audio file that can be read.")
                                            : QStringLiteral("The file cannot be read: %1").arg(avErrorText(ret));
        return false;
    }
    if ((ret = avformat_find_stream_info(d->fmt, nullptr)) < 0) {
        *error = QStringLiteral("The file is damaged: %1").arg(avErrorText(ret));
        return false;
    }
    const AVCodec *codec = nullptr;
    d->stream = av_find_best_stream(d->fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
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
    d->codec = avcodec_alloc_context3(codec);
    if (!d->codec || avcodec_parameters_to_context(d->codec, st->codecpar) < 0) {
        *error = QStringLiteral("The audio of this file cannot be decoded.");
        return false;
    }
    d->codec->pkt_timebase = st->time_base;
    if ((ret = avcodec_open2(d->codec, codec, nullptr)) < 0) {
        *error = QStringLiteral("The audio of this file cannot be decoded: %1").arg(avErrorText(ret));
        return false;
    }
    m_rate = d->codec->sample_rate;
    if (d->codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || !av_channel_layout_check(&d->codec->ch_layout))
        av_channel_layout_default(&m_layout, d->codec->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&m_layout, &d->codec->ch_layout);
    m_format = d->codec->sample_fmt;
    const int exactBits = av_get_exact_bits_per_sample(st->codecpar->codec_id);
    const bool pcm = st->codecpar->codec_id >= AV_CODEC_ID_FIRST_AUDIO && st->codecpar->codec_id < AV_CODEC_ID_ADPCM_IMA_QT;
    m_bits = pcm && exactBits > 0 ? exactBits : 16;
    m_bitRate = st->codecpar->bit_rate > 0 ? st->codecpar->bit_rate : d->fmt->bit_rate;
    if (m_rate > 0) {
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
            m_durationSamples = av_rescale_q(st->duration, st->time_base, AVRational{1, m_rate});
        else if (d->fmt->duration != AV_NOPTS_VALUE && d->fmt->duration > 0)
            m_durationSamples = av_rescale(d->fmt->duration, m_rate, AV_TIME_BASE);
    }
    m_durationExact = m_durationSamples >= 0 && d->fmt->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
    d->exactSeek = pcm && qstrcmp(d->fmt->iformat->name, "wav") == 0 && st->time_base.num == 1
        && st->time_base.den == m_rate && (d->fmt->pb->seekable & AVIO_SEEKABLE_NORMAL);
    return true;
}

qint64 AudioDecoder::DurationMs() const
{
    if (m_durationSamples <= 0 || m_rate <= 0)
        return 0;
    return av_rescale(m_durationSamples, 1000, m_rate);
}

bool AudioDecoder::SeekExact(qint64 sample)
{
    if (!d->exactSeek || !d->fmt)
        return false;
    const int64_t ts = av_rescale_q(sample, AVRational{1, m_rate}, d->timeBase);
    if (av_seek_frame(d->fmt, d->stream, ts, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    avcodec_flush_buffers(d->codec);
    d->flushed = false;
    d->resync = true;
    return true;
}

int AudioDecoder::readPacket()
{
    if (d->vox) {
        if (av_new_packet(d->packet, kVoxChunk) < 0)
            return AVERROR(ENOMEM);
        const size_t got = std::fread(d->packet->data, 1, kVoxChunk, d->vox);
        if (got == 0) {
            av_packet_unref(d->packet);
            return std::ferror(d->vox) ? AVERROR(EIO) : AVERROR_EOF;
        }
        av_shrink_packet(d->packet, int(got));
        return 0;
    }
    for (;;) {
        const int ret = av_read_frame(d->fmt, d->packet);
        if (ret < 0)
            return ret;
        if (d->packet->stream_index == d->stream)
            return 0;
        av_packet_unref(d->packet);
    }
}

int AudioDecoder::Next(AVFrame *frame, qint64 *firstSample)
{
    for (;;) {
        int ret = avcodec_receive_frame(d->codec, frame);
        if (ret == 0) {
            if (d->resync) {
                d->resync = false;
                if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
                    d->position = av_rescale_q(frame->best_effort_timestamp, d->timeBase, AVRational{1, m_rate});
            }
            *firstSample = d->position;
            d->position += frame->nb_samples;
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
        if (ret < 0) {
            // The end, or a read error: drain what the decoder still holds either way.
            if (ret != AVERROR_EOF)
                ++m_damaged;
            d->flushed = true;
            avcodec_send_packet(d->codec, nullptr);
            continue;
        }
        ret = avcodec_send_packet(d->codec, d->packet);
        av_packet_unref(d->packet);
        if (ret < 0 && ret != AVERROR(EAGAIN))
            ++m_damaged; // a damaged packet: skip it, as players do
    }
}

} // namespace ffmpeg
