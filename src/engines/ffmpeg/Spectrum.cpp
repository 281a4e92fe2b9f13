/*
 * Turns a block of samples into the magnitudes of its frequency bins, using a Hann window and
 * FFmpeg's real FFT. The constructor sets up the window, the transform context and its two buffers
 * once for the block size. Magnitudes then reuses them for every block. A size that is refused, or
 * a setup that fails, leaves the context null, and Magnitudes then returns an empty vector.
 */
#include "engines/ffmpeg/Spectrum.h"
#include "engines/ffmpeg/Av.h"

#include <cmath>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

namespace ffmpeg {

Spectrum::Spectrum(int size) : m_size(size)
{
    // Refuses sizes below 4 and sizes that are not powers of two; for example 8 & 7 is 0 and
    // passes, while 12 & 11 is 8 and is refused.
    if (size < 4 || (size & (size - 1)) != 0)
        return;
    const float scale = 1.0f;
    av_tx_fn fn = nullptr;
    if (::ffmpeg::Av().av_tx_init(&m_ctx, &fn, AV_TX_FLOAT_RDFT, 0, size, &scale, 0) < 0) {
        m_ctx = nullptr;
        return;
    }
    m_fn = fn;
    m_in = static_cast<float *>(::ffmpeg::Av().av_malloc(sizeof(float) * size_t(size)));
    // Holds size/2 + 1 complex values, which is size + 2 floats, zeroed at the start.
    m_out = static_cast<float *>(::ffmpeg::Av().av_mallocz(sizeof(float) * size_t(size + 2)));
    if (!m_in || !m_out) {
        ::ffmpeg::Av().av_tx_uninit(&m_ctx);
        return;
    }
    m_window.resize(size);
    for (int i = 0; i < size; ++i)
        m_window[i] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * i / size));
}

Spectrum::~Spectrum()
{
    ::ffmpeg::Av().av_tx_uninit(&m_ctx);
    ::ffmpeg::Av().av_free(m_in);
    ::ffmpeg::Av().av_free(m_out);
}

QVector<float> Spectrum::Magnitudes(const QVector<float> &samples)
{
    QVector<float> bins;
    if (!m_ctx)
        return bins;
    // Uses the newest samples, padded with zeros in front; with size 8 and 5 samples, pad is 3 and
    // m_in[3..7] takes samples 0..4, each times its window value.
    const int have = int(qMin<qsizetype>(samples.size(), m_size));
    const int pad = m_size - have;
    const float *from = samples.constData() + (samples.size() - have);
    for (int i = 0; i < m_size; ++i)
        m_in[i] = i < pad ? 0.0f : from[i - pad] * m_window[i];
    m_fn(m_ctx, m_out, m_in, sizeof(float));
    // The Hann window halves a sine's sum: its bin holds A * size / 4.
    const float norm = 4.0f / float(m_size);
    const int half = m_size / 2;
    bins.resize(half + 1);
    // DC and Nyquist are real: their imaginary slots are not written by every FFmpeg version
    bins[0] = std::fabs(m_out[0]) * norm;
    for (int k = 1; k < half; ++k)
        bins[k] = std::hypot(m_out[2 * k], m_out[2 * k + 1]) * norm;
    // 2 * half equals size, the real part of the last complex value in the buffer.
    bins[half] = std::fabs(m_out[2 * half]) * norm;
    return bins;
}

} // namespace ffmpeg
