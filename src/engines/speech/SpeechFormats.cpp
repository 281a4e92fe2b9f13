/*
 * Builds the fixed table of speech output formats and turns the synthesizer's 22050 Hz 16-bit mono
 * samples into a chosen format through libswresample. A Converter collects incoming samples in
 * m_pending and converts whole blocks as they fill. Finish converts the short remainder and then
 * flushes what the resampler still buffers. OutputFrame maps input sample positions onto output
 * frames.
 */
#include "engines/speech/SpeechFormats.h"
#include "engines/ffmpeg/Av.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cmath>

namespace speechformats {

namespace {
// Every conversion except the last in Finish takes exactly this many samples, so output bytes do
// not depend on how Add's input was split.
constexpr size_t kBlock = 1024;
}

const QList<Format> &All()
{
    static const QList<Format> formats = [] {
        QList<Format> list;
        const struct {
            int rate;
            const char *label;
        } rates[] = {{8000, "8"},   {11025, "11"}, {12000, "12"}, {16000, "16"}, {22050, "22"},
                     {24000, "24"}, {32000, "32"}, {44100, "44"}, {48000, "48"}};
        // Ids count up by rate, then bits, then channels: 22050 Hz is the fifth rate, so its
        // 16-bit mono entry gets 4 + 4*4 + 2 = 22.
        qint32 id = 4;
        for (const auto &r : rates)
            for (int bits : {8, 16})
                for (int channels : {1, 2})
                    list << Format{id++,
                                   QStringLiteral("SAFT%1kHz%2Bit%3")
                                       .arg(QLatin1String(r.label))
                                       .arg(bits)
                                       .arg(channels == 1 ? QLatin1String("Mono") : QLatin1String("Stereo")),
                                   r.rate, bits, channels};
        return list;
    }();
    return formats;
}

const Format *ById(qint32 id)
{
    // The pointer refers into the static list, so it stays valid for the whole program.
    for (const Format &f : All())
        if (f.id == id)
            return &f;
    return nullptr;
}

struct Converter::Impl {
    SwrContext *swr = nullptr;
    ~Impl() { ::ffmpeg::Av().swr_free(&swr); }
};

Converter::Converter(const Format &format)
    : d(std::make_unique<Impl>()), m_format(format), m_frameBytes(format.channels * format.bits / 8)
{
    AVChannelLayout in = AV_CHANNEL_LAYOUT_MONO;
    AVChannelLayout out{};
    ::ffmpeg::Av().av_channel_layout_default(&out, format.channels);
    // On any setup failure the context is freed, so Ok() reports false and convert() appends
    // nothing.
    if (::ffmpeg::Av().swr_alloc_set_opts2(&d->swr, &out, format.bits == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16,
                                           format.rate, &in, AV_SAMPLE_FMT_S16, kSpeechRate, 0, nullptr)
            < 0
        || ::ffmpeg::Av().swr_init(d->swr) < 0)
        ::ffmpeg::Av().swr_free(&d->swr);
    ::ffmpeg::Av().av_channel_layout_uninit(&out);
}

Converter::~Converter() = default;

bool Converter::Ok() const
{
    return d->swr != nullptr;
}

void Converter::convert(const qint16 *samples, int count, std::vector<quint8> &out)
{
    if (!d->swr)
        return;
    // The resampler's estimate can exceed the frames it actually makes, so out is grown to that
    // room and then trimmed to the frames made.
    const int room = ::ffmpeg::Av().swr_get_out_samples(d->swr, count);
    if (room <= 0)
        return;
    const size_t at = out.size();
    out.resize(at + size_t(room) * size_t(m_frameBytes));
    uint8_t *dst = out.data() + at;
    const uint8_t *src = reinterpret_cast<const uint8_t *>(samples);
    const int made = ::ffmpeg::Av().swr_convert(d->swr, &dst, room, samples ? &src : nullptr, count);
    out.resize(at + size_t(qMax(0, made)) * size_t(m_frameBytes));
}

void Converter::Add(const qint16 *samples, size_t count, std::vector<quint8> &out)
{
    m_pending.insert(m_pending.end(), samples, samples + count);
    size_t used = 0;
    while (m_pending.size() - used >= kBlock) {
        convert(m_pending.data() + used, int(kBlock), out);
        used += kBlock;
    }
    // Fewer than kBlock samples stay pending for the next Add or for Finish.
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(used));
}

void Converter::Finish(std::vector<quint8> &out)
{
    if (!m_pending.empty())
        convert(m_pending.data(), int(m_pending.size()), out);
    m_pending.clear();
    convert(nullptr, 0, out); // what the resampler still holds
}

qint64 Converter::OutputFrame(qint64 sample) const
{
    // Rounds to the nearest frame: sample 100 at 8000 Hz gives 100*8000/22050 ≈ 36.3, so frame 36.
    return qint64(std::llround(double(sample) * m_format.rate / kSpeechRate));
}

} // namespace speechformats
