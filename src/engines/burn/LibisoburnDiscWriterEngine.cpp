/*
 * Implements a DiscWriterEngine that makes an ISO 9660 image of the added files, with Joliet names
 * when asked, and writes it through libisoburn to an optical drive or a writer folder. Burn checks
 * the request on the engine's thread, copies its inputs into a Job and starts m_worker running
 * work. The worker sends each signal back with queued invokeMethod calls and always ends by
 * queueing finish with a shared WorkerEnd. finish joins the thread, clears m_burning and emits the
 * single end signal. m_abort is the flag shared with the write; even refusals are queued, so no
 * signal is emitted inside the Burn call itself.
 */
#include "engines/burn/LibisoburnDiscWriterEngine.h"

#include "engines/burn/BurnFunctions.h"
#include "engines/burn/BurnJob.h"
#include "engines/burn/BurnLibrary.h"
#include "engines/burn/IsoImage.h"
#include "engines/burn/IsoburnLibrary.h"
#include "engines/burn/LibburnWrite.h"
#include "engines/burn/WriteStatus.h"

#include <QMetaObject>

#include <cstdint>
#include <system_error>

using namespace burner;

namespace {

// This writer has no speed choice: every burn asks for the drive's fastest.
constexpr qint32 FastestSpeed = 65535;

// The codes of the Error event (texts, as the event gives them).
enum Code : qint32 { Missing, Udf, Busy, NoDrive, NoDisc, NoFiles, BadFile, NoSpace, WriteFailed, Canceled };

// Indexes follow the Code enum, for example NoSpace (7) gives "Space"; a code outside 0 to
// Canceled comes back as its number, so 12 gives "12".
QString codeText(qint32 code)
{
    static const char *const texts[] = {"Missing", "UDF",  "Busy",  "Drive", "Disc",
                                        "NoFiles", "File", "Space", "Write", "Canceled"};
    return code >= 0 && code <= Canceled ? QString::fromLatin1(texts[code]) : QString::number(code);
}

const QString CanceledText = QStringLiteral("The burn was cancelled.");

} // namespace

LibisoburnDiscWriterEngine::LibisoburnDiscWriterEngine(QObject *parent)
    : LibisoburnDiscWriterEngine(DriveTable::Load(), parent)
{
}

LibisoburnDiscWriterEngine::LibisoburnDiscWriterEngine(const DriveTable &table, QObject *parent)
    : DiscWriterEngine(parent), m_writers(FindWriters(table, Media::Any))
{
}

LibisoburnDiscWriterEngine::~LibisoburnDiscWriterEngine()
{
    // Setting abort before joining lets a running write cancel, so the join need not wait for a
    // whole burn.
    m_abort = true;
    if (m_worker.joinable())
        m_worker.join();
}

bool LibisoburnDiscWriterEngine::IsInstalled()
{
    return LoadIsoburn() != nullptr;
}

qint32 LibisoburnDiscWriterEngine::DriveCount() const
{
    return qint32(m_writers.size());
}

QString LibisoburnDiscWriterEngine::DriveLetter(qint32 index) const
{
    return index >= 0 && index < m_writers.size() ? m_writers.at(index).drive.letter : QString();
}

QString LibisoburnDiscWriterEngine::DriveName(qint32 index) const
{
    return index >= 0 && index < m_writers.size() ? m_writers.at(index).drive.label : QString();
}

void LibisoburnDiscWriterEngine::Reset()
{
    // While a burn runs, the list is left alone; the job already holds its own copy.
    if (!m_burning)
        m_files.clear();
}

void LibisoburnDiscWriterEngine::AddFile(const QString &path)
{
    // The same file twice cannot be on a disc twice under its one name.
    if (!m_burning && !m_files.contains(path))
        m_files.append(path);
}

void LibisoburnDiscWriterEngine::Abort()
{
    // Outside a burn nothing is set, and Burn clears the flag anyway before each new job.
    if (m_burning)
        m_abort = true;
}

void LibisoburnDiscWriterEngine::refuse(qint32 code, const QString &text)
{
    // Refusals are queued like the worker's errors, so a caller sees Error only after Burn has
    // returned.
    QMetaObject::invokeMethod(
        this, [this, code, text] { emit Error(codeText(code), text); }, Qt::QueuedConnection);
}

