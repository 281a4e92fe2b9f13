/*
 * Copies a stretch of an audio file into a new PCM WAV file. Save probes the source's sample
 * format to pick the output width and turns the millisecond range into frames. It writes a header
 * with no data, copies frames chunk by chunk behind it, rewrites the header with the real size and
 * commits the OutputFile. Each early return carries one of the Error codes and a text for the
 * user.
 */
#include "engines/sdl/SelectionSave.h"
#include "engines/ffmpeg/Av.h"

#include "engines/OutputFile.h"
#include "engines/sdl/SampleReader.h"
#include "engines/sdl/WavFile.h"

#include <cstring>
#include <limits>
#include <vector>

namespace selectionsave {

namespace {

Result failed(qint32 code, const QString &text)
{
    return Result{code, text};
}

// Planar formats are first mapped to their packed form, so U8, S16 and S32 count in either layout.
// Float and double sources give false and are saved as 16-bit.
bool integerPcm(AVSampleFormat format)
{
    const AVSampleFormat packed = ::ffmpeg::Av().av_get_packed_sample_fmt(format);
    return packed == AV_SAMPLE_FMT_U8 || packed == AV_SAMPLE_FMT_S16 || packed == AV_SAMPLE_FMT_S32;
}

} // namespace

Result Save(const Request &request, const std::atomic<bool> &abort, const std::function<void(int)> &progress)
{
    QString error;
    // What the source holds decides the output: its own bits when they are integer PCM.
    std::unique_ptr<SampleReader> probe = SampleReader::Open(request.source, AV_SAMPLE_FMT_S16, &error);
    if (!probe)
        return failed(ErrorSource, error);
    // This is the default for every source not matched below, a 16-bit one included; a 24-bit
    // source is read as 32-bit samples.
    int bits = 16;
    AVSampleFormat readAs = AV_SAMPLE_FMT_S16;
    if (integerPcm(probe->SourceFormat())) {
        switch (probe->SourceBits()) {
        case 8:
            bits = 8;
            readAs = AV_SAMPLE_FMT_U8;
            break;
        case 24:
        case 32:
            bits = probe->SourceBits();
            readAs = AV_SAMPLE_FMT_S32;
            break;
        default: break;
        }
    }
    // Reading as 16-bit reuses the probe; any other width opens a reader for that format.
    std::unique_ptr<SampleReader> reader =
        readAs == AV_SAMPLE_FMT_S16 ? std::move(probe) : SampleReader::Open(request.source, readAs, &error);
    if (!reader)
        return failed(ErrorSource, error);

    const int rate = reader->SampleRate();
    const int channels = reader->Channels();
    // startMs 1500 at 44100 Hz gives frame 66150; a negative start counts as 0.
    const qint64 start = FrameAtMs(qMax<qint64>(0, request.startMs), rate);
    qint64 end = request.lengthMs < 0 ? std::numeric_limits<qint64>::max()
                                      : FrameAtMs(qMax<qint64>(0, request.startMs) + request.lengthMs, rate);
    // Only an exact duration may refuse a start past the end or cut the end down; with an
    // estimate, the loop stops where the reader runs dry.
    if (reader->DurationExact() && reader->DurationFrames() >= 0) {
        if (start > reader->DurationFrames())
            return failed(ErrorRange, QStringLiteral("The selection starts after the end of the file."));
        end = qMin(end, reader->DurationFrames());
    }
    // An end before the start makes an empty selection: a header with 0 data bytes.
    end = qMax(end, start);
    // to the end is to the end of the sound, however long the file was measured: nothing of it is
    // lost (the length only tells the progress)
    const qint64 stop = request.lengthMs < 0 ? std::numeric_limits<qint64>::max() : end;

    const wavfile::Format format = wavfile::Format::Pcm(rate, channels, bits);
    engines::OutputFile out;
    if (!out.Create(request.destination, &error))
        return failed(ErrorDestination, error);
    const auto cannotWrite = [&request] {
        return failed(ErrorDestination,
                      QStringLiteral("The destination file \"%1\" cannot be written.").arg(request.destination));
    };
    // The size is 0 for now, so the samples can follow at offset kHeaderBytes; the real size is
    // written after the loop.
    if (!wavfile::WriteHeader(out.Fd(), format, 0))
        return cannotWrite();
    if (!reader->Seek(start))
        return failed(ErrorSource, QStringLiteral("The file cannot be read."));

    constexpr int kChunk = 32768;
    std::vector<quint8> buffer(size_t(kChunk) * size_t(reader->BytesPerFrame()));
    qint64 position = start;
    qint64 dataBytes = 0;
    int lastPercent = -1;
    const bool bounded = end != std::numeric_limits<qint64>::max();
    while (position < stop) {
        if (abort.load())
            return failed(ErrorAborted, QStringLiteral("The save was aborted."));
        const int want = int(qMin<qint64>(kChunk, stop - position));
        const int got = reader->Read(buffer.data(), want);
        if (got < 0)
            return failed(ErrorSource, QStringLiteral("The file cannot be read: it is damaged."));
        if (got == 0)
            break;
        size_t bytes = size_t(got) * size_t(reader->BytesPerFrame());
        if (bits == 24) { // the top three bytes of each 32-bit sample, in place
            const size_t samples = size_t(got) * size_t(channels);
            for (size_t i = 0; i < samples; ++i)
                std::memmove(buffer.data() + i * 3, buffer.data() + i * 4 + 1, 3);
            bytes = samples * 3;
        }
        // Checked before writing, so a selection too long for a RIFF size fails before any bytes
        // past that size are written.
        if (dataBytes + qint64(bytes) > wavfile::kMaxDataBytes)
            return failed(ErrorRange, QStringLiteral("The selection is too long for a WAV file (4 GB)."));
        if (!wavfile::WriteAt(out.Fd(), buffer.data(), bytes, wavfile::kHeaderBytes + dataBytes))
            return cannotWrite();
        dataBytes += qint64(bytes);
        position += got;
        if (bounded && progress) {
            // Start 0, end 1000 and position 250 give 25; each value is reported once.
            const int percent = int(qMin<qint64>(100, (position - start) * 100 / qMax<qint64>(1, end - start)));
            if (percent != lastPercent)
                progress(lastPercent = percent);
        }
    }
    if (!wavfile::WriteHeader(out.Fd(), format, dataBytes))
        return cannotWrite();
    if (!out.Commit(&error))
        return failed(ErrorDestination, error);
    // An unbounded save, or one whose reader ran dry early, still closes with 100.
    if (progress && lastPercent != 100)
        progress(100);
    return Result{};
}

} // namespace selectionsave
