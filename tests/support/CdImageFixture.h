#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

namespace fixtures {

// One track of a generated CD image; 75 sectors make a second.
struct CdTrack {
    bool audio = true;
    qint32 sectors = 75;
};

// Writes a BIN/CUE image ("<name>.cue" and "<name>.bin" in folder) and returns the cue sheet's
// path. Audio track n holds a stereo tone of n x 220 Hz, so rips can be told apart; a data track
// is MODE1/2352. The cue sheet has CR LF line ends unless lf is set.
QString MakeCdImage(const QString &folder, const QString &name, const QList<CdTrack> &tracks, bool lf = false);

// A CUE/BIN image as libcdio reads it: its tracks, their lengths in sectors and their audio.
struct CdImageRead {
    int tracks = 0;
    QList<qint32> sectors;
    QList<QByteArray> pcm; // empty for a track whose sectors do not read
};
CdImageRead ReadCdImage(const QString &cue);

} // namespace fixtures
