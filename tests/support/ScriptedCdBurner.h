#pragma once
// An audio CD writer whose drives, speeds and discs a test sets, which records every call, and whose
// burn runs a script of events inside the call, as the real writer raises them.
#include "engines/AudioCdBurnerEngine.h"

#include <QFileInfo>
#include <QList>
#include <QSet>
#include <QStringList>
#include <functional>

namespace fixtures {

class ScriptedCdBurner : public AudioCdBurnerEngine
{
public:
    struct Drive {
        QString name; // "D: Writer"
        QStringList speeds;
        qint32 size = 0;
        qint32 capacity = 0;
        QString state;
    };

    using AudioCdBurnerEngine::AudioCdBurnerEngine;

    qint32 DriveCount() const override { return qint32(drives.size()); }
    QString DriveName(qint32 index) const override { return drives.value(index - 1).name; }
    qint32 SpeedCount(const QString &letter) override
    {
        record(QStringLiteral("speeds ") + letter);
        m_speeds = drive(letter).speeds;
        return qint32(m_speeds.size());
    }
    QString Speed(qint32 index) const override { return m_speeds.value(index - 1); }
    qint32 DiscSize(const QString &letter) override { return drive(letter).size; }
    qint32 DiscCapacity(const QString &letter) override { return drive(letter).capacity; }
    QString DiscState(const QString &letter) override { return drive(letter).state; }
    void Eject(const QString &letter) override { record(QStringLiteral("eject ") + letter); }
    void CloseTray(const QString &letter) override { record(QStringLiteral("close ") + letter); }

    bool AddTrack(const QString &path) override
    {
        if (refused.contains(QFileInfo(path).fileName()))
            return false;
        tracks << QFileInfo(path).fileName();
        return true;
    }
    qint32 TrackCount() const override { return qint32(tracks.size()); }
    qint32 Burn(const QString &letter, qint32 speed) override
    {
        record(QStringLiteral("burn %1 %2 [%3]%4")
                   .arg(letter)
                   .arg(speed)
                   .arg(tracks.join(QLatin1Char(' ')), BurnFlag() ? QStringLiteral(" flag") : QString()));
        ++burning;
        const qint32 result = script ? script(*this) : WriteAll();
        --burning;
        return result;
    }
    void Abort() override { record(QStringLiteral("abort")); }
    void Reset() override
    {
        record(QStringLiteral("reset"));
        tracks.clear();
    }
    void Release() override { record(QStringLiteral("release")); }

    // A whole burn of the added tracks as the writer reports it; 0.
    qint32 WriteAll()
    {
        for (qint32 t = 1; t <= TrackCount(); ++t) {
            emit WritingTrack();
            emit Progress(50, t);
            emit StepProgress(50, t);
            emit Progress(100, t);
            emit ClosingTrack(t);
        }
        emit ClosingSession();
        emit Finished();
        return 0;
    }
    void Fail(qint32 code, const QString &text) { emit Error(code, text); }

    QList<Drive> drives;
    QSet<QString> refused; // file names AddTrack refuses
    QStringList tracks;    // file names taken since the last Reset
    QStringList calls;
    int burning = 0;
    std::function<qint32(ScriptedCdBurner &)> script; // the burn; WriteAll when empty
    std::function<void(const QString &)> onCall;      // runs at each recorded call

private:
    void record(const QString &call)
    {
        calls << call;
        if (onCall)
            onCall(call);
    }
    Drive drive(const QString &letter) const
    {
        for (const Drive &d : drives)
            if (!letter.isEmpty() && d.name.startsWith(letter.left(1)))
                return d;
        return Drive();
    }

    QStringList m_speeds;
};

} // namespace fixtures
