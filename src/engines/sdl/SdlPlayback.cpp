/*
 * Plays a decoded audio file through an SDL audio device. Start opens the device with a fixed
 * sample shape and starts a worker thread that decodes, resamples and queues samples a little
 * ahead of the device. The worker and the callers share the state in Impl under one mutex: the
 * seek generation, the hold flag, the queue counters and a ring of recently queued samples. Seek
 * clears the device queue and bumps the generation; the worker sees this, seeks the decoder and
 * drops samples before the target. The device stays paused until the queue reaches the prefill
 * amount, and the end handler is called from the worker thread.
 */
#include "engines/sdl/SdlPlayback.h"
#include "engines/ffmpeg/Av.h"

#include "engines/TimeText.h"
#include "engines/ffmpeg/AudioDecoder.h"

#include "engines/sdl/SdlLibrary.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

namespace sdl {

namespace {

using namespace std::chrono_literals;

// The device plays mono and stereo as they are; more channels are mixed down to stereo.
constexpr int kMaxDeviceChannels = 2;

// Largest power of two not above v, and 1 for v of 1 or less; for example 48000 / 40 = 1200 gives
// 1024.
int floorPowerOfTwo(int v)
{
    int p = 1;
    while (p * 2 <= v)
        p *= 2;
    return p;
}

// Formats that lose nothing as 16-bit integers; any other decoder format is played as 32-bit
// float.
bool isIntegerUpTo16Bits(AVSampleFormat f)
{
    return f == AV_SAMPLE_FMT_U8 || f == AV_SAMPLE_FMT_U8P || f == AV_SAMPLE_FMT_S16 || f == AV_SAMPLE_FMT_S16P;
}

// Whole seconds of a sample count, capped at INT32_MAX, and 0 while the rate is unknown.
QString timeText(qint64 samples, int rate)
{
    return engines::HoursMinutesSeconds(rate > 0 ? qint32(qMin<qint64>(samples / rate, INT32_MAX)) : 0);
}

} // namespace

struct Playback::Impl {
    std::unique_ptr<ffmpeg::AudioDecoder> decoder;
    EndHandler onEnd;
    SDL_AudioDeviceID device = 0;
    int rate = 0;
    int channels = 0;
    bool isFloat = false;
    // Bytes of one queued frame: channels times 4 for float, or times 2 for 16-bit integers.
    int frameBytes = 0;
    // Device buffer size in frames; it also sets how long the worker waits at the end for the last
    // buffer to drain.
    int bufferFrames = 0;
    quint32 highWater = 0; // bytes kept queued ahead of the device
    quint32 prefill = 0;   // bytes queued before the device starts (or starts again after a seek)
    qint64 length = -1;    // samples, -1 unknown
    std::thread worker;

    // Guards the fields below and the SDL queue calls whose byte counts must agree with
    // queuedFrames.
    mutable std::mutex m;
    std::condition_variable cv;
    bool stop = false;
    bool userPaused = false;
    bool holding = true; // the device waits for the queue to fill
    // Bumped by each Seek; the worker keeps its own copy and treats any difference as a pending
    // seek and any samples it is holding as stale.
    quint64 seekGen = 0;
    qint64 seekTarget = 0;
    qint64 base = 0;         // index of the first sample queued since the start or the last seek
    qint64 queuedFrames = 0; // frames queued since then
    // The samples queued lately, by index modulo the ring's size: the mono mix and the peak of
    // the channels. Valid for indexes in [ringFrom, ringEnd).
    std::vector<float> mix, peak;
    qint64 ringFrom = 0;
    qint64 ringEnd = 0;

    ~Impl()
    {
        if (device)
            sdl::Api().SDL_CloseAudioDevice(device);
    }

    // Frames still waiting in SDL's queue have not been heard yet, so played = base + queued −
    // waiting. For example, base 1000, 8000 queued and 3000 waiting gives 6000. The caller must
    // hold m.
    qint64 playedLocked() const
    {
        const qint64 waiting = qint64(sdl::Api().SDL_GetQueuedAudioSize(device)) / frameBytes;
        return base + qMax<qint64>(0, queuedFrames - waiting);
    }

