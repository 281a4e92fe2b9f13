#pragma once
#include "engines/PlayerEngine.h"

#include <memory>

namespace sdl {
class AudioUse;
class Playback;
} // namespace sdl

// The player: files are read with the FFmpeg decoder and played through SDL2's audio output.
class SdlPlayerEngine : public PlayerEngine
{
    Q_OBJECT
public:
    explicit SdlPlayerEngine(QObject *parent = nullptr);
    ~SdlPlayerEngine() override;

    qint32 OpenFile(const QString &path) override;
    double LengthSeconds() const override;
    qint32 Samples() const override;
    qint32 Bitrate() const override;
    qint16 Channels() const override;

    qint32 Play(const QString &path, qint32 deviceIndex) override;
    void ReportError(qint32 code) override;
    bool IsPlaying() const override;
    bool IsPaused() const override;
    void Pause() override;
    void Resume() override;
    void StopPlay() override;
    qint32 Position() const override;
    void Seek(qint32 seconds) override;
    qint32 LevelValue() const override;
    PlayedSamples RecentSamples(qint32 count) const override;
    void Release() override;

    // Results of OpenFile and Play.
    static constexpr qint32 ErrorNotAudio = 1; // the file cannot be played
    static constexpr qint32 ErrorNoDevice = 2; // no sound output can be opened
    static constexpr qint32 ErrorStart = 3;    // the player could not start
    // The error a playback ended with (reported by the player itself).
    static constexpr qint32 ErrorDamaged = 4;

private:
    bool openSoundSystem(QString *why);
    void endPlayback(quint64 session, bool failed, const QString &why);

    // The file last given to OpenFile, kept apart from the file that plays.
    struct Probe {
        double seconds = 0;
        qint32 sampleRate = 0;
        qint32 channels = 0;
        qint32 kbps = 0;
    };
    Probe m_probe;

    std::unique_ptr<sdl::AudioUse> m_audio; // held from the first Play until Release
    std::unique_ptr<sdl::Playback> m_playback;
    QString m_playingPath;
    double m_playingSeconds = 0;
    quint64 m_session = 0; // tells a playback's end apart from those of earlier ones
    qint32 m_lastError = 0;
    QString m_lastErrorText;
};
