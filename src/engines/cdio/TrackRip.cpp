#include "engines/cdio/TrackRip.h"

#include "engines/CdRipperEngine.h"
#include "engines/OutputFile.h"
#include "engines/ffmpeg/AudioEncoder.h"

#include <cdio/cdio.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <memory>

namespace cdio {

namespace {

constexpr int SamplesPerSector = CDIO_CD_FRAMESIZE_RAW / 4; // 16-bit stereo

// cdparanoia's callback has no room for our own data: each worker thread keeps its own note.
thread_local bool t_skipped = false;

void ParanoiaCallback(long, paranoia_cb_mode_t mode)
{
    if (mode == PARANOIA_CB_SKIP)
        t_skipped = true;
}

ffmpeg::ConversionResult failure(qint32 code, const QString &text)
{
    ffmpeg::ConversionResult r;
    r.code = code;
    r.text = text;
    return r;
}

ffmpeg::ConversionResult encoderFailure(const ffmpeg::AudioEncoder &encoder)
{
    return failure(encoder.ErrorCode() == ffmpeg::ErrFormat ? CdRipperEngine::ErrorFormat
                                                            : CdRipperEngine::ErrorDestination,
                   encoder.ErrorText());
}

QString Position(qint32 sector)
{
    return QStringLiteral("%1:%2.%3")
        .arg(sector / (60 * SectorsPerSecond))
        .arg(sector / SectorsPerSecond % 60, 2, 10, QLatin1Char('0'))
        .arg(sector % SectorsPerSecond, 2, 10, QLatin1Char('0'));
}

struct DiscCloser {
    void operator()(CdIo_t *cd) const { cdio_destroy(cd); }
};
struct DriveCloser {
    void operator()(cdrom_drive_t *d) const { cdio_cddap_close_no_free_cdio(d); }
};
struct ParanoiaCloser {
    void operator()(cdrom_paranoia_t *p) const { cdio_paranoia_free(p); }
};

} // namespace

ffmpeg::ConversionResult RipTrack(const RipRequest &r, const std::atomic_bool &abort,
                                  const std::function<void(qint32)> &progress)
{
    const QString &letter = r.drive.letter;
    DiscInfo::State state = DiscInfo::State::NoDisc;
    QString why;
    const std::unique_ptr<CdIo_t, DiscCloser> cd(OpenDisc(r.drive, &state, &why));
    if (!cd)
        return failure(CdRipperEngine::ErrorRead,
                       why.isEmpty() ? QStringLiteral("There is no disc in drive %1.").arg(letter) : why);
    const QList<TrackInfo> tracks = ReadTracks(cd.get());
    if (r.track < 1 || r.track > tracks.size() || !tracks.at(r.track - 1).audio)
        return failure(CdRipperEngine::ErrorNoTrack,
                       QStringLiteral("The disc in drive %1 has no audio track %2.").arg(letter).arg(r.track));
    const TrackInfo track = tracks.at(r.track - 1);
    if (r.checked && *r.checked != track)
        return failure(CdRipperEngine::ErrorRead,
                       QStringLiteral("The disc in drive %1 has changed since it was read: track %2 is not what it was.")
                           .arg(letter)
                           .arg(r.track));

    const qint32 skip = qMax(r.rangeStart, 0) * SectorsPerSecond;
    if (skip >= track.sectors)
        return failure(CdRipperEngine::ErrorNoTrack,
                       QStringLiteral("The range starts after the end of track %1.").arg(r.track));
    qint32 sectors = track.sectors - skip;
    if (r.rangeLength > 0)
        sectors = qint32(qMin<qint64>(sectors, qint64(r.rangeLength) * SectorsPerSecond));
    const qint32 first = track.firstSector + skip;

    ffmpeg::AudioEncoder encoder;
    if (!encoder.Open(r.settings, r.destination, ffmpeg::SourceShape{44100, 2, AV_SAMPLE_FMT_S16}))
        return encoderFailure(encoder);

    const std::unique_ptr<cdrom_drive_t, DriveCloser> drive(cdio_cddap_identify_cdio(cd.get(), CDDA_MESSAGE_FORGETIT, nullptr));
    // MMC drives and BIN images hand out little-endian samples. Left to guess from the sound,
    // cdparanoia swaps the bytes of a track it cannot judge (noise-like audio).
    if (drive)
        drive->bigendianp = 0;
    if (!drive || cdio_cddap_open(drive.get()) != 0)
        return failure(CdRipperEngine::ErrorRead,
                       QStringLiteral("The disc in drive %1 cannot be read as an audio CD.").arg(letter));
    const std::unique_ptr<cdrom_paranoia_t, ParanoiaCloser> paranoia(cdio_paranoia_init(drive.get()));
    if (!paranoia)
        return failure(CdRipperEngine::ErrorRead, QStringLiteral("Out of memory."));
    cdio_paranoia_modeset(paranoia.get(), PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
    cdio_paranoia_seek(paranoia.get(), first, SEEK_SET);

    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    t_skipped = false;
    int lastPercent = 0;
    for (qint32 done = 0; done < sectors; ++done) {
        if (abort) {
            ffmpeg::ConversionResult aborted;
            aborted.aborted = true;
            return aborted;
        }
        const int16_t *samples = cdio_paranoia_read(paranoia.get(), ParanoiaCallback);
        if (!samples || t_skipped)
            return failure(CdRipperEngine::ErrorRead,
                           QStringLiteral("Track %1 of the disc in drive %2 cannot be read at %3.")
                               .arg(r.track)
                               .arg(letter, Position(skip + done)));
        // Paranoia hands out samples in the machine's byte order, as the encoder takes them.
        const uint8_t *planes[1] = {reinterpret_cast<const uint8_t *>(samples)};
        if (!encoder.Push(planes, SamplesPerSector, AV_SAMPLE_FMT_S16, 44100, stereo))
            return encoderFailure(encoder);
        const int percent = int(qint64(done + 1) * 100 / sectors);
        if (percent > lastPercent && percent < 100) {
            lastPercent = percent;
            progress(percent);
        }
    }
    if (!encoder.Finish())
        return encoderFailure(encoder);
    ffmpeg::ConversionResult result;
    result.ok = true;
    result.output = encoder.TakeOutput();
    return result;
}

} // namespace cdio
