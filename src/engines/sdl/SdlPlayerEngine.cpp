#include "engines/sdl/SdlPlayerEngine.h"

#include "engines/ffmpeg/AudioDecoder.h"
#include "platform/Twips.h"

#include <limits>

SdlPlayerEngine::SdlPlayerEngine(QObject *parent)
    : PlayerEngine(parent)
{
}

qint32 SdlPlayerEngine::OpenFile(const QString &path)
{
    // A refused file must not leave the previous file's values behind.
    m_probe = Probe();
    const auto decoder = ffmpeg::AudioDecoder::Open(path);
    if (!decoder)
        return ErrorNotAudio;
    m_probe.sampleRate = decoder->SampleRate();
    m_probe.channels = decoder->Channels();
    m_probe.bitRate = qMax<qint64>(0, decoder->BitRate());
    m_probe.seconds = decoder->DurationSamples() > 0 ? double(decoder->DurationSamples()) / decoder->SampleRate() : 0.0;
    return 0;
}

double SdlPlayerEngine::LengthSeconds() const
{
    return m_probe.seconds;
}

qint32 SdlPlayerEngine::Samples() const
{
    return m_probe.sampleRate;
}

qint32 SdlPlayerEngine::Bitrate() const
{
    const qint64 kbits = platform::RoundHalfEven(double(m_probe.bitRate) / 1000);
    return qint32(qMin<qint64>(kbits, std::numeric_limits<qint32>::max()));
}

qint16 SdlPlayerEngine::Channels() const
{
    return qint16(qMin<qint32>(m_probe.channels, std::numeric_limits<qint16>::max()));
}

// There is no audio output yet, so nothing ever plays.
bool SdlPlayerEngine::IsPlaying() const
{
    return false;
}

void SdlPlayerEngine::StopPlay()
{
}

void SdlPlayerEngine::Release()
{
    m_probe = Probe();
}