    // The range of the ring's samples among the last `count` played.
    void recentRange(int count, qint64 *from, qint64 *to) const
    {
        // Clips to the ring: `to` stops at what was written, and `from` is no earlier than the
        // run's start or the oldest entry not yet overwritten. With a size of 32768 and ringEnd
        // 40000, `from` is at least 7232.
        const qint64 played = playedLocked();
        const qint64 size = qint64(mix.size());
        *to = qMin(played, ringEnd);
        *from = std::max({played - count, ringFrom, ringEnd - size});
    }

    // Leaves the hold only once. If the user has paused, the device stays paused, and SetPaused
    // later resumes it directly because holding is now false.
    void releaseHoldLocked()
    {
        if (!holding)
            return;
        holding = false;
        if (!userPaused)
            sdl::Api().SDL_PauseAudioDevice(device, 0);
    }

    // Stores each frame as a mono average and an absolute peak, with int16 scaled by 1/32768 to
    // ±1. Writes wrap modulo the ring size, and ringFrom moves up so that at most size entries
    // count as valid.
    void remember(const uint8_t *data, int frames, qint64 index)
    {
        const qint64 size = qint64(mix.size());
        for (int i = 0; i < frames; ++i) {
            float sum = 0, top = 0;
            for (int c = 0; c < channels; ++c) {
                const int k = i * channels + c;
                const float v = isFloat ? reinterpret_cast<const float *>(data)[k]
                                        : reinterpret_cast<const int16_t *>(data)[k] / 32768.0f;
                sum += v;
                top = qMax(top, v < 0 ? -v : v);
            }
            const size_t at = size_t((index + i) % size);
            mix[at] = sum / channels;
            peak[at] = top;
        }
        ringEnd = index + frames;
        ringFrom = qMax(ringFrom, ringEnd - size);
    }
};

Playback::Playback() : d(std::make_unique<Impl>())
{
}

// Sets stop under the lock and wakes the worker. The worker then returns without calling the end
// handler, and the join ensures it is gone before Impl closes the device.
Playback::~Playback()
{
    {
        std::lock_guard lock(d->m);
        d->stop = true;
    }
    d->cv.notify_all();
    if (d->worker.joinable())
        d->worker.join();
}

std::unique_ptr<Playback> Playback::Start(std::unique_ptr<ffmpeg::AudioDecoder> decoder, const char *deviceName,
                                          EndHandler onEnd, QString *error, StartProblem *problem)
{
    std::unique_ptr<Playback> playback(new Playback());
    Impl &p = *playback->d;
    p.rate = decoder->SampleRate();
    // Stereo at most; the resampler mixes more channels down.
    p.channels = qMin(decoder->Channels(), kMaxDeviceChannels);
    p.isFloat = !isIntegerUpTo16Bits(decoder->SampleFormat());
    p.frameBytes = p.channels * (p.isFloat ? 4 : 2);
    // about 25 ms a buffer: the position and the level graphs follow closely
    p.bufferFrames = qBound(256, floorPowerOfTwo(p.rate / 40), 8192);
    p.length = decoder->DurationSamples();
    p.onEnd = std::move(onEnd);
    p.decoder = std::move(decoder);

    SDL_AudioSpec want{};
    want.freq = p.rate;
    want.format = p.isFloat ? AUDIO_F32SYS : AUDIO_S16SYS;
    want.channels = Uint8(p.channels);
    want.samples = Uint16(p.bufferFrames);
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts for the device, so the queue always takes this shape.
    p.device = sdl::Api().SDL_OpenAudioDevice(deviceName, 0, &want, &have, 0);
    if (!p.device) {
        *error = QString::fromUtf8(sdl::Api().SDL_GetError());
        *problem = StartProblem::Device;
        return nullptr;
    }
    // The larger of a quarter second or two buffers. At 48000 Hz stereo float this is 12000
    // frames, so highWater is 96000 bytes and prefill is 48000 bytes.
    const quint32 aheadFrames = quint32(qMax(p.rate / 4, 2 * p.bufferFrames));
    p.highWater = aheadFrames * quint32(p.frameBytes);
    p.prefill = p.highWater / 2;
    // Four times the power of two below the look-ahead, for example 8192 × 4 = 32768 frames, so
    // the ring outlasts what is queued.
    const size_t ring = size_t(floorPowerOfTwo(int(aheadFrames)) * 4);
    p.mix.assign(ring, 0.0f);
    p.peak.assign(ring, 0.0f);
    try {
        // The worker runs on the Playback it is given; Playback's destructor joins it.
        p.worker = std::thread([raw = playback.get()] { raw->run(); });
    } catch (const std::system_error &) {
        *error = QStringLiteral("The player could not start.");
        *problem = StartProblem::Thread;
        return nullptr;
    }
    *problem = StartProblem::None;
    return playback;
}

void Playback::run()
{
    Impl &p = *d;
    AVFrame *frame = ::ffmpeg::Av().av_frame_alloc();
    SwrContext *swr = nullptr;
    // Frees the resampler and the frame on each path out of the worker.
    const auto cleanup = [&] {
        ::ffmpeg::Av().swr_free(&swr);
        ::ffmpeg::Av().av_frame_free(&frame);
    };
    // The input shape the current resampler was built for; resetting it forces a rebuild.
    struct InputShape {
        int format = -1, rate = 0, channels = 0;
    } shape;
    const AVSampleFormat outFormat = p.isFloat ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
    AVChannelLayout outLayout{};
    ::ffmpeg::Av().av_channel_layout_default(&outLayout, p.channels);

    std::vector<uint8_t> out;
    // The last seek generation acted on; it starts at 0, which matches the initial seekGen.
    quint64 gen = 0;
    qint64 dropBefore = 0;  // samples before this index are not played (after a seek)
    qint64 writeIndex = -1; // index of the next sample queued; -1 until a frame gives it
    bool decodedAll = false;
    QString failure;
    // The damage count before playback, so that only damage met while playing counts.
    const int damagedAtStart = p.decoder->DamagedPackets();

    // Queues converted samples; false when the device refused them.
    const auto queue = [&](int frames) {
        // Returns true without queuing when there is nothing to queue or a seek has arrived.
        if (frames <= 0)
            return true;
        std::lock_guard lock(p.m);
        if (p.seekGen != gen)
            return true; // a seek came meanwhile: these samples are stale
        // The first queue after a start or a seek sets base and the ring start from the decoded
        // position, which can lie past the seek target.
        if (p.queuedFrames == 0) {
            p.base = writeIndex;
            p.ringFrom = p.ringEnd = writeIndex;
        }
        if (sdl::Api().SDL_QueueAudio(p.device, out.data(), Uint32(frames) * Uint32(p.frameBytes)) != 0) {
            failure = QStringLiteral("The sound output failed: %1").arg(QString::fromUtf8(sdl::Api().SDL_GetError()));
            return false;
        }
        p.queuedFrames += frames;
        p.remember(out.data(), frames, writeIndex);
        writeIndex += frames;
        // The device starts only once prefill bytes are waiting, so playback begins without a gap.
        if (sdl::Api().SDL_GetQueuedAudioSize(p.device) >= p.prefill)
            p.releaseHoldLocked();
        return true;
    };
    // Returns the frames converted into `out`, or 0; passing in as nullptr with a count of 0
    // drains what the resampler holds.
    const auto convert = [&](const uint8_t *const *in, int count) {
        const int capacity = ::ffmpeg::Av().swr_get_out_samples(swr, count);
        if (capacity <= 0)
            return 0;
        out.resize(size_t(capacity) * size_t(p.frameBytes));
        uint8_t *outPlanes[1] = {out.data()};
        const int got =
            qMax(0, ::ffmpeg::Av().swr_convert(swr, outPlanes, capacity, const_cast<const uint8_t **>(in), count));
        // the decoder leaves float sound room past full scale for the fold: clipped after it
        ffmpeg::SanitizeSamples(outPlanes, p.channels, got, outFormat);
        return got;
    };

    for (;;) {
        bool seekNow = false;
        qint64 target = 0;
        {
            std::unique_lock lock(p.m);
            // Polls every 10 ms, because SDL drains its queue on its own thread without notice.
            // The loop leaves on stop or seek, when the queue drops below highWater, or, once
            // decoding is done, when the queue is empty.
            for (;;) {
                if (p.stop) {
                    cleanup();
                    return;
                }
                if (p.seekGen != gen)
                    break;
                const quint32 queued = sdl::Api().SDL_GetQueuedAudioSize(p.device);
                if (decodedAll ? queued == 0 : queued < p.highWater)
                    break;
                p.cv.wait_for(lock, 10ms);
            }
            if (p.seekGen != gen) {
                gen = p.seekGen;
                target = p.seekTarget;
                seekNow = true;
            }
        }
        if (seekNow) {
            p.decoder->Seek(target);
            ::ffmpeg::Av().swr_free(&swr); // whatever it still holds belongs before the seek
            shape = InputShape();
            dropBefore = target;
            // -1 so that the next kept frame's position sets the index again.
            writeIndex = -1;
            decodedAll = false;
            failure.clear();
            continue;
        }
        if (decodedAll) {
            // The queue is empty: let the device's last buffer go out, then the playback ends.
            std::unique_lock lock(p.m);
            // One buffer's duration plus 1 ms; 1024 frames at 48000 Hz give 22 ms. A stop or seek
            // during this wait goes back round the loop.
            const auto last = std::chrono::milliseconds(1000LL * p.bufferFrames / qMax(p.rate, 1) + 1);
            if (p.cv.wait_for(lock, last, [&] { return p.stop || p.seekGen != gen; }))
                continue;
            lock.unlock();
            cleanup();
            p.onEnd(!failure.isEmpty(), failure);
            return;
        }

        qint64 first = 0;
        // `first` receives the index of the frame's first sample; a result of 0 or less means the
        // end or an error.
        const int got = p.decoder->Next(frame, &first);
        if (got <= 0) {
            if (swr && writeIndex >= 0)
                queue(convert(nullptr, 0)); // what the resampler still holds
            if (failure.isEmpty() && got < 0) {
                failure = QStringLiteral("The file cannot be decoded beyond %1.")
                              .arg(timeText(qMax<qint64>(writeIndex, 0), p.rate));
            } else if (failure.isEmpty() && p.decoder->DamagedPackets() > damagedAtStart && p.length > 0
                       && writeIndex >= 0) {
                // Damaged packets were skipped and the audio falls short of the file's length:
                // the rest of the file cannot be decoded.
                const qint64 tolerance = qMax<qint64>(p.rate / 2, p.length / 50);
                // The allowance is the larger of half a second or 2% of the length. A 10-minute
                // file at 48000 Hz may fall short by 576000 samples (12 s) before it is reported.
                if (writeIndex < p.length - tolerance)
                    failure = QStringLiteral("The file is damaged: it ends at %1 of %2.")
                                  .arg(timeText(writeIndex, p.rate), timeText(p.length, p.rate));
            }
            decodedAll = true;
            std::lock_guard lock(p.m);
            p.releaseHoldLocked();
            continue;
        }
        int skip = 0;
        // Frames entirely before the seek target are dropped; a straddling frame is cut. For
        // example, first 4608 with 1152 samples and a target of 5000 gives a skip of 392.
        if (first < dropBefore) {
            if (first + frame->nb_samples <= dropBefore) {
                ::ffmpeg::Av().av_frame_unref(frame);
                continue;
            }
            skip = int(dropBefore - first);
        }
        if (writeIndex < 0)
            writeIndex = first + skip;
        const auto format = AVSampleFormat(frame->format);
        const int inChannels = frame->ch_layout.nb_channels;
        // Rebuilds the resampler whenever the decoder's format, rate or channel count changes.
        if (!swr || shape.format != frame->format || shape.rate != frame->sample_rate || shape.channels != inChannels) {
            ::ffmpeg::Av().swr_free(&swr);
            AVChannelLayout inLayout{};
            // An unspecified or invalid layout is replaced by the default layout for the channel
            // count.
            if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC
                || !::ffmpeg::Av().av_channel_layout_check(&frame->ch_layout))
                ::ffmpeg::Av().av_channel_layout_default(&inLayout, inChannels);
            else
                ::ffmpeg::Av().av_channel_layout_copy(&inLayout, &frame->ch_layout);
            const int made =
                ffmpeg::NewResampler(&swr, outLayout, outFormat, p.rate, inLayout, format, frame->sample_rate);
            ::ffmpeg::Av().av_channel_layout_uninit(&inLayout);
            // Stops decoding; what is already queued still plays out before the end handler
            // reports the failure.
            if (made < 0) {
                ::ffmpeg::Av().av_frame_unref(frame);
                failure = QStringLiteral("The sound of the file cannot be played beyond %1.")
                              .arg(timeText(writeIndex, p.rate));
                decodedAll = true;
                std::lock_guard lock(p.m);
                p.releaseHoldLocked();
                continue;
            }
            shape = InputShape{frame->format, frame->sample_rate, inChannels};
        }
        const int bytesPerSample = ::ffmpeg::Av().av_get_bytes_per_sample(format);
        const bool planar = ::ffmpeg::Av().av_sample_fmt_is_planar(format);
        // Planar input has one pointer per channel, each advanced by `skip` samples; interleaved
        // input has a single pointer advanced by `skip` whole frames.
        std::vector<const uint8_t *> in(size_t(planar ? inChannels : 1));
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = frame->extended_data[i] + size_t(skip) * size_t(bytesPerSample) * size_t(planar ? 1 : inChannels);
        const int frames = convert(in.data(), frame->nb_samples - skip);
        ::ffmpeg::Av().av_frame_unref(frame);
        if (!queue(frames)) {
            decodedAll = true;
            std::lock_guard lock(p.m);
            p.releaseHoldLocked();
        }
    }
}