void LibisoburnDiscWriterEngine::Burn(qint32 driveIndex)
{
    if (m_burning)
        return refuse(Busy, QStringLiteral("A burn is already running."));
    const Isoburn *lib = LoadIsoburn();
    if (!lib)
        return refuse(Missing, QStringLiteral("The disc-writing library libisoburn cannot be loaded."));
    // libisofs writes no UDF: asked for UDF alone, nothing is written rather than a disc without it.
    if (m_useUdf && !m_useIso9660 && !m_useJoliet)
        return refuse(Udf, QStringLiteral("UDF is not supported."));
    // m_burning is set before the thread starts, so a second Burn is refused at once; m_abort is
    // cleared so an earlier abort cannot cancel this job.
    m_burning = true;
    m_abort = false;
    Job job;
    // An index out of range leaves job.writer empty; the worker then reports NoDrive, so Burn(5)
    // with two writers gives "There is no writer drive number 5."
    if (driveIndex >= 0 && driveIndex < m_writers.size())
        job.writer = m_writers.at(driveIndex);
    job.index = driveIndex;
    // The job copies the files, volume name and Joliet choice, so the worker reads no member that
    // the engine's thread might change.
    job.files = m_files;
    job.volume = m_volumeName;
    job.joliet = m_useJoliet;
    job.lib = lib;
    try {
        m_worker = std::thread([this, job] { work(job); });
    } catch (const std::system_error &) {
        // If no thread can be made, m_burning is already set, so finish is still queued to clear
        // it and report WriteFailed; with no joinable thread, finish skips the join.
        auto end = std::make_shared<WorkerEnd>();
        end->Fail(WriteFailed, QStringLiteral("The burn could not be started."));
        QMetaObject::invokeMethod(
            this, [this, end] { finish(end); }, Qt::QueuedConnection);
    }
}

