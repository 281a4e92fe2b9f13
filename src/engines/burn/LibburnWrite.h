#pragma once
#include "engines/burn/CueBinRecorder.h"
#include "engines/burn/WriteStatus.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>

namespace burn {
struct burn_drive;
struct burn_disc;
struct burn_session;
struct burn_track;
struct burn_source;
struct burn_write_opts;
} // namespace burn

// Writing a disc through libburn on a grabbed drive.
namespace burner {

// $CORVANE_BURN_SIMULATE=1 makes libburn only simulate writing on optical drives (the laser stays
// off), for checking a real drive without using up a disc.
bool SimulateWrites();

// A disc of one session; it frees its tracks, session and sources.
class DiscLayout
{
public:
    DiscLayout();
    ~DiscLayout();
    DiscLayout(const DiscLayout &) = delete;
    DiscLayout &operator=(const DiscLayout &) = delete;

    // An audio track of CD audio read from the source (the layout reads a copy of its descriptor).
    bool AddAudioTrack(const PcmSource &source);
    // A data track (mode 1) fed by the source; the layout takes it over.
    bool AddDataTrack(burn::burn_source *source);
    burn::burn_disc *Disc() const { return m_disc; }
    int TrackCount() const { return m_tracks; }

private:
    burn::burn_disc *m_disc = nullptr;
    burn::burn_session *m_session = nullptr;
    QList<burn::burn_track *> m_trackList;
    QList<burn::burn_source *> m_sources;
    int m_tracks = 0;
};

struct WriteOutcome {
    bool ok = false;
    bool aborted = false;
    QString error;
};

using DiscWriteCall = void (*)(burn::burn_write_opts *, burn::burn_disc *);

// Writes the disc and closes it, at `speed` in KB/s (65535: the fastest), disc-at-once for audio,
// libburn's choice for data; follows the write into events and cancels it once `abort` is set.
// `write` is libburn's burn_disc_write unless a caller (libisoburn) has its own.
WriteOutcome WriteDisc(burn::burn_drive *drive, const DiscLayout &layout, qint32 speed, bool audio,
                       const std::atomic_bool &abort, const std::function<void(const WriteEvent &)> &onEvent,
                       DiscWriteCall write = nullptr);
// The same for a disc made elsewhere (libisoburn's) with `tracks` tracks.
WriteOutcome WriteDisc(burn::burn_drive *drive, burn::burn_disc *disc, int tracks, qint32 speed, bool audio,
                       const std::atomic_bool &abort, const std::function<void(const WriteEvent &)> &onEvent,
                       DiscWriteCall write = nullptr);

// The state of the disc in a grabbed drive: "" when it is blank and of a kind the writer takes
// (CDs only when `cdOnly`), else why not. A burn waits a few seconds for a drive that is still
// finding out what it holds; a question asks once. `status` reads the disc's status (libburn's
// burn_disc_get_status unless given).
enum class DiscWait { Once, ForBurn };
QString BlankDiscProblem(burn::burn_drive *drive, bool cdOnly, DiscWait wait,
                         int (*status)(burn::burn_drive *) = nullptr);

} // namespace burner
