/*
 * Turns polled write statuses into ordered events. StatusMapper remembers the current track, the
 * last percent it reported and whether the track or the session has closed. FollowWrite polls a
 * source and feeds the mapper until the source is Idle, and FromLibburn maps libburn's drive
 * status onto the phases.
 */
#include "engines/burn/WriteStatus.h"

#include <thread>

#include <libburn/libburn.h>

namespace burner {

void StatusMapper::closeTrack(QList<WriteEvent> &out)
{
    // When no track has started, or the track is already closed, nothing is reported, so a track
    // is never closed twice.
    if (m_track < 0 || m_trackClosed)
        return;
    // A track that ended below 100 is topped up, so listeners see 100 before TrackClosed.
    if (m_percent < 100)
        out.append({WriteEvent::Kind::TrackProgress, m_track + 1, 100});
    out.append({WriteEvent::Kind::TrackClosed, m_track + 1, 100});
    m_percent = 100;
    m_trackClosed = true;
}

// Brings the write to `track` (from 0): a track passed between two polls is still reported whole.
void StatusMapper::startTracksUpTo(int track, QList<WriteEvent> &out)
{
    // For example, going from m_track 0 to track 2 closes track 0, starts and closes track 1, then
    // starts track 2 and leaves it open.
    while (m_track < track) {
        closeTrack(out);
        ++m_track;
        m_trackClosed = false;
        m_percent = -1;
        out.append({WriteEvent::Kind::TrackStarted, m_track + 1, 0});
        if (m_track < track)
            closeTrack(out);
    }
}

QList<WriteEvent> StatusMapper::Feed(const WriteStatus &status)
{
    QList<WriteEvent> out;
    // Once the session is closing, every later status is ignored.
    if (m_sessionClosing)
        return out;
    switch (status.phase) {
    case WriteStatus::Phase::Idle:
    case WriteStatus::Phase::Starting:
    case WriteStatus::Phase::Preparing: break;
    case WriteStatus::Phase::Writing:
    case WriteStatus::Phase::ClosingTrack: {
        // A status for an earlier track, or for a negative track, changes nothing.
        if (status.track < m_track || status.track < 0)
            break; // an old report
        startTracksUpTo(status.track, out);
        // A track already closed by ClosingTrack ignores any later Writing reports about it.
        if (m_trackClosed)
            break;
        if (status.phase == WriteStatus::Phase::ClosingTrack) {
            closeTrack(out);
            break;
        }
        const int percent =
            status.sectors > 0 ? int(qBound<qint64>(0, status.sector * 100 / status.sectors, qint64(100))) : 0;
        // Only a rise is reported, so repeated polls at the same percent add no event.
        if (percent > m_percent) {
            m_percent = percent;
            out.append({WriteEvent::Kind::TrackProgress, m_track + 1, percent});
        }
        break;
    }
    case WriteStatus::Phase::ClosingSession:
        closeTrack(out);
        out.append({WriteEvent::Kind::SessionClosing, 0, 0});
        m_sessionClosing = true;
        break;
    }
    return out;
}

QList<WriteEvent> StatusMapper::Finish(int tracks)
{
    QList<WriteEvent> out;
    if (m_sessionClosing)
        return out;
    // Tracks are counted from 0 here, so Finish(3) starts and closes every track up to index 2
    // before the session closes.
    startTracksUpTo(tracks - 1, out);
    out += Feed({WriteStatus::Phase::ClosingSession, 0, 0, 0});
    return out;
}

void FollowWrite(WriteStatusSource &source, StatusMapper &mapper,
                 const std::function<void(const WriteEvent &)> &onEvent, const std::function<void()> &eachRound,
                 std::chrono::milliseconds interval)
{
    for (;;) {
        if (eachRound)
            eachRound();
        const WriteStatus status = source.Poll();
        // The first Idle status ends the follow.
        if (status.phase == WriteStatus::Phase::Idle)
            return;
        for (const WriteEvent &e : mapper.Feed(status))
            onEvent(e);
        // An interval of zero polls back to back.
        if (interval.count() > 0)
            std::this_thread::sleep_for(interval);
    }
}

WriteStatus FromLibburn(int driveStatus, int track, qint64 sector, qint64 sectors)
{
    WriteStatus s;
    s.track = track;
    s.sector = sector;
    s.sectors = sectors;
    switch (driveStatus) {
    case burn::BURN_DRIVE_IDLE: s.phase = WriteStatus::Phase::Idle; break;
    case burn::BURN_DRIVE_SPAWNING: s.phase = WriteStatus::Phase::Starting; break;
    case burn::BURN_DRIVE_WRITING:
    case burn::BURN_DRIVE_WRITING_SYNC: s.phase = WriteStatus::Phase::Writing; break;
    case burn::BURN_DRIVE_CLOSING_TRACK: s.phase = WriteStatus::Phase::ClosingTrack; break;
    case burn::BURN_DRIVE_WRITING_LEADOUT:
    case burn::BURN_DRIVE_CLOSING_SESSION: s.phase = WriteStatus::Phase::ClosingSession; break;
    default: // lead-in, pre-gap, grabbing, formatting, reading
        s.phase = WriteStatus::Phase::Preparing;
        break;
    }
    return s;
}

} // namespace burner
