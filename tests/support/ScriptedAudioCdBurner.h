#pragma once
// An audio CD writer whose drives, speeds and disc are set by the test, which records the tracks
// and burns asked of it; a burn runs the test's script (by default the events of a good burn).
#include "engines/AudioCdBurnerEngine.h"

#include <QFileInfo>
#include <QStringList>
#include <functional>

namespace fixtures {

class ScriptedAudioCdBurner : public AudioCdBurnerEngine
{
public:
    using AudioCdBurnerEngine::AudioCdBurnerEngine;

    qint32 DriveCount() const override { return qint32(drives.size()); }
    QString DriveName(qint32 index) const override { return drives.value(index - 1); }
    qint32 SpeedCount(const QString &letter) override
    {
        speedLetters << letter;
        return qint32(speeds.size());
    }
    QString Speed(qint32 index) const override
    {
        return index >= 1 && index <= speeds.size() ? QString::number(speeds.at(index - 1)) : QString();
    }
    qint32 DiscSize(const QString &) override { return size; }
    qint32 DiscCapacity(const QString &) override { return capacity; }
    QString DiscState(const QString &) override { return states.size() > 1 ? states.takeFirst() : states.value(0); }
    void Eject(const QString &letter) override { calls << QStringLiteral("eject ") + letter; }
    void CloseTray(const QString &letter) override { calls << QStringLiteral("close ") + letter; }

    bool AddTrack(const QString &path) override
    {
        if (refused.contains(QFileInfo(path).fileName()))
            return false;
        added << path;
        return true;
    }
    qint32 TrackCount() const override { return qint32(added.size()); }
    qint32 Burn(const QString &letter, qint32 speed) override
    {
        calls << QStringLiteral("burn %1 %2 %3").arg(letter).arg(speed).arg(added.size());
        if (onBurn)
            return onBurn(*this);
        emit WritingTrack();
        emit Progress(100, qint32(added.size()));
        emit ClosingSession();
        emit Finished();
        return 0;
    }
    void Abort() override { calls << QStringLiteral("abort"); }
    void Reset() override
    {
        calls << QStringLiteral("reset");
        added.clear();
    }
    void Release() override { calls << QStringLiteral("release"); }

    QStringList drives{QStringLiteral("E: Scripted writer")};
    QList<qint32> speeds{700, 880};
    qint32 size = 0;
    qint32 capacity = 0;
    QStringList states{QString()}; // answers to DiscState, the last one kept
    QStringList refused;           // file names AddTrack refuses
    std::function<qint32(ScriptedAudioCdBurner &)> onBurn;

    QStringList speedLetters, added, calls;
};

} // namespace fixtures
