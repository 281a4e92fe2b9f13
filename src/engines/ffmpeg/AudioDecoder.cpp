#include "engines/ffmpeg/AudioDecoder.h"
#include "engines/ffmpeg/Av.h"

#include "engines/RegularFile.h"
#include "engines/taggate/OggChain.h"
#include "engines/taggate/SoundView.h"
#include "engines/taggate/TagCensus.h"
#include "platform/Twips.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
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

// FFmpeg reads a view of the file (taggate::SoundView), through the descriptor that was checked
// to be a regular file, never by name.
struct Source {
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

bool isFloatFormat(AVSampleFormat f)
{
    return f == AV_SAMPLE_FMT_FLT || f == AV_SAMPLE_FMT_FLTP || f == AV_SAMPLE_FMT_DBL || f == AV_SAMPLE_FMT_DBLP;
}

// A frame's channel layout as a resampler takes it.
void layoutOf(const AVFrame *frame, AVChannelLayout *layout)
{
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || !::ffmpeg::Av().av_channel_layout_check(&frame->ch_layout))
        ::ffmpeg::Av().av_channel_layout_default(layout, frame->ch_layout.nb_channels);
    else
        ::ffmpeg::Av().av_channel_layout_copy(layout, &frame->ch_layout);
}

// The first sample of a FLAC frame as its header numbers it (its frame's number times the
// stream's block size, or the sample's own number); -1 where the packet holds no frame header.
qint64 flacFrameSample(const AVPacket *packet, const AVCodecContext *codec)
{
    const uint8_t *p = packet->data;
    const int n = packet->size;
    if (!p || n < 6 || p[0] != 0xFF || (p[1] & 0xFE) != 0xF8)
        return -1;
    // a number of one to seven bytes, as UTF-8 writes one, from the fifth byte
    quint64 number = p[4];
    int more = 0;
    if (number >= 0x80) {
        while (more < 7 && (number & (0x40 >> more)))
            ++more;
        if (more == 0 || more > 6)
            return -1;
        number &= 0x3F >> more;
    }
    if (5 + more > n)
        return -1;
    for (int i = 0; i < more; ++i) {
        if ((p[5 + i] & 0xC0) != 0x80)
            return -1;
        number = number << 6 | (p[5 + i] & 0x3F);
    }
    if (p[1] & 1)
        return qint64(number); // variable block sizes number the samples
    const int block = codec->extradata_size >= 2 ? codec->extradata[0] << 8 | codec->extradata[1] : 0;
    return block > 0 ? qint64(number) * block : -1;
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

// One FFmpeg reader and its decoder: of the whole file, or of one link of a chained Ogg file.
struct Reader {
    Source source;
    AVIOContext *io = nullptr;
    AVFormatContext *fmt = nullptr;
    AVCodecContext *codec = nullptr;
    int stream = -1;
    AVRational timeBase{1, 1};
    int64_t startTime = 0; // the timestamp of its first sample
    bool flushed = false;

    ~Reader()
    {
        ::ffmpeg::Av().avcodec_free_context(&codec);
        ::ffmpeg::Av().avformat_close_input(&fmt);
        if (io)
            ::ffmpeg::Av().av_freep(&io->buffer);
        ::ffmpeg::Av().avio_context_free(&io);
    }

    QString Refusal() const
    {
        const taggate::Limit limit = source.view ? source.view->Refusal() : taggate::Limit::None;
        return limit == taggate::Limit::None ? QString() : taggate::RefusalText(limit);
    }
};

bool shapeIsSane(int rate, int channels, QString *error)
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

// FFmpeg's reader and decoder of the view: the format its bytes told, never one FFmpeg would take
// from the name. nullptr with the reason in *error.
std::unique_ptr<Reader> openReader(std::unique_ptr<taggate::SoundView> view, QString *error)
{
    auto r = std::make_unique<Reader>();
    r->source.view = std::move(view);
    const AVInputFormat *format = ::ffmpeg::Av().av_find_input_format(r->source.view->Demuxer());
    if (!format) {
        *error = QStringLiteral("The file is not an audio file that can be read.");
        return nullptr;
    }
    AVDictionary *opts = nullptr;
    ::ffmpeg::Av().av_dict_set(&opts, "protocol_whitelist", "file", 0);
    ::ffmpeg::Av().av_dict_set(&opts, "format_whitelist", kDemuxers, 0);
    ::ffmpeg::Av().av_dict_set(&opts, "max_size", "65536", 0); // bigger WAV packets: fewer calls per second of audio
    uint8_t *buffer = static_cast<uint8_t *>(::ffmpeg::Av().av_malloc(kIoBuffer));
    r->io = buffer ? ::ffmpeg::Av().avio_alloc_context(buffer, kIoBuffer, 0, &r->source, readView, nullptr, seekView)
                   : nullptr;
    r->fmt = r->io ? ::ffmpeg::Av().avformat_alloc_context() : nullptr;
    if (!r->fmt) {
        if (!r->io)
            ::ffmpeg::Av().av_free(buffer);
        ::ffmpeg::Av().av_dict_free(&opts);
        *error = QStringLiteral("Out of memory.");
        return nullptr;
    }
    r->fmt->pb = r->io;
    r->fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    r->fmt->skip_initial_bytes = r->source.view->SkipInitial();
    int ret = ::ffmpeg::Av().avformat_open_input(&r->fmt, "", format, &opts);
    ::ffmpeg::Av().av_dict_free(&opts);
    if (!r->Refusal().isEmpty()) {
        *error = r->Refusal();
        return nullptr;
    }
    if (ret < 0) {
        *error = ret == AVERROR_INVALIDDATA ? QStringLiteral("The file is not an audio file that can be read.")
                                            : QStringLiteral("The file cannot be read: %1").arg(AvErrorText(ret));
        return nullptr;
    }
    // A damaged header can claim any shape: refuse it before the probe decodes anything.
    for (unsigned i = 0; i < r->fmt->nb_streams; ++i) {
        const AVCodecParameters *par = r->fmt->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && !shapeIsSane(par->sample_rate, par->ch_layout.nb_channels, error))
            return nullptr;
    }
    // With 64 KB packets the stream-info probe of a WAV file would read megabytes (about 100 ms for
    // 20 seconds of CD audio); its header already holds everything the probe can learn.
    if (qstrcmp(r->fmt->iformat->name, "wav") == 0)
        r->fmt->probesize = 65536;
    ret = ::ffmpeg::Av().avformat_find_stream_info(r->fmt, nullptr);
    if (!r->Refusal().isEmpty()) {
        *error = r->Refusal();
        return nullptr;
    }
    if (ret < 0) {
        *error = QStringLiteral("The file is damaged: %1").arg(AvErrorText(ret));
        return nullptr;
    }
    const AVCodec *codec = nullptr;
    r->stream = ::ffmpeg::Av().av_find_best_stream(r->fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (r->stream < 0 || !codec) {
        *error = r->stream == AVERROR_DECODER_NOT_FOUND ? QStringLiteral("The audio of this file cannot be decoded.")
                                                        : QStringLiteral("The file holds no audio.");
        return nullptr;
    }
    for (unsigned i = 0; i < r->fmt->nb_streams; ++i)
        if (int(i) != r->stream)
            r->fmt->streams[i]->discard = AVDISCARD_ALL;
    AVStream *st = r->fmt->streams[r->stream];
    r->timeBase = st->time_base;
    r->startTime = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    r->codec = ::ffmpeg::Av().avcodec_alloc_context3(codec);
    if (!r->codec || ::ffmpeg::Av().avcodec_parameters_to_context(r->codec, st->codecpar) < 0) {
        *error = QStringLiteral("The audio of this file cannot be decoded.");
        return nullptr;
    }
    r->codec->pkt_timebase = st->time_base;
    if ((ret = ::ffmpeg::Av().avcodec_open2(r->codec, codec, nullptr)) < 0) {
        *error = QStringLiteral("The audio of this file cannot be decoded: %1").arg(AvErrorText(ret));
        return nullptr;
    }
    if (!shapeIsSane(r->codec->sample_rate, r->codec->ch_layout.nb_channels, error))
        return nullptr;
    if (r->codec->sample_rate <= 0 || r->codec->ch_layout.nb_channels <= 0) {
        *error = QStringLiteral("The file has no usable audio.");
        return nullptr;
    }
    return r;
}

// A link of a chained file: where it stands, and where its sound starts among the file's samples.
struct Link {
    qint64 from = 0, to = 0; // its bytes
    qint64 firstSample = 0;  // in samples at the file's rate
    qint64 ownLength = -1;   // its length by its own positions, where FFmpeg cannot cut it to that
};

// FFmpeg times a Vorbis stream's first page of sound by the packets on it, but not where that page
// is also its last: it then cuts samples off its start, or leaves the last packet's padding on.
// Such a stream is cut to its own positions instead.
bool cutByOwnPositions(const taggate::ogg::Link &link)
{
    return link.codec == taggate::ogg::Codec::Vorbis && link.onePage && link.Length() > 0;
}

} // namespace

