/*
 * Builds a one-session libburn disc from audio descriptors or data sources, writes it on a grabbed
 * drive, and checks that the drive holds a usable blank disc. A caller fills a DiscLayout, then
 * passes it (or a disc made elsewhere) to WriteDisc. WriteDisc sets the write options, starts the
 * write, and polls libburn every 200 ms through LibburnStatus and a StatusMapper, turning drive
 * status into WriteEvents. The shared abort flag is checked before the start and again while the
 * write is followed; when it is set during the write, the drive is cancelled once.
 */
#include "engines/burn/LibburnWrite.h"

#include "engines/burn/BurnFunctions.h"
#include "engines/burn/BurnLibrary.h"

#include <fcntl.h>
#include <unistd.h>

namespace burner {

namespace {

// How often libburn's status is read while it writes.
constexpr std::chrono::milliseconds PollInterval{200};

// Adapts libburn's drive status to WriteStatusSource: each Poll hands the status code and the
// current track, sector and sector count to FromLibburn.
class LibburnStatus : public WriteStatusSource
{
public:
    explicit LibburnStatus(burn::burn_drive *drive) : m_drive(drive) {}
    WriteStatus Poll() override
    {
        burn::burn_progress p{};
        const burn::burn_drive_status status = Libburn().burn_drive_get_status(m_drive, &p);
        return FromLibburn(int(status), p.track, p.sector, p.sectors);
    }

private:
    burn::burn_drive *m_drive;
};

} // namespace

bool SimulateWrites()
{
    // Only the value 1 turns simulation on; an unset variable, text that is not a number, or any
    // other number leaves writes real.
    return qEnvironmentVariableIntValue("CORVANE_BURN_SIMULATE") == 1;
}

DiscLayout::DiscLayout()
{
    m_disc = Libburn().burn_disc_create();
    m_session = Libburn().burn_session_create();
    // If either creation fails, the session is never attached, and when m_session is null both Add
    // methods return false.
    if (m_disc && m_session)
        Libburn().burn_disc_add_session(m_disc, m_session, BURN_POS_END);
}

DiscLayout::~DiscLayout()
{
    // Only the sources and tracks that were recorded in the lists are freed here, so an Add call
    // that failed must free its own objects first.
    for (burn::burn_source *s : std::as_const(m_sources))
        Libburn().burn_source_free(s);
    for (burn::burn_track *t : std::as_const(m_trackList))
        Libburn().burn_track_free(t);
    if (m_session)
        Libburn().burn_session_free(m_session);
    if (m_disc)
        Libburn().burn_disc_free(m_disc);
}

bool DiscLayout::AddAudioTrack(const PcmSource &source)
{
    if (!m_session || source.fd < 0)
        return false;
    // libburn closes the descriptor of its source: it gets a copy, placed at the audio.
    const int fd = ::fcntl(source.fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (::lseek(fd, off_t(source.offset), SEEK_SET) < 0) {
        ::close(fd);
        return false;
    }
    // The -1 means no separate subchannel descriptor; libburn reads source.bytes bytes starting
    // from the offset set just above.
    burn::burn_source *src = Libburn().burn_fd_source_new(fd, -1, off_t(source.bytes));
    if (!src) {
        ::close(fd);
        return false;
    }
    burn::burn_track *track = Libburn().burn_track_create();
    // Pad is 1 for audio, so a last sector that is not full is filled up; data tracks pass 0.
    Libburn().burn_track_define_data(track, 0, 0, 1, BURN_AUDIO);
    if (Libburn().burn_track_set_source(track, src) != burn::BURN_SOURCE_OK) {
        // Neither object is in the lists yet, so both are freed here; the destructor will not
        // touch them.
        Libburn().burn_track_free(track);
        Libburn().burn_source_free(src);
        return false;
    }
    Libburn().burn_session_add_track(m_session, track, BURN_POS_END);
    m_trackList.append(track);
    m_sources.append(src);
    ++m_tracks;
    return true;
}

bool DiscLayout::AddDataTrack(burn::burn_source *source)
{
    if (!m_session || !source)
        return false;
    // The source is recorded before anything can fail, so the layout frees it even when this call
    // returns false, keeping its promise to take the source over.
    m_sources.append(source);
    burn::burn_track *track = Libburn().burn_track_create();
    Libburn().burn_track_define_data(track, 0, 0, 0, BURN_MODE1);
    if (Libburn().burn_track_set_source(track, source) != burn::BURN_SOURCE_OK) {
        Libburn().burn_track_free(track);
        return false;
    }
    Libburn().burn_session_add_track(m_session, track, BURN_POS_END);
    m_trackList.append(track);
    ++m_tracks;
    return true;
}

WriteOutcome WriteDisc(burn::burn_drive *drive, const DiscLayout &layout, qint32 speed, bool audio,
                       const std::atomic_bool &abort, const std::function<void(const WriteEvent &)> &onEvent,
                       DiscWriteCall write)
{
    return WriteDisc(drive, layout.Disc(), layout.TrackCount(), speed, audio, abort, onEvent, write);
}

WriteOutcome WriteDisc(burn::burn_drive *drive, burn::burn_disc *disc, int tracks, qint32 speed, bool audio,
                       const std::atomic_bool &abort, const std::function<void(const WriteEvent &)> &onEvent,
                       DiscWriteCall write)
{
    WriteOutcome out;
    // An abort set before the start ends the call without opening write options or touching the
    // drive.
    if (abort) {
        out.aborted = true;
        out.error = QStringLiteral("The burn was aborted.");
        return out;
    }
    burn::burn_write_opts *opts = Libburn().burn_write_opts_new(drive);
    if (!opts) {
        out.error = QStringLiteral("The drive cannot be set up for writing.");
        return out;
    }
    // Multi-session off closes the disc after this session; underrun protection is on, and
    // simulation follows SimulateWrites.
    Libburn().burn_write_opts_set_multi(opts, 0);
    Libburn().burn_write_opts_set_underrun_proof(opts, 1);
    Libburn().burn_write_opts_set_simulate(opts, SimulateWrites() ? 1 : 0);
    char reasons[BURN_REASONS_LEN] = {};
    bool usable = true;
    if (audio) {
        // Audio is forced to session-at-once; flag 1 makes libburn check that type against the
        // disc instead of picking another, while data passes 0 and lets libburn choose.
        usable = Libburn().burn_write_opts_set_write_type(opts, burn::BURN_WRITE_SAO, burn::BURN_BLOCK_SAO) > 0
            && Libburn().burn_write_opts_auto_write_type(opts, disc, reasons, 1) != burn::BURN_WRITE_NONE;
    } else {
        usable = Libburn().burn_write_opts_auto_write_type(opts, disc, reasons, 0) != burn::BURN_WRITE_NONE;
    }
    if (!usable) {
        Libburn().burn_write_opts_free(opts);
        // The reasons libburn gave are collapsed onto one line of single spaces and added to the
        // error; without any, a plain text is used.
        const QString why = QString::fromLocal8Bit(reasons).simplified();
        out.error = why.isEmpty() ? QStringLiteral("The drive cannot write this disc.")
                                  : QStringLiteral("The drive cannot write this disc: %1").arg(why);
        TakeLibburnMessage();
        return out;
    }
    // The read speed is left at 0 and the write speed goes through LibburnWriteSpeed; the message
    // taken next is dropped, so the one read after the write belongs to the write itself.
    Libburn().burn_drive_set_speed(drive, 0, LibburnWriteSpeed(speed));
    TakeLibburnMessage();
    if (write)
        write(opts, disc);
    else
        Libburn().burn_disc_write(opts, disc);
    // burn_disc_write returns before writing ends, so the outcome is learned by following the
    // drive's status below.
    Libburn().burn_write_opts_free(opts);

    LibburnStatus status(drive);
    StatusMapper mapper;
    bool cancelled = false;
    FollowWrite(
        status, mapper, onEvent,
        [&] {
            // The cancelled flag sends burn_drive_cancel at most once, however often abort is
            // still set, and later marks the result as aborted.
            if (abort && !cancelled) {
                cancelled = true;
                Libburn().burn_drive_cancel(drive);
            }
        },
        PollInterval);
    const QString message = TakeLibburnMessage();
    // Success needs a good write and no cancel; mapper.Finish(tracks) then adds the closing events
    // for that many tracks, for example 12 for a 12-track layout, or the count a caller passes for
    // its own disc.
    if (Libburn().burn_drive_wrote_well(drive) > 0 && !cancelled) {
        for (const WriteEvent &e : mapper.Finish(tracks))
            onEvent(e);
        out.ok = true;
        return out;
    }
    if (cancelled) {
        out.aborted = true;
        out.error = QStringLiteral("The burn was aborted.");
    } else {
        out.error = message.isEmpty() ? QStringLiteral("The disc could not be written.")
                                      : QStringLiteral("The disc could not be written: %1").arg(message);
    }
    return out;
}

QString BlankDiscProblem(burn::burn_drive *drive, bool cdOnly, DiscWait wait, int (*readStatus)(burn::burn_drive *))
{
    // A given readStatus returns an int, which is converted to libburn's disc status; without one,
    // libburn's own status call is used.
    const auto read = [&] {
        return readStatus ? burn::burn_disc_status(readStatus(drive)) : Libburn().burn_disc_get_status(drive);
    };
    burn::burn_disc_status status = read();
    // With ForBurn, an unready drive is read again every 100 ms up to 50 times, about 5 seconds in
    // all; Once reads only once.
    for (int i = 0; wait == DiscWait::ForBurn && i < 50 && status == burn::BURN_DISC_UNREADY; ++i) {
        usleep(100000);
        status = read();
    }
    // Only a blank disc passes this switch; an unready status after the wait, or any other status,
    // is reported as a drive that is not ready.
    switch (status) {
    case burn::BURN_DISC_BLANK: break;
    case burn::BURN_DISC_EMPTY: return QStringLiteral("There is no disc in the drive.");
    case burn::BURN_DISC_APPENDABLE:
    case burn::BURN_DISC_FULL: return QStringLiteral("The disc is not blank.");
    case burn::BURN_DISC_UNSUITABLE: return QStringLiteral("The disc cannot be written in this drive.");
    default: return QStringLiteral("The drive is not ready.");
    }
    if (cdOnly) {
        int profile = 0;
        char name[80] = {};
        // The profile is checked only when libburn can read it; if the read fails, the blank disc
        // is accepted.
        if (Libburn().burn_disc_get_profile(drive, &profile, name) > 0 && !IsWritableCdProfile(profile))
            return QStringLiteral("The disc is not a CD-R or CD-RW.");
    }
    return QString();
}

} // namespace burner
