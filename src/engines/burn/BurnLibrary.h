#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>

// libburn declares itself inside namespace burn when compiled as C++.
namespace burn {
struct burn_drive;
struct burn_drive_info;
} // namespace burn

// What the disc writers share of libburn and libisofs. Both libraries are process-wide: they are
// set up once, and drive scans, grabs, releases and the message queue go through one lock.
namespace burner {

// Opens and sets both libraries up (once); false, with the text for the user in *problem, when
// they are not installed or libburn cannot start.
bool Initialise(QString *problem = nullptr);
// Our settings of both libraries (message queues, character set), again after libisoburn has set
// them up its own way.
void ApplyLibrarySettings();
std::mutex &LibraryLock();

// The text of the worst message libburn queued since the last call (severity SORRY or worse),
// "" when there is none; the queue is emptied either way.
QString TakeLibburnMessage();

// An optical drive libburn found.
struct ScannedDrive {
    QString device;  // the drive table's path ("/dev/sr0")
    QString address; // libburn's address of it
    bool writesCd = false;
    bool writesDvdOrBd = false;
};

// The drives libburn finds among these device files. Nothing else is scanned, and an empty list
// scans nothing. While a drive is grabbed libburn cannot scan: the last answer is given again.
QList<ScannedDrive> ScanDrives(const QStringList &devices);

// How a drive is grabbed and released: libisoburn's wrappers of libburn's calls, or (none given)
// libburn's own.
struct GrabCalls {
    int (*grab)(burn::burn_drive_info **infos, char *address, int flags);
    void (*release)(burn::burn_drive *drive, int eject);
    int flags;
};

// One drive grabbed for one piece of work and released when this goes. Addresses of the form
// "stdio:/dev/fd/N" are libburn's pseudo-drives on an open file.
class GrabbedDrive
{
public:
    GrabbedDrive(const QString &address, bool loadTray);
    GrabbedDrive(const QString &address, const GrabCalls &calls);
    ~GrabbedDrive();
    GrabbedDrive(const GrabbedDrive &) = delete;
    GrabbedDrive &operator=(const GrabbedDrive &) = delete;

    bool IsOpen() const { return m_drive != nullptr; }
    burn::burn_drive *Drive() const { return m_drive; }
    // Why the drive could not be grabbed.
    const QString &Problem() const { return m_problem; }

private:
    burn::burn_drive_info *m_infos = nullptr;
    burn::burn_drive *m_drive = nullptr;
    void (*m_release)(burn::burn_drive *, int) = nullptr;
    QString m_problem;
};

// The drives one of our burns is writing: nothing else opens them or moves their trays meanwhile.
bool ClaimDrive(const QString &device);
void FreeDrive(const QString &device);
bool IsDriveBusy(const QString &device);

// One speed a drive reported: where from (libburn's source numbers) and the write speed in kB/s.
struct SpeedReport {
    int source = 0;
    int writeSpeed = 0;
};
// The write speeds to offer, slowest first, each once: those the drive reported for the loaded
// medium (GET PERFORMANCE) when there are any, else those of its mode page.
QList<qint32> OfferedSpeeds(const QList<SpeedReport> &reports);
// The write speed to ask libburn for: 0 (its fastest) for the callers' 65535 and for anything
// that is not a speed.
int LibburnWriteSpeed(qint32 kbPerSecond);
// A byte count as the components' Long results give it (clamped to the 32-bit range).
qint32 ToLong(qint64 bytes);

// The write speeds of a grabbed drive.
QList<qint32> DriveSpeeds(burn::burn_drive *drive);

// Profiles of CD media that can be written.
bool IsWritableCdProfile(int profile);

} // namespace burner
