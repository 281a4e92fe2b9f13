#include "engines/cdio/CdioRipperEngine.h"

#include "engines/cdio/TrackRip.h"
#include "platform/Twips.h"

#include <QFile>
#include <QMetaObject>

#include <cdio/cdio.h>

#include <memory>

namespace {

void MoveDriveTray(const QByteArray &device, bool open)
{
    if (open)
        cdio_eject_media_drive(device.constData());
    else
        cdio_close_tray(device.constData(), nullptr);
}

} // namespace

CdioRipperEngine::CdioRipperEngine(QObject *parent)
    : CdioRipperEngine(DriveTable::Load().Readers(), MoveDriveTray, parent)
{
}

CdioRipperEngine::CdioRipperEngine(const QList<DriveTable::Drive> &drives, TrayMover mover, QObject *parent)
    : CdRipperEngine(parent), m_drives(drives), m_trayMover(std::move(mover))
{
}

CdioRipperEngine::~CdioRipperEngine()
{
    WaitForTrays();
}

qint32 CdioRipperEngine::DriveCount() const
{
    return qint32(m_drives.size());
}

QString CdioRipperEngine::DriveName(qint32 index) const
{
    if (index < 0 || index >= m_drives.size())
        return QString();
    return m_drives.at(index).Name();
}

bool CdioRipperEngine::SelectDrive(qint32 index)
{
    m_disc = cdio::DiscInfo();
    m_selected = -1;
    if (index < 0 || index >= m_drives.size())
        return false;
    m_selected = index;
    m_disc = cdio::ReadDisc(m_drives.at(index));
    switch (m_disc.state) {
    case cdio::DiscInfo::State::Disc:
    case cdio::DiscInfo::State::NoDisc: m_reported.remove(index); return true;
    case cdio::DiscInfo::State::Broken:
        // The drive is usable; its disc is not. It reads as an empty drive.
        ReportOnce(index, ErrorBadDisc, m_disc.error);
        m_disc.tracks.clear();
        return true;
    case cdio::DiscInfo::State::NoDrive: ReportOnce(index, ErrorDriveUnusable, m_disc.error); return false;
    }
    return false;
}

// The drive poll asks every few seconds; a fault is told once, until the drive changes.
void CdioRipperEngine::ReportOnce(qint32 index, qint32 code, const QString &text)
{
    if (m_reported.value(index) == text)
        return;
    m_reported.insert(index, text);
    QMetaObject::invokeMethod(
        this, [this, code, text] { emit Error(code, text); }, Qt::QueuedConnection);
}

bool CdioRipperEngine::IsAudioCD() const
{
    for (const cdio::TrackInfo &t : std::as_const(m_disc.tracks))
        if (t.audio)
            return true;
    return false;
}

qint32 CdioRipperEngine::TrackCount() const
{
    return qint32(m_disc.tracks.size());
}

const cdio::TrackInfo *CdioRipperEngine::TrackAt(qint32 track) const
{
    if (track < 1 || track > m_disc.tracks.size())
        return nullptr;
    return &m_disc.tracks.at(track - 1);
}

qint32 CdioRipperEngine::TrackSeconds(qint32 track) const
{
    const cdio::TrackInfo *t = TrackAt(track);
    return t ? qint32(platform::RoundHalfEven(double(t->sectors) / cdio::SectorsPerSecond)) : 0;
}

qint32 CdioRipperEngine::IsAudioTrack(qint32 track) const
{
    const cdio::TrackInfo *t = TrackAt(track);
    return t ? (t->audio ? 1 : 0) : -1;
}

// ---- trays --------------------------------------------------------------------------------------

const DriveTable::Drive *CdioRipperEngine::TrayDrive() const
{
    if (m_selected < 0 || m_selected >= m_drives.size())
        return nullptr;
    const DriveTable::Drive &d = m_drives.at(m_selected);
    return d.kind == DriveTable::Kind::Device ? &d : nullptr; // an image has no tray
}

void CdioRipperEngine::MoveTray(bool open)
{
    const DriveTable::Drive *d = TrayDrive();
    if (!d)
        return;
    m_trays[m_selected].Queue(
        [device = QFile::encodeName(d->path), open, mover = m_trayMover] { mover(device, open); });
}

void CdioRipperEngine::WaitForTrays()
{
    for (auto &[index, trays] : m_trays)
        trays.Finish();
}

void CdioRipperEngine::Eject()
{
    MoveTray(true);
}

