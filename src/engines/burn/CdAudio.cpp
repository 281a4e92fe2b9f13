#include "engines/burn/CdAudio.h"

#include "engines/RegularFile.h"
#include "engines/burn/BurnFunctions.h"
#include "engines/burn/BurnLibrary.h"
#include "engines/DestinationFormats.h"
#include "engines/OutputFile.h"
#include "engines/ffmpeg/AudioDecoder.h"
#include "engines/ffmpeg/AudioEncoder.h"
#include "engines/ffmpeg/ConversionJob.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace burner {

bool IsCdShape(const QString &format, int channels, int sampleRate, int bitsPerSample, int msbFirst)
{
    return format == QLatin1String(".wav") && channels == 2 && sampleRate == CdSampleRate && bitsPerSample == 16
        && msbFirst == 0;
}

CdWav ProbeCdWav(int fd)
{
    CdWav wav;
    struct stat st {};
    if (fd < 0 || !Initialise() || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return wav;
    // The extractor opens by name: the name of our own checked descriptor, so it reads that file.
    QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    burn::libdax_audioxtr *xtr = nullptr;
    if (Libburn().libdax_audioxtr_new(&xtr, self.data(), 0) <= 0 || !xtr) {
        Libburn().libdax_audioxtr_destroy(&xtr, 0);
        TakeLibburnMessage();
        return wav;
    }
    char *format = nullptr;
    char *info = nullptr;
    int channels = 0, rate = 0, bits = 0, msbFirst = 0;
    off_t size = 0;
    int dataFd = -1;
    if (Libburn().libdax_audioxtr_get_id(xtr, &format, &info, &channels, &rate, &bits, &msbFirst, 0) > 0
        && IsCdShape(QString::fromLatin1(format), channels, rate, bits, msbFirst)
        && Libburn().libdax_audioxtr_get_size(xtr, &size, 0) > 0
        && Libburn().libdax_audioxtr_detach_fd(xtr, &dataFd, 0) > 0 && dataFd >= 0) {
        const off_t offset = ::lseek(dataFd, 0, SEEK_CUR);
        if (offset > 0 && offset <= st.st_size) {
            // A header may claim more than the file holds (a cut or a streamed WAV).
            const qint64 bytes = qMin<qint64>(size, st.st_size - offset);
            wav.cdShaped = true;
            wav.dataOffset = offset;
            wav.dataBytes = bytes - bytes % CdFrameBytes;
        }
    }
    if (dataFd >= 0)
        ::close(dataFd);
    Libburn().libdax_audioxtr_destroy(&xtr, 0);
    TakeLibburnMessage();
    return wav;
}

CdWav ProbeCdWav(const QString &path)
{
    const int fd = engines::OpenRegularFile(path, nullptr);
    if (fd < 0)
        return CdWav();
    const CdWav wav = ProbeCdWav(fd);
    ::close(fd);
    return wav;
}

CdAudioResult DecodeToCdAudio(const QString &path, const QString &cacheName, const std::atomic_bool &abort,
                              const std::function<void(int)> &progress)
{
    CdAudioResult r;
    std::unique_ptr<ffmpeg::AudioDecoder> dec = ffmpeg::AudioDecoder::Open(path, &r.error);
    if (!dec)
        return r;
    // A failure of the cache is the cache's, never the source's: it names the cache and why.
    const auto cacheFailed = [&r, &cacheName](const QString &cause) {
        r.cacheFailed = true;
        r.error = cause.isEmpty()
            ? QStringLiteral("The cache file \"%1\" cannot be written.").arg(cacheName)
            : QStringLiteral("The cache file \"%1\" cannot be written: %2.").arg(cacheName, cause);
        return r;
    };
    // The samples alone, front to back: no header to go back and fill in, which file systems that
    // write into the middle of a file unreliably (a FUSE FAT driver) get wrong.
    ffmpeg::EncoderSettings cd;
    cd.outputFormat = DestWav;
    cd.headerless = true;
    cd.wav.SampleRate = CdSampleRate;
    cd.wav.Channels = 2;
    cd.wav.Bits = 16;
    ffmpeg::AudioEncoder encoder;
    if (!encoder.Open(cd, cacheName, ffmpeg::ShapeOf(*dec))) {
        if (encoder.ErrorCode() == ffmpeg::ErrDestination)
            return cacheFailed(encoder.DestinationCause());
        r.error = encoder.ErrorText();
        return r;
    }
    const ffmpeg::ConversionResult decoded =
        ffmpeg::EncodeRange(*dec, path, -1, -1, encoder, abort, [&progress](qint32 percent) {
            if (progress)
                progress(percent);
        });
    if (decoded.aborted || abort) {
        r.aborted = true;
        return r;
    }
    if (!decoded.ok) {
        // the encoder's only failures here are writing the cache
        if (decoded.code == ffmpeg::ErrDestination)
            return cacheFailed(encoder.DestinationCause());
        r.error = decoded.text;
        return r;
    }
    if (!encoder.Finish())
        return cacheFailed(encoder.DestinationCause());
    r.cache = encoder.TakeOutput();
    // read back by its length alone: what the file holds must be all that was written
    struct stat st {};
    const off_t written = r.cache ? ::lseek(r.cache->Fd(), 0, SEEK_CUR) : -1;
    if (written < 0)
        return cacheFailed(QString::fromLocal8Bit(std::strerror(errno)));
    if (!r.cache->EndWriting()) {
        const QString cause = r.cache->Cause();
        r.cache.reset();
        return cacheFailed(cause);
    }
    if (::fstat(r.cache->Fd(), &st) != 0 || st.st_size != written) {
        r.cache.reset();
        return cacheFailed(QStringLiteral("it holds %1 of the %2 bytes written into it").arg(st.st_size).arg(written));
    }
    r.dataOffset = 0;
    r.dataBytes = written - written % CdFrameBytes;
    if (progress)
        progress(100);
    r.ok = true;
    return r;
}

} // namespace burner
