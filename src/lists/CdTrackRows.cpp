/*
 * Fills a file grid with one row per track of an audio CD, in the same columns as ordinary files,
 * so GridRows' totals and marks work on them unchanged. Each row gets a made-up TrackNN.cda name
 * and path, the length the reader reports, a size derived from that length at the CD audio rate,
 * the current time as its date, a whole-item range, and the default tag texts from the options.
 */
#include "lists/CdTrackRows.h"

#include "app/mdlFileSystem.h"
#include "app/mdlFileTime.h"
#include "app/mdlOptions.h"
#include "engines/CdRipperEngine.h"
#include "lists/ItemRow.h"
#include "platform/cGrid.h"

#include <QDateTime>

using namespace mdlOptions;

using namespace ItemRow;

namespace CdTrackRows {

qint64 TrackBytes(qint32 seconds)
{
    // Bits a second over 8 give bytes: 60 seconds make 60 × 1411200 / 8 = 10,584,000. The double
    // keeps a long track from overflowing 32-bit arithmetic before the cast.
    return qint64(double(seconds) * 1411200.0 / 8.0);
}

QString TrackFilePath(const QString &drive, qint32 track)
{
    // The track is zero-padded to width 2: track 3 on drive "E:" gives "E:/Track03.cda", and 100
    // stays "100".
    return drive + QStringLiteral("/Track") + QStringLiteral("%1").arg(track, 2, 10, QLatin1Char('0'))
        + QStringLiteral(".cda");
}

qint32 AddTrackRows(platform::cGrid *grid, const CdRipperEngine *reader, const QString &drive,
                    const std::function<void(qint32, qint32)> &progress)
{
    const qint32 count = reader->TrackCount();
    const auto col = [grid](int column) { return grid->ColumnIndex(Key(column)); };
    for (qint32 t = 1; t <= count; ++t) {
        if (progress)
            progress(t, count);
        // Rows()+1 appends below whatever the grid already holds.
        const int row = grid->Rows() + 1;
        // Only an answer of exactly 1 counts as audio; any other value lists the track as data and
        // leaves it unmarked.
        const bool audio = reader->IsAudioTrack(t) == 1;
        const qint32 seconds = reader->TrackSeconds(t);
        const qint64 bytes = TrackBytes(seconds);
        grid->SetCell(row, col(COL_INC), QString(), ICON_CELL_FORMAT, audio ? ICON_MARKED : ICON_UNMARKED);
        grid->SetCell(row, col(COL_TYPE), QString(), ICON_CELL_FORMAT,
                      GetTypeIconIndex(audio ? QStringLiteral("Audio") : QStringLiteral("Data")));
        grid->SetCell(row, col(COL_ITEM_NAME),
                      QStringLiteral("Track") + QStringLiteral("%1").arg(t, 2, 10, QLatin1Char('0'))
                          + QStringLiteral(".cda"));
        grid->SetCell(row, col(COL_TIME), TwoDigitHMS(seconds));
        grid->SetCell(row, col(COL_SIZE), mdlFileSystem::FormatFileSize(double(bytes)));
        grid->SetCell(row, col(COL_FILE), TrackFilePath(drive, t));
        // a track is no file and has no date of its own: it is listed now
        grid->SetCell(row, col(COL_CREATED),
                      mdlFileTime::DateValue::FromDateTime(QDateTime::currentDateTime()).ToText());
        // A range of "All" with COL_RANGE_ALL set to "1" makes GridRows::TotalSeconds count the
        // track by its COL_TIME rather than by a range length.
        grid->SetCell(row, col(COL_RANGE), QStringLiteral("All"));
        grid->SetCell(row, col(COL_RANGE_ALL), QStringLiteral("1"));
        // The raw byte count, kept apart from the formatted size, is what GridRows::TotalBytes
        // sums.
        grid->SetCell(row, col(COL_BYTES_SIZE), QString::number(bytes));
        // Every track starts with the same tag texts from the options; the title column takes
        // g_sTagSong.
        grid->SetCell(row, col(COL_TAG_ALBUM), g_sTagAlbum);
        grid->SetCell(row, col(COL_TAG_ARTIST), g_sTagArtist);
        grid->SetCell(row, col(COL_TAG_COMMENT), g_sTagComment);
        grid->SetCell(row, col(COL_TAG_GEN), g_sTagGenre);
        grid->SetCell(row, col(COL_TAG_YEAR), g_sTagYear);
        grid->SetCell(row, col(COL_TAG_TITLE), g_sTagSong);
        grid->SetCell(row, col(COL_TAG_TRACK), g_sTagTrack);
    }
    return count;
}

} // namespace CdTrackRows
