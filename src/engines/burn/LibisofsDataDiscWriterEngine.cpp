/*
 * Burns a data disc. Files added on the caller's thread are copied into a Job, and a worker thread
 * builds an ISO image with libisofs and writes it with libburn, either to an optical drive or, for
 * a writer folder, to a file through a pseudo-drive. The outcome travels back as a WorkerEnd to
 * finish, queued onto the engine's thread. m_burning blocks a second burn and any change to the
 * list during a burn, and m_abort is handed to the write loop. Ready and blank checks share one
 * recent look per letter.
 */
#include "engines/burn/LibisofsDataDiscWriterEngine.h"

#include "engines/RegularFile.h"
#include "engines/burn/BurnFunctions.h"
#include "engines/burn/BurnJob.h"
#include "engines/burn/BurnLibrary.h"
#include "engines/burn/IsoImage.h"
#include "engines/burn/LibburnWrite.h"
#include "engines/burn/WriteStatus.h"

#include <QFileInfo>
#include <QMetaObject>

#include <cstdint>
#include <system_error>

using namespace burner;

namespace {

// The speeds a writer folder offers (10x, 20x, 40x): it writes as fast as the disk allows.
const QList<qint32> FolderDataSpeeds = {1764, 3528, 7056};

// Handed to SettleImage in finish as the text for an aborted burn.
const QString AbortedText = QStringLiteral("The burn was aborted.");

// libisofs makes the image on a thread of its own, which must be told when nobody reads it.
void CancelImage(burn::burn_source *source)
{
    // Only a source that libburn has not started reading (read unset) is cancelled, and only when
    // its struct version is 1 or later, because that is when the cancel member exists.
    if (source && !source->read && source->version >= 1 && source->cancel)
        source->cancel(source);
}

} // namespace

LibisofsDataDiscWriterEngine::LibisofsDataDiscWriterEngine(QObject *parent)
    : LibisofsDataDiscWriterEngine(DriveTable::Load(), parent)
{
}

LibisofsDataDiscWriterEngine::LibisofsDataDiscWriterEngine(const DriveTable &table, QObject *parent)
    : DataDiscWriterEngine(parent), m_writers(FindWriters(table, Media::Cd))
{
}

LibisofsDataDiscWriterEngine::~LibisofsDataDiscWriterEngine()
{
    // The flag is set before the join so that a running write stops instead of making the
    // destructor wait for a whole burn.
    m_abort = true;
    if (m_worker.joinable())
        m_worker.join();
}

qint32 LibisofsDataDiscWriterEngine::DriveCount() const
{
    return qint32(m_writers.size());
}

QString LibisofsDataDiscWriterEngine::DriveName(qint32 index) const
{
    // Indexes are 1-based: with 2 writers, 1 and 2 give names, while 0 or 3 give an empty string.
    if (index < 1 || index > m_writers.size())
        return QString();
    return m_writers.at(index - 1).drive.Name();
}

qint32 LibisofsDataDiscWriterEngine::SpeedCount(const QString &letter)
{
    const Writer *w = WriterByLetter(m_writers, letter);
    // The list is kept so that Speed(index) answers from whatever the last SpeedCount built; an
    // unknown letter empties it.
    m_speeds = w ? WriterSpeeds(*w, FolderDataSpeeds) : QList<qint32>();
    return qint32(m_speeds.size());
}

qint32 LibisofsDataDiscWriterEngine::Speed(qint32 index) const
{
    // The index is 1-based like DriveName's, and any index outside the list gives 0.
    return index >= 1 && index <= m_speeds.size() ? m_speeds.at(index - 1) : 0;
}

std::pair<bool, bool> LibisofsDataDiscWriterEngine::driveState(const QString &letter)
{
    const Writer *w = WriterByLetter(m_writers, letter);
    if (!w)
        return {false, false};
    if (w->IsFolder()) {
        const QFileInfo folder(w->drive.path);
        // A folder is ready when it is a writable directory, and it counts as blank only when
        // FolderState finds no image already in it.
        const bool ready = folder.isDir() && folder.isWritable();
        return {ready, ready && FolderState(w->drive.path).isEmpty()};
    }
    // A drive that a burn is writing is not grabbed, and it reads as neither ready nor blank.
    if (IsDriveBusy(w->drive.path))
        return {false, false};
    // Ready and blank are asked one after the other: one look serves both.
    if (const auto *seen = m_seen.Fresh(w->drive.letter))
        return *seen;
    // Grabbing can be slow, so the result is kept in m_seen for the next question, including a
    // failure to open.
    GrabbedDrive drive(w->address, false);
    if (!drive.IsOpen())
        return m_seen.Keep(w->drive.letter, {false, false});
    const burn::burn_disc_status status = Libburn().burn_disc_get_status(drive.Drive());
    // A disc that libburn reports as blank, appendable or full counts as ready; any other status,
    // such as no disc, does not.
    const bool ready =
        status == burn::BURN_DISC_BLANK || status == burn::BURN_DISC_APPENDABLE || status == burn::BURN_DISC_FULL;
    return m_seen.Keep(w->drive.letter, {ready, status == burn::BURN_DISC_BLANK});
}

