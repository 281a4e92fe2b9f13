#pragma once
#include <QtGlobal>

#include <mutex>
#include <vector>

// The loudest and softest sample of each run of frames ("bucket"), per channel: what a waveform
// view draws. One thread adds frames while others read. The store never holds more than
// maxValues buckets × channels: a file longer than its first guess makes the buckets twice as
// long (neighbours merged), so memory stays bounded for any length.
class WaveformPeaks
{
public:
    static constexpr qint64 kMinBucketFrames = 256;
    static constexpr qint64 kMaxValues = qint64(1) << 21;

    explicit WaveformPeaks(qint64 maxValues = kMaxValues) : m_maxValues(qMax<qint64>(2, maxValues)) {}

    // Starts over for a file of about expectedFrames frames (-1: unknown).
    void Reset(int channels, qint64 expectedFrames);
    // Interleaved float samples within [-1, 1].
    void Add(const float *samples, int frames);
    // The last, partly filled bucket counts too.
    void Finish();

    qint64 Frames() const;
    qint64 BucketFrames() const;
    qint64 Buckets() const;
    int Channels() const;

    // The lowest and highest sample of one channel in each of `columns` columns, column x
    // covering frames [start + x * perColumn, start + (x + 1) * perColumn). Returns how many
    // leading columns lie in what was read so far.
    int Columns(int channel, double start, double perColumn, int columns, float *lows, float *highs) const;

private:
    void closeBucket();
    void mergePairs();

    const qint64 m_maxValues;
    mutable std::mutex m_mutex;
    int m_channels = 0;
    qint64 m_bucketFrames = kMinBucketFrames;
    qint64 m_frames = 0;              // frames added
    std::vector<qint16> m_values;     // per bucket, per channel: low, high
    std::vector<float> m_low, m_high; // the bucket being filled
    qint64 m_inBucket = 0;
};