struct AudioDecoder::Impl {
    int fd = -1;
    std::unique_ptr<Reader> reader;
    std::FILE *vox = nullptr;
    AVCodecContext *voxCodec = nullptr;
    bool voxFlushed = false;
    AVPacket *packet = nullptr;
    AVFrame *raw = nullptr; // a decoded frame, before it takes the file's shape
    bool haveRaw = false;   // raw holds a frame still to be given out
    bool ended = false;     // the reader is through
    // sound of another shape than the file's, converted to it
    SwrContext *swr = nullptr;
    int swrFormat = -1, swrRate = 0;
    AVChannelLayout swrLayout{};
    bool exactSeek = false;
    bool resync = false;     // after a seek the next frame's timestamp gives the position
    qint64 frameSample = -1; // ... or the number the first frame after it gives itself
    qint64 position = 0;     // index of the next sample given out
    // a chained Ogg file: each link read as a file of its own
    std::vector<Link> links;
    int link = 0;
    QString linkError;      // why a link could not be opened
    qint64 endAt = -1;      // where the sound of the reader at hand ends, where FFmpeg cannot tell
    taggate::FileHead head; // of a chained file, as its search read it

    AVCodecContext *codec() const { return reader ? reader->codec : voxCodec; }

    ~Impl()
    {
        reader.reset();
        ::ffmpeg::Av().avcodec_free_context(&voxCodec);
        ::ffmpeg::Av().swr_free(&swr);
        ::ffmpeg::Av().av_channel_layout_uninit(&swrLayout);
        ::ffmpeg::Av().av_frame_free(&raw);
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
    dec->d->packet = ::ffmpeg::Av().av_packet_alloc();
    dec->d->raw = ::ffmpeg::Av().av_frame_alloc();
    dec->d->fd = engines::OpenRegularFile(path, &reason);
    if (!dec->d->packet || !dec->d->raw)
        reason = QStringLiteral("Out of memory.");
    else if (dec->d->fd < 0)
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
    return dec;
}

bool AudioDecoder::shapeIsSane(int rate, int channels, QString *error)
{
    return ::ffmpeg::shapeIsSane(rate, channels, error);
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
    d->voxCodec = ::ffmpeg::Av().avcodec_alloc_context3(codec);
    d->voxCodec->sample_rate = kVoxRate;
    ::ffmpeg::Av().av_channel_layout_default(&d->voxCodec->ch_layout, 1);
    if (::ffmpeg::Av().avcodec_open2(d->voxCodec, codec, nullptr) < 0) {
        *error = QStringLiteral("The file cannot be decoded.");
        return false;
    }
    m_rate = kVoxRate;
    ::ffmpeg::Av().av_channel_layout_default(&m_layout, 1);
    m_format = d->voxCodec->sample_fmt;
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
    std::unique_ptr<taggate::SoundView> view = taggate::SoundView::Open(d->fd, error);
    if (!view)
        return false;
    // A chained Ogg file: FFmpeg would run one decoder across its links (mixing the sound of two at
    // each seam), measure the last alone and find no time past the first in a seek. Each link is
    // read as the file it was.
    std::vector<taggate::ogg::Link> links;
    bool amid = false; // streams begun amid the sound
    if (view->Kind() == taggate::TagKind::Ogg)
        links = taggate::ogg::FindLinks(view->Bytes(), view->SoundAt(), &amid);
    qint64 fileBytes = 0;
    if (links.size() > 1) {
        d->head = view->Bytes().Head();
        fileBytes = view->Bytes().Size();
        view.reset();
        for (const taggate::ogg::Link &link : links)
            d->links.push_back({link.at, link.end, 0, -1});
        d->links.front().from = 0; // what stands before the first page is the first link's
        if (!openLink(0, error, &d->head))
            return false;
    } else {
        d->reader = openReader(std::move(view), error);
        if (!d->reader)
            return false;
    }
    Reader &r = *d->reader;
    const AVStream *st = r.fmt->streams[r.stream];
    m_rate = r.codec->sample_rate;
    if (r.codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC
        || !::ffmpeg::Av().av_channel_layout_check(&r.codec->ch_layout))
        ::ffmpeg::Av().av_channel_layout_default(&m_layout, r.codec->ch_layout.nb_channels);
    else
        ::ffmpeg::Av().av_channel_layout_copy(&m_layout, &r.codec->ch_layout);
    m_format = r.codec->sample_fmt;
    const int exactBits = ::ffmpeg::Av().av_get_exact_bits_per_sample(st->codecpar->codec_id);
    const bool pcm =
        st->codecpar->codec_id >= AV_CODEC_ID_FIRST_AUDIO && st->codecpar->codec_id < AV_CODEC_ID_ADPCM_IMA_QT;
    m_bits = pcm && exactBits > 0 ? exactBits : 16;
    m_bitRate = st->codecpar->bit_rate > 0 ? st->codecpar->bit_rate : r.fmt->bit_rate;
    if (!d->links.empty()) {
        // each link as long as its own granule positions say, or its decoding where they cannot
        // tell; one that cannot be read adds nothing, and a job ends with its error where it stands
        qint64 at = 0;
        for (size_t i = 0; i < links.size(); ++i) {
            d->links[i].firstSample = at;
            const qint64 length = links[i].Length();
            const qint64 samples = qMax<qint64>(
                0, length >= 0 ? ::ffmpeg::Av().av_rescale(length, m_rate, links[i].rate) : decodedLength(int(i)));
            if (cutByOwnPositions(links[i]))
                d->links[i].ownLength = samples;
            at += samples;
        }
        m_durationSamples = at;
        m_durationExact = true;
        // each link states its own: the file's is what its bytes take a second
        if (at > 0)
            m_bitRate = ::ffmpeg::Av().av_rescale(fileBytes * 8, m_rate, at);
        if (d->links.front().ownLength >= 0)
            cutAt(d->links.front().ownLength);
        return true;
    }
    if (m_rate > 0) {
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
            m_durationSamples = ::ffmpeg::Av().av_rescale_q(st->duration, st->time_base, AVRational{1, m_rate});
        else if (r.fmt->duration != AV_NOPTS_VALUE && r.fmt->duration > 0)
            m_durationSamples = ::ffmpeg::Av().av_rescale(r.fmt->duration, m_rate, AV_TIME_BASE);
    }
    m_durationExact = m_durationSamples >= 0 && r.fmt->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
    taggate::SoundView &v = *r.source.view;
    if ((links.size() == 1 && !links.front().trusted) || amid) {
        // granule positions no encoder writes, or streams begun amid the sound, which FFmpeg's
        // look for the length stops at: the file lasts as long as its decoding
        m_durationSamples = decodedLength(-1);
        m_durationExact = m_durationSamples >= 0;
    } else if (links.size() == 1 && cutByOwnPositions(links.front())) {
        m_durationSamples = ::ffmpeg::Av().av_rescale(links.front().Length(), m_rate, links.front().rate);
        cutAt(m_durationSamples);
    } else if (links.size() == 1 && links.front().codec == taggate::ogg::Codec::Opus && links.front().Length() > 0) {
        // FFmpeg counts an Opus stream's pre-skip in its length, and decodes it away
        m_durationSamples = ::ffmpeg::Av().av_rescale(links.front().Length(), m_rate, links.front().rate);
    }
    if (m_rate > 0 && qstrcmp(r.fmt->iformat->name, "asf") == 0) {
        // The length the header states is the file's own; FFmpeg's, when it has to guess it from
        // the bitrate (a header grown by a tagger throws that guess off), is no promise.
        if (v.AsfPlayLength() > 0) {
            m_statedSamples = ::ffmpeg::Av().av_rescale(v.AsfPlayLength(), m_rate, 10000000);
            m_durationSamples = m_statedSamples;
            m_durationExact = true;
        }
    } else if (pcm && exactBits > 0 && qstrcmp(r.fmt->iformat->name, "wav") == 0 && st->codecpar->block_align > 0) {
        if (v.WavDataBytes() > 0)
            m_statedSamples = v.WavDataBytes() / st->codecpar->block_align;
    }
    d->exactSeek = pcm && qstrcmp(r.fmt->iformat->name, "wav") == 0 && st->time_base.num == 1
        && st->time_base.den == m_rate && (r.fmt->pb->seekable & AVIO_SEEKABLE_NORMAL);
    return true;
}

bool AudioDecoder::openLink(int link, QString *error, const taggate::FileHead *head)
{
    const Link &l = d->links[size_t(link)];
    d->reader.reset();
    std::unique_ptr<taggate::SoundView> view = taggate::SoundView::OpenPart(d->fd, l.from, l.to, error, head);
    if (view)
        d->reader = openReader(std::move(view), error);
    d->link = link;
    d->ended = false;
    d->haveRaw = false;
    d->endAt = -1;
    if (d->reader && l.ownLength >= 0)
        cutAt(l.firstSample + l.ownLength);
    return d->reader != nullptr;
}

void AudioDecoder::cutAt(qint64 end)
{
    // the decoder leaves FFmpeg's cuts undone, and the sound ends where the file says
    d->reader->codec->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
    d->endAt = end;
}

qint64 AudioDecoder::decodedLength(int link)
{
    // a reader of its own, so that the one at hand stays where it is
    QString why;
    std::unique_ptr<taggate::SoundView> view = link < 0
        ? taggate::SoundView::Open(d->fd, &why)
        : taggate::SoundView::OpenPart(d->fd, d->links[size_t(link)].from, d->links[size_t(link)].to, &why);
    std::unique_ptr<Reader> reader = view ? openReader(std::move(view), &why) : nullptr;
    if (!reader)
        return -1;
    std::swap(reader, d->reader);
    const int damaged = m_damaged;
    qint64 samples = 0;
    int got = 0;
    while ((got = decodeRaw()) > 0) {
        samples += ::ffmpeg::Av().av_rescale(d->raw->nb_samples, m_rate, qMax(d->raw->sample_rate, 1));
        ::ffmpeg::Av().av_frame_unref(d->raw);
    }
    std::swap(reader, d->reader);
    m_damaged = damaged;
    return got < 0 ? -1 : samples;
}

taggate::FileHead AudioDecoder::Head() const
{
    if (!d->head.bytes.isEmpty())
        return d->head;
    return d->reader && d->reader->source.view ? d->reader->source.view->Bytes().Head() : taggate::FileHead();
}

QString AudioDecoder::Refusal() const
{
    return d->reader ? d->reader->Refusal() : d->linkError;
}

QStringList AudioDecoder::HeldTags() const
{
    QStringList held;
    const AVFormatContext *fmt = d->reader ? d->reader->fmt : nullptr;
    if (!fmt)
        return held;
    // What FFmpeg makes of the sound's own headers, by format: an MPEG stream's encoder, as its
    // first frame (a LAME header) names it. The same key from a tag (an ID3v2 TSSE, a RIFF ISFT, an
    // ASF WM/Tool) is a tag held.
    const bool mpeg = qstrcmp(fmt->iformat->name, "mp3") == 0;
    const auto entries = [&held](const AVDictionary *dictionary, const QString &where, const char *own) {
        const AVDictionaryEntry *e = nullptr;
        while ((e = ::ffmpeg::Av().av_dict_get(dictionary, "", e, AV_DICT_IGNORE_SUFFIX)))
            if (!own || qstrcmp(e->key, own) != 0)
                held += QStringLiteral("%1%2=%3").arg(where, QString::fromUtf8(e->key),
                                                      QString::fromUtf8(e->value).left(40));
    };
    entries(fmt->metadata, QString(), nullptr);
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream *st = fmt->streams[i];
        entries(st->metadata, QStringLiteral("stream %1: ").arg(i), mpeg ? "encoder" : nullptr);
        if (st->disposition & AV_DISPOSITION_ATTACHED_PIC)
            held += QStringLiteral("stream %1: a picture").arg(i);
    }
    for (unsigned i = 0; i < fmt->nb_chapters; ++i)
        held += QStringLiteral("chapter %1").arg(i);
    return held;
}

