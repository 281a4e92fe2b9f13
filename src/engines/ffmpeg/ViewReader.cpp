/*
 * Opens FFmpeg's demuxer and decoder over a taggate::SoundView rather than a path, through a
 * custom AVIOContext. Its read and seek callbacks move a position kept in the Reader's source.
 * openReader uses the demuxer the view names and allows only a fixed set of formats. It checks the
 * audio shape the header states before probing and checks it again after the decoder opens. It
 * keeps only the best audio stream and returns a Reader ready to decode, or nullptr with a message
 * in *error. A limit the view hit overrides FFmpeg's own error text. seekToPage lets an Ogg reader
 * jump to a known page offset.
 */
#include "engines/ffmpeg/ViewReader.h"

#include "engines/ffmpeg/AudioDecoder.h"
#include "engines/ffmpeg/Av.h"
#include "engines/taggate/TagCensus.h"

#include <cerrno>
#include <cstdio>

namespace ffmpeg {

namespace {

// The containers the program's inputs come in (.wav/.acm, .mp3, .ogg, .wma, .voc).
constexpr const char *kDemuxers = "wav,mp3,ogg,asf,voc";
// The buffer is made with av_malloc because the Reader frees it with av_freep through io->buffer.
constexpr int kIoBuffer = 32768;
// Beyond what any real recording uses; a header claiming more is damaged or hostile, and
// setting up a resampler for it would take gigabytes.
constexpr int kMaxSampleRate = 768000;
constexpr int kMaxChannels = 32;

// Returns the byte count read and advances the shared position; a failed read becomes
// AVERROR_INVALIDDATA when the view refused on a limit, otherwise the errno code, and a read of 0
// becomes AVERROR_EOF.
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

// AVSEEK_SIZE asks only for the total size; AVSEEK_FORCE is masked off before choosing the origin.
// For example, position 100 with SEEK_CUR and offset -40 gives 60. Targets below 0 are rejected,
// but targets past the end are kept.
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

} // namespace

// The codec context is freed before the format context, and the AVIO buffer is freed through
// io->buffer before the context that holds it.
Reader::~Reader()
{
    ::ffmpeg::Av().avcodec_free_context(&codec);
    ::ffmpeg::Av().avformat_close_input(&fmt);
    if (io)
        ::ffmpeg::Av().av_freep(&io->buffer);
    ::ffmpeg::Av().avio_context_free(&io);
}

// Empty when no view is set or the view hit no limit.
QString Reader::Refusal() const
{
    const taggate::Limit limit = source.view ? source.view->Refusal() : taggate::Limit::None;
    return limit == taggate::Limit::None ? QString() : taggate::RefusalText(limit);
}

// Checks only the upper bounds; rates and channel counts of zero or below are refused later in
// openReader, after the decoder opens.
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

QString NoMp3FramesText()
{
    return QStringLiteral("The file holds no MP3 frame that can be read.");
}

// The view moves into the Reader. Every early return drops the partial Reader, so ~Reader frees
// whatever was set up.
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
    // The buffer is freed here only when no AVIO context took it; otherwise ~Reader frees it
    // through io->buffer.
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
    // Checked before ret, because a refused read reaches FFmpeg as AVERROR_INVALIDDATA and would
    // otherwise be reported as bad audio.
    if (!r->Refusal().isEmpty()) {
        *error = r->Refusal();
        return nullptr;
    }
    // MP3 bytes FFmpeg finds no frame in fail it with a system error's code (EINVAL): the reason is
    // the bytes, not the disk
    const bool mp3 = r->source.view->Kind() == taggate::TagKind::Mp3;
    // For example, an MP3 failing with EINVAL gets NoMp3FramesText, while a WAV failing with
    // AVERROR_INVALIDDATA gets the not-an-audio-file text.
    if (ret < 0) {
        *error = mp3 && ret != AVERROR(EIO) ? NoMp3FramesText()
            : ret == AVERROR_INVALIDDATA    ? QStringLiteral("The file is not an audio file that can be read.")
                                            : QStringLiteral("The file cannot be read: %1").arg(AvErrorText(ret));
        return nullptr;
    }
    // Records the byte position the AVIO context has reached once the header is opened.
    r->soundStart = ::ffmpeg::Av().avio_seek(r->fmt->pb, 0, SEEK_CUR);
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
    // A view limit is again checked first, for the same reason as after opening.
    ret = ::ffmpeg::Av().avformat_find_stream_info(r->fmt, nullptr);
    if (!r->Refusal().isEmpty()) {
        *error = r->Refusal();
        return nullptr;
    }
    if (ret < 0) {
        *error = mp3 && ret != AVERROR(EIO) ? NoMp3FramesText()
                                            : QStringLiteral("The file is damaged: %1").arg(AvErrorText(ret));
        return nullptr;
    }
    const AVCodec *codec = nullptr;
    // Returns a stream index, or a negative error that tells a missing decoder apart from a
    // missing audio stream.
    r->stream = ::ffmpeg::Av().av_find_best_stream(r->fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (r->stream < 0 || !codec) {
        *error = r->stream == AVERROR_DECODER_NOT_FOUND ? QStringLiteral("The audio of this file cannot be decoded.")
                                                        : QStringLiteral("The file holds no audio.");
        return nullptr;
    }
    // Discarding the other streams stops the demuxer from handing their packets to the reader.
    for (unsigned i = 0; i < r->fmt->nb_streams; ++i)
        if (int(i) != r->stream)
            r->fmt->streams[i]->discard = AVDISCARD_ALL;
    AVStream *st = r->fmt->streams[r->stream];
    r->timeBase = st->time_base;
    // A stream with no stated start time is taken to start at 0.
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
    // Checked again because the opened decoder's rate and channel count can differ from what the
    // header stated.
    if (!shapeIsSane(r->codec->sample_rate, r->codec->ch_layout.nb_channels, error))
        return nullptr;
    if (r->codec->sample_rate <= 0 || r->codec->ch_layout.nb_channels <= 0) {
        *error = QStringLiteral("The file has no usable audio.");
        return nullptr;
    }
    return r;
}

// Works only for Ogg and a non-negative byte offset. The sample count is turned into a stream
// timestamp; with rate 44100 and time base 1/44100, ts is startTime + samples. An index entry is
// added at that offset so the backward seek lands on it, and the call succeeds only when the I/O
// position ends exactly there.
bool seekToPage(Reader &r, qint64 at, qint64 samples)
{
    if (at < 0 || qstrcmp(r.fmt->iformat->name, "ogg") != 0)
        return false;
    AVStream *st = r.fmt->streams[r.stream];
    const int64_t ts =
        r.startTime + ::ffmpeg::Av().av_rescale_q(samples, AVRational{1, qMax(r.codec->sample_rate, 1)}, r.timeBase);
    return ::ffmpeg::Av().av_add_index_entry(st, at, ts, 0, 0, AVINDEX_KEYFRAME) >= 0
        && ::ffmpeg::Av().av_seek_frame(r.fmt, r.stream, ts, AVSEEK_FLAG_BACKWARD) >= 0
        && ::ffmpeg::Av().avio_seek(r.fmt->pb, 0, SEEK_CUR) == at;
}

} // namespace ffmpeg
