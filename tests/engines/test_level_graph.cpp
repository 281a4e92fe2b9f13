/*
 * Drives LevelGraphView in both of its styles. In the amplitude style each AddValue is kept as a
 * level clamped to 0..32767 in a bounded history. In the frequency style each AddValue pulls
 * samples from the installed source and transforms a block of FftSize samples into a peak
 * frequency and BarCount bar heights, which fall over later calls instead of dropping at once.
 * Draw paints the widget in its set colours, checked here through a grab of the widget.
 */
#include "engines/LevelGraphView.h"
#include "support/TestEnv.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds count samples of a sine at hz with the given amplitude and rate; the default is exactly
// one transform block.
PlayedSamples tone(int rate, double hz, double amplitude, int count = LevelGraphView::FftSize)
{
    PlayedSamples played;
    played.sampleRate = rate;
    for (int i = 0; i < count; ++i)
        played.samples << float(amplitude * std::sin(2 * M_PI * hz * i / rate));
    return played;
}

// Returns the index of the highest bar; on a tie max_element keeps the first.
int strongestBar(const LevelGraphView &graph)
{
    const QVector<float> bars = graph.Bars();
    return int(std::max_element(bars.begin(), bars.end()) - bars.begin());
}

} // namespace

TEST(LevelGraph, FrequencyGraphPeaksAtTheTone)
{
    struct Case {
        int rate;
        double hz;
    };
    LevelGraphView graph;
    graph.SetGraphStyle(LevelGraphView::Frequency);
    int lastBar = -1;
    for (const Case c : {Case{44100, 100}, Case{44100, 440}, Case{44100, 1000}, Case{44100, 5000}, Case{8000, 3000},
                         Case{22050, 7000}}) {
        SCOPED_TRACE(c.hz);
        graph.Clear();
        graph.SetSampleSource([c] { return tone(c.rate, c.hz, 0.5); });
        graph.AddValue(16384);
        // The allowed error is a quarter of one transform bin, rate / FftSize / 4, so it stays in
        // proportion at 8 and 22.05 kHz too.
        EXPECT_NEAR(graph.PeakFrequency(), c.hz, c.rate / double(LevelGraphView::FftSize) / 4);
        if (c.rate == 44100) {
            // higher tones light higher bars
            EXPECT_GT(strongestBar(graph), lastBar);
            lastBar = strongestBar(graph);
        }
    }
    // fewer samples than a block: padded, still found
    graph.SetSampleSource([] { return tone(44100, 1000, 0.5, 900); });
    graph.AddValue(1);
    EXPECT_NEAR(graph.PeakFrequency(), 1000, 30);
}

TEST(LevelGraph, SilenceAndNothingPlayingShowNoPeakAndBarsFall)
{
    LevelGraphView graph;
    graph.SetGraphStyle(LevelGraphView::Frequency);
    graph.SetSampleSource([] { return tone(44100, 1000, 0.9); });
    graph.AddValue(30000);
    const int bar = strongestBar(graph);
    const float loud = graph.Bars()[bar];
    EXPECT_GT(loud, 0.9f);
    // A full block of zeros: the transform runs but finds no peak.
    graph.SetSampleSource([] { return PlayedSamples{QVector<float>(LevelGraphView::FftSize, 0.0f), 44100}; });
    graph.AddValue(0);
    EXPECT_EQ(graph.PeakFrequency(), 0.0);
    EXPECT_LT(graph.Bars()[bar], loud); // falling, not gone at once
    EXPECT_GT(graph.Bars()[bar], 0.0f);
    for (int i = 0; i < 20; ++i)
        graph.AddValue(0);
    // After twenty more silent calls the decaying bar has reached exactly zero.
    EXPECT_EQ(graph.Bars()[bar], 0.0f);
    graph.SetSampleSource({}); // no source at all
    graph.AddValue(0);
    EXPECT_EQ(graph.PeakFrequency(), 0.0);
}

TEST(LevelGraph, AmplitudeGraphKeepsTheLevelsAndClearEmptiesIt)
{
    LevelGraphView graph;
    graph.resize(120, 24);
    EXPECT_EQ(graph.GraphStyle(), LevelGraphView::Amplitude);
    for (const qint32 v : {0, 16384, 40000, -5})
        graph.AddValue(v);
    // 40000 is clamped down to 32767 and -5 up to 0, each kept in the order given.
    EXPECT_EQ(graph.Levels(), (QVector<qint32>{0, 16384, 32767, 0}));
    for (int i = 0; i < 2000; ++i)
        graph.AddValue(i);
    // The history is bounded: 2000 more values leave at most 1000, the newest last.
    EXPECT_LE(graph.Levels().size(), 1000);
    EXPECT_EQ(graph.Levels().last(), 1999);
    graph.Clear();
    EXPECT_TRUE(graph.Levels().isEmpty());
}

TEST(LevelGraph, DrawsInItsColours)
{
    LevelGraphView graph;
    graph.resize(96, 30);
    // The colours take a 0x00BBGGRR value, so 0x000000FF is pure red.
    graph.SetBackgroundColor(0x000000FF); // red
    graph.SetForeColor(0x0000FF00);       // green
    graph.SetAltColor(0x00FF0000);        // blue
    for (int i = 0; i < 60; ++i)
        graph.AddValue(32767);
    graph.Draw();
    QImage shot = graph.grab().toImage();
    EXPECT_EQ(shot.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(graph.width() - 2, graph.height() / 2), QColor(Qt::green));

    graph.SetGraphStyle(LevelGraphView::Frequency);
    graph.SetSampleSource([] { return tone(44100, 200, 1.0); });
    graph.AddValue(32767);
    graph.Draw();
    shot = graph.grab().toImage();
    // The bars share the width less a one-pixel edge on each side; x is the middle of the
    // strongest bar, sampled just above the bottom edge.
    const double barWidth = double(graph.width() - 2) / LevelGraphView::BarCount;
    const int x = 1 + int((strongestBar(graph) + 0.5) * barWidth);
    EXPECT_EQ(shot.pixelColor(x, graph.height() - 3), QColor(Qt::blue));
    graph.Release();
    // Release zeroes every bar but keeps their count.
    EXPECT_EQ(graph.Bars(), QVector<float>(LevelGraphView::BarCount, 0.0f));
}