bool LibisofsDataDiscWriterEngine::IsDriveReady(const QString &letter)
{
    return driveState(letter).first;
}

bool LibisofsDataDiscWriterEngine::IsDiscBlank(const QString &letter)
{
    return driveState(letter).second;
}

void LibisofsDataDiscWriterEngine::Eject(const QString &letter)
{
    EjectTray(m_writers, letter);
}

void LibisofsDataDiscWriterEngine::CloseTray(const QString &letter)
{
    burner::CloseTray(m_writers, letter);
}

bool LibisofsDataDiscWriterEngine::AddFile(const QString &path)
{
    // A file is refused while a burn runs, and also when it cannot be read.
    if (m_burning || !UnreadableFile({path}).isEmpty())
        return false;
    const QString name = DiscName(path);
    // An empty disc name is refused, and so is a second file whose disc name is already taken by
    // an added file.
    if (name.isEmpty() || NameTaken(m_files, name))
        return false;
    m_files.append(path);
    return true;
}

void LibisofsDataDiscWriterEngine::Abort()
{
    // Outside a burn nothing is flagged, so a call here cannot cancel the next burn; Burn also
    // clears the flag.
    if (m_burning)
        m_abort = true;
}

void LibisofsDataDiscWriterEngine::Release()
{
    // During a burn this only raises the abort, and finish clears the list once the worker is
    // done.
    if (m_burning) {
        m_abort = true;
        return;
    }
    m_files.clear();
    m_speeds.clear();
}

void LibisofsDataDiscWriterEngine::Burn(const QString &letter, qint32 speed)
{
    if (m_burning) {
        const QString text = QStringLiteral("A burn is already running.");
        // The error is queued so that Error arrives after Burn returns, as the worker's events do.
        QMetaObject::invokeMethod(
            this, [this, text] { emit Error(ErrBusy, text); }, Qt::QueuedConnection);
        return;
    }
    m_burning = true;
    m_abort = false;
    Job job;
    if (const Writer *w = WriterByLetter(m_writers, letter))
        job.writer = *w;
    // Only the first character, upper-cased, is kept, and it is used in the error text when no
    // writer matches.
    job.letter = letter.trimmed().left(1).toUpper();
    job.files = m_files;
    job.volume = m_volumeName;
    job.publisher = m_productName1;
    job.preparer = m_productName2;
    job.speed = speed;
    try {
        // The job is copied into the lambda, so the reference that work receives stays valid for
        // the thread's whole life.
        m_worker = std::thread([this, job] { work(job); });
    } catch (const std::system_error &) {
        // Without a thread, the burn still ends through finish, so m_burning is cleared and Error
        // is emitted.
        auto end = std::make_shared<WorkerEnd>();
        end->Fail(ErrWrite, QStringLiteral("The burn could not be started."));
        QMetaObject::invokeMethod(
            this, [this, end] { finish(end); }, Qt::QueuedConnection);
    }
}

