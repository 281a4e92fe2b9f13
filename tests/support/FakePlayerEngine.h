#pragma once
#include "engines/PlayerEngine.h"

#include <QMetaObject>
#include <QStringList>

namespace fixtures {

// A player the test drives: it records what it was asked, plays nothing, and ends an item only
// when the test says so (End) or after StopPlay (queued, as the real one does).
class FakePlayerEngine : public PlayerEngine
{
    Q_OBJECT
public:
    using PlayerEngine::PlayerEngine;

    qint32 OpenFile(const QString &path) override
    {
        opened << path;
        return 0;
    }
    double LengthSeconds() const override { return length; }
    qint32 Samples() const override { return 44100; }
    qint32 Bitrate() const override { return 1411; }
    qint16 Channels() const override { return 2; }

    qint32 Play(const QString &path, qint32 deviceIndex) override
    {
        calls << QStringLiteral("Play %1 %2").arg(path).arg(deviceIndex);
        if (playResult != 0)
            return playResult;
        playing = true;
        paused = false;
        position = 0;
        return 0;
    }
    void ReportError(qint32 code) override { calls << QStringLiteral("ReportError %1").arg(code); }
    bool IsPlaying() const override { return playing; }
    bool IsPaused() const override { return paused; }
    void Pause() override
    {
        calls << QStringLiteral("Pause");
        paused = playing;
    }
    void Resume() override
    {
        calls << QStringLiteral("Resume");
        paused = false;
    }
    void StopPlay() override
    {
        calls << QStringLiteral("StopPlay");
        if (!playing)
            return;
        playing = paused = false;
        QMetaObject::invokeMethod(
            this, [this] { emit PlayEnded(false); }, Qt::QueuedConnection);
    }
    qint32 Position() const override { return position; }
    void Seek(qint32 seconds) override
    {
        calls << QStringLiteral("Seek %1").arg(seconds);
        position = seconds;
    }
    qint32 LevelValue() const override { return level; }
    void Release() override { calls << QStringLiteral("Release"); }

    // The playing item reaches its end.
    void End()
    {
        playing = paused = false;
        emit PlayEnded(true);
    }

    QStringList calls;
    QStringList opened; // every OpenFile, in order
    qint32 playResult = 0;
    double length = 3.0;
    qint32 position = 0;
    qint32 level = 0;
    bool playing = false;
    bool paused = false;
};

} // namespace fixtures
