#pragma once
#include <QList>
#include <QtGlobal>

#include <chrono>
#include <functional>

// How a write goes, as libburn reports it while it writes (our CUE/BIN recorder reports the same),
// and the events the writers make of it.
namespace burner {

struct WriteStatus {
    enum class Phase {
        Idle,           // nothing runs (the write has ended)
        Starting,       // the write is being set up
        Preparing,      // lead-in, pre-gap, grabbing: before the first track
        Writing,        // writing track `track`
        ClosingTrack,   // track `track` is being closed
        ClosingSession, // lead-out, closing the session or the disc
    };
    Phase phase = Phase::Idle;
    int track = 0;      // from 0
    qint64 sector = 0;  // sectors of the track written
    qint64 sectors = 0; // sectors of the track
};

struct WriteEvent {
    enum class Kind {
        TrackStarted,   // track `track` (from 1) is being written
        TrackProgress,  // `percent` of track `track` is written
        TrackClosed,    // track `track` is complete
        SessionClosing, // every track is written; the disc is being closed
    };
    Kind kind = Kind::TrackStarted;
    int track = 0;
    int percent = 0;
    bool operator==(const WriteEvent &other) const
    {
        return kind == other.kind && track == other.track && percent == other.percent;
    }
};

// Turns the statuses of one write, in their order, into events: every track is started, moves in
// whole percents and is closed, once each and in order, whether or not the writer reports its
// closing (in disc-at-once mode libburn goes from one track to the next); then the session closes
// once.
class StatusMapper
{
public:
    QList<WriteEvent> Feed(const WriteStatus &status);
    // The write of `tracks` tracks has ended well: what was not reported yet (tracks passed between
    // two polls, the last track's closing, the session).
    QList<WriteEvent> Finish(int tracks);

private:
    void closeTrack(QList<WriteEvent> &out);
    void startTracksUpTo(int track, QList<WriteEvent> &out);

    int m_track = -1; // the track being written, from 0
    bool m_trackClosed = false;
    int m_percent = -1;
    bool m_sessionClosing = false;
};

// Where statuses come from: a libburn drive, or a script in the tests.
class WriteStatusSource
{
public:
    virtual ~WriteStatusSource() = default;
    virtual WriteStatus Poll() = 0;
};

// Follows one write from its start to the end: polls the source every `interval` until it is idle
// again after having started, and hands each event on. `eachRound` runs before each poll (it may
// cancel the write).
void FollowWrite(WriteStatusSource &source, StatusMapper &mapper,
                 const std::function<void(const WriteEvent &)> &onEvent, const std::function<void()> &eachRound,
                 std::chrono::milliseconds interval);

// libburn's drive status (enum burn_drive_status) and progress as a WriteStatus.
WriteStatus FromLibburn(int driveStatus, int track, qint64 sector, qint64 sectors);

} // namespace burner