// While holding, only the wish is recorded; releaseHoldLocked honours it when the queue is filled.
void Playback::SetPaused(bool paused)
{
    std::lock_guard lock(d->m);
    d->userPaused = paused;
    if (!d->holding)
        sdl::Api().SDL_PauseAudioDevice(d->device, paused ? 1 : 0);
}

bool Playback::Paused() const
{
    std::lock_guard lock(d->m);
    return d->userPaused;
}

// Clamped to [0, length] when the length is known.
void Playback::Seek(qint64 sample)
{
    sample = qMax<qint64>(sample, 0);
    if (d->length > 0)
        sample = qMin(sample, d->length);
    {
        // Pausing, clearing and re-arming the hold under the lock means the worker cannot queue
        // samples from the old place in between.
        std::lock_guard lock(d->m);
        // the device waits while the queue fills from the new place
        sdl::Api().SDL_PauseAudioDevice(d->device, 1);
        sdl::Api().SDL_ClearQueuedAudio(d->device);
        d->holding = true;
        d->base = sample;
        d->queuedFrames = 0;
        d->ringFrom = d->ringEnd = sample;
        d->seekTarget = sample;
        ++d->seekGen;
    }
    d->cv.notify_all();
}

qint64 Playback::PlayedSample() const
{
    std::lock_guard lock(d->m);
    return d->playedLocked();
}

int Playback::SampleRate() const
{
    return d->rate;
}

// The highest channel peak among the last `window` played frames, or 0 when the ring holds none of
// them.
float Playback::Peak(int window) const
{
    std::lock_guard lock(d->m);
    qint64 from = 0, to = 0;
    d->recentRange(window, &from, &to);
    const qint64 size = qint64(d->peak.size());
    float top = 0;
    for (qint64 i = from; i < to; ++i)
        top = qMax(top, d->peak[size_t(i % size)]);
    return top;
}

// The mono mix of at most `count` recently played frames. The result may be shorter or empty, for
// example just after a seek.
QVector<float> Playback::Recent(int count) const
{
    std::lock_guard lock(d->m);
    qint64 from = 0, to = 0;
    d->recentRange(count, &from, &to);
    const qint64 size = qint64(d->mix.size());
    QVector<float> samples;
    if (to > from) {
        samples.reserve(qsizetype(to - from));
        for (qint64 i = from; i < to; ++i)
            samples.append(d->mix[size_t(i % size)]);
    }
    return samples;
}

} // namespace sdl
