#include "engines/cdio/TrackRip.h"

#include "engines/CdRipperEngine.h"
#include "engines/OutputFile.h"
#include "engines/ffmpeg/AudioEncoder.h"

#include <QFile>
#include <QSysInfo>
#include <QtEndian>

#include <cdio/cdio.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// Where the samples of a rip go: the encoder, and whole percents below 100 to the progress.
class SectorSink
{
public:
    SectorSink(ffmpeg::AudioEncoder &encoder, qint32 sectors, const std::function<void(qint32)> &progress)
        : m_encoder(encoder), m_sectors(sectors), m_progress(progress)
    {
    }

    // `count` sectors of samples in the machine's byte order; false when the encoder failed.
    bool Take(const void *samples, qint32 count)
    {
        const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        const uint8_t *planes[1] = {static_cast<const uint8_t *>(samples)};
        if (!m_encoder.Push(planes, count * SamplesPerSector, AV_SAMPLE_FMT_S16, 44100, stereo))
            return false;
        m_done += count;
        const int percent = int(qint64(m_done) * 100 / m_sectors);
        if (percent > m_lastPercent && percent < 100) {
            m_lastPercent = percent;
            m_progress(percent);
        }
        return true;
    }

    qint32 Done() const { return m_done; }

private:
    ffmpeg::AudioEncoder &m_encoder;
    const qint32 m_sectors;
    const std::function<void(qint32)> &m_progress;
    qint32 m_done = 0;
    int m_lastPercent = 0;
};

// How a read loop ended.
enum class ReadEnd { Done, Aborted, Unreadable, NotAudio, OutOfMemory, EncoderFailed };

// Reads through cdparanoia (full mode; a stretch it has to skip fails the rip, never a silent gap),
// which a physical drive needs for its jitter and scratches.
ReadEnd ReadThroughParanoia(CdIo_t *cd, qint32 first, qint32 sectors, SectorSink &sink, const std::atomic_bool &abort)
{
    const std::unique_ptr<cdrom_drive_t, DriveCloser> drive(
        cdio_cddap_identify_cdio(cd, CDDA_MESSAGE_FORGETIT, nullptr));
    // MMC drives hand out little-endian samples. Left to guess from the sound, cdparanoia swaps
    // the bytes of a track it cannot judge (noise-like audio).
    if (drive)
        drive->bigendianp = 0;
    if (!drive || cdio_cddap_open(drive.get()) != 0)
        return ReadEnd::NotAudio;
    const std::unique_ptr<cdrom_paranoia_t, ParanoiaCloser> paranoia(cdio_paranoia_init(drive.get()));
    if (!paranoia)
        return ReadEnd::OutOfMemory;
    cdio_paranoia_modeset(paranoia.get(), PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
    cdio_paranoia_seek(paranoia.get(), first, SEEK_SET);
    t_skipped = false;
    while (sink.Done() < sectors) {
        if (abort)
            return ReadEnd::Aborted;
        // Paranoia hands out samples in the machine's byte order, as the encoder takes them.
        const int16_t *samples = cdio_paranoia_read(paranoia.get(), ParanoiaCallback);
        if (!samples || t_skipped)
            return ReadEnd::Unreadable;
        if (!sink.Take(samples, 1))
            return ReadEnd::EncoderFailed;
    }
    return ReadEnd::Done;
}

// An image has no jitter and no scratches: its sectors are read straight from its data file, in
// blocks, where libcdio finds them too. A data file cut short fails the rip at the first sector
// that is not there.
ReadEnd ReadImage(const QString &cuePath, qint32 first, qint32 sectors, SectorSink &sink, const std::atomic_bool &abort)
{
    // up to two seconds (345 KB) a read, and no more than a percent of the track, so that a short
    // track's progress still moves a percent at a time
    const qint32 blockSectors = qBound(1, sectors / 100, 2 * SectorsPerSecond);
    struct Data {
        const int fd;
        ~Data()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } data{::open(QFile::encodeName(BinFileOf(cuePath)).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    const int fd = data.fd;
    // the disc check found a file; a pipe put in its place since then would never end
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return ReadEnd::Unreadable;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<char> block(size_t(blockSectors) * CDIO_CD_FRAMESIZE_RAW);
    while (sink.Done() < sectors) {
        if (abort)
            return ReadEnd::Aborted;
        const qint32 count = qMin(blockSectors, sectors - sink.Done());
        const size_t wanted = size_t(count) * CDIO_CD_FRAMESIZE_RAW;
        const off_t at = off_t(first + sink.Done()) * CDIO_CD_FRAMESIZE_RAW;
        size_t got = 0;
        while (got < wanted) {
            const ssize_t n = ::pread(fd, block.data() + got, wanted - got, at + off_t(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += size_t(n);
        }
        // the whole sectors that are there still count, so the error names the first one missing
        const qint32 whole = qint32(got / CDIO_CD_FRAMESIZE_RAW);
        if (QSysInfo::ByteOrder == QSysInfo::BigEndian)
            qFromLittleEndian<qint16>(block.data(), qsizetype(whole) * CDIO_CD_FRAMESIZE_RAW / 2, block.data());
        if (whole > 0 && !sink.Take(block.data(), whole))
            return ReadEnd::EncoderFailed;
        if (whole < count)
            return ReadEnd::Unreadable;
    }
    return ReadEnd::Done;
}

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
        return failure(
            CdRipperEngine::ErrorRead,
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

    SectorSink sink(encoder, sectors, progress);
    const ReadEnd end = r.drive.kind == DriveTable::Kind::CueImage
        ? ReadImage(r.drive.path, first, sectors, sink, abort)
        : ReadThroughParanoia(cd.get(), first, sectors, sink, abort);
    switch (end) {
    case ReadEnd::Done: break;
    case ReadEnd::Aborted: {
        ffmpeg::ConversionResult aborted;
        aborted.aborted = true;
        return aborted;
    }
    case ReadEnd::Unreadable:
        return failure(CdRipperEngine::ErrorRead,
                       QStringLiteral("Track %1 of the disc in drive %2 cannot be read at %3.")
                           .arg(r.track)
                           .arg(letter, Position(skip + sink.Done())));
    case ReadEnd::NotAudio:
        return failure(CdRipperEngine::ErrorRead,
                       QStringLiteral("The disc in drive %1 cannot be read as an audio CD.").arg(letter));
    case ReadEnd::OutOfMemory: return failure(CdRipperEngine::ErrorRead, QStringLiteral("Out of memory."));
    case ReadEnd::EncoderFailed: return encoderFailure(encoder);
    }
    if (!encoder.Finish())
        return encoderFailure(encoder);
    ffmpeg::ConversionResult result;
    result.ok = true;
    result.output = encoder.TakeOutput();
    return result;
}

} // namespace cdio
