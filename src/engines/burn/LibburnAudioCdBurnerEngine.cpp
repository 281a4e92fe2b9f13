/*
 * An audio CD burner engine that writes either to an optical drive through libburn or to a writer
 * folder as a BIN/CUE image. AddTrack accepts a file that is either a CD-shaped WAV or decodes at
 * least one frame. Burn copies the track list, runs work on a std::thread, and spins a nested
 * QEventLoop. The worker checks the disc, turns each track into a PcmSource, checks the room, then
 * records or writes, posting events back through queued calls. finish joins the worker, sets
 * m_result and quits that loop. m_burning blocks changes to the list during a burn, and m_abort is
 * shared with the worker.
 */
#include "engines/burn/LibburnAudioCdBurnerEngine.h"
#include "engines/ffmpeg/Av.h"

#include "engines/OutputFile.h"
#include "engines/RegularFile.h"
#include "engines/burn/BurnFunctions.h"
#include "engines/burn/BurnJob.h"
#include "engines/burn/BurnLibrary.h"
#include "engines/burn/CueBinRecorder.h"
#include "engines/burn/LibburnWrite.h"
#include "engines/burn/WriteStatus.h"
#include "engines/ffmpeg/AudioDecoder.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMetaObject>

#include <optional>
#include <system_error>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

using namespace burner;

namespace {

// The speed a writer folder offers: it writes as fast as the disk allows.
constexpr qint32 FolderAudioSpeed = 706;

// One text for every kind of abort, whether it comes from the worker's checks, the recorder or the
// writer.
const QString AbortedText = QStringLiteral("The burn was aborted.");

// The first frame decodes: the decoder can read this file. Its length is not asked: nothing of the
// file past its first frame is read or decoded.
bool Decodable(const QString &path)
{
    // Decoding only the first frame keeps AddTrack quick. A file that fails later is caught when
    // the burn decodes it.
    std::unique_ptr<ffmpeg::AudioDecoder> dec =
        ffmpeg::AudioDecoder::Open(path, nullptr, ffmpeg::AudioDecoder::Uncounted::Unknown);
    if (!dec)
        return false;
    AVFrame *frame = ::ffmpeg::Av().av_frame_alloc();
    qint64 first = 0;
    // Next returning 1 means a frame was decoded. The frame is freed on both paths.
    const bool ok = frame && dec->Next(frame, &first) == 1;
    ::ffmpeg::Av().av_frame_free(&frame);
    return ok;
}

// Descriptors a burn opened, closed when it ends.
struct OpenFiles {
    // Sources keep these descriptors, so they must stay open until writing ends. Closing them in
    // the destructor covers every early return from the worker's body.
    std::vector<int> fds;
    ~OpenFiles()
    {
        for (int fd : fds)
            ::close(fd);
    }
};

} // namespace

// Loads the drive table and hands it to the main constructor.
LibburnAudioCdBurnerEngine::LibburnAudioCdBurnerEngine(QObject *parent)
    : LibburnAudioCdBurnerEngine(DriveTable::Load(), parent)
{
}

// Writers are found once, at construction. Drives that appear later are not listed.
LibburnAudioCdBurnerEngine::LibburnAudioCdBurnerEngine(const DriveTable &table, QObject *parent)
    : AudioCdBurnerEngine(parent), m_writers(FindWriters(table, Media::Cd))
{
}

LibburnAudioCdBurnerEngine::~LibburnAudioCdBurnerEngine()
{
    // Asks a running worker to stop and waits for it before members go away.
    m_abort = true;
    if (m_worker.joinable())
        m_worker.join();
}

qint32 LibburnAudioCdBurnerEngine::DriveCount() const
{
    return qint32(m_writers.size());
}

QString LibburnAudioCdBurnerEngine::DriveName(qint32 index) const
{
    // The index is 1-based, and anything out of range gives an empty string.
    if (index < 1 || index > m_writers.size())
        return QString();
    return m_writers.at(index - 1).drive.Name();
}

