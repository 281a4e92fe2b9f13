#pragma once
#include <QObject>
#include <QString>

// The first data-disc writer (CDs): files added one by one go into an ISO 9660 image with Joliet
// names, all at the root, and the image is written as one data track. Drives are the writers of
// the drive table, numbered from 1, named "E: name"; every drive call takes the letter ("E" or
// "E:"). Optical drives are written through libburn; a writer folder of $CORVANE_DRIVES receives
// "disc.iso" (through a temporary file, so the folder holds the whole image or nothing).
//
// Burn returns at once; the burn reports through the events, queued to the caller's thread, and
// ends with exactly one of Finished and Error (also when it cannot start). The file list goes with
// the burn: each burn starts from an empty list.
class DataDiscWriterEngine : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The speed that asks a drive for its fastest.
    static constexpr qint32 FastestSpeed = 65535;

    // Codes of the Error event.
    enum ErrorCode : qint32 {
        ErrDrive = 1,   // no such writer, or the drive cannot be opened
        ErrDisc = 2,    // no blank CD in the drive (or the folder holds an image)
        ErrNoFiles = 3, // nothing was added
        ErrFile = 4,    // an added file cannot be read any more
        ErrSpace = 5,   // the files do not fit on the disc
        ErrWrite = 6,   // making the image or writing it failed
        ErrAborted = 7, // Abort ended the burn before the disc was finished
        ErrBusy = 8,    // a burn is already running; it goes on
    };

    virtual qint32 DriveCount() const = 0;
    // index 1 to DriveCount; "" outside.
    virtual QString DriveName(qint32 index) const = 0;
    // The drive's write speeds in KB/s (1x = 176), slowest first; Speed(index) reads the list of the
    // drive last given to SpeedCount, index from 1. A writer folder offers 1764, 3528 and 7056.
    virtual qint32 SpeedCount(const QString &letter) = 0;
    virtual qint32 Speed(qint32 index) const = 0;
    // A drive is ready when it holds a disc it can tell about; a writer folder when it can be
    // written. A disc is blank when nothing was written on it; a writer folder while it holds no
    // image.
    virtual bool IsDriveReady(const QString &letter) = 0;
    virtual bool IsDiscBlank(const QString &letter) = 0;
    virtual void Eject(const QString &letter) = 0;
    virtual void CloseTray(const QString &letter) = 0;

    // Takes a file for the disc's root under its own name. False for a missing or unreadable file,
    // and for a name the disc already has (names differing only in case count as one).
    virtual bool AddFile(const QString &path) = 0;

    // The volume name (as typed, at most 32 characters kept), the file system ("CDFS": ISO 9660
    // with Joliet, the only one), the publisher and the preparer written into the image.
    QString VolumeName() const { return m_volumeName; }
    virtual void SetVolumeName(const QString &name) { m_volumeName = name; }
    QString FileSystem() const { return m_fileSystem; }
    virtual void SetFileSystem(const QString &name) { m_fileSystem = name; }
    QString ProductName1() const { return m_productName1; }
    virtual void SetProductName1(const QString &name) { m_productName1 = name; }
    QString ProductName2() const { return m_productName2; }
    virtual void SetProductName2(const QString &name) { m_productName2 = name; }
    // Kept for the callers; it changes nothing in the burn.
    bool BurnOption() const { return m_burnOption; }
    virtual void SetBurnOption(bool value) { m_burnOption = value; }

    // Starts writing the added files to the drive at the speed in KB/s (FastestSpeed: the
    // fastest), closing the disc.
    virtual void Burn(const QString &letter, qint32 speed) = 0;
    // Ends a running burn with Error (ErrAborted) unless the disc was already complete.
    virtual void Abort() = 0;
    // Drops the file list; a running burn is asked to stop.
    virtual void Release() = 0;

signals:
    void BurnStarted();
    // Percent of the image written.
    void Progress(qint32 percent);
    void ClosingSession();
    void Finished();
    void Error(qint32 code, const QString &text);

protected:
    QString m_volumeName;
    QString m_fileSystem = QStringLiteral("CDFS");
    QString m_productName1;
    QString m_productName2;
    bool m_burnOption = false;
};
