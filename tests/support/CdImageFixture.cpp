/*
 * Writes BIN/CUE images for CD-ripping tests and reads them back with libcdio. MakeCdImage writes
 * each track's sectors into the .bin in order while building the cue sheet, whose INDEX 01 times
 * add up the sector counts of earlier tracks. The cue file is written only after the .bin is
 * closed. Audio sectors carry a stereo sine whose pitch depends on the track number, and data
 * sectors carry a sync pattern and a BCD address. ReadCdImage opens the cue with libcdio's BIN/CUE
 * driver and gathers each track's sector count and raw audio bytes.
 */
#include "support/CdImageFixture.h"

#include <QDir>
#include <QFile>

#include <cdio/cdio.h>

#include <cmath>

namespace fixtures {

namespace {

constexpr int SectorBytes = 2352;
// 2352 / 4 = 588 frames per sector; 75 sectors make 44100 frames, one second.
constexpr int FramesPerSector = SectorBytes / 4; // 16-bit stereo

QByteArray ToneSector(int track, qint64 firstFrame)
{
    QByteArray bytes(SectorBytes, '\0');
    auto *out = reinterpret_cast<uchar *>(bytes.data());
    for (int i = 0; i < FramesPerSector; ++i) {
        // Time runs from firstFrame, so the tone continues unbroken across the sectors of a track.
        const double t = double(firstFrame + i) / 44100.0;
        // Track 2 plays 440 Hz; the same little-endian sample goes to both channels.
        const qint16 v = qint16(std::lround(8000.0 * std::sin(2 * M_PI * 220.0 * track * t)));
        for (int ch = 0; ch < 2; ++ch) {
            *out++ = uchar(v & 0xff);
            *out++ = uchar((v >> 8) & 0xff);
        }
    }
    return bytes;
}

uchar Bcd(int v)
{
    return uchar(((v / 10) << 4) | (v % 10));
}

// Sync pattern, address and mode; the user data stays zero.
QByteArray DataSector(qint32 lba)
{
    QByteArray bytes(SectorBytes, '\0');
    auto *p = reinterpret_cast<uchar *>(bytes.data());
    for (int i = 1; i <= 10; ++i)
        p[i] = 0xff;
    // Sector headers add the 150-sector lead-in, so LBA 0 becomes 00:02:00. Msf leaves it out
    // because cue times are offsets within the file.
    const qint32 address = lba + 150;
    p[12] = Bcd(address / (60 * 75));
    p[13] = Bcd(address / 75 % 60);
    p[14] = Bcd(address % 75);
    p[15] = 1;
    return bytes;
}

QString Msf(qint32 lba)
{
    return QStringLiteral("%1:%2:%3")
        .arg(lba / (60 * 75), 2, 10, QLatin1Char('0'))
        .arg(lba / 75 % 60, 2, 10, QLatin1Char('0'))
        .arg(lba % 75, 2, 10, QLatin1Char('0'));
}

} // namespace

QString MakeCdImage(const QString &folder, const QString &name, const QList<CdTrack> &tracks, bool lf)
{
    QDir().mkpath(folder);
    const QString base = QDir(folder).filePath(name);
    QFile bin(base + QStringLiteral(".bin"));
    if (!bin.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    const QString eol = lf ? QStringLiteral("\n") : QStringLiteral("\r\n");
    QString cue = QStringLiteral("FILE \"%1.bin\" BINARY").arg(name) + eol;
    qint32 lba = 0;
    for (int n = 1; n <= tracks.size(); ++n) {
        const CdTrack &track = tracks.at(n - 1);
        cue += QStringLiteral("  TRACK %1 %2")
                   .arg(n, 2, 10, QLatin1Char('0'))
                   .arg(track.audio ? QStringLiteral("AUDIO") : QStringLiteral("MODE1/2352"))
            + eol;
        // With tracks of 75 and 80 sectors, the second starts at 00:01:00.
        cue += QStringLiteral("    INDEX 01 %1").arg(Msf(lba)) + eol;
        for (qint32 s = 0; s < track.sectors; ++s)
            bin.write(track.audio ? ToneSector(n, qint64(s) * FramesPerSector) : DataSector(lba + s));
        lba += track.sectors;
    }
    bin.close();
    QFile sheet(base + QStringLiteral(".cue"));
    if (!sheet.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    sheet.write(cue.toUtf8());
    return sheet.fileName();
}

CdImageRead ReadCdImage(const QString &cue)
{
    CdImageRead r;
    CdIo_t *cd = cdio_open(QFile::encodeName(cue).constData(), DRIVER_BINCUE);
    // On failure the default result is returned: zero tracks and empty lists.
    if (!cd)
        return r;
    const track_t first = cdio_get_first_track_num(cd);
    r.tracks = cdio_get_num_tracks(cd);
    for (track_t t = first; t < first + r.tracks; ++t) {
        const lsn_t start = cdio_get_track_lsn(cd, t);
        const lsn_t end = cdio_get_track_last_lsn(cd, t);
        // The last LSN is inclusive, hence the + 1.
        const qint32 count = end - start + 1;
        r.sectors.append(count);
        QByteArray pcm(int(count * SectorBytes), '\0');
        // A failed read leaves an empty entry, so pcm stays aligned with sectors.
        if (cdio_read_audio_sectors(cd, pcm.data(), start, uint32_t(count)) != DRIVER_OP_SUCCESS)
            pcm.clear();
        r.pcm.append(pcm);
    }
    cdio_destroy(cd);
    return r;
}

} // namespace fixtures