qint32 LibburnAudioCdBurnerEngine::SpeedCount(const QString &letter)
{
    const Writer *w = WriterByLetter(m_writers, letter);
    // The list is kept so that Speed can read it by 1-based index. It always reflects the last
    // letter asked about, and an unknown letter empties it.
    m_speeds = w ? WriterSpeeds(*w, {FolderAudioSpeed}) : QList<qint32>();
    return qint32(m_speeds.size());
}

QString LibburnAudioCdBurnerEngine::Speed(qint32 index) const
{
    if (index < 1 || index > m_speeds.size())
        return QString();
    return QString::number(m_speeds.at(index - 1));
}

LibburnAudioCdBurnerEngine::DiscFacts LibburnAudioCdBurnerEngine::facts(const Writer &writer)
{
    // Size, room and state come one after the other: one look at an optical drive serves all three.
    if (writer.IsFolder())
        return look(writer);
    if (const DiscFacts *seen = m_facts.Fresh(writer.drive.letter))
        return *seen;
    return m_facts.Keep(writer.drive.letter, look(writer));
}

LibburnAudioCdBurnerEngine::DiscFacts LibburnAudioCdBurnerEngine::look(const Writer &writer) const
{
    DiscFacts f;
    if (writer.IsFolder()) {
        // A folder that exists counts as a fixed FolderCdSectors of data sectors. Room equals that
        // size only when FolderState reports no problem.
        f.state = FolderState(writer.drive.path);
        if (QFileInfo(writer.drive.path).isDir())
            f.sizeBytes = FolderCdSectors * DataSectorBytes;
        f.freeBytes = f.state.isEmpty() ? f.sizeBytes : 0;
        return f;
    }
    // A busy drive is not grabbed, so size and room stay 0 and only the state is set.
    if (IsDriveBusy(writer.drive.path)) {
        f.state = QStringLiteral("The drive is busy writing a disc.");
        return f;
    }
    GrabbedDrive drive(writer.address, false);
    if (!drive.IsOpen()) {
        f.state = drive.Problem();
        return f;
    }
    // Room is asked for only when the disc is blank and usable. Otherwise it is 0.
    f.state = BlankDiscProblem(drive.Drive(), true, DiscWait::Once);
    f.freeBytes = f.state.isEmpty() ? qint64(Libburn().burn_disc_available_space(drive.Drive(), nullptr)) : 0;
    int start = 0, end = 0;
    // Size comes from the start and end LBA. When those are unavailable, or end is not past start,
    // the room stands in for the size.
    if (Libburn().burn_drive_get_start_end_lba(drive.Drive(), &start, &end, 0) == 1 && end > start)
        f.sizeBytes = qint64(end - start) * DataSectorBytes;
    else
        f.sizeBytes = f.freeBytes;
    return f;
}

qint32 LibburnAudioCdBurnerEngine::DiscSize(const QString &letter)
{
    const Writer *w = WriterByLetter(m_writers, letter);
    // An unknown letter gives 0.
    return w ? ToLong(facts(*w).sizeBytes) : 0;
}

qint32 LibburnAudioCdBurnerEngine::DiscCapacity(const QString &letter)
{
    const Writer *w = WriterByLetter(m_writers, letter);
    return w ? ToLong(facts(*w).freeBytes) : 0;
}

QString LibburnAudioCdBurnerEngine::DiscState(const QString &letter)
{
    const Writer *w = WriterByLetter(m_writers, letter);
    // Only the first character is shown, in upper case: "d:" gives "D".
    if (!w)
        return QStringLiteral("There is no writer drive %1.").arg(letter.left(1).toUpper());
    return facts(*w).state;
}

void LibburnAudioCdBurnerEngine::Eject(const QString &letter)
{
    EjectTray(m_writers, letter);
}

void LibburnAudioCdBurnerEngine::CloseTray(const QString &letter)
{
    burner::CloseTray(m_writers, letter);
}