// On the worker: the image from the files, written to the drive.
void LibisofsDataDiscWriterEngine::work(const Job &job)
{
    // This is shared with the queued finish call, which runs after this function has returned.
    auto end = std::make_shared<WorkerEnd>();
    // fail returns void, so each `return fail(...)` in body both records the error and leaves
    // body.
    const auto fail = [&](qint32 code, const QString &text) { end->Fail(code, text); };
    const auto post = [this](auto emitter) { QMetaObject::invokeMethod(this, emitter, Qt::QueuedConnection); };
    const auto body = [&] {
        if (!job.writer)
            return fail(ErrDrive, QStringLiteral("There is no writer drive %1.").arg(job.letter));
        if (job.files.isEmpty())
            return fail(ErrNoFiles, QStringLiteral("No file was added to the disc."));
        QString problem;
        if (!Initialise(&problem))
            return fail(ErrDrive, problem);
        // BurnStarted is sent only once the library is initialised, after the job's own checks
        // have passed.
        post([this] { emit BurnStarted(); });

        const Writer &writer = *job.writer;
        IsoFileTarget target;
        BlankCd disc = OpenBlankCd(writer);
        // The fault tells drive trouble (ErrDrive) apart from trouble with the disc (ErrDisc).
        if (disc.fault != BlankCd::Fault::None)
            return fail(disc.fault == BlankCd::Fault::Drive ? ErrDrive : ErrDisc, disc.problem);
        std::unique_ptr<GrabbedDrive> &drive = disc.drive;
        const qint64 room = disc.roomBytes;
        QString why;
        // The files are checked again on the worker, because a file may have gone between AddFile
        // and the burn.
        const QString unreadable = UnreadableFile(job.files);
        if (!unreadable.isEmpty())
            return fail(ErrFile, unreadable);

        IsoImage *image = nullptr;
        // The volume id is cut to IsoIdLength characters before it is encoded as UTF-8.
        if (Libisofs().iso_image_new(job.volume.left(IsoIdLength).toUtf8().constData(), &image) < 0 || !image)
            return fail(ErrWrite, QStringLiteral("The disc image cannot be made."));
        // The guard unrefs the image on every return from here on, whether the burn failed or
        // succeeded.
        const std::unique_ptr<IsoImage, void (*)(IsoImage *)> imageGuard(
            image, [](IsoImage *i) { Libisofs().iso_image_unref(i); });
        SetImageNames(image, job.volume, job.publisher, job.preparer);
        if (!AddRootFiles(image, job.files, nullptr, &why))
            return fail(ErrFile, why);
        IsoWriteOpts *opts = NewWriteOptions(true);
        if (!opts)
            return fail(ErrWrite, QStringLiteral("The disc image cannot be made."));
        const std::unique_ptr<IsoWriteOpts, void (*)(IsoWriteOpts *)> optsGuard(
            opts, [](IsoWriteOpts *o) { Libisofs().iso_write_opts_free(o); });
        ::burn_source *made = nullptr;
        const int created = Libisofs().iso_image_create_burn_source(image, opts, &made);
        if (created < 0 || !made)
            return fail(ErrWrite, QStringLiteral("The disc image cannot be made: %1").arg(IsoErrorText(created)));
        // libisofs declares libburn's struct for itself: the same struct under another name.
        auto *source = reinterpret_cast<burn::burn_source *>(made);
        DiscLayout layout;
        if (!layout.AddDataTrack(source)) {
            // From here on, each failing return calls CancelImage first.
            CancelImage(source);
            return fail(ErrWrite, QStringLiteral("The disc image cannot be set up for writing."));
        }
        const qint64 size = qint64(source->get_size(source));
        // The size is in bytes. For example, an image of 750 MB against 700 MB of room fails with
        // ErrSpace, and both figures are rounded up by Megabytes.
        if (size > room) {
            CancelImage(source);
            return fail(ErrSpace,
                        QStringLiteral("The files take %1; the disc holds %2.").arg(Megabytes(size), Megabytes(room)));
        }
        // For a writer folder, the drive is replaced by a pseudo-drive on the address of the
        // target file.
        if (writer.IsFolder()) {
            if (!target.Open(writer.drive.path, &why)) {
                CancelImage(source);
                return fail(ErrWrite, why);
            }
            drive = std::make_unique<GrabbedDrive>(target.Address(), false);
            if (!drive->IsOpen()) {
                CancelImage(source);
                return fail(ErrWrite, drive->Problem());
            }
        }
        const WriteOutcome written =
            WriteDisc(drive->Drive(), layout, job.speed, false, m_abort, [&](const WriteEvent &e) {
                if (e.kind == WriteEvent::Kind::TrackProgress)
                    post([this, percent = e.percent] { emit Progress(percent); });
                else if (e.kind == WriteEvent::Kind::SessionClosing)
                    post([this] { emit ClosingSession(); });
            });
        if (!written.ok) {
            CancelImage(source);
            // An abort is reported as ErrAborted and any other failure as ErrWrite, both with the
            // outcome's error text.
            return fail(written.aborted ? ErrAborted : ErrWrite, written.error);
        }
        end->ok = true;
        if (writer.IsFolder()) {
            drive.reset(); // libburn lets go of the file before it is put in place
            // The finished image is handed on in end->image for SettleImage in finish.
            end->image.push_back(target.Take());
        }
    };

    // When the drive cannot be claimed, the burn fails as busy.
    if (!WithDriveClaimed(job.writer, body))
        fail(ErrDrive, QStringLiteral("The drive is busy writing a disc."));
    // This is queued whatever happened, so every burn that started a thread ends in exactly one
    // finish.
    QMetaObject::invokeMethod(
        this, [this, end] { finish(end); }, Qt::QueuedConnection);
}

// On the engine's thread: the one end event of the burn.
void LibisofsDataDiscWriterEngine::finish(const std::shared_ptr<WorkerEnd> &end)
{
    // Queuing finish is the worker's last step, so this join only waits for the thread to return.
    if (m_worker.joinable())
        m_worker.join();
    m_burning = false;
    m_files.clear(); // each burn starts from an empty list
    // The disc has changed, so the cached drive state is dropped.
    m_seen.Forget();
    SettleImage(*end, m_abort, ErrAborted, AbortedText, ErrWrite);
    if (end->ok)
        emit Finished();
    else
        emit Error(end->code, end->text);
}
