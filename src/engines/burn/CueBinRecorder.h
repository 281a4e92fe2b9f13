#pragma once
#include "engines/burn/WriteStatus.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>

namespace engines {
class OutputFile;
}

// Our recorder for writer folders (libburn writes no audio to files): an audio CD as a BIN/CUE
// image, one AUDIO track per source, each padded to whole 2352-byte sectors.
namespace burner {

// CD audio read from an open file: `bytes` from `offset` on.
struct PcmSource {
    int fd = -1;
    qint64 offset = 0;
    qint64 bytes = 0;
    QString cache; // the cache file that holds it, for what a failure says; empty: the track's own file
};

// The cue sheet of a BIN file holding tracks of these sector counts, one after another (CR LF line
// ends).
QByteArray CueSheet(const QString &binName, const QList<qint64> &trackSectors);

// Writes the tracks into `bin` and their cue sheet into `cue` (both created, not committed),
// reporting its progress as libburn would. False with a reason when a source cannot be read or an
// output cannot be written, or when `abort` was set.
bool RecordCueBin(const QList<PcmSource> &tracks, engines::OutputFile &bin, engines::OutputFile &cue,
                  const std::atomic_bool &abort, const std::function<void(const WriteStatus &)> &status,
                  QString *error);

} // namespace burner
