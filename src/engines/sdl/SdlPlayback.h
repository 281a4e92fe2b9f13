#pragma once
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

namespace ffmpeg {
class AudioDecoder;
}

namespace sdl {

// One file playing. A thread of its own decodes the file and queues the samples on an SDL output
// device, which plays them from SDL's audio thread; the queue is kept a quarter of a second
// ahead. Positions count the samples the device has taken from the queue.
class Playback
{
public:
    // Called once, from the decoding thread, when the file has played to its end or cannot be
    // played further (never after the playback is destroyed).
    using EndHandler = std::function<void(bool failed, const QString &why)>;

    enum class StartProblem { None, Device, Thread };
    // deviceName nullptr: the default device. nullptr with the reason in *error.
    static std::unique_ptr<Playback> Start(std::unique_ptr<ffmpeg::AudioDecoder> decoder, const char *deviceName,
                                           EndHandler onEnd, QString *error, StartProblem *problem);
    // Stops the thread and closes the device.
    ~Playback();
    Playback(const Playback &) = delete;
    Playback &operator=(const Playback &) = delete;

    void SetPaused(bool paused);
    bool Paused() const;
    // Goes on from that sample (kept within the file's length when it is known).
    void Seek(qint64 sample);
    // Index of the next sample to be played, in the file's own samples.
    qint64 PlayedSample() const;
    int SampleRate() const;
    // Peak of the last `window` samples played, 0 to 1.
    float Peak(int window) const;
    // The last `count` samples played, mixed to one channel; fewer when there are not so many.
    QVector<float> Recent(int count) const;

private:
    Playback();
    void run();
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace sdl