bool LibburnAudioCdBurnerEngine::AddTrack(const QString &path)
{
    // Refused during a burn, past MaxTracks, or for anything that is not a regular file.
    if (m_burning || m_tracks.size() >= MaxTracks || !engines::RegularFileProblem(path).isEmpty())
        return false;
    // A CD-shaped WAV is taken as it is, unless it has no whole sample frame. Any other file must
    // decode its first frame. Nothing is converted yet.
    const CdWav wav = ProbeCdWav(path);
    Track track;
    track.path = path;
    if (wav.cdShaped) {
        if (wav.dataBytes <= 0)
            return false; // a WAV file without a single sample
        track.asIs = true;
    } else if (!Decodable(path)) {
        return false;
    }
    m_tracks.append(track);
    return true;
}

qint32 LibburnAudioCdBurnerEngine::TrackCount() const
{
    return qint32(m_tracks.size());
}

void LibburnAudioCdBurnerEngine::Abort()
{
    // Outside a burn this does nothing, and Burn clears the flag at its start anyway.
    if (m_burning)
        m_abort = true;
}

void LibburnAudioCdBurnerEngine::Reset()
{
    // The track list cannot change while the worker is using its copy.
    if (!m_burning)
        m_tracks.clear();
}

void LibburnAudioCdBurnerEngine::Release()
{
    // During a burn, Release only asks for an abort. The lists stay until the burn ends.
    if (m_burning) {
        m_abort = true;
        return;
    }
    // Cache files live only while a burn runs; nothing else is held.
    m_tracks.clear();
    m_speeds.clear();
}

qint32 LibburnAudioCdBurnerEngine::Burn(const QString &letter, qint32 speed)
{
    if (m_burning)
        return ErrBusy;
    // ErrWrite stands as the result until finish replaces it.
    m_burning = true;
    m_abort = false;
    m_result = ErrWrite;
    std::optional<Writer> writer;
    if (const Writer *found = WriterByLetter(m_writers, letter))
        writer = *found;
    const QString wanted = letter.trimmed().left(1).toUpper();
    // The worker gets copies of the tracks, the target and the cache folder, which is read here on
    // the calling thread. An unknown letter leaves `writer` empty, and work reports that letter
    // back.
    const QList<Track> tracks = m_tracks;
    QEventLoop loop;
    m_loop = &loop;
    try {
        m_worker = std::thread([this, writer, wanted, tracks, speed, cacheFolder = CacheFolder()] {
            work(writer, wanted, tracks, speed, cacheFolder);
        });
    } catch (const std::system_error &) {
        auto end = std::make_shared<WorkerEnd>();
        end->Fail(ErrWrite, QStringLiteral("The burn could not be started."));
        QMetaObject::invokeMethod(
            this, [this, end] { finish(end); }, Qt::QueuedConnection);
    }
    // Blocks the caller while queued signals from the worker are delivered on this thread. It
    // returns once finish quits the loop.
    loop.exec();
    m_loop = nullptr;
    // After a burn the cached disc facts no longer describe the disc.
    m_facts.Forget(); // the disc has changed
    if (m_worker.joinable())
        m_worker.join();
    m_burning = false;
    return m_result;
}

// Runs on the worker and emits on the engine's thread. Track progress goes out as both Progress
// and StepProgress with the same percent.
void LibburnAudioCdBurnerEngine::post(const WriteEvent &event)
{
    QMetaObject::invokeMethod(
        this,
        [this, event] {
            switch (event.kind) {
            case WriteEvent::Kind::TrackStarted: emit WritingTrack(); break;
            case WriteEvent::Kind::TrackProgress:
                emit Progress(event.percent, event.track);
                emit StepProgress(event.percent, event.track);
                break;
            case WriteEvent::Kind::TrackClosed: emit ClosingTrack(event.track); break;
            case WriteEvent::Kind::SessionClosing: emit ClosingSession(); break;
            }
        },
        Qt::QueuedConnection);
}

