/*
 * Two scripted writers stand in for the data-disc writers. ScriptedDataWriter answers drive,
 * speed, readiness and blankness from public fields, logs each call as a line in calls, and ends a
 * burn by queuing play(), which emits a fixed row of events ending in Finished or, when errorCode
 * is set, in Error. ScriptedDiscWriter does the same for the other writer, with zero-based drive
 * indices and a text error code. Because play() is invoked with Qt::QueuedConnection, its events
 * reach a window only once the event loop runs after Burn has returned.
 */
#pragma once
// The two data-disc writers as a job window sees them: drives and speeds as a test sets them, every
// call recorded, and each burn ended by a scripted row of events, queued as from the real writers.
#include "engines/DataDiscWriterEngine.h"
#include "engines/DiscWriterEngine.h"

#include <QMetaObject>
#include <QStringList>
#include <functional>

namespace fixtures {

class ScriptedDataWriter : public DataDiscWriterEngine
{
public:
    using DataDiscWriterEngine::DataDiscWriterEngine;

    qint32 DriveCount() const override { return qint32(drives.size()); }
    QString DriveName(qint32 index) const override
    {
        // Drive indices here are one-based: with drives {"E: X"}, index 1 gives "E: X", and 0 or 2
        // give an empty name.
        return index >= 1 && index <= drives.size() ? drives.at(index - 1) : QString();
    }
    qint32 SpeedCount(const QString &letter) override
    {
        calls << QStringLiteral("speeds ") + letter;
        return qint32(speeds.size());
    }
    qint32 Speed(qint32 index) const override
    {
        // A speed index out of range gives 0 rather than a speed.
        return index >= 1 && index <= speeds.size() ? speeds.at(index - 1) : 0;
    }
    bool IsDriveReady(const QString &letter) override
    {
        calls << QStringLiteral("ready ") + letter;
        return ready;
    }
    bool IsDiscBlank(const QString &letter) override
    {
        calls << QStringLiteral("blank ") + letter;
        return blank;
    }
    void Eject(const QString &letter) override { calls << QStringLiteral("eject ") + letter; }
    void CloseTray(const QString &letter) override { calls << QStringLiteral("close ") + letter; }
    bool AddFile(const QString &path) override
    {
        calls << QStringLiteral("add ") + path;
        // The call is logged even when refused, and refusal matches the whole path as given, not
        // the file name.
        return !refused.contains(path);
    }
    void Burn(const QString &letter, qint32 speed) override
    {
        calls << QStringLiteral("burn %1 %2").arg(letter).arg(speed);
        // With hold set nothing is queued, so the burn stays open until the test calls play() or
        // emits the events itself.
        if (hold)
            return;
        QMetaObject::invokeMethod(
            this, [this] { play(); }, Qt::QueuedConnection);
    }
    void Abort() override
    {
        calls << QStringLiteral("abort");
        // Abort always queues an ErrAborted error, whether or not a burn is running or held, so
        // the window learns of the abort only through an Error event.
        QMetaObject::invokeMethod(
            this, [this] { emit Error(ErrAborted, QStringLiteral("The burn was aborted.")); }, Qt::QueuedConnection);
    }
    void Release() override { calls << QStringLiteral("release"); }

    // The events of a burn: started, half way, closing, then the end (Finished, or the error).
    void play()
    {
        emit BurnStarted();
        emit Progress(50);
        // A nonzero errorCode ends the burn right after the halfway Progress, so neither
        // ClosingSession nor Finished follows.
        if (errorCode) {
            emit Error(errorCode, errorText);
            return;
        }
        emit ClosingSession();
        emit Finished();
    }

    QStringList drives, refused, calls;
    QList<qint32> speeds;
    bool ready = true, blank = true, hold = false;
    qint32 errorCode = 0;
    QString errorText;
};

class ScriptedDiscWriter : public DiscWriterEngine
{
public:
    using DiscWriterEngine::DiscWriterEngine;

    bool IsInstalled() override { return installed; }
    qint32 DriveCount() const override { return qint32(letters.size()); }
    QString DriveLetter(qint32 index) const override
    {
        // Unlike the data writer, indices here are zero-based: index 0 is the first letter, and an
        // index equal to the count gives an empty letter.
        return index >= 0 && index < letters.size() ? letters.at(index) : QString();
    }
    QString DriveName(qint32 index) const override
    {
        return index >= 0 && index < names.size() ? names.at(index) : QString();
    }
    void Reset() override { calls << QStringLiteral("reset"); }
    void AddFile(const QString &path) override { calls << QStringLiteral("add ") + path; }
    void Burn(qint32 driveIndex) override
    {
        // The options and volume name are read as they stand when Burn is called, so a test can
        // check what the window set before burning.
        calls << QStringLiteral("burn %1 iso %2 joliet %3 udf %4 volume %5")
                     .arg(driveIndex)
                     .arg(UseIso9660())
                     .arg(UseJoliet())
                     .arg(UseUdf())
                     .arg(VolumeName());
        // This writer has no hold: every burn queues play().
        QMetaObject::invokeMethod(
            this, [this] { play(); }, Qt::QueuedConnection);
    }
    // Abort is only logged; no event follows, unlike the data writer's.
    void Abort() override { calls << QStringLiteral("abort"); }

    void play()
    {
        emit StartBurning();
        emit FileCount(files, 1);
        emit AddingFile(QStringLiteral("/tmp/datacdtmp/a.mp3"));
        emit BurnerInitializing();
        emit Progress(40);
        // The error code is text here; an empty code means the burn succeeds.
        if (!errorCode.isEmpty()) {
            emit Error(errorCode, errorText);
            return;
        }
        emit BurnerFinalization();
        emit BurnerCompleted();
        emit BurnerDoneBurn();
        emit BurnerEnd();
    }

    QStringList letters, names, calls;
    bool installed = true;
    qint32 files = 1;
    QString errorCode, errorText;
};

} // namespace fixtures
