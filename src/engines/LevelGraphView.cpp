/*
 * Draws a level graph in one of two styles. Amplitude keeps up to 512 recent values from AddValue
 * and draws them as vertical lines mirrored about the middle, on a decibel scale. Frequency
 * ignores the value: each AddValue pulls samples from the source, groups Spectrum magnitudes into
 * logarithmically spaced bars and estimates the peak frequency. Bars and their caps fall gradually
 * between updates. Draw only schedules a repaint; paintEvent draws from the stored state.
 */
#include "engines/LevelGraphView.h"

#include "engines/ffmpeg/Spectrum.h"
#include "platform/ColorValue.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr int kHistory = 512; // levels kept: more than any graph is wide
constexpr double kLowHz = 40; // the first bar's lower edge
constexpr double kHighHz = 16000;
constexpr double kFloorDb = -60;      // an empty bar
constexpr double kLevelFloorDb = -48; // the amplitude graph's silence
constexpr float kBarFall = 0.08f;     // a bar falls at most this much a value, so it does not flicker
constexpr float kCapFall = 0.02f;
constexpr float kSilence = 1e-4f; // -80 dB: no peak below this

} // namespace

// Both vectors have BarCount entries from the start, so later code indexes them without checks.
// The opaque flag matches paintEvent filling the whole rectangle itself.
LevelGraphView::LevelGraphView(QWidget *parent) : QFrame(parent), m_bars(BarCount, 0.0f), m_caps(BarCount, 0.0f)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

LevelGraphView::~LevelGraphView() = default;

void LevelGraphView::SetGraphStyle(qint32 style)
{
    // Any value other than Frequency selects Amplitude, and switching discards the stored data.
    m_style = style == Frequency ? Frequency : Amplitude;
    Clear();
}

void LevelGraphView::SetBackgroundColor(qint32 value)
{
    m_back = value;
    update();
}

void LevelGraphView::SetForeColor(qint32 value)
{
    m_fore = value;
    update();
}

void LevelGraphView::SetAltColor(qint32 value)
{
    m_alt = value;
    update();
}

