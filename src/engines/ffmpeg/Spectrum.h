#pragma once
#include <QVector>

struct AVTXContext;

namespace ffmpeg {

// The magnitude spectrum of a block of samples: a Hann window and FFmpeg's real FFT (av_tx).
class Spectrum
{
public:
    // size: a power of two (the block length)
    explicit Spectrum(int size);
    ~Spectrum();
    Spectrum(const Spectrum &) = delete;
    Spectrum &operator=(const Spectrum &) = delete;

    int Size() const { return m_size; }
    bool IsValid() const { return m_ctx != nullptr; }
    // Magnitudes of the bins 0 .. size/2 (bin k is k * rate / size Hz), scaled so that a sine of
    // amplitude A gives about A at its bin. The last `size` samples are used; fewer are padded
    // with silence in front. Empty when the transform is not available.
    QVector<float> Magnitudes(const QVector<float> &samples);

private:
    int m_size;
    AVTXContext *m_ctx = nullptr;
    void (*m_fn)(AVTXContext *, void *, void *, ptrdiff_t) = nullptr;
    float *m_in = nullptr;
    float *m_out = nullptr; // size/2 + 1 complex values
    QVector<float> m_window;
};

} // namespace ffmpeg
