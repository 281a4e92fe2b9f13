/*
 * Records audio tracks as a BIN image plus a cue sheet describing it. RecordCueBin reads each
 * PcmSource in chunks of whole sectors, pads the last sector of each track with zeros, appends
 * everything to the BIN and reports each phase through `status`. It keeps each track's sector
 * count, and once every track is written, CueSheet turns those counts into track start positions.
 * Tracks lie back to back in the BIN, so each INDEX 01 is the sum of the sectors before it,
 * written as minutes:seconds:frames by msf.
 */
#include "engines/burn/CueBinRecorder.h"

#include "engines/OutputFile.h"
#include "engines/burn/CdAudio.h"
#include "engines/burn/RawIo.h"
#include "engines/burn/WriterDrives.h"

#include <algorithm>
#include <vector>

namespace burner {

namespace {

// Converts at 75 sectors a second (4500 a minute). For example, 4575 gives "01:01:00". The width
// of 2 is a minimum, so minutes past 99 get more digits.
QString msf(qint64 sector)
{
    return QStringLiteral("%1:%2:%3")
        .arg(sector / (60 * 75), 2, 10, QLatin1Char('0'))
        .arg(sector / 75 % 60, 2, 10, QLatin1Char('0'))
        .arg(sector % 75, 2, 10, QLatin1Char('0'));
}

} // namespace

QByteArray CueSheet(const QString &binName, const QList<qint64> &trackSectors)
{
    // Only the file name is given, not a path. For sector counts {100, 200}, track 01 starts at
    // 00:00:00 and track 02 at 00:01:25, because 100 sectors are 1 second and 25 frames.
    QString cue = QStringLiteral("FILE \"%1\" BINARY\r\n").arg(binName);
    qint64 start = 0;
    for (int n = 1; n <= trackSectors.size(); ++n) {
        cue += QStringLiteral("  TRACK %1 AUDIO\r\n").arg(n, 2, 10, QLatin1Char('0'));
        cue += QStringLiteral("    INDEX 01 %1\r\n").arg(msf(start));
        start += trackSectors.at(n - 1);
    }
    return cue.toUtf8();
}

bool RecordCueBin(const QList<PcmSource> &tracks, engines::OutputFile &bin, engines::OutputFile &cue,
                  const std::atomic_bool &abort, const std::function<void(const WriteStatus &)> &status, QString *error)
{
    // 64 sectors at a time: big enough to be fast, small enough to stop soon after an abort.
    constexpr qint64 chunkSectors = 64;
    // One chunk of 64 × 2352 = 150528 bytes, reused for every chunk of every track.
    std::vector<char> buffer(size_t(chunkSectors * CdSectorBytes));
    QList<qint64> sectors;
    status({WriteStatus::Phase::Preparing, 0, 0, 0});
    for (int t = 0; t < tracks.size(); ++t) {
        const PcmSource &src = tracks.at(t);
        // Rounded up to whole sectors: 3000 bytes take 2 sectors, and the second holds 1704 bytes
        // of silence.
        const qint64 total = CdSectors(src.bytes);
        sectors.append(total);
        status({WriteStatus::Phase::Writing, t, 0, total});
        for (qint64 done = 0; done < total; done += chunkSectors) {
            if (abort) {
                *error = QStringLiteral("The burn was aborted.");
                return false;
            }
            // Only the last chunk of a track can be short. With 3000 bytes, count is 2 and wanted
            // is min(4704, 3000) = 3000, so bytes 3000 to 4703 of the buffer are zeroed before the
            // read.
            const qint64 count = qMin(chunkSectors, total - done);
            const qint64 from = done * CdSectorBytes;
            const qint64 wanted = qMin(count * CdSectorBytes, src.bytes - from);
            // The last sector of a track is filled up with silence.
            std::fill(buffer.begin() + wanted, buffer.begin() + count * CdSectorBytes, 0);
            // A short read is reported against the cache file when the source has one, else
            // against the 1-based track number.
            if (!ReadAt(src.fd, buffer.data(), wanted, src.offset + from)) {
                *error = src.cache.isEmpty()
                    ? QStringLiteral("Track %1 cannot be read: it ends early.").arg(t + 1)
                    : QStringLiteral("The cache file \"%1\" cannot be read: it ends early.").arg(src.cache);
                return false;
            }
            // Each write is always a whole number of sectors, so every track starts on a sector
            // boundary.
            if (!WriteAll(bin.Fd(), buffer.data(), count * CdSectorBytes)) {
                *error = QStringLiteral("The image cannot be written (is the disc full?).");
                return false;
            }
            status({WriteStatus::Phase::Writing, t, done + count, total});
        }
        status({WriteStatus::Phase::ClosingTrack, t, total, total});
    }
    // Reports the last track's index, or 0 when there are no tracks.
    status({WriteStatus::Phase::ClosingSession, qMax(0, int(tracks.size()) - 1), 0, 0});
    // Written last because it needs every track's sector count. It names BinImageName, not the
    // path `bin` was created at.
    const QByteArray sheet = CueSheet(BinImageName, sectors);
    if (!WriteAll(cue.Fd(), sheet.constData(), sheet.size())) {
        *error = QStringLiteral("The cue sheet cannot be written.");
        return false;
    }
    return true;
}

} // namespace burner
