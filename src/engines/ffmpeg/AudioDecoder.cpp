#include "engines/ffmpeg/AudioDecoder.h"
#include "engines/ffmpeg/Av.h"

#include "engines/RegularFile.h"
#include "engines/ffmpeg/ChainReader.h"
#include "engines/ffmpeg/ViewReader.h"
#include "engines/taggate/MpegFrames.h"
#include "engines/taggate/OggChain.h"
#include "engines/taggate/OggPages.h"
#include "engines/taggate/SoundView.h"
#include "engines/taggate/TagCensus.h"
#include "platform/Twips.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtEndian>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace ffmpeg {

namespace {

constexpr int kVoxRate = 8000;
constexpr int kVoxChunk = 16384;

} // namespace

QString AvErrorText(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    ::ffmpeg::Av().av_strerror(code, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

namespace {

// NaN and infinities to 0, the rest clamped to +-bound, in blocks of a fixed size the compiler
// turns into vector instructions (a loop of any length it leaves scalar at -O2), selects in place
// of branches; the few samples past the last block one by one.
template <typename T> void clampPlane(T *s, size_t n, T bound)
{
    const auto one = [bound](T v) {
        v = std::fabs(v) <= std::numeric_limits<T>::max() ? v : T(0);
        v = v < -bound ? -bound : v;
        return v > bound ? bound : v;
    };
    constexpr size_t kBlock = 16;
    size_t i = 0;
    for (; i + kBlock <= n; i += kBlock)
        for (size_t k = 0; k < kBlock; ++k)
            s[i + k] = one(s[i + k]);
    for (; i < n; ++i)
        s[i] = one(s[i]);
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

void SanitizeSamples(uint8_t *const *data, int channels, int samples, AVSampleFormat format, double bound)
{
    if (samples <= 0 || channels <= 0)
        return;
    const bool planar = ::ffmpeg::Av().av_sample_fmt_is_planar(format);
    const int planes = planar ? channels : 1;
    const size_t perPlane = size_t(samples) * (planar ? 1 : size_t(channels));
    for (int p = 0; p < planes; ++p) {
        if (format == AV_SAMPLE_FMT_FLT || format == AV_SAMPLE_FMT_FLTP)
            clampPlane(reinterpret_cast<float *>(data[p]), perPlane, float(bound));
        else if (format == AV_SAMPLE_FMT_DBL || format == AV_SAMPLE_FMT_DBLP)
            clampPlane(reinterpret_cast<double *>(data[p]), perPlane, bound);
    }
}

int NewResampler(SwrContext **swr, const AVChannelLayout &outLayout, AVSampleFormat outFormat, int outRate,
                 const AVChannelLayout &inLayout, AVSampleFormat inFormat, int inRate)
{
    // libswresample scales its matrix to full scale only for integer output unless told; it
    // takes the layouts as its own but only reads them
    int ret =
        ::ffmpeg::Av().swr_alloc_set_opts2(swr, const_cast<AVChannelLayout *>(&outLayout), outFormat, outRate,
                                           const_cast<AVChannelLayout *>(&inLayout), inFormat, inRate, 0, nullptr);
    if (ret >= 0)
        ret = ::ffmpeg::Av().av_opt_set_double(*swr, "rematrix_maxval", 1.0, 0);
    if (ret >= 0)
        ret = ::ffmpeg::Av().swr_init(*swr);
    if (ret < 0)
        ::ffmpeg::Av().swr_free(swr);
    return ret;
}

namespace {

// The samples of each block of a WAV file whose blocks each decode to as many (PCM, IMA and
// Microsoft ADPCM, GSM 6.10), so that the block holding a sample is found by its number; 0 for
// other files.
int wavBlockSamples(const Reader &r)
{
    const AVCodecParameters *par = r.fmt->streams[r.stream]->codecpar;
    const AVCodecID id = par->codec_id;
    const bool pcm = id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT;
    // (Microsoft's GSM blocks are of 65 bytes, two frames of 160 samples)
    const bool blocks = pcm || id == AV_CODEC_ID_ADPCM_IMA_WAV || id == AV_CODEC_ID_ADPCM_MS
        || (id == AV_CODEC_ID_GSM_MS && par->block_align == 65);
    if (!blocks || par->block_align <= 0 || par->block_align > (1 << 20) || r.soundStart < 0
        || qstrcmp(r.fmt->iformat->name, "wav") != 0)
        return 0;
    auto *p = const_cast<AVCodecParameters *>(par);
    const int one = ::ffmpeg::Av().av_get_audio_frame_duration2(p, par->block_align);
    // PCM whose header states a block its samples do not fill has no blocks to count
    if (one <= 0 || (pcm && ::ffmpeg::Av().av_get_audio_frame_duration2(p, 2 * par->block_align) != 2 * one))
        return 0;
    return one;
}

// The timestamp of the first frame a reader of its own decodes from the file's start; none where
// it decodes none within a few packets.
int64_t firstFrameStamp(int fd)
{
    constexpr int kPackets = 64;
    QString why;
    std::unique_ptr<taggate::SoundView> view = taggate::SoundView::Open(fd, &why);
    const std::unique_ptr<Reader> r = view ? openReader(std::move(view), &why) : nullptr;
    AVPacket *packet = ::ffmpeg::Av().av_packet_alloc();
    AVFrame *frame = ::ffmpeg::Av().av_frame_alloc();
    int64_t stamp = AV_NOPTS_VALUE;
    for (int packets = 0; r && packet && frame && packets < kPackets;) {
        const int ret = ::ffmpeg::Av().avcodec_receive_frame(r->codec, frame);
        if (ret == 0)
            stamp = frame->best_effort_timestamp;
        if (ret != AVERROR(EAGAIN) || ::ffmpeg::Av().av_read_frame(r->fmt, packet) < 0)
            break;
        if (packet->stream_index == r->stream) {
            ::ffmpeg::Av().avcodec_send_packet(r->codec, packet);
            ++packets;
        }
        ::ffmpeg::Av().av_packet_unref(packet);
    }
    ::ffmpeg::Av().av_frame_free(&frame);
    ::ffmpeg::Av().av_packet_free(&packet);
    return stamp;
}

// How far before a sample a seek goes, for the decoder to give it as in playing on: a tenth of a
// second; for MPEG audio eight long frames, as a frame may take its sound from the frames before
// it (the bit reservoir); for GSM half a second, which its filters take to forget where they
// began; for Speex, whose decoder's sound hangs on all it decoded before (the pitch it predicts
// from, its filters), what it takes to fade far below the sound.
qint64 settling(const AVCodecContext *codec)
{
    const int rate = qMax(codec->sample_rate, 1);
    const AVCodecID id = codec->codec_id;
    if (id == AV_CODEC_ID_MP1 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP3)
        return qMax(rate / 10, 8 * 1152);
    if (id == AV_CODEC_ID_SPEEX)
        return kSpeexSettling * rate;
    return id == AV_CODEC_ID_GSM_MS ? rate / 2 : rate / 10;
}

// An Ogg page's header as a view shows it: its position and serial, the packets that end on it
// (`fresh` leaves out the end of one begun before it) and where the next page stands.
struct PageHead {
    qint64 granule = -1;
    quint32 serial = 0;
    int ended = 0, fresh = 0;
    qint64 end = -1;
};
bool readPageHead(taggate::SoundView &view, qint64 at, PageHead *page)
{
    uint8_t head[27 + 255];
    const qint64 got = view.Read(at, head, sizeof head);
    if (got < 27 || std::memcmp(head, "OggS", 4) != 0 || got < 27 + head[26])
        return false;
    page->granule = qFromLittleEndian<qint64>(head + 6);
    page->serial = qFromLittleEndian<quint32>(head + 14);
    page->ended = page->fresh = 0;
    qint64 body = 0;
    bool runOn = head[5] & 1;
    for (int i = 0; i < head[26]; ++i) {
        body += head[27 + i];
        if (head[27 + i] < 255) {
            ++page->ended;
            page->fresh += runOn ? 0 : 1;
            runOn = false;
        }
    }
    page->end = at + 27 + head[26] + body;
    return true;
}

// Where the Speex packet read first after a seek begins among its stream's samples (from the
// reader's first): FFmpeg times the packets of the first page it reads from the first packet it
// can time, which is the page's last where that one runs on to the next page. The page's
// position less what its packets begun on it hold tells, each packet holding as many frames; and
// so do the next two pages' less what the packets up to them hold. Where the page's own says
// otherwise than both (one page's position no encoder writes, which the look at the file at its
// add did not meet), theirs stands. -1 where the page does not tell.
qint64 speexPacketSample(const Reader &r, const AVPacket *packet)
{
    if (packet->pos < 0 || packet->duration <= 0 || !r.source.view)
        return -1;
    PageHead page;
    if (!readPageHead(*r.source.view, packet->pos, &page) || page.granule < 0 || page.fresh == 0)
        return -1;
    const quint32 serial = page.serial;
    // each page's word for the first packet, in turn, as far as they give one
    qint64 said[3] = {-1, -1, -1};
    qint64 packets = page.fresh;
    said[0] = page.granule - packets * packet->duration;
    for (int told = 1, pages = 0; told < 3 && pages < 8 && readPageHead(*r.source.view, page.end, &page); ++pages) {
        if (page.serial != serial)
            continue;
        packets += page.ended;
        if (page.granule < 0)
            continue;
        said[told++] = page.granule - packets * packet->duration;
    }
    const qint64 first = said[1] >= 0 && said[1] != said[0] && said[1] == said[2] ? said[1] : said[0];
    return first - r.startTime;
}

// A stream's identification header amid its sound: a later link of its serial, which FFmpeg reads
// on as the same stream. No Vorbis packet of sound has its first bit set.
bool vorbisIdentification(const AVPacket *packet)
{
    return packet->data && packet->size >= 30 && std::memcmp(packet->data, "\x01vorbis", 7) == 0;
}
// ... and of Opus, its pre-skip at 48 kHz; -1 where the packet is none. No Opus packet of sound
// begins so: its first byte asks for 48 frames of 20 ms, more than a packet holds.
int opusHeadPreskip(const AVPacket *packet)
{
    if (!packet->data || packet->size < 19 || std::memcmp(packet->data, "OpusHead", 8) != 0)
        return -1;
    return qFromLittleEndian<quint16>(packet->data + 10);
}

// Drops the first `n` samples of a decoded frame, fewer than it holds.
int dropStart(AVFrame *frame, int n)
{
    if (::ffmpeg::Av().av_frame_make_writable(frame) < 0)
        return AVERROR(ENOMEM);
    const auto format = AVSampleFormat(frame->format);
    const bool planar = ::ffmpeg::Av().av_sample_fmt_is_planar(format);
    const int channels = frame->ch_layout.nb_channels;
    const size_t unit = size_t(::ffmpeg::Av().av_get_bytes_per_sample(format)) * size_t(planar ? 1 : channels);
    for (int p = 0; p < (planar ? channels : 1); ++p)
        std::memmove(frame->extended_data[p], frame->extended_data[p] + size_t(n) * unit,
                     size_t(frame->nb_samples - n) * unit);
    frame->nb_samples -= n;
    return 0;
}

// Where the sound of the Vorbis packet read first after a seek begins, from the reader's first
// sample (`firstStamp`): FFmpeg times the packets of the page it lands on by its parser, which
// cannot know the block before the page and takes it for a short one, and so times the page's
// sound up to 448 samples late. The decoder gives nothing for that first packet, and the sound of
// the page's later ones ends at the page's position: it begins as much before it as those packets
// hold, each by its own block and the one before. -1 where the page does not tell.
qint64 vorbisPacketSample(const Reader &r, const AVPacket *packet, int64_t firstStamp)
{
    const AVCodecContext *codec = r.codec;
    if (packet->pos < 0 || !r.source.view || !codec->extradata || codec->sample_rate <= 0)
        return -1;
    uint8_t head[27 + 255];
    taggate::SoundView &view = *r.source.view;
    const qint64 got = view.Read(packet->pos, head, sizeof head);
    if (got < 27 || std::memcmp(head, "OggS", 4) != 0 || got < 27 + head[26])
        return -1;
    const int segments = head[26];
    const qint64 granule = qFromLittleEndian<qint64>(head + 6);
    // (a position no stream reaches, which the sums below might overflow, tells nothing)
    constexpr qint64 reach = qint64(1) << 60;
    if (granule < 0 || granule > reach || firstStamp < -reach || firstStamp > reach)
        return -1;
    // the first byte of each packet begun and ended on the page (its mode, so its block)
    std::vector<uint8_t> firsts;
    qint64 at = packet->pos + 27 + segments;
    bool runOn = head[5] & 1, begun = false;
    for (int i = 0; i < segments; ++i) {
        const int lace = head[27 + i];
        if (!runOn && !begun) {
            uint8_t first = 0;
            if (lace == 0 || view.Read(at, &first, 1) != 1)
                return -1;
            firsts.push_back(first);
            begun = true;
        }
        at += lace;
        if (lace < 255) {
            runOn = begun = false;
        }
    }
    if (begun)
        firsts.pop_back(); // runs on to the next page: not in its position
    AVVorbisParseContext *parser = ::ffmpeg::Av().av_vorbis_parse_init(codec->extradata, codec->extradata_size);
    if (!parser || firsts.size() < 2) {
        ::ffmpeg::Av().av_vorbis_parse_free(&parser);
        return -1;
    }
    qint64 later = 0;
    for (size_t i = 0; i < firsts.size(); ++i) {
        int flags = 0;
        const int samples = ::ffmpeg::Av().av_vorbis_parse_frame_flags(parser, &firsts[i], 1, &flags);
        if (samples < 0 || (flags & VORBIS_FLAG_HEADER)) {
            later = -1;
            break;
        }
        later += i > 0 ? samples : 0;
    }
    ::ffmpeg::Av().av_vorbis_parse_free(&parser);
    if (later < 0 || later > granule)
        return -1;
    const int64_t stamp = ::ffmpeg::Av().av_rescale_q(granule - later, AVRational{1, codec->sample_rate}, r.timeBase);
    return ::ffmpeg::Av().av_rescale_q(stamp - firstStamp, r.timeBase, AVRational{1, codec->sample_rate});
}

// The rate the header of the MPEG audio frame a packet holds states, where FFmpeg's decoder reads
// it (past zero bytes, junk shown as zeros); 0 where no header stands there.
int mpegHeaderRate(const AVPacket *packet)
{
    const uint8_t *p = packet->data;
    int i = 0;
    while (p && i < packet->size && p[i] == 0)
        ++i;
    return p && i + 4 <= packet->size ? taggate::ReadMpegHeader(p + i).rate : 0;
}

// The frames of a WMA 1 or 2 stream are all as long, by its rate; 1 for other codecs.
int wmaFrameSamples(const AVCodecParameters *par)
{
    if (par->codec_id != AV_CODEC_ID_WMAV1 && par->codec_id != AV_CODEC_ID_WMAV2)
        return 1;
    const int rate = par->sample_rate;
    if (rate <= 16000)
        return 512;
    return rate <= 22050 || (rate <= 32000 && par->codec_id == AV_CODEC_ID_WMAV1) ? 1024 : 2048;
}

// Where FFmpeg's reader times MPEG audio frames otherwise than by their own lengths: its parser
// takes a new rate (and the length it times frames by) only at the fourth frame of it in a row, so
// the first three frames after a change of rate are timed as the frame before, and every time past
// them stands off by what that adds up to. Seeks past a change correct the times by it.
class MpegRetiming
{
public:
    // The frames of `changes` (places in the view) and the two behind each, in samples of `rate`.
    MpegRetiming(taggate::SoundView &view, const std::vector<taggate::MpegRateChange> &changes, int rate)
    {
        double skew = 0;
        // the kind of the frames FFmpeg reads last: a frame of another rate the walk took back
        // (a sync amid junk) is shown to it as zeros, and the frames behind it change nothing
        int shownRate = changes.empty() ? 0 : changes.front().rateBefore;
        int shownSamples = changes.empty() ? 0 : changes.front().samplesBefore;
        for (const taggate::MpegRateChange &c : changes) {
            uint8_t h[4];
            if (view.Read(c.at, h, 4) != 4 || taggate::MpegFrameLength(h) <= 0
                || taggate::ReadMpegHeader(h).rate != c.rate)
                continue;
            if (c.rate == shownRate && c.samples == shownSamples)
                continue;
            const int rateBefore = std::exchange(shownRate, c.rate),
                      samplesBefore = std::exchange(shownSamples, c.samples);
            if (c.rate <= 0 || rateBefore <= 0)
                continue;
            const double by = double(samplesBefore) * rate / rateBefore - double(c.samples) * rate / c.rate;
            Window w;
            w.from = zerosBefore(view, c.at);
            qint64 at = c.at;
            for (int i = 0; i < kRetimed && at >= 0; ++i) {
                w.frames.push_back(at);
                at = nextFrame(view, at);
            }
            w.to = at >= 0 ? at : w.frames.back() + 1;
            w.by = by;
            m_windows.push_back(std::move(w));
            skew += by * kRetimed;
            m_behind = qMax(m_behind, -skew);
        }
    }

    bool Any() const { return !m_windows.empty(); }
    // How far FFmpeg's times may run behind the sound's anywhere: a seek aims that much earlier.
    qint64 Behind() const { return qint64(std::ceil(m_behind)); }

    // The window a packet at `place` (of frames or of the zeros before one) stands in; -1: none.
    int WindowAt(qint64 place) const
    {
        for (size_t i = 0; i < m_windows.size(); ++i)
            if (place >= m_windows[i].from && place < m_windows[i].to)
                return int(i);
        return -1;
    }
    qint64 WindowStart(int window) const { return m_windows[size_t(window)].from; }

    // What FFmpeg's time of the frame of the packet at `packet` runs ahead of its sound by, where
    // reading began at the packet at `landing`, timed right (a parser begins with the length of
    // the first frame it reads, so the frames of a window from there on are timed by their own).
    double Ahead(taggate::SoundView &view, qint64 landing, qint64 packet) const
    {
        const qint64 frame = frameAt(view, packet), first = frameAt(view, landing);
        const int began = WindowAt(landing);
        double ahead = 0;
        for (size_t i = 0; i < m_windows.size(); ++i)
            for (const qint64 at : m_windows[i].frames)
                if (at < frame && !(int(i) == began && at >= first))
                    ahead += m_windows[i].by;
        return ahead;
    }

private:
    static constexpr int kRetimed = 3;
    static constexpr qint64 kZerosLook = 65536;
    struct Window {
        qint64 from = 0, to = 0;    // packets of its frames, from the zeros before the first
        std::vector<qint64> frames; // where their headers stand
        double by = 0;              // each is timed longer than it is by this many samples
    };

    // The first byte that is no zero from `at` on, within a look; `at` where none is.
    static qint64 frameAt(taggate::SoundView &view, qint64 at)
    {
        uint8_t b[4096];
        for (qint64 p = at; p < at + kZerosLook;) {
            const qint64 n = view.Read(p, b, sizeof b);
            if (n <= 0)
                break;
            for (qint64 i = 0; i < n; ++i)
                if (b[i] != 0)
                    return p + i;
            p += n;
        }
        return at;
    }
    // Where the zeros right before `at` begin, within a look.
    static qint64 zerosBefore(taggate::SoundView &view, qint64 at)
    {
        uint8_t b[4096];
        qint64 from = at;
        while (from > 0 && at - from < kZerosLook) {
            const qint64 n = qMin<qint64>(sizeof b, from);
            if (view.Read(from - n, b, n) != n)
                break;
            qint64 i = n;
            while (i > 0 && b[i - 1] == 0)
                --i;
            from -= n - i;
            if (i > 0)
                break;
        }
        return from;
    }
    // The frame behind the one at `at`, past zeros; -1 where none stands.
    static qint64 nextFrame(taggate::SoundView &view, qint64 at)
    {
        uint8_t h[4];
        const qint64 length = view.Read(at, h, 4) == 4 ? taggate::MpegFrameLength(h) : 0;
        if (length <= 0)
            return -1;
        const qint64 next = frameAt(view, at + length);
        return view.Read(next, h, 4) == 4 && taggate::MpegFrameLength(h) > 0 ? next : -1;
    }

    std::vector<Window> m_windows;
    double m_behind = 0;
};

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
    int64_t firstStamp = AV_NOPTS_VALUE; // of the first frame decoded from an ASF file's start
    bool resync = false;                 // after a seek the next frame's timestamp gives the position
    qint64 frameSample = -1;             // ... or the number the first frame after it gives itself
    qint64 position = 0;                 // index of the next sample given out
    // decoded samples still to drop, at the decoder's rate: the pre-skip of an Opus link met amid
    // the sound of the link before
    qint64 preskip = 0;
    // a chained Ogg file: each link read as a file of its own
    std::unique_ptr<ChainReader> chain;
    Uncounted uncounted = Uncounted::Count;
    // a single Speex stream whose positions place its packets: sought by them, not decoded again
    // from its start
    bool speexPlaced = false;
    // ... or one whose positions cannot: the places its count found, at the rate of its own
    std::vector<taggate::ogg::Place> speexPlaces;
    int speexRate = 0;
    // of a single Ogg stream's link as the search found it, what tells where its first sample
    // stands
    std::optional<taggate::ogg::Link> oggLink;
    int mpegRate = 0; // the rate the header of the MPEG audio packet decoded last states; 0: none
    // MPEG audio whose rate changes: how FFmpeg's reader times the frames after each change; where
    // the packet read first after a seek stood; and from where on FFmpeg's index may hold times
    // of a reading begun amid such frames, which a seek must not go by
    std::unique_ptr<MpegRetiming> retiming;
    qint64 landing = -1;
    qint64 staleFrom = std::numeric_limits<qint64>::max();

    // the reader at hand: of the file, or of a link of a chain
    Reader *current() const { return reader ? reader.get() : chain ? chain->At() : nullptr; }
    AVCodecContext *codec() const { return current() ? current()->codec : voxCodec; }
    // where the sound of the reader at hand ends, where FFmpeg cannot tell
    qint64 end() const { return chain ? chain->End() : -1; }

    ~Impl()
    {
        reader.reset();
        chain.reset();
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

AudioDecoder::Uncounted AudioDecoder::UncountedHere()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread() ? Uncounted::Unknown : Uncounted::Count;
}

std::unique_ptr<AudioDecoder> AudioDecoder::Open(const QString &path, QString *error, Uncounted uncounted)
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
    dec->d->uncounted = uncounted;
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
    if (ok && !::ffmpeg::shapeIsSane(dec->m_rate, dec->m_layout.nb_channels, &reason))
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
    // An MP3 file's length by its frames where its first cannot speak for the rest (files joined,
    // variable bitrate without a header): walked before FFmpeg reads them, off the window's thread
    const taggate::MpegLength mpeg = view->MeasureMpeg(d->uncounted == Uncounted::Count);
    if (mpeg.told && mpeg.frameSamples == 0) {
        // walked, and not one frame found
        *error = NoMp3FramesText();
        return false;
    }
    // A chained Ogg file: FFmpeg would run one decoder across its links (mixing the sound of two at
    // each seam), measure the last alone and find no time past the first in a seek. Each link is
    // read as the file it was.
    std::vector<taggate::ogg::Link> links;
    bool amid = false; // streams begun amid the sound
    if (const taggate::ogg::Head *head = view->OggHead())
        links = taggate::ogg::FindLinks(view->Bytes(), *head, &amid, d->uncounted == Uncounted::Count);
    const bool chained = links.size() > 1;
    qint64 soundBytes = 0;
    for (const taggate::ogg::Link &link : links)
        soundBytes += link.end - qMax(link.at, link.sound);
    if (chained || (links.size() == 1 && ChainReader::Cut(links.front()))) {
        d->chain = ChainReader::Open(d->fd, std::move(links), std::move(view), error);
        if (!d->chain)
            return false;
    } else {
        d->reader = openReader(std::move(view), error);
        if (!d->reader)
            return false;
        if (links.size() == 1) {
            taggate::ogg::Link &link = d->oggLink.emplace();
            link.codec = links.front().codec;
            link.rate = links.front().rate;
            link.start = links.front().start;
        }
    }
    Reader &r = *d->current();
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
    if (d->chain) {
        // each link as long as its own granule positions say, or as its packets count it; one
        // that cannot be read adds nothing, and a job ends with its error where it stands
        d->chain->Place(m_rate);
        m_durationSamples = d->chain->Known() ? d->chain->Length() : -1;
        m_durationExact = m_durationSamples >= 0;
        // each link states its own: the file's is what its sound's bytes take a second
        if (d->chain->Length() > 0)
            m_bitRate = ::ffmpeg::Av().av_rescale(soundBytes * 8, m_rate, d->chain->Length());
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
        // granule positions no encoder writes (a Speex stream's off its frames), or streams begun
        // amid the sound, which FFmpeg's look for the length stops at: the file lasts as long as
        // its packets count
        const qint64 counted = links.size() == 1 ? links.front().Length() : -1;
        m_durationSamples = counted >= 0 ? ::ffmpeg::Av().av_rescale(counted, m_rate, links.front().rate) : -1;
        m_durationExact = m_durationSamples >= 0;
        if (links.size() == 1 && !amid) {
            d->speexPlaces = std::move(links.front().places);
            d->speexRate = links.front().rate;
        }
    } else if (links.size() == 1
               && (links.front().codec == taggate::ogg::Codec::Opus
                   || links.front().codec == taggate::ogg::Codec::Speex)
               && links.front().Length() > 0) {
        // FFmpeg counts an Opus stream's pre-skip in its length, and decodes it away; a Speex
        // stream's last position may leave out frames it decodes, or count a packet it refuses
        m_durationSamples = ::ffmpeg::Av().av_rescale(links.front().Length(), m_rate, links.front().rate);
        d->speexPlaced = links.front().codec == taggate::ogg::Codec::Speex;
    } else if (links.size() == 1 && links.front().codec == taggate::ogg::Codec::Vorbis && links.front().start > 0
               && links.front().Length() > 0) {
        // a Vorbis stream cut out of a longer one: FFmpeg counts a packet before its first sample
        // in its length (see ChainReader::FirstStamp)
        m_durationSamples = ::ffmpeg::Av().av_rescale(links.front().Length(), m_rate, links.front().rate);
    }
    // An Ogg file's bitrate is what its sound's bytes take a second, as a chain's: a Vorbis header
    // states a nominal figure far from most files', and FFmpeg's own takes the comments and a cover
    // among them for sound. Where its length is not known, what FFmpeg says is all there is.
    if (links.size() == 1 && !amid && m_durationExact && m_durationSamples > 0)
        m_bitRate = ::ffmpeg::Av().av_rescale(soundBytes * 8, m_rate, m_durationSamples);
    if (mpeg.told && m_rate > 0) {
        // FFmpeg's own takes the first frame's bitrate, or the first header, for the whole file
        m_durationSamples = mpeg.samples < 0 ? -1 : ::ffmpeg::Av().av_rescale(mpeg.samples, m_rate, mpeg.rate);
        m_durationExact = m_durationSamples >= 0;
        // and its bitrate too: a walked file's is what its frames take a second
        if (mpeg.bytes > 0 && mpeg.frameSamples > 0)
            m_bitRate = ::ffmpeg::Av().av_rescale(mpeg.bytes * 8, mpeg.rate, mpeg.frameSamples);
        if (!mpeg.rateChanges.empty()) {
            d->retiming = std::make_unique<MpegRetiming>(v, mpeg.rateChanges, m_rate);
            if (!d->retiming->Any())
                d->retiming.reset();
        }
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

taggate::FileHead AudioDecoder::Head() const
{
    if (d->chain)
        return d->chain->Head();
    return d->reader && d->reader->source.view ? d->reader->source.view->Bytes().Head() : taggate::FileHead();
}

QString AudioDecoder::Refusal() const
{
    if (const Reader *r = d->current())
        return r->Refusal();
    return d->chain ? d->chain->Error() : QString();
}

QStringList AudioDecoder::HeldTags() const
{
    QStringList held;
    const AVFormatContext *fmt = d->current() ? d->current()->fmt : nullptr;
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
    return d->exactSeek && seekBlock(sample);
}

// Decoding starts again after a seek, at `position` or where the next frame's timestamp says.
void AudioDecoder::restart(qint64 position, bool resync)
{
    Reader &r = *d->current();
    ::ffmpeg::Av().avcodec_flush_buffers(r.codec);
    r.flushed = false;
    d->ended = d->haveRaw = false;
    ::ffmpeg::Av().swr_free(&d->swr); // whatever it holds belongs before the seek
    d->resync = resync;
    d->preskip = 0;
    d->frameSample = -1;
    d->landing = -1;
    d->position = position;
}

// A WAV file of blocks: to the first byte of the block that holds the sample, counted from the
// first block, and its first sample is known. Its header's byte rate, by which FFmpeg would find
// the place, is wrong in files of many writers.
bool AudioDecoder::seekBlock(qint64 sample)
{
    if (!d->reader || d->chain)
        return false;
    Reader &r = *d->reader;
    const int samples = wavBlockSamples(r);
    if (samples <= 0)
        return false;
    const qint64 block = sample / samples;
    const int64_t at = r.soundStart + block * r.fmt->streams[r.stream]->codecpar->block_align;
    // past the file's end there is nothing to read (FFmpeg would read its last byte as a block)
    const bool past = at >= r.source.view->Size();
    if (!past && ::ffmpeg::Av().av_seek_frame(r.fmt, r.stream, at, AVSEEK_FLAG_BYTE) < 0)
        return false;
    restart(block * samples, false);
    d->ended = past;
    return true;
}

// A single file decoded again from its first byte, by a reader and a decoder as fresh as when it
// was opened: the demuxer's own seek to its start may land past the first frame (an MPEG-2 layer
// III file with an Info header lands on the second), whose sound needs the frames before it; and a
// Speex decoder's sound hangs on the frames before (see kSpeexFromStart). The places the old
// reader learnt (FFmpeg's index of the packets it read) go on to the new one: a seek after the
// rewind does not read its way there again.
bool AudioDecoder::rewind(qint64 keepBefore)
{
    const std::unique_ptr<Reader> old = std::move(d->reader);
    // the same view, as what was measured of it shows it
    QString why;
    d->reader = openReader(std::move(old->source.view), &why);
    if (!d->reader)
        return false;
    AVStream *from = old->fmt->streams[old->stream];
    AVStream *to = d->reader->fmt->streams[d->reader->stream];
    const int entries = ::ffmpeg::Av().avformat_index_get_entries_count(from);
    for (int i = 0; i < entries; ++i)
        if (const AVIndexEntry *e = ::ffmpeg::Av().avformat_index_get_entry(from, i); e && e->pos < keepBefore)
            ::ffmpeg::Av().av_add_index_entry(to, e->pos, e->timestamp, e->size, e->min_distance, e->flags);
    restart(0, false);
    return true;
}

// A single Speex stream whose positions cannot place a packet, decoded from the place its count
// found a few seconds before the sample; false where it has none there.
bool AudioDecoder::seekPlace(qint64 sample)
{
    Reader &r = *d->reader;
    if (d->speexPlaces.empty() || d->speexRate <= 0)
        return false;
    const taggate::ogg::Place *place = taggate::ogg::PlaceBefore(
        d->speexPlaces, ::ffmpeg::Av().av_rescale(sample, d->speexRate, m_rate), qint64(kSpeexSettling) * d->speexRate);
    if (!place || !seekToPage(r, r.source.view->PageInView(place->at), place->samples))
        return false;
    restart(::ffmpeg::Av().av_rescale(place->samples, m_rate, d->speexRate), false);
    return true;
}

// The timestamp of a single file's first sample. An ASF file's decoder gives its first frames
// late, under later timestamps than the stream's start: the first frame decoding from the start
// gives tells it.
int64_t AudioDecoder::firstStamp()
{
    const Reader &r = *d->reader;
    if (d->oggLink)
        return ChainReader::FirstStamp(*d->oggLink, r);
    if (qstrcmp(r.fmt->iformat->name, "asf") != 0)
        return r.startTime;
    if (d->firstStamp == AV_NOPTS_VALUE)
        d->firstStamp = firstFrameStamp(d->fd);
    return d->firstStamp != AV_NOPTS_VALUE ? d->firstStamp : r.startTime;
}

// The sample of a single file a frame's timestamp stands for: as far from the file's first one as
// in playing on from the start. ASF times whole milliseconds, and WMA's frames are whole frames
// from the start.
qint64 AudioDecoder::sampleAt(int64_t ts)
{
    const Reader &r = *d->reader;
    const qint64 sample = ::ffmpeg::Av().av_rescale_q(ts - firstStamp(), r.timeBase, AVRational{1, m_rate});
    const int frame = wmaFrameSamples(r.fmt->streams[r.stream]->codecpar);
    return frame > 1 ? platform::RoundHalfEven(double(sample) / frame) * frame : sample;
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
    if (d->chain) {
        // the link that holds the sample, read from its start or sought within
        const ChainReader::Landing landing = d->chain->Seek(sample);
        if (landing == ChainReader::Landing::Failed)
            return false;
        if (landing != ChainReader::Landing::Within) {
            d->ended = d->haveRaw = false;
            ::ffmpeg::Av().swr_free(&d->swr);
            d->resync = false;
            d->preskip = 0;
            d->position = landing == ChainReader::Landing::Placed ? d->chain->Placed() : d->chain->Start();
            fresh = true;
            if (landing == ChainReader::Landing::AtStart || landing == ChainReader::Landing::Placed)
                return true;
        }
    } else if (!d->reader) {
        return false;
    } else if (d->reader->codec->codec_id == AV_CODEC_ID_SPEEX
               && (!d->speexPlaced || sample < qint64(kSpeexFromStart) * m_rate)) {
        return (sample >= qint64(kSpeexFromStart) * m_rate && seekPlace(sample)) || rewind();
    } else if (seekBlock(qMax<qint64>(0, sample - settling(d->reader->codec)))) {
        return true;
    }
    qint64 behind = 0;
    if (d->retiming && d->reader) {
        // FFmpeg's index goes by times of a reading from a place before every change of rate, or
        // between the frames it times otherwise: where a reading began amid those (a seek landed
        // there), or the index ends there (a seek past it reads on from there), its times from
        // there on are of another count, and are left out
        AVStream *st = d->reader->fmt->streams[d->reader->stream];
        const int entries = ::ffmpeg::Av().avformat_index_get_entries_count(st);
        qint64 keepBefore = d->staleFrom;
        for (int i = entries - 1; i >= 0; --i) {
            // the last entry kept is where a seek past it reads on from
            const AVIndexEntry *e = ::ffmpeg::Av().avformat_index_get_entry(st, i);
            if (!e || e->pos >= keepBefore)
                continue;
            const int window = d->retiming->WindowAt(e->pos);
            if (window < 0)
                break;
            keepBefore = d->retiming->WindowStart(window);
        }
        if (keepBefore != std::numeric_limits<qint64>::max() && !rewind(keepBefore))
            return false;
        d->staleFrom = std::numeric_limits<qint64>::max();
        behind = d->retiming->Behind();
    }
    Reader &r = *d->current();
    const qint64 first = d->chain ? d->chain->Start() : 0;
    const int rate = qMax(r.codec->sample_rate, 1);
    // within the link, at its own rate, early: a decoder gives nothing for the first packet it
    // meets (Vorbis), or needs some to settle (Opus, MPEG audio), and the page found may start with
    // the packet that holds the sample; where FFmpeg's times may run behind the sound, by as much
    // earlier again
    const qint64 local =
        qMax<qint64>(0, ::ffmpeg::Av().av_rescale(sample - first, rate, m_rate) - settling(r.codec) - behind);
    if (local == 0 && !d->chain)
        return rewind();
    const int64_t ts = (d->chain ? d->chain->FirstStamp() : firstStamp())
        + ::ffmpeg::Av().av_rescale_q(local, AVRational{1, rate}, r.timeBase);
    if (::ffmpeg::Av().av_seek_frame(r.fmt, r.stream, ts, AVSEEK_FLAG_BACKWARD) < 0
        && ::ffmpeg::Av().av_seek_frame(r.fmt, r.stream, ts, 0) < 0)
        return fresh; // at the start of the link, before the sample
    restart(sample, true);
    return true;
}

// The next decoded frame of the reader at hand into d->raw: 1 a frame, 0 its end, < 0 an error.
int AudioDecoder::decodeRaw()
{
    AVCodecContext *codec = d->codec();
    if (!codec)
        return AVERROR_INVALIDDATA; // a link that could not be opened
    Reader *reader = d->current();
    bool &flushed = reader ? reader->flushed : d->voxFlushed;
    for (;;) {
        int ret = ::ffmpeg::Av().avcodec_receive_frame(codec, d->raw);
        if (ret == 0) {
            // FFmpeg's MPEG audio decoder gives the first frame after a change of rate (files of
            // two rates joined end to end) the old rate: each frame is of the rate its own header
            // states, the packet's just decoded
            if (d->mpegRate > 0)
                d->raw->sample_rate = d->mpegRate;
            return 1;
        }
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
            while ((ret = ::ffmpeg::Av().av_read_frame(reader->fmt, d->packet)) >= 0
                   && d->packet->stream_index != reader->stream)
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
        if (codec->codec_id == AV_CODEC_ID_MP1 || codec->codec_id == AV_CODEC_ID_MP2
            || codec->codec_id == AV_CODEC_ID_MP3)
            d->mpegRate = mpegHeaderRate(d->packet);
        // A later link read on as the stream's own (the search took it for the link's own): its
        // identification header amid the sound. It is decoded afresh, as its own file would be: a
        // Vorbis decoder, which takes the header packets in, then gives nothing for the first packet
        // of sound; an Opus one without the link's pre-skip (its encoder's delay), its comments no
        // sound either.
        if (codec->codec_id == AV_CODEC_ID_VORBIS && vorbisIdentification(d->packet))
            ::ffmpeg::Av().avcodec_flush_buffers(codec);
        if (codec->codec_id == AV_CODEC_ID_OPUS) {
            const int preskip = opusHeadPreskip(d->packet);
            const bool tags = d->packet->size >= 8 && std::memcmp(d->packet->data, "OpusTags", 8) == 0;
            if (preskip >= 0) {
                ::ffmpeg::Av().avcodec_flush_buffers(codec);
                d->preskip = ::ffmpeg::Av().av_rescale(preskip, qMax(codec->sample_rate, 1), 48000);
            }
            if (preskip >= 0 || tags) {
                ::ffmpeg::Av().av_packet_unref(d->packet);
                continue;
            }
        }
        const bool landed = d->resync && d->landing < 0; // the first packet read after the seek
        if (landed)
            d->landing = d->packet->pos;
        // FFmpeg's Ogg reader times the first page it reads after a seek by its end, which for
        // FLAC puts its frames several early: a FLAC frame numbers itself
        if (d->resync && d->frameSample < 0 && codec->codec_id == AV_CODEC_ID_FLAC)
            d->frameSample = flacFrameSample(d->packet, codec);
        else if (d->resync && d->frameSample < 0 && codec->codec_id == AV_CODEC_ID_SPEEX)
            d->frameSample = speexPacketSample(*reader, d->packet);
        else if (landed && codec->codec_id == AV_CODEC_ID_VORBIS)
            d->frameSample = vorbisPacketSample(*reader, d->packet, d->chain ? d->chain->FirstStamp() : firstStamp());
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
            if (NewResampler(&d->swr, m_layout, m_format, m_rate, layout, AVSampleFormat(in->format), in->sample_rate)
                < 0) {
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
    const qint64 end = d->end();
    if (end >= 0 && d->position + frame->nb_samples > end) {
        const qint64 keep = end - d->position;
        if (keep <= 0) {
            ::ffmpeg::Av().av_frame_unref(frame);
            return 0;
        }
        frame->nb_samples = int(keep);
    }
    *firstSample = d->position;
    d->position += frame->nb_samples;
    // NaN, infinite or far out-of-range float samples crash encoders (LAME asserts); what passes
    // full scale is kept for a fold, which averages before its output is clipped, unless the
    // reader folds nothing and takes the samples within full scale.
    const auto format = AVSampleFormat(frame->format);
    if (isFloatFormat(format)) {
        if (::ffmpeg::Av().av_frame_make_writable(frame) < 0)
            return AVERROR(ENOMEM);
        SanitizeSamples(frame->extended_data, frame->ch_layout.nb_channels, frame->nb_samples, format, m_floatBound);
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
            if (d->haveRaw && d->preskip > 0) {
                const qint64 drop = d->preskip;
                d->preskip -= qMin<qint64>(drop, d->raw->nb_samples);
                if (drop >= d->raw->nb_samples) {
                    ::ffmpeg::Av().av_frame_unref(d->raw);
                    d->haveRaw = false;
                    continue;
                }
                if (const int dropped = dropStart(d->raw, int(drop)); dropped < 0)
                    return dropped;
            }
            if (d->haveRaw && d->resync) {
                d->resync = false;
                const int64_t ts = d->raw->best_effort_timestamp;
                const qint64 first = d->chain ? d->chain->Start() : 0;
                if (d->frameSample >= 0) {
                    d->position =
                        first + ::ffmpeg::Av().av_rescale(d->frameSample, m_rate, qMax(d->raw->sample_rate, 1));
                } else if (ts != AV_NOPTS_VALUE && d->current()) {
                    d->position = !d->chain ? sampleAt(ts) : d->chain->SampleOf(ts, m_rate);
                    if (d->retiming && d->reader && d->landing >= 0 && d->raw->pkt_pos >= 0) {
                        taggate::SoundView &view = *d->reader->source.view;
                        d->position -= platform::RoundHalfEven(d->retiming->Ahead(view, d->landing, d->raw->pkt_pos));
                        // read on from amid the frames timed otherwise: what FFmpeg's index
                        // learns from here on is of another count
                        if (const int window = d->retiming->WindowAt(d->landing); window >= 0)
                            d->staleFrom = qMin(d->staleFrom, d->retiming->WindowStart(window));
                    }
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
        if (const int next = d->chain ? d->chain->Advance() : 0; next != 0) {
            if (next < 0)
                return AVERROR_INVALIDDATA;
            d->ended = d->haveRaw = false;
            continue;
        }
        return 0;
    }
}

} // namespace ffmpeg