void LevelGraphView::SetBorderStyle(qint32 border)
{
    // A nonzero value gives a plain 1 px box; zero gives no frame.
    setFrameStyle(border ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
    setLineWidth(1);
}

void LevelGraphView::SetSampleSource(std::function<PlayedSamples()> source)
{
    m_source = std::move(source);
}

void LevelGraphView::AddValue(qint32 value)
{
    if (m_style == Frequency) {
        takeSpectrum();
        return;
    }
    // Values are clamped to 0..32767 and trimmed from the front, so the 513th value pushes out the
    // oldest.
    m_levels.append(qBound(0, value, 32767));
    if (m_levels.size() > kHistory)
        m_levels.remove(0, m_levels.size() - kHistory);
}

void LevelGraphView::takeSpectrum()
{
    // Starting from zero means that with no samples the smoothing below lets bars fall rather than
    // snap to zero.
    QVector<float> bars(BarCount, 0.0f);
    m_peakHz = 0;
    const PlayedSamples played = m_source ? m_source() : PlayedSamples();
    if (!played.samples.isEmpty() && played.sampleRate > 0) {
        // Created on first use; Release frees it.
        if (!m_spectrum)
            m_spectrum = std::make_unique<ffmpeg::Spectrum>(FftSize);
        const QVector<float> mags = m_spectrum->Magnitudes(played.samples);
        const int n = int(mags.size());
        const double rate = played.sampleRate;
        if (n > 2) {
            // The search starts at bin 1, skipping the DC bin.
            int best = 1;
            for (int k = 2; k < n; ++k)
                if (mags[k] > mags[best])
                    best = k;
            if (mags[best] > kSilence) {
                // the true peak lies between bins: fit a parabola through the three around it
                double shift = 0;
                // The fit needs a right neighbour; at the last bin the shift stays 0. With a=1,
                // b=3, c=2, the denominator is -3 and the shift is 0.5*(-1)/(-3) ≈ +0.17 bins,
                // toward the larger neighbour.
                if (best < n - 1) {
                    const double a = mags[best - 1], b = mags[best], c = mags[best + 1];
                    const double denominator = a - 2 * b + c;
                    if (denominator != 0)
                        shift = qBound(-0.5, 0.5 * (a - c) / denominator, 0.5);
                }
                m_peakHz = (best + shift) * rate / FftSize;
            }
            // The top edge is the lower of half the rate and 16 kHz, but at least 80 Hz so the log
            // range cannot collapse. A rate of 22050 gives 11025 Hz.
            const double high = qMax(qMin(rate / 2, kHighHz), kLowHz * 2);
            for (int b = 0; b < BarCount; ++b) {
                // Edges are spaced geometrically from 40 Hz to that top edge, so every bar spans
                // the same frequency ratio.
                const double f0 = kLowHz * std::pow(high / kLowHz, double(b) / BarCount);
                const double f1 = kLowHz * std::pow(high / kLowHz, double(b + 1) / BarCount);
                const int k0 = qBound(1, int(std::floor(f0 * FftSize / rate)), n - 1);
                // k1 is at least k0, so every bar reads at least one bin; narrow low bars can
                // share a bin with their neighbours.
                const int k1 = qBound(k0, int(std::ceil(f1 * FftSize / rate)) - 1, n - 1);
                float top = 0;
                for (int k = k0; k <= k1; ++k)
                    top = qMax(top, mags[k]);
                // The 1e-9 floor avoids log10(0). -60 dB maps to 0 and 0 dB to 1, so a magnitude
                // of 0.1 (-20 dB) gives 0.67.
                const double db = 20 * std::log10(qMax(double(top), 1e-9));
                bars[b] = float(qBound(0.0, (db - kFloorDb) / -kFloorDb, 1.0));
            }
        }
    }
    for (int b = 0; b < BarCount; ++b) {
        // A bar rises at once but drops at most 0.08 per update; its cap follows it up and drops
        // at most 0.02.
        m_bars[b] = qMax(bars[b], m_bars[b] - kBarFall);
        m_caps[b] = qMax(m_bars[b], m_caps[b] - kCapFall);
    }
}

void LevelGraphView::Draw()
{
    update();
}

void LevelGraphView::Clear()
{
    m_levels.clear();
    m_bars.fill(0.0f);
    m_caps.fill(0.0f);
    m_peakHz = 0;
    update();
}

void LevelGraphView::Release()
{
    // With no source, later Frequency updates only let the bars fall.
    m_source = nullptr;
    m_spectrum.reset();
    Clear();
}

void LevelGraphView::paintEvent(QPaintEvent *event)
{
    {
        // Scoped so this painter ends before QFrame::paintEvent opens its own on the widget.
        QPainter p(this);
        p.fillRect(rect(), platform::ColorFromValue(m_back));
        // Inset a further pixel inside the contents so drawing stays clear of the frame.
        const QRect r = contentsRect().adjusted(1, 1, -1, -1);
        if (r.width() > 0 && r.height() > 0) {
            if (m_style == Amplitude) {
                // newest on the right, two pixels a value, mirrored about the middle
                p.setPen(platform::ColorFromValue(m_fore));
                const int middle = r.top() + r.height() / 2;
                const int half = r.height() / 2;
                int x = r.right();
                // Moving two pixels per value, at most about width/2 of the newest values are
                // drawn.
                for (qsizetype i = m_levels.size() - 1; i >= 0 && x >= r.left(); --i, x -= 2) {
                    // on a decibel scale, as level meters show it: quiet passages stay visible
                    const double db = 20 * std::log10(qMax(double(m_levels[i]), 1.0) / 32767);
                    const double share = qBound(0.0, (db - kLevelFloorDb) / -kLevelFloorDb, 1.0);
                    // A zero level draws nothing and leaves a gap.
                    if (m_levels[i] > 0)
                        p.drawLine(x, middle - int(std::lround(share * half)), x,
                                   middle + int(std::lround(share * half)));
                }
            } else {
                const double w = double(r.width()) / BarCount;
                const QColor bar = platform::ColorFromValue(m_alt);
                const QColor cap = platform::ColorFromValue(m_fore);
                for (int b = 0; b < BarCount; ++b) {
                    const int left = r.left() + int(b * w);
                    // Edges come from fractional positions so rounding spreads evenly across the
                    // bars. The -1 leaves a 1 px gap, but width never drops below 1.
                    const int width = qMax(1, int((b + 1) * w) - int(b * w) - 1);
                    const int h = int(std::lround(m_bars[b] * r.height()));
                    if (h > 0)
                        p.fillRect(left, r.bottom() + 1 - h, width, h, bar);
                    // Scaling by height-1 keeps a full cap on the top row: cap 1.0 lands exactly
                    // on r.top().
                    const int capY = r.bottom() - int(std::lround(m_caps[b] * (r.height() - 1)));
                    if (m_caps[b] > 0)
                        p.fillRect(left, capY, width, 1, cap);
                }
            }
        }
    }
    QFrame::paintEvent(event); // the border
}
