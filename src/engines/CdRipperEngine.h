#pragma once
#include "engines/JobOutputSettings.h"

#include <QObject>
#include <QString>

// The CD reader: lists the reader drives of the drive table, tells what disc a drive holds,
// describes its tracks, opens and closes trays, and rips one track at a time into a tagged audio
// file. Drives are numbered from 0, tracks from 1. The disc and tray calls speak of the drive last
// passed to SelectDrive; a rip reads from the drive of DeviceIndex.
//
// A rip runs off the user-interface thread; its events arrive on that thread, queued. Every
// StartRip ends with exactly one of TrackDone, Aborted or Error (also one that cannot start), and
// a handler of TrackDone or Error may set up and start the next track at once. The job values are
// kept here, so a test fake only has to implement the work.
class CdRipperEngine : public QObject, public JobOutputSettings
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Codes of the Error event. The first two come from SelectDrive's check of a drive, whenever
    // it finds a fault; the others end a rip.
    enum ErrorCode : qint32 {
        ErrorDriveUnusable = 1, // the drive cannot be opened
        ErrorBadDisc = 2,       // the drive holds something that cannot be read as a disc
        ErrorNoTrack = 3,       // no drive chosen, or no such audio track (or range) on its disc
        ErrorRead = 4,          // the disc cannot be read, has changed since it was checked, or
                                // a stretch of the track could not be read
        ErrorDestination = 5,   // the destination cannot be written
        ErrorFormat = 6,        // the chosen format or its settings cannot be written
        ErrorBusy = 7,          // a rip is already running
    };

    virtual qint32 DriveCount() const = 0;
    // The letter and colon, a blank and the drive's model or image name ("D: disc.cue"); the same
    // number always gives the same text for the life of the component.
    virtual QString DriveName(qint32 index) const = 0;
    // Makes the drive current and reads its disc. False when the drive cannot be used.
    virtual bool SelectDrive(qint32 index) = 0;
    // The drive a rip reads from (-1: none chosen); set once per run.
    virtual qint32 DeviceIndex() const = 0;
    virtual void SetDeviceIndex(qint32 index) = 0;

    // The current drive holds a disc with at least one audio track.
    virtual bool IsAudioCD() const = 0;
    virtual qint32 TrackCount() const = 0;
    // Whole seconds; 0 for a track that is not on the disc.
    virtual qint32 TrackSeconds(qint32 track) const = 0;
    // 1 for an audio track, 0 for a data track, -1 for a track that is not on the disc.
    virtual qint32 IsAudioTrack(qint32 track) const = 0;

    // Open and close the current drive's tray; an image drive has none. Both return at once and
    // may be called at any time, also after Release; a drive's moves are made in the order asked.
    virtual void Eject() = 0;
    virtual void CloseTray() = 0;

    // ---- one rip (the output format and the tags come from JobOutputSettings) ----
    qint32 Track() const { return m_track; }
    virtual void SetTrack(qint32 track) { m_track = track; }
    // Whole seconds into the track; -1 for none. A range belongs to the one track started after it
    // is set: the next StartRip takes it and the track after that is ripped whole again.
    qint32 RangeStart() const { return m_rangeStart; }
    qint32 RangeLength() const { return m_rangeLength; } // -1 (or 0): to the end of the track
    virtual void SetRangeStart(qint32 seconds) { m_rangeStart = seconds; }
    virtual void SetRangeLength(qint32 seconds) { m_rangeLength = seconds; }
    QString DestinationFile() const { return m_destinationFile; }
    // An existing file there is replaced only when the rip succeeds.
    virtual void SetDestinationFile(const QString &path) { m_destinationFile = path; }
    // Returns at once; the track ends with TrackDone, Aborted or Error.
    virtual void StartRip() = 0;
    // Stops the running rip, which then ends with Aborted and leaves no file. Between two tracks
    // of a run (after a TrackDone or Error, before the next StartRip) it stops the next track
    // instead; at any other time it does nothing.
    virtual void Abort() = 0;

    // Frees what the component holds and stops a running rip (which still ends with Aborted); the
    // tray moves asked are made before it returns. The component may still be called afterwards.
    virtual void Release() = 0;

signals:
    void Progress(qint32 percent);
    void TrackDone();
    void Aborted();
    void Error(qint32 code, const QString &text);

protected:
    qint32 m_track = 0;
    qint32 m_rangeStart = -1;
    qint32 m_rangeLength = -1;
    QString m_destinationFile;
};
