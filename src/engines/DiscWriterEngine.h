#pragma once
#include <QObject>
#include <QString>

// The second data-disc writer (CDs, DVDs, BDs): the same ISO 9660 image as the first writer, made
// and written through libisoburn, which is loaded when first needed; IsInstalled tells whether it
// could be. Drives are the writers of the drive table in letter order, numbered from 0
// (DriveLetter "E:", DriveName the drive's model or folder name). A drive is opened only while a
// burn works on it. A writer folder of $CORVANE_DRIVES receives "disc.iso" (through a temporary
// file, so the folder holds the whole image or nothing).
//
// Burn returns at once; the burn reports through the events, queued to the caller's thread:
// StartBurning, FileCount, AddingFile for each file, BurnerInitializing, Progress,
// BurnerFinalization, BurnerCompleted, BurnerDoneBurn and BurnerEnd. It ends with exactly one of
// BurnerEnd and Error (also when it cannot start); an aborted burn reports BurnerCanceled first.
class DiscWriterEngine : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // True when libisoburn loads and initialises.
    virtual bool IsInstalled() = 0;

    virtual qint32 DriveCount() const = 0;
    // index 0 to DriveCount - 1; "" outside.
    virtual QString DriveLetter(qint32 index) const = 0;
    virtual QString DriveName(qint32 index) const = 0;

    // Empties the file list.
    virtual void Reset() = 0;
    // The file systems: ISO 9660 is always written (the image format needs it), Joliet when asked;
    // UDF cannot be written, so a burn asked for UDF alone ends in Error.
    bool UseIso9660() const { return m_useIso9660; }
    virtual void SetUseIso9660(bool value) { m_useIso9660 = value; }
    bool UseJoliet() const { return m_useJoliet; }
    virtual void SetUseJoliet(bool value) { m_useJoliet = value; }
    bool UseUdf() const { return m_useUdf; }
    virtual void SetUseUdf(bool value) { m_useUdf = value; }
    QString VolumeName() const { return m_volumeName; }
    virtual void SetVolumeName(const QString &name) { m_volumeName = name; }

    // Adds a file for the disc's root; it is checked when the burn starts, where a file that cannot
    // be read ends the burn in Error naming it.
    virtual void AddFile(const QString &path) = 0;
    // Starts writing the added files to the drive of that index, closing the disc.
    virtual void Burn(qint32 driveIndex) = 0;
    // Ends a running burn (BurnerCanceled, then Error) unless the disc was already complete.
    virtual void Abort() = 0;

signals:
    // Error codes: "Missing" (libisoburn cannot be loaded), "UDF", "Busy", "Drive", "Disc",
    // "NoFiles", "File", "Space", "Write", "Canceled".
    void Error(const QString &code, const QString &text);
    void StartBurning();
    // Files and folders on the disc; the root counts as a folder.
    void FileCount(qint32 files, qint32 dirs);
    void AddingFile(const QString &path);
    void BurnerInitializing();
    void Progress(qint32 percent);
    void BurnerFinalization();
    void BurnerCompleted();
    void BurnerDoneBurn();
    void BurnerCanceled();
    void BurnerEnd();

protected:
    bool m_useIso9660 = true;
    bool m_useJoliet = true;
    bool m_useUdf = false;
    QString m_volumeName;
};
