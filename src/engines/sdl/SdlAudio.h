#pragma once
#include <QString>
#include <QStringList>

#include <SDL2/SDL_audio.h>

#include <atomic>
#include <functional>
#include <memory>

// What the studio components share of SDL's audio: starting the audio subsystem, the device
// lists, and a playback device fed from a pull function.
namespace sdl {

struct SdlFunctions;

// SDL's audio subsystem held for as long as this lives; the library is opened on first use (a
// machine without it gets Ok() false and a text saying so). The subsystem is counted: the first user
// starts the driver SDL_AUDIODRIVER names (or SDL's own choice), the last one stops it, so
// several components (the player, the recorder, ...) can share it. User-interface thread.
class AudioUse
{
public:
    AudioUse();
    ~AudioUse();
    AudioUse(const AudioUse &) = delete;
    AudioUse &operator=(const AudioUse &) = delete;

    bool Ok() const { return m_ok; }
    // Why the sound system could not be started, for the user.
    QString Error() const { return m_error; }

private:
    const SdlFunctions *m_sdl = nullptr;
    bool m_ok = false;
    QString m_error;
};

// Why a sound output could not start: no sound system at all, or a device that refused.
enum class OutputProblem { None, System, Device };
// What the user is told of it, in the same words by every component that makes sound: `toDo` is
// what was to be heard (play "a.wav"), `why` the reason.
QString OutputProblemText(OutputProblem problem, const QString &toDo, const QString &why);
// The same of a sound input: `toDo` is what was to be recorded (record "take.wav").
QString InputProblemText(OutputProblem problem, const QString &toDo, const QString &why);

// Shows the user why a start that returned code failed: keptText when it was kept with that code,
// else otherwise (whose %1 is the code). Nothing for code 0.
void ReportStartError(qint32 code, qint32 keptCode, const QString &keptText, const QString &otherwise);

// The names of the playback (capture false) or recording (capture true) devices, in SDL's order.
QStringList DeviceNames(bool capture);
// The channels a device offers, 0 when the driver does not say.
int DeviceChannels(int index, bool capture);

// One playback device. The pull function runs on SDL's audio thread: it fills the buffer and
// returns the bytes it filled; fewer than asked means the end, after which the rest of that
// buffer and everything later is silence and onEnd runs (once, on the audio thread).
class PcmOutput
{
public:
    using Pull = std::function<int(quint8 *buffer, int bytes)>;

    PcmOutput() = default;
    ~PcmOutput();
    PcmOutput(const PcmOutput &) = delete;
    PcmOutput &operator=(const PcmOutput &) = delete;

    // Opens the device of that name (the default device when empty or unknown) paused, in exactly
    // the given shape (SDL converts for the device). False with the reason and what refused.
    bool Open(const QString &device, int rate, int channels, SDL_AudioFormat format, int bufferFrames, Pull pull,
              std::function<void()> onEnd, QString *error, OutputProblem *problem = nullptr);
    bool IsOpen() const { return m_device != 0; }
    void SetPaused(bool paused);
    bool Paused() const { return m_paused; }
    // Frames handed to the device so far.
    qint64 FramesOut() const { return m_frames.load(); }
    bool Ended() const { return m_ended.load(); }
    // Stops the device; no pull runs after this returns. Call whatever the pull waits on first.
    void Close();

private:
    static void SDLCALL callback(void *self, Uint8 *stream, int len);

    std::unique_ptr<AudioUse> m_audio;
    SDL_AudioDeviceID m_device = 0;
    int m_frameBytes = 1;
    Uint8 m_silence = 0;
    bool m_paused = true;
    Pull m_pull;
    std::function<void()> m_onEnd;
    std::atomic<qint64> m_frames{0};
    std::atomic<bool> m_ended{false};
};

} // namespace sdl