// Used while caching tracks, which sends step progress but not overall Progress.
void LibburnAudioCdBurnerEngine::postStep(qint32 percent, qint32 track)
{
    QMetaObject::invokeMethod(
        this, [this, percent, track] { emit StepProgress(percent, track); }, Qt::QueuedConnection);
}

// On the worker: makes every track CD audio, then writes the disc.
void LibburnAudioCdBurnerEngine::work(std::optional<Writer> target, QString letter, QList<Track> tracks, qint32 speed,
                                      QString cacheFolder)
{
    // A default Writer is used only when `target` is empty, and body then fails at its first
    // check.
    const Writer writer = target.value_or(Writer());
    auto end = std::make_shared<WorkerEnd>();
    // fail records the code and text in `end`, so `return fail(...)` both records and leaves body.
    const auto fail = [&](qint32 code, const QString &text) { end->Fail(code, text); };
    const auto body = [&] {
        if (!target)
            return fail(ErrDrive, QStringLiteral("There is no writer drive %1.").arg(letter));
        if (tracks.isEmpty())
            return fail(ErrNoTracks, QStringLiteral("No track was added to the disc."));
        QString problem;
        if (!Initialise(&problem))
            return fail(ErrDrive, problem);

        // The disc first: no track is decoded for a disc that cannot take it.
        BlankCd disc = OpenBlankCd(writer);
        // The disc is checked before any decoding. A drive fault maps to ErrDrive and any other
        // fault to ErrDisc.
        if (disc.fault != BlankCd::Fault::None)
            return fail(disc.fault == BlankCd::Fault::Drive ? ErrDrive : ErrDisc, disc.problem);
        // Room is counted in data sectors and compared below with the tracks' counts of 2352-byte
        // audio sectors.
        const qint64 roomSectors = disc.roomBytes / DataSectorBytes;

        OpenFiles opened;
        std::vector<std::shared_ptr<engines::OutputFile>> caches; // unnamed: they go with the burn
        QList<PcmSource> sources;
        for (int i = 0; i < tracks.size(); ++i) {
            if (m_abort)
                return fail(ErrAborted, AbortedText);
            const Track &track = tracks.at(i);
            const QString name = QFileInfo(track.path).fileName();
            if (track.asIs) {
                QString why;
                const int fd = engines::OpenRegularFile(track.path, &why);
                if (fd < 0)
                    return fail(ErrTrack, QStringLiteral("Cannot read \"%1\": %2").arg(name, why));
                opened.fds.push_back(fd);
                // The file is probed again through the descriptor that will be read, so the check
                // and the read see the same file. If it is no longer CD-shaped, it falls through
                // to decoding.
                const CdWav wav = ProbeCdWav(fd);
                if (wav.cdShaped) {
                    if (wav.dataBytes <= 0)
                        return fail(ErrTrack, QStringLiteral("\"%1\" holds no audio.").arg(name));
                    sources.append({fd, wav.dataOffset, wav.dataBytes, QString()});
                    continue;
                }
                // Changed since it was added: it is decoded like any other file.
            }
            // a name without a folder would put the cache wherever the program was started
            if (!QDir::isAbsolutePath(cacheFolder))
                return fail(ErrTrack,
                            QStringLiteral("No cache file can be made for \"%1\": no folder is set for it.").arg(name));
            QMetaObject::invokeMethod(
                this, [this] { emit CachingTrack(); }, Qt::QueuedConnection);
            postStep(0, i + 1);
            // Track index 0 gives "cdtrack01.wav", appended directly to the folder string.
            const QString cacheName = cacheFolder + QStringLiteral("cdtrack%1.wav").arg(i + 1, 2, 10, QLatin1Char('0'));
            const CdAudioResult decoded =
                DecodeToCdAudio(track.path, cacheName, m_abort, [this, i](int percent) { postStep(percent, i + 1); });
            // The checks run in order: aborted first, then cache failures (whose text already
            // names the cache), then decoding failures, which are prefixed with the source's name.
            if (decoded.aborted)
                return fail(ErrAborted, AbortedText);
            if (decoded.cacheFailed)
                return fail(ErrTrack, decoded.error);
            if (!decoded.ok)
                return fail(ErrTrack, QStringLiteral("Cannot read \"%1\": %2").arg(name, decoded.error));
            sources.append({decoded.cache->Fd(), decoded.dataOffset, decoded.dataBytes, cacheName});
            // Keeping the shared cache alive keeps its descriptor valid for the source appended
            // above until body returns.
            caches.push_back(decoded.cache);
        }

        qint64 sectors = 0;
        for (const PcmSource &s : std::as_const(sources))
            sectors += CdSectors(s.bytes);
        if (sectors > roomSectors)
            return fail(ErrSpace,
                        QStringLiteral("The tracks take %1 minutes; the disc holds %2.")
                            .arg(AudioMinutes(sectors), AudioMinutes(roomSectors)));
        if (m_abort)
            return fail(ErrAborted, AbortedText);

        if (writer.IsFolder()) {
            auto bin = std::make_unique<engines::OutputFile>();
            auto cue = std::make_unique<engines::OutputFile>();
            QString why;
            if (!bin->Create(writer.drive.path + BinImageName, &why)
                || !cue->Create(writer.drive.path + CueImageName, &why))
                return fail(ErrWrite, why);
            // The mapper turns the recorder's WriteStatus updates into the same WriteEvents a
            // drive write produces.
            StatusMapper mapper;
            const bool recorded = RecordCueBin(
                sources, *bin, *cue, m_abort,
                [&](const WriteStatus &status) {
                    for (const WriteEvent &e : mapper.Feed(status))
                        post(e);
                },
                &why);
            // When abort was set, a recorder failure is reported as an abort, whatever text it
            // gave.
            if (!recorded)
                return fail(m_abort ? ErrAborted : ErrWrite, m_abort ? AbortedText : why);
            end->ok = true;
            // The created files and their paths go into `end`, and finish settles them through
            // SettleImage.
            end->image.push_back({std::move(bin), writer.drive.path + BinImageName});
            end->image.push_back({std::move(cue), writer.drive.path + CueImageName});
            return;
        }

        DiscLayout layout;
        // Each source becomes one audio track, in order. A refused track is reported by its
        // 1-based number.
        for (int i = 0; i < sources.size(); ++i)
            if (!layout.AddAudioTrack(sources.at(i)))
                return fail(ErrWrite, QStringLiteral("Track %1 cannot be set up for writing.").arg(i + 1));
        const WriteOutcome written =
            WriteDisc(disc.drive->Drive(), layout, speed, true, m_abort, [this](const WriteEvent &e) { post(e); });
        if (written.ok)
            end->ok = true;
        else
            fail(written.aborted ? ErrAborted : ErrWrite, written.error);
    };

    // body runs only while the drive is claimed. A refused claim means another burn holds the
    // drive.
    if (!WithDriveClaimed(target, body))
        fail(ErrDrive, QStringLiteral("The drive is busy writing a disc."));
    // Every outcome ends here. The shared `end` keeps the result alive until the engine's thread
    // handles it.
    QMetaObject::invokeMethod(
        this, [this, end] { finish(end); }, Qt::QueuedConnection);
}

// On the engine's thread: the one end event of the burn.
void LibburnAudioCdBurnerEngine::finish(const std::shared_ptr<WorkerEnd> &end)
{
    // The worker has posted its last call and is returning, so the join waits at most for it to
    // leave.
    if (m_worker.joinable())
        m_worker.join();
    // SettleImage acts on `end` with the abort state before ok and the code are read.
    SettleImage(*end, m_abort, ErrAborted, AbortedText, ErrWrite);
    // Burn returns 0 on success, or the failure code.
    m_result = end->ok ? 0 : end->code;
    if (end->ok)
        emit Finished();
    else
        emit Error(end->code, end->text);
    // m_loop is set only while Burn waits. Quitting it lets Burn return.
    if (m_loop)
        m_loop->quit();
}