void CdioRipperEngine::CloseTray()
{
    MoveTray(false);
}

// ---- rips ---------------------------------------------------------------------------------------

// A run sets the format and the drive once at its start: what an earlier run left is forgotten.
void CdioRipperEngine::NewRun()
{
    m_betweenTracks = false;
    m_abortPending = false;
}

void CdioRipperEngine::SetOutputFormat(qint32 code)
{
    NewRun();
    CdRipperEngine::SetOutputFormat(code);
}

void CdioRipperEngine::SetDeviceIndex(qint32 index)
{
    NewRun();
    m_deviceIndex = index;
}

void CdioRipperEngine::EndTrack(TrackEnd end, qint32 code, const QString &text)
{
    // Set before the event: its handler may start the next track.
    m_betweenTracks = end != TrackEnd::Aborted;
    switch (end) {
    case TrackEnd::Done:
        emit Progress(100);
        emit TrackDone();
        break;
    case TrackEnd::Aborted: emit Aborted(); break;
    case TrackEnd::Error: emit Error(code, text); break;
    }
}

void CdioRipperEngine::StartRip()
{
    if (m_jobs.Running()) {
        // The running track keeps its own end event; this start is refused with one of its own.
        const QString text = QStringLiteral("A track is already being ripped.");
        QMetaObject::invokeMethod(
            this, [this, text] { emit Error(ErrorBusy, text); }, Qt::QueuedConnection);
        return;
    }
    cdio::RipRequest r;
    r.track = m_track;
    r.rangeStart = m_rangeStart;
    r.rangeLength = m_rangeLength;
    // The range is this track's alone.
    m_rangeStart = -1;
    m_rangeLength = -1;
    m_betweenTracks = false;
    if (m_abortPending) {
        // Abort came after the last track ended: the user wants no more tracks.
        m_abortPending = false;
        m_jobs.StartEnded([this](bool) { EndTrack(TrackEnd::Aborted); });
        return;
    }
    // A start refused at once still ends with its own event; an Abort that comes before that
    // event wins, as it does over a rip that failed.
    const auto refuse = [this](qint32 code, const QString &text) {
        m_jobs.StartEnded([this, code, text](bool abortRequested) {
            if (abortRequested)
                EndTrack(TrackEnd::Aborted);
            else
                EndTrack(TrackEnd::Error, code, text);
        });
    };
    if (m_deviceIndex < 0 || m_deviceIndex >= m_drives.size()) {
        refuse(ErrorNoTrack, QStringLiteral("No CD drive was chosen."));
        return;
    }
    r.drive = m_drives.at(m_deviceIndex);
    if (m_deviceIndex == m_selected && m_disc.state == cdio::DiscInfo::State::Disc)
        if (const cdio::TrackInfo *t = TrackAt(m_track))
            r.checked = *t;
    r.destination = m_destinationFile;
    r.settings = ffmpeg::EncoderSettingsOf(*this);
    const bool started = m_jobs.Start([this, r](const std::atomic_bool &abort, const engines::JobThread::Post &post) {
        const auto progress = [this, &post](qint32 percent) { post([this, percent] { emit Progress(percent); }); };
        auto result = std::make_shared<ffmpeg::ConversionResult>(cdio::RipTrack(r, abort, progress));
        return engines::JobThread::End([this, result](bool abortRequested) {
            switch (ffmpeg::CompleteJob(*result, abortRequested)) {
            case ffmpeg::JobEnd::Aborted: EndTrack(TrackEnd::Aborted); break;
            case ffmpeg::JobEnd::Failed:
                // A rip that went well but cannot be put in place has the encoder's code.
                EndTrack(TrackEnd::Error, result->ok ? qint32(ErrorDestination) : result->code, result->text);
                break;
            case ffmpeg::JobEnd::Finished: EndTrack(TrackEnd::Done); break;
            }
        });
    });
    if (!started)
        refuse(ErrorRead, QStringLiteral("The rip could not be started."));
}

void CdioRipperEngine::Abort()
{
    if (m_jobs.Running())
        m_jobs.Abort();
    else if (m_betweenTracks)
        m_abortPending = true;
    // otherwise no run is going: nothing to stop, and no later rip is touched
}

void CdioRipperEngine::Release()
{
    m_jobs.Stop(); // a running rip still ends with Aborted, queued
    WaitForTrays();
    NewRun();
    m_disc = cdio::DiscInfo();
}
