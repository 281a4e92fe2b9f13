/*
 * Opens libburn and libisofs on demand, starts them once, and runs drive scans, grabs and releases
 * under LibraryLock. ScanDrives caches its answer in g_scanned and rescans only while g_grabbed
 * shows no grabbed drive. GrabbedDrive raises g_grabbed on a successful grab and lowers it on
 * release. ClaimDrive and FreeDrive keep a separate set of drives in use by our burns, under their
 * own lock. The remaining helpers turn libburn's messages, speed lists and byte counts into the
 * values the components report.
 */
#include "engines/burn/BurnLibrary.h"

#include "engines/burn/BurnFunctions.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unistd.h>

namespace burner {

namespace {

// Drives grabbed now; libburn cannot scan while there are any.
int g_grabbed = 0;
// What the last scan found, by device.
QHash<QString, ScannedDrive> g_scanned;
// Set by the first scan, so a grab made before any scan still lets ScanDrives look once.
bool g_scannedOnce = false;

QSet<QString> &busyDrives()
{
    static QSet<QString> drives;
    return drives;
}

std::mutex &busyLock()
{
    static std::mutex lock;
    return lock;
}

// Ranks SORRY as 1 up to ABORT as 4; any other severity text ranks 0.
int severityRank(const char *severity)
{
    static const char *const order[] = {"SORRY", "FAILURE", "FATAL", "ABORT"};
    for (int i = 0; i < 4; ++i)
        if (qstrcmp(severity, order[i]) == 0)
            return i + 1;
    return 0;
}

// True when any profile the drive reports is in a fixed set of profile numbers; a failed query
// gives false, and at most the array's 64 entries are read.
bool writesDvdOrBd(burn::burn_drive *drive)
{
    int count = 0;
    int profiles[64] = {};
    char current[64] = {};
    if (Libburn().burn_drive_get_all_profiles(drive, &count, profiles, current) <= 0)
        return false;
    for (int i = 0; i < count && i < 64; ++i) {
        switch (profiles[i]) {
        case 0x11:
        case 0x12:
        case 0x13:
        case 0x14:
        case 0x15:
        case 0x16:
        case 0x1a:
        case 0x1b:
        case 0x2b:
        case 0x41:
        case 0x43: return true;
        default: break;
        }
    }
    return false;
}

QString libburnAddress(const QString &device)
{
    QByteArray path = QFile::encodeName(device);
    char address[BURN_DRIVE_ADR_LEN] = {};
    // A result of 1 means libburn found its own address for the file; otherwise the device path is
    // used as it is.
    if (Libburn().burn_drive_convert_fs_adr(path.data(), address) == 1)
        return QFile::decodeName(address);
    return device;
}

} // namespace

engines::RuntimeLibrary<LibburnFunctions> &LibburnLibrary()
{
    // A function-local static, built on the first call and shared afterwards; the lambda resolves
    // each listed name into the table through the shared list.
    static engines::RuntimeLibrary<LibburnFunctions> library(
        "libburn.so.4", [](engines::LibraryFiles &files, LibburnFunctions &table) {
            return true CORVANE_LIBBURN_FUNCTIONS(CORVANE_LIBRARY_RESOLVE);
        });
    return library;
}

engines::RuntimeLibrary<LibisofsFunctions> &LibisofsLibrary()
{
    static engines::RuntimeLibrary<LibisofsFunctions> library(
        "libisofs.so.6", [](engines::LibraryFiles &files, LibisofsFunctions &table) {
            return true CORVANE_LIBISOFS_FUNCTIONS(CORVANE_LIBRARY_RESOLVE);
        });
    return library;
}

bool Initialise(QString *problem)
{
    // Opened and started once; a machine without the libraries answers false every time.
    static std::mutex lock;
    // The table last started: when Get() gives a different table, the libraries are started again
    // and ok is worked out anew.
    static const LibburnFunctions *started = nullptr;
    static bool ok = false;
    std::lock_guard<std::mutex> guard(lock);
    const LibburnFunctions *burn = LibburnLibrary().Get();
    const bool isofs = LibisofsLibrary().Get() != nullptr;
    if (!burn || !isofs) {
        if (problem)
            *problem = QStringLiteral("The disc-writing library %1 is not installed.")
                           .arg(QLatin1String(!burn ? LibburnLibrary().FileName() : LibisofsLibrary().FileName()));
        return false;
    }
    if (started != burn) {
        started = burn;
        // Started when burn_initialize gives nonzero and iso_init gives 0 or more; our settings
        // are applied only after both have started.
        ok = burn->burn_initialize() && Libisofs().iso_init() >= 0;
        if (ok)
            ApplyLibrarySettings();
    }
    if (!ok && problem)
        *problem = QStringLiteral("The disc-writing library cannot be started.");
    return ok;
}

void ApplyLibrarySettings()
{
    // Names reach libisofs as UTF-8 whatever the locale.
    Libisofs().iso_set_local_charset(const_cast<char *>("UTF-8"), 0);
    // Messages are for our texts, never for stderr.
    Libburn().burn_msgs_set_severities(const_cast<char *>("SORRY"), const_cast<char *>("NEVER"),
                                       const_cast<char *>("libburn: "));
    Libisofs().iso_set_msgs_severities(const_cast<char *>("NEVER"), const_cast<char *>("NEVER"),
                                       const_cast<char *>("libisofs: "));
}

std::mutex &LibraryLock()
{
    static std::mutex lock;
    return lock;
}

QString TakeLibburnMessage()
{
    QString text;
    int worst = 0;
    char message[BURN_MSGS_MESSAGE_LEN] = {};
    char severity[80] = {};
    int code = 0;
    int osErrno = 0;
    // Asking for SORRY and worse until the call gives 0 or less drains the whole queue.
    while (Libburn().burn_msgs_obtain(const_cast<char *>("SORRY"), &code, message, &osErrno, severity) > 0) {
        const int rank = severityRank(severity);
        // With >=, a later message of equal rank replaces an earlier one: SORRY a, FAILURE b,
        // SORRY c leaves b, while FAILURE b then FAILURE d leaves d.
        if (rank >= worst) {
            worst = rank;
            text = QString::fromLocal8Bit(message).trimmed();
        }
    }
    return text;
}

QList<ScannedDrive> ScanDrives(const QStringList &devices)
{
    QList<ScannedDrive> found;
    if (devices.isEmpty() || !Initialise())
        return found;
    std::lock_guard<std::mutex> guard(LibraryLock());
    // When a drive is grabbed and a scan was already done, the cached result is filtered below
    // instead.
    if (g_grabbed == 0 || !g_scannedOnce) {
        g_scanned.clear();
        g_scannedOnce = true;
        // Only the drive table's devices are looked at; every other drive stays untouched.
        Libburn().burn_drive_clear_whitelist();
        QHash<QString, QString> deviceOf; // libburn address -> device
        for (const QString &device : devices) {
            QByteArray path = QFile::encodeName(device);
            Libburn().burn_drive_add_whitelist(path.data());
            // Each device is keyed by libburn's converted address, its own path and its
            // symlink-resolved path, so whichever form burn_drive_d_get_adr reports maps back to
            // the drive table's path.
            deviceOf.insert(libburnAddress(device), device);
            deviceOf.insert(device, device);
            deviceOf.insert(QFileInfo(device).canonicalFilePath(), device);
        }
        burn::burn_drive_info *infos = nullptr;
        unsigned int count = 0;
        int scanned = 0;
        // burn_drive_scan gives 0 while unfinished and is polled every millisecond; a negative
        // result leaves g_scanned empty.
        while ((scanned = Libburn().burn_drive_scan(&infos, &count)) == 0)
            usleep(1000);
        // Cleared again so no whitelist remains set once the scan is over.
        Libburn().burn_drive_clear_whitelist();
        if (scanned > 0 && infos) {
            for (unsigned int i = 0; i < count; ++i) {
                char address[BURN_DRIVE_ADR_LEN] = {};
                if (Libburn().burn_drive_d_get_adr(infos[i].drive, address) <= 0)
                    continue;
                const QString adr = QFile::decodeName(address);
                const QString device = deviceOf.value(adr);
                if (device.isEmpty())
                    continue;
                ScannedDrive d;
                d.device = device;
                d.address = adr;
                d.writesCd = infos[i].write_cdr || infos[i].write_cdrw;
                d.writesDvdOrBd = writesDvdOrBd(infos[i].drive);
                g_scanned.insert(device, d);
            }
            Libburn().burn_drive_info_free(infos);
        }
        TakeLibburnMessage(); // a drive that could not be opened is simply not a writer
    }
    // Answers in the caller's order, and only for devices the last scan found.
    for (const QString &device : devices)
        if (g_scanned.contains(device))
            found.append(g_scanned.value(device));
    return found;
}

GrabbedDrive::GrabbedDrive(const QString &address, bool loadTray)
    : GrabbedDrive(address, GrabCalls{nullptr, nullptr, loadTray ? 1 : 0})
{
}

GrabbedDrive::GrabbedDrive(const QString &address, const GrabCalls &calls)
{
    // Without the libraries, m_problem holds why and the drive stays closed.
    if (!Initialise(&m_problem))
        return;
    std::lock_guard<std::mutex> guard(LibraryLock());
    // Drains older messages so any text read after a failed grab belongs to this grab.
    TakeLibburnMessage();
    QByteArray adr = QFile::encodeName(address);
    burn::burn_drive_info *infos = nullptr;
    const auto grab = calls.grab ? calls.grab : Libburn().burn_drive_scan_and_grab;
    const int grabbed = grab(&infos, adr.data(), calls.flags);
    if (grabbed <= 0 || !infos || !infos[0].drive) {
        const QString why = TakeLibburnMessage();
        m_problem = why.isEmpty() ? QStringLiteral("The drive cannot be opened.")
                                  : QStringLiteral("The drive cannot be opened: %1").arg(why);
        return;
    }
    m_infos = infos;
    m_drive = infos[0].drive;
    // The release matching the grab that was used, kept for the destructor.
    m_release = calls.release ? calls.release : Libburn().burn_drive_release;
    // Counted under the lock; while it is non-zero, ScanDrives gives its cached answer.
    ++g_grabbed;
}

GrabbedDrive::~GrabbedDrive()
{
    if (!m_drive)
        return;
    std::lock_guard<std::mutex> guard(LibraryLock());
    // Runs only for a successful grab; an eject value of 0 asks for no eject.
    m_release(m_drive, 0);
    Libburn().burn_drive_info_free(m_infos);
    --g_grabbed;
}

// Claims by device path; a second claim for the same path gives false until FreeDrive. This lock
// is separate from LibraryLock.
bool ClaimDrive(const QString &device)
{
    std::lock_guard<std::mutex> guard(busyLock());
    if (busyDrives().contains(device))
        return false;
    busyDrives().insert(device);
    return true;
}

void FreeDrive(const QString &device)
{
    std::lock_guard<std::mutex> guard(busyLock());
    busyDrives().remove(device);
}

bool IsDriveBusy(const QString &device)
{
    std::lock_guard<std::mutex> guard(busyLock());
    return busyDrives().contains(device);
}

QList<qint32> OfferedSpeeds(const QList<SpeedReport> &reports)
{
    // Source 2 is GET PERFORMANCE (what the drive promises for the loaded medium), source 1 the
    // mode page (the drive's general figures), source 3 a read speed.
    QList<qint32> speeds;
    // Source 2 comes first, source 1 only when source 2 gave no positive speed, and source 3 is
    // never used. For example, (2,5600), (1,2800), (2,1400), (2,5600) gives [1400, 5600].
    for (int wanted : {2, 1}) {
        for (const SpeedReport &r : reports)
            if (r.source == wanted && r.writeSpeed > 0 && !speeds.contains(r.writeSpeed))
                speeds.append(r.writeSpeed);
        if (!speeds.isEmpty())
            break;
    }
    std::sort(speeds.begin(), speeds.end());
    return speeds;
}

int LibburnWriteSpeed(qint32 kbPerSecond)
{
    // For example, 1764 stays 1764, while 0, -5 and 65535 or more become 0.
    if (kbPerSecond <= 0 || kbPerSecond >= 65535)
        return 0;
    return kbPerSecond;
}

qint32 ToLong(qint64 bytes)
{
    // For example, 5,000,000,000 bytes gives 2147483647, and -1 gives 0.
    return qint32(qBound<qint64>(0, bytes, qint64(std::numeric_limits<qint32>::max())));
}

QList<qint32> DriveSpeeds(burn::burn_drive *drive)
{
    QList<SpeedReport> reports;
    burn::burn_speed_descriptor *list = nullptr;
    if (Libburn().burn_drive_get_speedlist(drive, &list) > 0 && list) {
        // Walks libburn's linked list by next, then frees it through the list pointer's address.
        for (burn::burn_speed_descriptor *d = list; d; d = d->next)
            reports.append({d->source, d->write_speed});
        Libburn().burn_drive_free_speedlist(&list);
    }
    return OfferedSpeeds(reports);
}

bool IsWritableCdProfile(int profile)
{
    return profile == 0x09 || profile == 0x0a;
}

} // namespace burner
