/*
 * Implements the SDL audio pieces the components share. AudioUse keeps SDL's audio subsystem
 * started for as long as it lives. The text helpers word output and input failures. The device
 * queries each hold an AudioUse only while they ask SDL. PcmOutput opens one playback device whose
 * SDL callback pulls bytes from the caller's function, and it keeps its own AudioUse from Open
 * until Close, so the subsystem stays up while the device plays.
 */
#include "engines/sdl/SdlAudio.h"

#include "engines/sdl/SdlLibrary.h"
#include "platform/MsgBox.h"

#include <cstring>

namespace sdl {

AudioUse::AudioUse()
{
    // Sdl() gives the loaded library's functions, or null when the library cannot be loaded; then
    // nothing is started and Ok stays false.
    m_sdl = Sdl();
    if (!m_sdl) {
        m_error = QStringLiteral("No sound system can be opened: the library %1 is not installed.")
                      .arg(QLatin1String(SdlLibrary().FileName()));
        return;
    }
    // Only a successful start sets m_ok, which the destructor checks, so it quits only a subsystem
    // this object started.
    m_ok = InitAudio(*m_sdl) == 0;
    if (!m_ok)
        m_error = QStringLiteral("No sound system can be opened: %1").arg(QString::fromUtf8(m_sdl->SDL_GetError()));
}

AudioUse::~AudioUse()
{
    if (m_ok)
        m_sdl->SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

QString OutputProblemText(OutputProblem problem, const QString &toDo, const QString &why)
{
    // OutputProblem::System gets the "no sound output" wording; Device and None get the "cannot be
    // opened" one.
    const QString text = problem == OutputProblem::System ? QStringLiteral("There is no sound output to %1 on.")
                                                          : QStringLiteral("The sound output cannot be opened to %1.");
    return text.arg(toDo) + QStringLiteral("\r\n\r\n") + why;
}

QString InputProblemText(OutputProblem problem, const QString &toDo, const QString &why)
{
    const QString text = problem == OutputProblem::System ? QStringLiteral("There is no sound input to %1 from.")
                                                          : QStringLiteral("The sound input cannot be opened to %1.");
    return text.arg(toDo) + QStringLiteral("\r\n\r\n") + why;
}

void ReportStartError(qint32 code, qint32 keptCode, const QString &keptText, const QString &otherwise)
{
    if (code == 0)
        return;
    // Only a code equal to keptCode that has a kept text shows that text; any other nonzero code
    // fills the %1 of otherwise.
    MsgBox(code == keptCode && !keptText.isEmpty() ? keptText : otherwise.arg(code), vbOKOnly | vbExclamation);
}

QStringList DeviceNames(bool capture)
{
    QStringList names;
    // SDL lists devices only while the audio subsystem is up; this AudioUse holds it for the
    // query, and the list stays empty when it cannot start.
    const AudioUse audio;
    if (!audio.Ok())
        return names;
    const int count = Api().SDL_GetNumAudioDevices(capture ? 1 : 0);
    for (int i = 0; i < count; ++i) {
        const char *name = Api().SDL_GetAudioDeviceName(i, capture ? 1 : 0);
        // A null name is kept as an empty entry, so list positions stay equal to SDL's device
        // indexes.
        names << QString::fromUtf8(name ? name : "");
    }
    return names;
}

int DeviceChannels(int index, bool capture)
{
    SDL_AudioSpec spec{};
    const AudioUse audio;
    if (!audio.Ok() || Api().SDL_GetAudioDeviceSpec(index, capture ? 1 : 0, &spec) != 0)
        return 0;
    return spec.channels;
}

PcmOutput::~PcmOutput()
{
    Close();
}

bool PcmOutput::Open(const QString &device, int rate, int channels, SDL_AudioFormat format, int bufferFrames, Pull pull,
                     std::function<void()> onEnd, QString *error, OutputProblem *problem)
{
    Close();
    const auto refuse = [error, problem](OutputProblem what, const QString &why) {
        if (error)
            *error = why;
        if (problem)
            *problem = what;
        return false;
    };
    m_audio = std::make_unique<AudioUse>();
    if (!m_audio->Ok()) {
        const QString why = m_audio->Error();
        m_audio.reset();
        return refuse(OutputProblem::System, why);
    }
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = format;
    want.channels = Uint8(channels);
    // The buffer size asked of SDL is clamped to 256..16384 frames, so a request of 100 becomes
    // 256.
    want.samples = Uint16(qBound(256, bufferFrames, 16384));
    want.callback = &PcmOutput::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The pull, the end handler and the counters are set before the device opens, since its
    // callback reads them; SDL opens a device paused, so no pull runs until SetPaused(false).
    m_pull = std::move(pull);
    m_onEnd = std::move(onEnd);
    m_frames = 0;
    m_ended = false;
    m_paused = true;
    const QByteArray name = device.toUtf8();
    // A named device is used only when it is in the current playback list; an empty or unknown
    // name opens SDL's default device (null name).
    if (!device.isEmpty() && DeviceNames(false).contains(device))
        m_device = Api().SDL_OpenAudioDevice(name.constData(), 0, &want, &have, 0);
    else
        m_device = Api().SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_device == 0) {
        const QString why = QString::fromUtf8(Api().SDL_GetError());
        m_pull = nullptr;
        m_onEnd = nullptr;
        m_audio.reset();
        return refuse(OutputProblem::Device, why);
    }
    // No changes are allowed (0) when opening, so the callback sees want's shape: 2 channels of 16
    // bits give 4 bytes a frame. The value is at least 1, because the callback divides by it.
    m_frameBytes = qMax(1, channels * int(SDL_AUDIO_BITSIZE(format)) / 8);
    // The silence byte SDL reports for the format, used to pad short pulls.
    m_silence = have.silence;
    if (problem)
        *problem = OutputProblem::None;
    return true;
}

void PcmOutput::SetPaused(bool paused)
{
    if (m_device == 0)
        return;
    m_paused = paused;
    Api().SDL_PauseAudioDevice(m_device, paused ? 1 : 0);
}

void PcmOutput::Close()
{
    // The device is closed before the pull and end handler are cleared, as the header promises
    // that no pull runs after Close returns.
    if (m_device != 0)
        Api().SDL_CloseAudioDevice(m_device);
    m_device = 0;
    m_paused = true;
    m_pull = nullptr;
    m_onEnd = nullptr;
    // Dropping the AudioUse lets the subsystem stop if this was its last user.
    m_audio.reset();
}

void SDLCALL PcmOutput::callback(void *self, Uint8 *stream, int len)
{
    auto *out = static_cast<PcmOutput *>(self);
    int filled = 0;
    // Once ended, nothing more is pulled, and every later buffer is all silence.
    if (!out->m_ended.load())
        filled = qBound(0, out->m_pull(stream, len), len);
    // A partial frame is cut off and padded: with 4-byte frames, a pull that fills 10 bytes counts
    // as 8 bytes, 2 frames.
    filled -= filled % out->m_frameBytes;
    out->m_frames += filled / out->m_frameBytes;
    if (filled < len) {
        std::memset(stream + filled, out->m_silence, size_t(len - filled));
        // exchange makes onEnd run once, on the first short buffer.
        if (!out->m_ended.exchange(true) && out->m_onEnd)
            out->m_onEnd();
    }
}

} // namespace sdl
