/*
 * Keeps a per-channel minimum and maximum for each bucket of frames, stored as 16-bit values in
 * one interleaved array. Reset chooses the bucket length from the expected length, and Add folds
 * frames into the open bucket, closing it when full. closeBucket merges neighbouring buckets once
 * the store reaches m_maxValues at an even bucket count. Columns reads buckets back for a range of
 * frames. Every public call takes m_mutex.
 */
#include "engines/sdl/WaveformPeaks.h"

#include <algorithm>
#include <cmath>

namespace {

qint16 toStored(float v)
{
    // 0.5 gives 16384, since 16383.5 rounds away from zero.
    return qint16(std::lround(qBound(-1.0f, v, 1.0f) * 32767.0f));
}

} // namespace

void WaveformPeaks::Reset(int channels, qint64 expectedFrames)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_channels = qMax(1, channels);
    m_bucketFrames = kMinBucketFrames;
    const qint64 maxBuckets = qMax<qint64>(1, m_maxValues / m_channels);
    // Doubles until the expected file fits. With 2 channels the default allows 1048576 buckets:
    // 600000000 frames give 2343750 buckets of 256, 1171875 of 512 and 585937 of 1024, so buckets
    // of 1024 frames are used.
    while (expectedFrames > 0 && expectedFrames / m_bucketFrames >= maxBuckets)
        m_bucketFrames *= 2;
    m_frames = 0;
    m_values.clear();
    m_values.shrink_to_fit();
    // Low starts at 1 and high at -1, so the first sample within [-1, 1] replaces both.
    m_low.assign(size_t(m_channels), 1.0f);
    m_high.assign(size_t(m_channels), -1.0f);
    m_inBucket = 0;
}

void WaveformPeaks::Add(const float *samples, int frames)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int i = 0; i < frames; ++i) {
        const float *frame = samples + size_t(i) * size_t(m_channels);
        for (int c = 0; c < m_channels; ++c) {
            m_low[size_t(c)] = std::min(m_low[size_t(c)], frame[c]);
            m_high[size_t(c)] = std::max(m_high[size_t(c)], frame[c]);
        }
        ++m_frames;
        if (++m_inBucket == m_bucketFrames)
            closeBucket();
    }
}

void WaveformPeaks::Finish()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_inBucket > 0)
        closeBucket();
}

void WaveformPeaks::closeBucket()
{
    for (int c = 0; c < m_channels; ++c) {
        m_values.push_back(toStored(m_low[size_t(c)]));
        m_values.push_back(toStored(m_high[size_t(c)]));
        m_low[size_t(c)] = 1.0f;
        m_high[size_t(c)] = -1.0f;
    }
    m_inBucket = 0;
    // Merged at an even count, so every longer bucket starts where it should.
    const qint64 buckets = qint64(m_values.size()) / (2 * m_channels);
    if (buckets * m_channels >= m_maxValues && buckets % 2 == 0)
        mergePairs();
}

void WaveformPeaks::mergePairs()
{
    const size_t stride = size_t(m_channels) * 2;
    const size_t buckets = m_values.size() / stride;
    size_t out = 0;
    // Works in place: pair b, b+1 goes to slot b/2, never past what is still to be read, and a
    // last unpaired bucket is copied alone. For example, 4 buckets of 256 frames become 2 of 512.
    for (size_t b = 0; b < buckets; b += 2, ++out) {
        for (size_t c = 0; c < size_t(m_channels); ++c) {
            qint16 low = m_values[b * stride + c * 2];
            qint16 high = m_values[b * stride + c * 2 + 1];
            if (b + 1 < buckets) {
                low = std::min(low, m_values[(b + 1) * stride + c * 2]);
                high = std::max(high, m_values[(b + 1) * stride + c * 2 + 1]);
            }
            m_values[out * stride + c * 2] = low;
            m_values[out * stride + c * 2 + 1] = high;
        }
    }
    m_values.resize(out * stride);
    m_bucketFrames *= 2;
}

qint64 WaveformPeaks::Frames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

qint64 WaveformPeaks::BucketFrames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bucketFrames;
}

qint64 WaveformPeaks::Buckets() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return qint64(m_values.size()) / (2 * m_channels);
}

int WaveformPeaks::Channels() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_channels;
}

int WaveformPeaks::Columns(int channel, double start, double perColumn, int columns, float *lows, float *highs) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (channel < 0 || channel >= m_channels || perColumn <= 0)
        return 0;
    const size_t stride = size_t(m_channels) * 2;
    const qint64 buckets = qint64(m_values.size() / stride);
    int valid = 0;
    for (int x = 0; x < columns; ++x) {
        // Column bounds become bucket indices. With perColumn 100 and buckets of 256, column 0
        // covers frames 0 to 100, i.e. bucket 0 to 0, which is widened to one bucket; column 3,
        // frames 300 to 400, takes bucket 1.
        const qint64 from = qint64(std::floor(start + x * perColumn)) / m_bucketFrames;
        qint64 to = qint64(std::ceil(start + (x + 1) * perColumn)) / m_bucketFrames; // exclusive, at least one
        if (to <= from)
            to = from + 1;
        // from only grows with x, so the first column past the buckets read ends the rest.
        if (from >= buckets)
            break;
        qint16 low = 32767, high = -32767;
        for (qint64 b = from; b < std::min(to, buckets); ++b) {
            low = std::min(low, m_values[size_t(b) * stride + size_t(channel) * 2]);
            high = std::max(high, m_values[size_t(b) * stride + size_t(channel) * 2 + 1]);
        }
        lows[x] = low / 32767.0f;
        highs[x] = high / 32767.0f;
        valid = x + 1;
    }
    return valid;
}