// On the worker: the files checked and announced, the image made and written through libisoburn.
void LibisoburnDiscWriterEngine::work(const Job &job)
{
    // The WorkerEnd is shared with the queued finish call, which may run after this function has
    // returned.
    auto end = std::make_shared<WorkerEnd>();
    const auto fail = [&](qint32 code, const QString &text) { end->Fail(code, text); };
    const auto post = [this](auto emitter) { QMetaObject::invokeMethod(this, emitter, Qt::QueuedConnection); };
    const Isoburn *lib = job.lib;
    const auto body = [&] {
        // Checks run in this order; the first unreadable file stops the burn with BadFile, after
        // the files before it were already announced.
        if (!job.writer)
            return fail(NoDrive, QStringLiteral("There is no writer drive number %1.").arg(job.index));
        if (job.files.isEmpty())
            return fail(NoFiles, QStringLiteral("No file was added to the disc."));
        post([this] { emit StartBurning(); });
        post([this, files = qint32(job.files.size())] { emit FileCount(files, 1); });
        for (const QString &path : job.files) {
            const QString unreadable = UnreadableFile({path});
            if (!unreadable.isEmpty())
                return fail(BadFile, unreadable);
            post([this, path] { emit AddingFile(path); });
        }
        post([this] { emit BurnerInitializing(); });

        const Writer &writer = *job.writer;
        // Folder writers keep these flags; optical drives also get LoadTray so the tray is closed
        // when the drive is grabbed.
        GrabCalls calls{lib->drive_aquire, lib->drive_release,
                        isoburnflags::OverwritableIsBlank | isoburnflags::NoAcl | isoburnflags::NoXattr};
        IsoFileTarget target;
        QString address = writer.address;
        QString why;
        // A folder writer has its own state checked, then a target file is opened and its address
        // replaces the writer's for the grab.
        if (writer.IsFolder()) {
            const QString state = FolderState(writer.drive.path);
            if (!state.isEmpty())
                return fail(NoDisc, state);
            if (!target.Open(writer.drive.path, &why))
                return fail(WriteFailed, why);
            address = target.Address();
        } else {
            calls.flags |= isoburnflags::LoadTray;
        }
        auto drive = std::make_unique<GrabbedDrive>(address, calls);
        if (!drive->IsOpen())
            return fail(NoDrive, drive->Problem());
        burn::burn_drive *d = drive->Drive();
        // CDs are not required here, and a drive still reading its disc gets about 5 seconds,
        // using libisoburn's own status reader.
        const QString state = BlankDiscProblem(d, false, DiscWait::ForBurn, lib->disc_get_status);
        if (!state.isEmpty())
            return fail(NoDisc, state);

        isoburn_read_opts *readOpts = nullptr;
        IsoImage *image = nullptr;
        // If the read options cannot be made, image stays null and the burn fails just below.
        if (lib->ropt_new(&readOpts, 0) > 0) {
            lib->ropt_set_extensions(readOpts, isoburnflags::ReadNoExtras);
            lib->read_image(d, readOpts, &image); // a blank disc gives an empty image
            lib->ropt_destroy(&readOpts, 0);
        }
        if (!image)
            return fail(WriteFailed, QStringLiteral("The disc image cannot be made."));
        // From here on the image is released on every return, whether the body succeeds or fails.
        const std::unique_ptr<IsoImage, void (*)(IsoImage *)> imageGuard(
            image, [](IsoImage *i) { Libisofs().iso_image_unref(i); });
        SetImageNames(image, job.volume, QString(), QString());
        if (!AddRootFiles(image, job.files, nullptr, &why))
            return fail(BadFile, why);

        isoburn_imgen_opts *opts = nullptr;
        if (lib->igopt_new(&opts, 0) <= 0)
            return fail(WriteFailed, QStringLiteral("The disc image cannot be made."));
        const auto destroyOpts = [lib](isoburn_imgen_opts *o) { lib->igopt_destroy(&o, 0); };
        const std::unique_ptr<isoburn_imgen_opts, decltype(destroyOpts)> optsGuard(opts, destroyOpts);
        // ISO level 3 is always set, Joliet only when the job asks for it, and Joliet's long names
        // are allowed.
        lib->igopt_set_level(opts, 3);
        lib->igopt_set_extensions(opts, job.joliet ? isoburnflags::Joliet : 0);
        lib->igopt_set_relaxed(opts, isoburnflags::JolietLongNames);
        burn::burn_disc *disc = nullptr;
        if (lib->prepare_disc(d, &disc, opts) <= 0 || !disc) {
            const QString message = TakeLibburnMessage();
            return fail(WriteFailed,
                        message.isEmpty() ? QStringLiteral("The disc image cannot be made.")
                                          : QStringLiteral("The disc image cannot be made: %1").arg(message));
        }
        const std::unique_ptr<burn::burn_disc, void (*)(burn::burn_disc *)> discGuard(
            disc, [](burn::burn_disc *x) { Libburn().burn_disc_free(x); });
        // The size is the prepared disc's sector count times DataSectorBytes; folders skip the
        // room check, while for a disc that is too small the prepared write is cancelled before
        // failing with NoSpace.
        const qint64 size = qint64(Libburn().burn_disc_get_sectors(disc)) * DataSectorBytes;
        const qint64 room = qint64(lib->disc_available_space(d, nullptr));
        if (!writer.IsFolder() && size > room) {
            lib->cancel_prepared_write(d, nullptr, 0);
            return fail(NoSpace,
                        QStringLiteral("The files take %1; the disc holds %2.").arg(Megabytes(size), Megabytes(room)));
        }
        // One track, the fastest speed and a data write let libburn pick the write type; only
        // track progress and session closing are forwarded as signals, and libisoburn's disc_write
        // replaces burn_disc_write.
        const WriteOutcome written = WriteDisc(
            d, disc, 1, FastestSpeed, false, m_abort,
            [&](const WriteEvent &e) {
                if (e.kind == WriteEvent::Kind::TrackProgress)
                    post([this, percent = e.percent] { emit Progress(percent); });
                else if (e.kind == WriteEvent::Kind::SessionClosing)
                    post([this] { emit BurnerFinalization(); });
            },
            lib->disc_write);
        if (!written.ok) {
            lib->cancel_prepared_write(d, nullptr, 0);
            // An abort reports Canceled with CanceledText; any other failure keeps WriteDisc's own
            // error text.
            return fail(written.aborted ? Canceled : WriteFailed, written.aborted ? CanceledText : written.error);
        }
        // After a good write the new session must still be activated; if that fails, the burn
        // fails although the data was written.
        if (lib->activate_session(d) <= 0)
            return fail(WriteFailed, QStringLiteral("The disc could not be closed."));
        lib->sync_after_write(d, nullptr, 0);
        // The completion signals are queued before end->ok is set; BurnerEnd itself comes later,
        // from finish.
        post([this] { emit BurnerCompleted(); });
        post([this] { emit BurnerDoneBurn(); });
        end->ok = true;
        if (writer.IsFolder()) {
            drive.reset(); // libisoburn lets go of the file before it is put in place
            // The finished image file moves into the WorkerEnd for finish to settle on the
            // engine's thread.
            end->image.push_back(target.Take());
        }
    };

    // When WithDriveClaimed returns false, the burn ends with NoDrive and the busy text.
    if (!WithDriveClaimed(job.writer, body))
        fail(NoDrive, QStringLiteral("The drive is busy writing a disc."));
    // This is the worker's last step, so finish is queued exactly once for each work call.
    QMetaObject::invokeMethod(
        this, [this, end] { finish(end); }, Qt::QueuedConnection);
}

// On the engine's thread: the one end event of the burn.
void LibisoburnDiscWriterEngine::finish(const std::shared_ptr<WorkerEnd> &end)
{
    // finish is queued as the worker's last step, so this join waits only for the thread to exit.
    if (m_worker.joinable())
        m_worker.join();
    m_burning = false;
    // SettleImage receives the WorkerEnd by reference and runs before the checks below, which read
    // it as SettleImage leaves it.
    SettleImage(*end, m_abort, Canceled, CanceledText, WriteFailed);
    if (end->ok) {
        emit BurnerEnd();
        return;
    }
    // A cancel emits BurnerCanceled and then Error with the Canceled code as well.
    if (end->code == Canceled)
        emit BurnerCanceled();
    emit Error(codeText(end->code), end->text);
}
