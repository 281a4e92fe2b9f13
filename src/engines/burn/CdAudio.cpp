#include "engines/burn/CdAudio.h"

#include "engines/RegularFile.h"
#include "engines/burn/BurnLibrary.h"
#include "engines/burn/RawIo.h"
#include "engines/ffmpeg/AudioDecoder.h"

#include <QByteArray>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <libburn/libburn.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace burner {

namespace {

// Float, 16-bit and any other sample shape to CD audio; a new resampler when the stream changes its
// shape midway (chained Ogg).
class ToCdAudio
{
public:
    explicit ToCdAudio(int fd) : m_fd(fd) { av_channel_layout_default(&m_outLayout, 2); }
    ~ToCdAudio()
    {
        swr_free(&m_swr);
        av_channel_layout_uninit(&m_inLayout);
        av_channel_layout_uninit(&m_outLayout);
    }

    bool Push(const AVFrame *frame, QString *error)
    {
        AVChannelLayout layout{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&layout, &frame->ch_layout);
        const auto format = AVSampleFormat(frame->format);
        if (!m_swr || format != m_inFormat || frame->sample_rate != m_inRate
            || av_channel_layout_compare(&layout, &m_inLayout) != 0) {
            if (m_swr && !convert(nullptr, 0, error)) {
                av_channel_layout_uninit(&layout);
                return false;
            }
            swr_free(&m_swr);
            if (swr_alloc_set_opts2(&m_swr, &m_outLayout, AV_SAMPLE_FMT_S16, CdSampleRate, &layout, format,
                                    frame->sample_rate, 0, nullptr) < 0
                || swr_init(m_swr) < 0) {
                av_channel_layout_uninit(&layout);
                *error = QStringLiteral("The audio cannot be converted to CD audio.");
                return false;
            }
            m_inFormat = format;
            m_inRate = frame->sample_rate;
            av_channel_layout_uninit(&m_inLayout);
            av_channel_layout_copy(&m_inLayout, &layout);
        }
        av_channel_layout_uninit(&layout);
        return convert(const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples, error);
    }

    bool Flush(QString *error) { return !m_swr || convert(nullptr, 0, error); }
    qint64 Bytes() const { return m_bytes; }

private:
    bool convert(const uint8_t **in, int count, QString *error)
    {
        for (;;) {
            const int room = swr_get_out_samples(m_swr, count);
            if (room <= 0)
                return true;
            m_out.resize(size_t(room) * CdFrameBytes);
            uint8_t *out = m_out.data();
            const int got = swr_convert(m_swr, &out, room, in, count);
            if (got < 0) {
                *error = QStringLiteral("The audio cannot be converted to CD audio.");
                return false;
            }
            if (got > 0 && !WriteAll(m_fd, out, qint64(got) * CdFrameBytes)) {
                *error = QStringLiteral("The cache file cannot be written (is the disc full?).");
                return false;
            }
            m_bytes += qint64(got) * CdFrameBytes;
            if (in || got == 0)
                return true;
        }
    }

    int m_fd;
    SwrContext *m_swr = nullptr;
    AVSampleFormat m_inFormat = AV_SAMPLE_FMT_NONE;
    int m_inRate = 0;
    AVChannelLayout m_inLayout{};
    AVChannelLayout m_outLayout{};
    std::vector<uint8_t> m_out;
    qint64 m_bytes = 0;
};

} // namespace

bool IsCdShape(const QString &format, int channels, int sampleRate, int bitsPerSample, int msbFirst)
{
    return format == QLatin1String(".wav") && channels == 2 && sampleRate == CdSampleRate && bitsPerSample == 16
        && msbFirst == 0;
}

CdWav ProbeCdWav(int fd)
{
    CdWav wav;
    struct stat st {};
    if (fd < 0 || !Initialise() || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return wav;
    // The extractor opens by name: the name of our own checked descriptor, so it reads that file.
    QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    burn::libdax_audioxtr *xtr = nullptr;
    if (burn::libdax_audioxtr_new(&xtr, self.data(), 0) <= 0 || !xtr) {
        burn::libdax_audioxtr_destroy(&xtr, 0);
        TakeLibburnMessage();
        return wav;
    }
    char *format = nullptr;
    char *info = nullptr;
    int channels = 0, rate = 0, bits = 0, msbFirst = 0;
    off_t size = 0;
    int dataFd = -1;
    if (burn::libdax_audioxtr_get_id(xtr, &format, &info, &channels, &rate, &bits, &msbFirst, 0) > 0
        && IsCdShape(QString::fromLatin1(format), channels, rate, bits, msbFirst)
        && burn::libdax_audioxtr_get_size(xtr, &size, 0) > 0
        && burn::libdax_audioxtr_detach_fd(xtr, &dataFd, 0) > 0 && dataFd >= 0) {
        const off_t offset = ::lseek(dataFd, 0, SEEK_CUR);
        if (offset > 0 && offset <= st.st_size) {
            // A header may claim more than the file holds (a cut or a streamed WAV).
            const qint64 bytes = qMin<qint64>(size, st.st_size - offset);
            wav.cdShaped = true;
            wav.dataOffset = offset;
            wav.dataBytes = bytes - bytes % CdFrameBytes;
        }
    }
    if (dataFd >= 0)
        ::close(dataFd);
    burn::libdax_audioxtr_destroy(&xtr, 0);
    TakeLibburnMessage();
    return wav;
}

CdWav ProbeCdWav(const QString &path)
{
    const int fd = engines::OpenRegularFile(path, nullptr);
    if (fd < 0)
        return CdWav();
    const CdWav wav = ProbeCdWav(fd);
    ::close(fd);
    return wav;
}

CdAudioResult DecodeToCdAudio(const QString &path, int fd, const std::atomic_bool &abort,
                              const std::function<void(int)> &progress)
{
    CdAudioResult r;
    std::unique_ptr<ffmpeg::AudioDecoder> dec = ffmpeg::AudioDecoder::Open(path, &r.error);
    if (!dec)
        return r;
    AVFrame *frame = av_frame_alloc();
    if (!frame) {
        r.error = QStringLiteral("Out of memory.");
        return r;
    }
    const std::unique_ptr<AVFrame, void (*)(AVFrame *)> guard(frame, [](AVFrame *f) { av_frame_free(&f); });
    ToCdAudio out(fd);
    const qint64 expected = qMax(dec->DurationSamples(), dec->StatedSamples());
    int lastPercent = 0;
    for (;;) {
        if (abort) {
            r.aborted = true;
            return r;
        }
        qint64 first = 0;
        const int got = dec->Next(frame, &first);
        if (got < 0) {
            r.error = QStringLiteral("The file cannot be decoded.");
            return r;
        }
        if (got == 0)
            break;
        const bool pushed = out.Push(frame, &r.error);
        const qint64 reached = first + frame->nb_samples;
        av_frame_unref(frame);
        if (!pushed)
            return r;
        if (expected > 0 && progress) {
            const int percent = int(qBound<qint64>(0, reached * 100 / expected, qint64(99)));
            if (percent > lastPercent) {
                lastPercent = percent;
                progress(percent);
            }
        }
    }
    if (!out.Flush(&r.error))
        return r;
    if (out.Bytes() == 0) {
        r.error = QStringLiteral("The file holds no audio that can be decoded.");
        return r;
    }
    if (progress)
        progress(100);
    r.ok = true;
    r.bytes = out.Bytes();
    return r;
}

} // namespace burner
