#pragma once
#include "engines/PlayerEngine.h"

#include <QFrame>
#include <QVector>

#include <functional>
#include <memory>

namespace ffmpeg {
class Spectrum;
}

// The level display of the player. Style 0 (amplitude) scrolls the levels it is given; style 1
// (frequency) shows the spectrum of the samples playing, taken from its sample source whenever a
// value is added. Colours are 32-bit values (red in the low byte).
class LevelGraphView : public QFrame
{
    Q_OBJECT
public:
    enum Style { Amplitude = 0, Frequency = 1 };
    // Samples in one spectrum.
    static constexpr int FftSize = 2048;
    // Bars of the frequency graph, on a logarithmic scale from 40 Hz.
    static constexpr int BarCount = 24;

    explicit LevelGraphView(QWidget *parent = nullptr);
    ~LevelGraphView() override;

    qint32 GraphStyle() const { return m_style; }
    void SetGraphStyle(qint32 style);
    qint32 BackgroundColor() const { return m_back; }
    void SetBackgroundColor(qint32 value);
    qint32 ForeColor() const { return m_fore; }
    void SetForeColor(qint32 value);
    qint32 AltColor() const { return m_alt; }
    void SetAltColor(qint32 value);
    // 0 no border, 1 a thin line
    void SetBorderStyle(qint32 border);

    // Where the frequency graph reads the samples that are playing.
    void SetSampleSource(std::function<PlayedSamples()> source);

    // One level sample (0 to 32767).
    void AddValue(qint32 value);
    // Shows what was added since the last Draw.
    void Draw();
    // Empties the display.
    void Clear();
    // Lets go of the sample source and the transform.
    void Release();

    // What the graph holds: the levels, oldest first; the bars (0 to 1); the frequency of the
    // strongest part of the last spectrum in Hz (0 when it had none).
    QVector<qint32> Levels() const { return m_levels; }
    QVector<float> Bars() const { return m_bars; }
    double PeakFrequency() const { return m_peakHz; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void takeSpectrum();

    qint32 m_style = Amplitude;
    qint32 m_back = 0;
    qint32 m_fore = 0x00C000;
    qint32 m_alt = 0xFFFFFF;
    QVector<qint32> m_levels;
    QVector<float> m_bars;
    QVector<float> m_caps; // peak marks over the bars, falling slowly
    double m_peakHz = 0;
    std::function<PlayedSamples()> m_source;
    std::unique_ptr<ffmpeg::Spectrum> m_spectrum;
};
