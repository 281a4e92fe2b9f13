#pragma once
#include "engines/PlayerEngine.h"

// The player: files are read with the FFmpeg decoder; sound will go out through SDL2.
class SdlPlayerEngine : public PlayerEngine
{
    Q_OBJECT
public:
    explicit SdlPlayerEngine(QObject *parent = nullptr);

    qint32 OpenFile(const QString &path) override;
    double LengthSeconds() const override;
    qint32 Samples() const override;
    qint32 Bitrate() const override;
    qint16 Channels() const override;

    bool IsPlaying() const override;
    void StopPlay() override;
    void Release() override;

    // Result of OpenFile for a file that cannot be played.
    static constexpr qint32 ErrorNotAudio = 1;

private:
    // The file last given to OpenFile, kept apart from the file that plays.
    struct Probe {
        double seconds = 0;
        qint32 sampleRate = 0;
        qint32 channels = 0;
        qint64 bitRate = 0; // bits per second
    };
    Probe m_probe;
};
