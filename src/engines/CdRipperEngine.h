#pragma once
#include <QObject>
#include <QString>

// The CD reader: lists the reader drives of the drive table, tells what disc a drive holds and
// describes its tracks. Drives are numbered from 0, tracks from 1. The disc calls speak of the
// drive last passed to SelectDrive.
class CdRipperEngine : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Codes of the Error event.
    enum ErrorCode : qint32 {
        ErrorDriveUnusable = 1, // the drive cannot be opened
        ErrorBadDisc = 2,       // the drive holds something that cannot be read as a disc
    };

    virtual qint32 DriveCount() const = 0;
    // The letter and colon, a blank and the drive's model or image name ("D: disc.cue"); the same
    // number always gives the same text for the life of the component.
    virtual QString DriveName(qint32 index) const = 0;
    // Makes the drive current and reads its disc. False when the drive cannot be used.
    virtual bool SelectDrive(qint32 index) = 0;
    // The drive a rip reads from (-1: none chosen).
    virtual qint32 DeviceIndex() const = 0;
    virtual void SetDeviceIndex(qint32 index) = 0;

    // The current drive holds a disc with at least one audio track.
    virtual bool IsAudioCD() const = 0;
    virtual qint32 TrackCount() const = 0;
    // Whole seconds; 0 for a track that is not on the disc.
    virtual qint32 TrackSeconds(qint32 track) const = 0;
    // 1 for an audio track, 0 for a data track, -1 for a track that is not on the disc.
    virtual qint32 IsAudioTrack(qint32 track) const = 0;

    // Frees what the component holds; it may still be called afterwards.
    virtual void Release() = 0;

signals:
    void Error(qint32 code, const QString &text);
};