qint32 AudioDecoder::BitrateKbps() const
{
    const qint64 kbits = platform::RoundHalfEven(double(qMax<qint64>(0, m_bitRate)) / 1000);
    return qint32(qMin<qint64>(kbits, std::numeric_limits<qint32>::max()));
}

qint64 AudioDecoder::DurationMs() const
{
    if (m_durationSamples <= 0 || m_rate <= 0)
        return 0;
    return ::ffmpeg::Av().av_rescale(m_durationSamples, 1000, m_rate);
}

bool AudioDecoder::SeekExact(qint64 sample)
{
    if (!d->exactSeek || !d->reader)
        return false;
    Reader &r = *d->reader;
    const int64_t ts = ::ffmpeg::Av().av_rescale_q(sample, AVRational{1, m_rate}, r.timeBase);
    if (::ffmpeg::Av().av_seek_frame(r.fmt, r.stream, ts, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    ::ffmpeg::Av().avcodec_flush_buffers(r.codec);
    r.flushed = false;
    d->ended = d->haveRaw = false;
    ::ffmpeg::Av().swr_free(&d->swr);
    d->resync = true;
    d->frameSample = -1;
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
        ::ffmpeg::Av().avcodec_flush_buffers(d->voxCodec);
        d->voxFlushed = d->ended = d->haveRaw = false;
        d->position = sample / 2 * 2;
        return true;
    }
    bool fresh = false; // at the start of a link opened anew
    if (!d->links.empty()) {
        // the link that holds the sample, read from its start or sought within
        int link = int(d->links.size()) - 1;
        while (link > 0 && d->links[size_t(link)].firstSample > sample)
            --link;
        const qint64 first = d->links[size_t(link)].firstSample;
        if (link != d->link || !d->reader || sample == first) {
            if (!openLink(link, &d->linkError))
                return false;
            ::ffmpeg::Av().swr_free(&d->swr);
            d->resync = false;
            d->position = first;
            fresh = true;
            if (sample == first)
                return true;
        }
    } else if (!d->reader) {
        return false;
    }
    Reader &r = *d->reader;
    const qint64 first = d->links.empty() ? 0 : d->links[size_t(d->link)].firstSample;
    const int rate = qMax(r.codec->sample_rate, 1);
    // within the link, at its own rate, a tenth of a second early: a decoder gives nothing for the
    // first packet it meets (Vorbis), or needs some to settle (Opus), and the page found may start
    // with the packet that holds the sample
    const qint64 local = qMax<qint64>(0, ::ffmpeg::Av().av_rescale(sample - first, rate, m_rate) - rate / 10);
    const int64_t ts =
        (d->links.empty() ? 0 : r.startTime) + ::ffmpeg::Av().av_rescale_q(local, AVRational{1, rate}, r.timeBase);
    if (::ffmpeg::Av().av_seek_frame(r.fmt, r.stream, ts, AVSEEK_FLAG_BACKWARD) < 0
        && ::ffmpeg::Av().av_seek_frame(r.fmt, r.stream, ts, 0) < 0)
        return fresh; // at the start of the link, before the sample
    ::ffmpeg::Av().avcodec_flush_buffers(r.codec);
    r.flushed = false;
    d->ended = d->haveRaw = false;
    ::ffmpeg::Av().swr_free(&d->swr); // whatever it holds belongs before the seek
    d->resync = true;
    d->frameSample = -1;
    d->position = sample;
    return true;
}

// The next decoded frame of the reader at hand into d->raw: 1 a frame, 0 its end, < 0 an error.
int AudioDecoder::decodeRaw()
{
    AVCodecContext *codec = d->codec();
    if (!codec)
        return AVERROR_INVALIDDATA; // a link that could not be opened
    bool &flushed = d->reader ? d->reader->flushed : d->voxFlushed;
    for (;;) {
        int ret = ::ffmpeg::Av().avcodec_receive_frame(codec, d->raw);
        if (ret == 0)
            return 1;
        if (ret == AVERROR_EOF)
            return 0;
        if (ret != AVERROR(EAGAIN)) {
            ++m_damaged;
            return ret;
        }
        if (flushed)
            return 0;
        if (d->vox) {
            ret = ::ffmpeg::Av().av_new_packet(d->packet, kVoxChunk);
            if (ret == 0) {
                const size_t got = std::fread(d->packet->data, 1, kVoxChunk, d->vox);
                if (got == 0) {
                    ::ffmpeg::Av().av_packet_unref(d->packet);
                    ret = std::ferror(d->vox) ? AVERROR(EIO) : AVERROR_EOF;
                } else {
                    ::ffmpeg::Av().av_shrink_packet(d->packet, int(got));
                }
            }
        } else {
            while ((ret = ::ffmpeg::Av().av_read_frame(d->reader->fmt, d->packet)) >= 0
                   && d->packet->stream_index != d->reader->stream)
                ::ffmpeg::Av().av_packet_unref(d->packet);
            if (ret < 0 && !Refusal().isEmpty())
                return ret; // what was read so far is no whole file
        }
        if (ret < 0) {
            // The end, or a read error: drain what the decoder still holds either way.
            if (ret != AVERROR_EOF)
                ++m_damaged;
            flushed = true;
            ::ffmpeg::Av().avcodec_send_packet(codec, nullptr);
            continue;
        }
        // FFmpeg's Ogg reader times the first page it reads after a seek by its end, which for
        // FLAC puts its frames several early: a FLAC frame numbers itself
        if (d->resync && d->frameSample < 0 && codec->codec_id == AV_CODEC_ID_FLAC)
            d->frameSample = flacFrameSample(d->packet, codec);
        ret = ::ffmpeg::Av().avcodec_send_packet(codec, d->packet);
        ::ffmpeg::Av().av_packet_unref(d->packet);
        if (ret < 0 && ret != AVERROR(EAGAIN))
            ++m_damaged; // a damaged packet: skip it, as players do
    }
}

// Sound of another shape converted to the file's into `frame`: from d->raw, or what the converter
// still holds when `flush`. The samples given (0: none yet), < 0 an error.
int AudioDecoder::reshape(AVFrame *frame, bool flush)
{
    AVFrame *in = flush ? nullptr : d->raw;
    if (in) {
        AVChannelLayout layout{};
        layoutOf(in, &layout);
        if (!d->swr) {
            if (::ffmpeg::Av().swr_alloc_set_opts2(&d->swr, &m_layout, m_format, m_rate, &layout,
                                                   AVSampleFormat(in->format), in->sample_rate, 0, nullptr)
                    < 0
                || ::ffmpeg::Av().swr_init(d->swr) < 0) {
                ::ffmpeg::Av().swr_free(&d->swr);
                ::ffmpeg::Av().av_channel_layout_uninit(&layout);
                return AVERROR(EINVAL);
            }
            d->swrFormat = in->format;
            d->swrRate = in->sample_rate;
            ::ffmpeg::Av().av_channel_layout_uninit(&d->swrLayout);
            d->swrLayout = layout;
        } else {
            ::ffmpeg::Av().av_channel_layout_uninit(&layout);
        }
    }
    const int count = in ? in->nb_samples : 0;
    const int capacity = ::ffmpeg::Av().swr_get_out_samples(d->swr, count);
    if (capacity <= 0)
        return 0;
    frame->format = m_format;
    frame->sample_rate = m_rate;
    frame->nb_samples = capacity;
    if (::ffmpeg::Av().av_channel_layout_copy(&frame->ch_layout, &m_layout) < 0
        || ::ffmpeg::Av().av_frame_get_buffer(frame, 0) < 0) {
        ::ffmpeg::Av().av_frame_unref(frame);
        return AVERROR(ENOMEM);
    }
    const int got = ::ffmpeg::Av().swr_convert(d->swr, frame->extended_data, capacity,
                                               in ? const_cast<const uint8_t **>(in->extended_data) : nullptr, count);
    if (got <= 0) {
        ::ffmpeg::Av().av_frame_unref(frame);
        return got;
    }
    frame->nb_samples = got;
    return got;
}

// The reader's sound is over where the file says, whatever FFmpeg would give on.
void AudioDecoder::soundEnded()
{
    d->ended = true;
    if (d->haveRaw)
        ::ffmpeg::Av().av_frame_unref(d->raw);
    d->haveRaw = false;
    ::ffmpeg::Av().swr_free(&d->swr);
}

// Gives the frame out at the position reached: 1, or 0 where the reader's sound ended before it.
int AudioDecoder::giveOut(AVFrame *frame, qint64 *firstSample)
{
    if (d->endAt >= 0 && d->position + frame->nb_samples > d->endAt) {
        const qint64 keep = d->endAt - d->position;
        if (keep <= 0) {
            ::ffmpeg::Av().av_frame_unref(frame);
            return 0;
        }
        frame->nb_samples = int(keep);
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

int AudioDecoder::Next(AVFrame *frame, qint64 *firstSample)
{
    // whatever the frame still holds goes, as FFmpeg's own receiving lets it go
    ::ffmpeg::Av().av_frame_unref(frame);
    for (;;) {
        if (!d->haveRaw && !d->ended) {
            const int ret = decodeRaw();
            if (ret < 0)
                return ret;
            d->ended = ret == 0;
            d->haveRaw = ret > 0;
            if (d->haveRaw && d->resync) {
                d->resync = false;
                const int64_t ts = d->raw->best_effort_timestamp;
                const qint64 first = d->links.empty() ? 0 : d->links[size_t(d->link)].firstSample;
                if (d->frameSample >= 0) {
                    d->position =
                        first + ::ffmpeg::Av().av_rescale(d->frameSample, m_rate, qMax(d->raw->sample_rate, 1));
                } else if (ts != AV_NOPTS_VALUE && d->reader) {
                    const Reader &r = *d->reader;
                    d->position = d->links.empty()
                        ? ::ffmpeg::Av().av_rescale_q(ts, r.timeBase, AVRational{1, m_rate})
                        : first + ::ffmpeg::Av().av_rescale_q(ts - r.startTime, r.timeBase, AVRational{1, m_rate});
                }
            }
        }
        if (d->haveRaw) {
            AVFrame *in = d->raw;
            AVChannelLayout layout{};
            layoutOf(in, &layout);
            const bool fileShape = in->format == m_format && in->sample_rate == m_rate
                && ::ffmpeg::Av().av_channel_layout_compare(&layout, &m_layout) == 0;
            const bool converterShape = d->swr && in->format == d->swrFormat && in->sample_rate == d->swrRate
                && ::ffmpeg::Av().av_channel_layout_compare(&layout, &d->swrLayout) == 0;
            ::ffmpeg::Av().av_channel_layout_uninit(&layout);
            if (fileShape && !d->swr) {
                d->haveRaw = false;
                ::ffmpeg::Av().av_frame_move_ref(frame, in);
                if (giveOut(frame, firstSample))
                    return 1;
                soundEnded();
                continue;
            }
            if (d->swr && !converterShape) {
                // the sound before a change of shape, out of the converter first
                const int got = reshape(frame, true);
                if (got < 0 || (got > 0 && giveOut(frame, firstSample)))
                    return got < 0 ? got : 1;
                if (got > 0)
                    soundEnded();
                ::ffmpeg::Av().swr_free(&d->swr);
                continue;
            }
            const int got = reshape(frame, false);
            d->haveRaw = false;
            ::ffmpeg::Av().av_frame_unref(in);
            if (got < 0 || (got > 0 && giveOut(frame, firstSample)))
                return got < 0 ? got : 1;
            if (got > 0)
                soundEnded();
            continue;
        }
        // the reader is through: what the converter holds, then the next link
        if (d->swr) {
            const int got = reshape(frame, true);
            if (got < 0 || (got > 0 && giveOut(frame, firstSample)))
                return got < 0 ? got : 1;
            ::ffmpeg::Av().swr_free(&d->swr);
        }
        if (!d->links.empty() && d->link + 1 < int(d->links.size())) {
            if (!openLink(d->link + 1, &d->linkError))
                return AVERROR_INVALIDDATA;
            continue;
        }
        return 0;
    }
}

} // namespace ffmpeg
