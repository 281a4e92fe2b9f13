#include "engines/sdl/SdlPlayerEngine.h"

#include "engines/ffmpeg/AudioDecoder.h"
#include "engines/sdl/SdlAudio.h"
#include "engines/sdl/SdlPlayback.h"
#include "platform/Twips.h"

#include <QMetaObject>

#include <limits>

namespace {
// The level is the peak of the last 50 ms played.
constexpr int kLevelWindowPerSecond = 20;
} // namespace

SdlPlayerEngine::SdlPlayerEngine(QObject *parent) : PlayerEngine(parent)
{
}

SdlPlayerEngine::~SdlPlayerEngine()
{
    m_playback.reset(); // the device closes before the sound system goes
}

qint32 SdlPlayerEngine::OpenFile(const QString &path)
{
    // A refused file must not leave the previous file's values behind.
    m_probe = Probe();
    // a look from the window's thread: a file whose length only a reading of all of it tells is not
    // read (the list's measurer read it)
    const auto decoder = ffmpeg::AudioDecoder::Open(path, nullptr, ffmpeg::AudioDecoder::Uncounted::Unknown);
    if (!decoder)
        return ErrorNotAudio;
    m_probe.sampleRate = decoder->SampleRate();
    m_probe.channels = decoder->Channels();
    m_probe.kbps = decoder->BitrateKbps();
    m_probe.seconds = decoder->DurationSamples() > 0 ? double(decoder->DurationSamples()) / decoder->SampleRate() : 0.0;
    return 0;
}

double SdlPlayerEngine::LengthSeconds() const
{
    return m_playback ? m_playingSeconds : m_probe.seconds;
}

qint32 SdlPlayerEngine::Samples() const
{
    return m_probe.sampleRate;
}

qint32 SdlPlayerEngine::Bitrate() const
{
    return m_probe.kbps;
}

qint16 SdlPlayerEngine::Channels() const
{
    return qint16(qMin<qint32>(m_probe.channels, std::numeric_limits<qint16>::max()));
}

// ---- playback --------------------------------------------------------------------------------

bool SdlPlayerEngine::openSoundSystem(QString *why)
{
    if (m_audio)
        return true;
    auto audio = std::make_unique<sdl::AudioUse>();
    if (!audio->Ok()) {
        *why = audio->Error();
        return false;
    }
    m_audio = std::move(audio);
    return true;
}

qint32 SdlPlayerEngine::Play(const QString &path, qint32 deviceIndex)
{
    StopPlay();
    QString why;
    // started from the window's thread: a length only a reading of the whole file tells stays
    // unknown (the list's measurer read it, and the window shows the row's)
    auto decoder = ffmpeg::AudioDecoder::Open(path, &why, ffmpeg::AudioDecoder::UncountedHere());
    if (!decoder) {
        m_lastError = ErrorNotAudio;
        m_lastErrorText = QStringLiteral("\"%1\" cannot be played.\r\n\r\n%2").arg(path, why);
        return m_lastError;
    }
    if (!openSoundSystem(&why)) {
        m_lastError = ErrorNoDevice;
        m_lastErrorText =
            sdl::OutputProblemText(sdl::OutputProblem::System, QStringLiteral("play \"%1\"").arg(path), why);
        return m_lastError;
    }
    const double seconds =
        decoder->DurationSamples() > 0 ? double(decoder->DurationSamples()) / decoder->SampleRate() : 0.0;
    // The list of devices may have changed since the index was chosen: then the default one plays.
    const QByteArray deviceName = sdl::DeviceNames(false).value(deviceIndex).toUtf8();
    const quint64 session = ++m_session;
    auto onEnd = [this, session](bool failed, const QString &text) {
        QMetaObject::invokeMethod(
            this, [this, session, failed, text] { endPlayback(session, failed, text); }, Qt::QueuedConnection);
    };
    sdl::Playback::StartProblem problem = sdl::Playback::StartProblem::None;
    m_playback = sdl::Playback::Start(std::move(decoder), deviceName.isEmpty() ? nullptr : deviceName.constData(),
                                      onEnd, &why, &problem);
    if (!m_playback) {
        m_lastError = problem == sdl::Playback::StartProblem::Device ? ErrorNoDevice : ErrorStart;
        m_lastErrorText = m_lastError == ErrorNoDevice
            ? sdl::OutputProblemText(sdl::OutputProblem::Device, QStringLiteral("play \"%1\"").arg(path), why)
            : QStringLiteral("\"%1\" cannot be played: %2").arg(path, why);
        return m_lastError;
    }
    m_playingPath = path;
    m_playingSeconds = seconds;
    return 0;
}

void SdlPlayerEngine::ReportError(qint32 code)
{
    sdl::ReportStartError(code, m_lastError, m_lastErrorText, QStringLiteral("The file cannot be played (error %1)."));
}

bool SdlPlayerEngine::IsPlaying() const
{
    return bool(m_playback);
}

bool SdlPlayerEngine::IsPaused() const
{
    return m_playback && m_playback->Paused();
}

void SdlPlayerEngine::Pause()
{
    if (m_playback)
        m_playback->SetPaused(true);
}

void SdlPlayerEngine::Resume()
{
    if (m_playback)
        m_playback->SetPaused(false);
}

void SdlPlayerEngine::StopPlay()
{
    if (!m_playback)
        return;
    m_playback.reset();
    ++m_session; // an end the stopped playback had already sent is not this one's
    QMetaObject::invokeMethod(
        this, [this] { emit PlayEnded(false); }, Qt::QueuedConnection);
}

void SdlPlayerEngine::endPlayback(quint64 session, bool failed, const QString &why)
{
    if (session != m_session || !m_playback)
        return;
    m_playback.reset();
    emit PlayEnded(!failed);
    if (failed) {
        m_lastError = ErrorDamaged;
        m_lastErrorText = QStringLiteral("\"%1\" cannot be played to its end.\r\n\r\n%2").arg(m_playingPath, why);
        ReportError(m_lastError);
    }
}

qint32 SdlPlayerEngine::Position() const
{
    if (!m_playback || m_playback->SampleRate() <= 0)
        return 0;
    return qint32(
        qMin<qint64>(m_playback->PlayedSample() / m_playback->SampleRate(), std::numeric_limits<qint32>::max()));
}

void SdlPlayerEngine::Seek(qint32 seconds)
{
    if (m_playback)
        m_playback->Seek(qint64(qMax(seconds, 0)) * m_playback->SampleRate());
}

qint32 SdlPlayerEngine::LevelValue() const
{
    if (!m_playback || m_playback->Paused())
        return 0;
    const float peak = m_playback->Peak(qMax(1, m_playback->SampleRate() / kLevelWindowPerSecond));
    return qint32(platform::RoundHalfEven(double(qBound(0.0f, peak, 1.0f)) * 32767));
}

PlayedSamples SdlPlayerEngine::RecentSamples(qint32 count) const
{
    PlayedSamples played;
    if (!m_playback || count <= 0)
        return played;
    played.samples = m_playback->Recent(count);
    played.sampleRate = m_playback->SampleRate();
    return played;
}

void SdlPlayerEngine::Release()
{
    StopPlay();
    m_audio.reset();
    m_probe = Probe();
}
