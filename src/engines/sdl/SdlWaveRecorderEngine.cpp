/*
 * Records from an SDL capture device into a WAV file, plays PCM WAV files through an
 * sdl::PcmOutput, and reports devices and WAV file details. While recording, SDL queues captured
 * audio, and a writer thread dequeues it in whole blocks, writes them to the file and rewrites the
 * header after each. Playback reads the file with pread inside the pull callback that the output
 * calls. Both directions post their end to the engine's thread with a generation number, and
 * finishRecording and finishPlayback drop any request whose generation no longer matches.
 * m_playedFrames, m_playTotalFrames and m_playRate keep PlayPosition and PlaySeconds meaningful
 * after a playback is gone.
 */
#include "engines/sdl/SdlWaveRecorderEngine.h"

#include "engines/OutputFile.h"
#include "engines/RegularFile.h"
#include "platform/Twips.h"

#include <QFileInfo>

#include "engines/sdl/SdlLibrary.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// SDL's buffer for a requested size in bytes: a power of two of frames, 256 to 8192.
Uint16 bufferFrames(qint16 bufferBytes, int blockAlign)
{
    // Any size below 256 frames, including zero or negative, gives 256. For example, 4096 bytes
    // with blockAlign 4 want 1024 frames, so the loop goes 256, 512, 1024 and stops.
    const int wanted = qMax(1, int(bufferBytes) / qMax(1, blockAlign));
    int frames = 256;
    while (frames < wanted && frames < 8192)
        frames *= 2;
    return Uint16(frames);
}

// The loudest sample of a block on the meter's scale 0 to 120.
qint16 meterLevel(const quint8 *data, int bytes, int bits)
{
    // 8-bit samples are unsigned around 128, so a sample of 0 gives a peak of 128, which maps
    // exactly to 120.
    int peak = 0;
    if (bits == 8) {
        for (int i = 0; i < bytes; ++i)
            peak = qMax(peak, std::abs(int(data[i]) - 128));
        return qint16(platform::RoundHalfEven(peak * 120.0 / 128));
    }
    // 16-bit samples are assembled little-endian from byte pairs, and an odd trailing byte is
    // skipped. -32768 gives a peak of 32768, which maps to 120; the qMin keeps the result at 120
    // or below.
    for (int i = 0; i + 1 < bytes; i += 2)
        peak = qMax(peak, std::abs(int(qint16(quint16(data[i]) | quint16(data[i + 1]) << 8))));
    return qint16(qMin<qint64>(120, platform::RoundHalfEven(peak * 120.0 / 32768)));
}

// A result of 0 marks a WAV format that has no SDL equivalent, such as 24-bit PCM or any tag other
// than 1 or 3. PlayStart refuses the file in that case.
SDL_AudioFormat sdlFormat(const wavfile::Format &f)
{
    if (f.formatTag == 1 && f.bitsPerSample == 8)
        return AUDIO_U8;
    if (f.formatTag == 1 && f.bitsPerSample == 16)
        return AUDIO_S16LSB;
    if (f.formatTag == 1 && f.bitsPerSample == 32)
        return AUDIO_S32LSB;
    if (f.formatTag == 3 && f.bitsPerSample == 32)
        return AUDIO_F32LSB;
    return 0;
}

} // namespace

struct SdlWaveRecorderEngine::Recording {
    std::unique_ptr<sdl::AudioUse> audio; // outlives the device
    // Matched against the generation carried by a queued finishRecording call, so a late request
    // from an earlier recording's writer cannot end this one.
    quint64 generation = 0;
    SDL_AudioDeviceID device = 0;
    int fd = -1;
    wavfile::Format format;
    int blockBytes = 0;
    bool paused = false;
    // The writer reads stop both with and without the mutex. finishRecording sets it under the
    // mutex so that the waiting writer cannot miss the wake-up.
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable wake;
    std::thread writer;
};

struct SdlWaveRecorderEngine::Playback {
    // Compared in finishPlayback so that a queued end from an earlier playback is ignored.
    quint64 generation = 0;
    int fd = -1;
    wavfile::Layout layout;
    qint64 read = 0; // audio thread only
    sdl::PcmOutput out;
};

SdlWaveRecorderEngine::SdlWaveRecorderEngine(QObject *parent) : WaveRecorderEngine(parent)
{
}

SdlWaveRecorderEngine::~SdlWaveRecorderEngine()
{
    Close();
}

qint32 SdlWaveRecorderEngine::NumDevices(qint32 kind)
{
    if (kind != KindInput && kind != KindOutput)
        return 0;
    return qint32(sdl::DeviceNames(kind == KindInput).size());
}

void SdlWaveRecorderEngine::DeviceCaps(qint32 &index, WaveDeviceRecord &caps, qint32 kind)
{
    caps = WaveDeviceRecord();
    if (kind != KindInput && kind != KindOutput)
        return;
    const bool capture = kind == KindInput;
    const QStringList names = sdl::DeviceNames(capture);
    if (index < 0 || index >= names.size())
        return;
    caps.Name = names.at(index);
    // The channels a recording from it gets: what the device offers, else stereo (SDL converts).
    const int channels = sdl::DeviceChannels(index, capture);
    // Capped at 2 because RecordStart accepts only mono or stereo.
    caps.Channels = channels > 0 ? qMin(channels, 2) : 2;
}

// Keeps the code and text so that a later ReportError with the same code can show this reason.
qint32 SdlWaveRecorderEngine::refuse(qint32 code, const QString &why)
{
    m_lastError = code;
    m_lastErrorText = why;
    return code;
}

void SdlWaveRecorderEngine::ReportError(qint32 code)
{
    sdl::ReportStartError(code, m_lastError, m_lastErrorText, QStringLiteral("Nothing could be started (error %1)."));
}

qint32 SdlWaveRecorderEngine::RecordStart(qint32 &device, const QString &path, WaveFormatRecord &format,
                                          qint16 bufferSize)
{
    if (m_rec)
        return refuse(ErrorBusy, QStringLiteral("A recording is already running."));
    const QString toDo = QStringLiteral("record \"%1\"").arg(path);
    const int bits = format.wBitsPerSample;
    const int channels = format.nChannels;
    const int rate = int(format.nSamplesPerSec);
    // Only PCM of 8 or 16 bits, 1 or 2 channels and 8000 to 192000 Hz passes. The derived block
    // alignment and byte rate are written back into the caller's format.
    if (format.wFormatTag != 1 || (bits != 8 && bits != 16) || channels < 1 || channels > 2 || rate < 8000
        || rate > 192000)
        return refuse(ErrorFormat,
                      QStringLiteral("This format cannot be recorded: PCM of 8 or 16 bits, mono or "
                                     "stereo, 8000 to 192000 Hz can."));
    const wavfile::Format wav = wavfile::Format::Pcm(rate, channels, bits);
    format.nBlockAlign = wav.blockAlign;
    format.nAvgBytesPerSec = wav.avgBytesPerSec;
    format.cbSize = 0;

    auto audio = std::make_unique<sdl::AudioUse>();
    if (!audio->Ok())
        return refuse(ErrorNoDevice, sdl::InputProblemText(sdl::OutputProblem::System, toDo, audio->Error()));
    const QStringList inputs = sdl::DeviceNames(true);
    // A device of -1 selects the default input, and SDL is then given a null name.
    if (device < -1 || device >= inputs.size())
        return refuse(ErrorNoDevice,
                      sdl::InputProblemText(sdl::OutputProblem::Device, toDo,
                                            QStringLiteral("The chosen input is no longer there.")));

    // The new file gets its name only once the device is open: a failed start leaves the old one.
    engines::OutputFile out;
    QString error;
    if (!out.Create(path, &error))
        return refuse(ErrorFile, error);
    // The header is written with a data size of 0, so the file is a valid empty WAV before any
    // audio arrives.
    if (!wavfile::WriteHeader(out.Fd(), wav, 0))
        return refuse(ErrorFile, QStringLiteral("The destination file \"%1\" cannot be written.").arg(path));
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = Uint8(channels);
    want.samples = bufferFrames(bufferSize, wav.blockAlign);
    SDL_AudioSpec have{};
    const QByteArray name = device >= 0 ? inputs.at(device).toUtf8() : QByteArray();
    const SDL_AudioDeviceID id =
        sdl::Api().SDL_OpenAudioDevice(device >= 0 ? name.constData() : nullptr, 1, &want, &have, 0);
    if (id == 0)
        return refuse(
            ErrorNoDevice,
            sdl::InputProblemText(sdl::OutputProblem::Device, toDo, QString::fromUtf8(sdl::Api().SDL_GetError())));
    // The writer gets its own duplicate descriptor because `out` is destroyed when this function
    // returns. Commit runs only after the device has opened, and any failure here closes both the
    // duplicate and the device.
    const int fd = ::fcntl(out.Fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0 || !out.Commit(&error)) {
        if (fd >= 0)
            ::close(fd);
        sdl::Api().SDL_CloseAudioDevice(id);
        return refuse(ErrorFile,
                      error.isEmpty() ? QStringLiteral("The destination file \"%1\" cannot be written.").arg(path)
                                      : error);
    }

    m_rec = std::make_unique<Recording>();
    m_rec->audio = std::move(audio);
    m_rec->generation = ++m_recGeneration;
    m_rec->device = id;
    m_rec->fd = fd;
    m_rec->format = wav;
    // The block size comes from the frame count SDL granted rather than the one requested. For
    // example, 1024 frames at blockAlign 4 give 4096 bytes.
    m_rec->blockBytes = int(have.samples) * wav.blockAlign;
    // The raw pointer stays valid because finishRecording joins this thread before it resets
    // m_rec. Capture starts only once the writer exists.
    m_rec->writer = std::thread([this, rec = m_rec.get()] { writerLoop(rec); });
    sdl::Api().SDL_PauseAudioDevice(id, 0);
    return 0;
}

void SdlWaveRecorderEngine::writerLoop(Recording *rec)
{
    std::vector<quint8> block(size_t(rec->blockBytes));
    qint64 dataBytes = 0;
    bool failed = false;
    // The wait is half a block's duration. For example, 4096 bytes at 176400 bytes per second wait
    // 11609 µs.
    const auto wait =
        std::chrono::microseconds(qint64(rec->blockBytes) * 500000 / qMax<quint32>(1, rec->format.avgBytesPerSec));
    for (;;) {
        const bool stopping = rec->stop.load();
        Uint32 queued = sdl::Api().SDL_GetQueuedAudioSize(rec->device);
        // Normally only full blocks are taken. Once stopping, any remainder is drained as well, so
        // nothing captured before the stop is lost.
        while (!failed && (queued >= Uint32(rec->blockBytes) || (stopping && queued > 0))) {
            Uint32 got =
                sdl::Api().SDL_DequeueAudio(rec->device, block.data(), Uint32(qMin<qint64>(rec->blockBytes, queued)));
            // Trimmed to whole frames. A read shorter than one frame ends the drain.
            got -= got % rec->format.blockAlign;
            if (got == 0)
                break;
            // A RIFF file ends at 4 GB: the recording stops there, whole.
            const qint64 room = wavfile::kMaxDataBytes - dataBytes;
            // Limited to the room left below the RIFF limit, rounded down to whole frames.
            // Whatever does not fit is dropped and marks the recording as failed, which ends it.
            const qint64 take = qMin<qint64>(got, room - room % rec->format.blockAlign);
            if (take > 0 && wavfile::WriteAt(rec->fd, block.data(), size_t(take), wavfile::kHeaderBytes + dataBytes)) {
                dataBytes += take;
                // The sizes follow every block, so the file is whole at any moment.
                failed = !wavfile::WriteHeader(rec->fd, rec->format, dataBytes);
            } else {
                failed = true;
            }
            if (take < qint64(got))
                failed = true;
            // Meter levels are posted only while m_meterIn is set, and only for bytes that were
            // actually written.
            if (m_meterIn.load() && take > 0) {
                const qint16 level = meterLevel(block.data(), int(take), rec->format.bitsPerSample);
                QMetaObject::invokeMethod(
                    this, [this, level] { emit MeterLevel(level); }, Qt::QueuedConnection);
            }
            queued = sdl::Api().SDL_GetQueuedAudioSize(rec->device);
        }
        // When stopping, finishRecording is already running on the engine's thread and waiting in
        // join, so nothing is posted.
        if (stopping)
            return;
        // A write that failed (a full disk) or a device that went away ends the recording.
        if (failed || sdl::Api().SDL_GetAudioDeviceStatus(rec->device) == SDL_AUDIO_STOPPED) {
            // The generation travels with the request, so if a newer recording has started by the
            // time it runs, the request is ignored.
            QMetaObject::invokeMethod(
                this, [this, g = rec->generation] { finishRecording(g); }, Qt::QueuedConnection);
            return;
        }
        std::unique_lock<std::mutex> lock(rec->mutex);
        // The predicate lets a stop end the wait early. The next pass then drains and returns.
        rec->wake.wait_for(lock, wait, [rec] { return rec->stop.load(); });
    }
}

void SdlWaveRecorderEngine::finishRecording(quint64 generation)
{
    if (!m_rec || m_rec->generation != generation)
        return;
    // The device is paused first so that capture stops. The writer's final drain then sees a queue
    // that is no longer growing.
    sdl::Api().SDL_PauseAudioDevice(m_rec->device, 1);
    {
        std::lock_guard<std::mutex> lock(m_rec->mutex);
        m_rec->stop = true;
    }
    m_rec->wake.notify_all();
    // The device and descriptor are closed only after the join, because the writer uses both until
    // it returns. The reset then releases the AudioUse after the device has closed.
    if (m_rec->writer.joinable())
        m_rec->writer.join();
    sdl::Api().SDL_CloseAudioDevice(m_rec->device);
    ::close(m_rec->fd);
    m_rec.reset();
    QMetaObject::invokeMethod(
        this, [this] { emit DoneRecord(); }, Qt::QueuedConnection);
}

void SdlWaveRecorderEngine::RecordStop()
{
    if (m_rec)
        finishRecording(m_rec->generation);
}

void SdlWaveRecorderEngine::RecordPause()
{
    // The paused flag keeps repeated calls from re-pausing the device and lets IsRecordPaused
    // answer without asking SDL.
    if (!m_rec || m_rec->paused)
        return;
    m_rec->paused = true;
    sdl::Api().SDL_PauseAudioDevice(m_rec->device, 1);
}

void SdlWaveRecorderEngine::RecordUnPause()
{
    if (!m_rec || !m_rec->paused)
        return;
    m_rec->paused = false;
    sdl::Api().SDL_PauseAudioDevice(m_rec->device, 0);
}

bool SdlWaveRecorderEngine::IsRecordPaused() const
{
    return m_rec && m_rec->paused;
}

qint32 SdlWaveRecorderEngine::GetFileInfo(const QString &path, WaveFileInfo &info)
{
    info = WaveFileInfo();
    QString error;
    const int fd = engines::OpenRegularFile(path, &error);
    if (fd < 0)
        return ErrorFile;
    wavfile::Layout layout;
    const bool ok = wavfile::ReadLayout(fd, &layout, &error);
    ::close(fd);
    if (!ok)
        return ErrorFormat;
    const wavfile::Format &f = layout.format;
    info.wFormatTag = f.formatTag;
    info.nChannels = f.channels;
    info.nSamplesPerSec = f.sampleRate;
    info.nAvgBytesPerSec = f.avgBytesPerSec;
    info.nBlockAlign = f.blockAlign;
    info.wBitsPerSample = f.bitsPerSample;
    info.cbSize = f.extraSize;
    const QFileInfo file(path);
    info.FileName = file.fileName();
    info.FilePath = file.absolutePath();
    // The length is truncated to whole seconds. For example, 1000000 data bytes at 176400 bytes
    // per second give 5. A zero rate leaves the 0 from the reset.
    const qint64 bytesPerSecond = qint64(f.blockAlign) * f.sampleRate;
    if (bytesPerSecond > 0)
        info.SecondsLength = qint32(layout.dataBytes / bytesPerSecond);
    return 0;
}

qint32 SdlWaveRecorderEngine::PlayStart(const QString &path, qint16 device, qint16 bufferSize)
{
    if (IsPlaying())
        return refuse(ErrorBusy, QStringLiteral("A file is already playing."));
    // A playback whose output has ended but whose queued end has not run yet is finished here, and
    // DonePlay is still raised. Its pending request then fails the generation check.
    if (m_play)
        finishPlayback(m_play->generation, true); // ended, its end not yet handled
    const QString cannot = QStringLiteral("\"%1\" cannot be played.\r\n\r\n").arg(path);
    QString error;
    const int fd = engines::OpenRegularFile(path, &error);
    if (fd < 0)
        return refuse(ErrorFile, cannot + error);
    auto play = std::make_unique<Playback>();
    play->fd = fd;
    // Until m_play takes ownership, every refusal goes through this so that the descriptor is
    // closed.
    const auto fail = [this, fd](qint32 code, const QString &why) {
        ::close(fd);
        return refuse(code, why);
    };
    if (!wavfile::ReadLayout(fd, &play->layout, &error))
        return fail(ErrorFormat, cannot + error);
    const wavfile::Format &f = play->layout.format;
    const SDL_AudioFormat format = sdlFormat(f);
    // The block alignment must equal one frame of packed samples. For example, stereo 16-bit must
    // give 4.
    if (format == 0 || f.channels < 1 || f.channels > 8 || f.sampleRate < 1000 || f.sampleRate > 768000
        || f.blockAlign != f.channels * f.bitsPerSample / 8)
        return fail(ErrorFormat, cannot + QStringLiteral("The recorder plays WAV files of PCM samples only."));

    // The output named like the chosen input (a card's own pair), else the default output.
    QString output;
    const QStringList inputs = sdl::DeviceNames(true);
    if (device >= 0 && device < inputs.size())
        output = inputs.at(device);

    Playback *p = play.get();
    p->generation = ++m_playGeneration;
    const auto pull = [p](quint8 *buffer, int bytes) {
        // Never reads past the data chunk. For example, with 1000 data bytes, 900 read and a
        // 4096-byte request, only 100 are read.
        const qint64 want = qMin<qint64>(bytes, p->layout.dataBytes - p->read);
        qint64 got = 0;
        while (got < want) {
            const ssize_t n =
                ::pread(p->fd, buffer + got, size_t(want - got), off_t(p->layout.dataOffset + p->read + got));
            // Interrupted reads are retried. Any other error or end of file stops with what was
            // read so far.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break; // cut short underneath: the playback ends here
            got += n;
        }
        p->read += got;
        return int(got);
    };
    // Runs outside the engine's thread, so it only queues finishPlayback with this playback's
    // generation.
    const auto ended = [this, g = p->generation] {
        QMetaObject::invokeMethod(
            this, [this, g] { finishPlayback(g, true); }, Qt::QueuedConnection);
    };
    sdl::OutputProblem problem = sdl::OutputProblem::None;
    if (!p->out.Open(output, int(f.sampleRate), f.channels, format, bufferFrames(bufferSize, f.blockAlign), pull, ended,
                     &error, &problem))
        return fail(ErrorNoDevice, sdl::OutputProblemText(problem, QStringLiteral("play \"%1\"").arg(path), error));
    m_play = std::move(play);
    m_playedFrames = 0;
    // The totals are set only after the output opened, so a refused start keeps the previous
    // playback's position values.
    m_playTotalFrames = m_play->layout.dataBytes / f.blockAlign;
    m_playRate = int(f.sampleRate);
    m_play->out.SetPaused(false);
    return 0;
}

void SdlWaveRecorderEngine::finishPlayback(quint64 generation, bool raise)
{
    if (!m_play || m_play->generation != generation)
        return;
    // The frame count is captured before Close so that PlayPosition and PlaySeconds still report
    // where a finished playback stopped.
    m_playedFrames = m_play->out.FramesOut();
    m_play->out.Close();
    ::close(m_play->fd);
    m_play.reset();
    if (raise)
        QMetaObject::invokeMethod(
            this, [this] { emit DonePlay(); }, Qt::QueuedConnection);
}

bool SdlWaveRecorderEngine::IsPlaying() const
{
    return m_play && !m_play->out.Ended();
}

void SdlWaveRecorderEngine::PlayPause()
{
    if (m_play)
        m_play->out.SetPaused(true);
}

void SdlWaveRecorderEngine::PlayUnPause()
{
    if (m_play)
        m_play->out.SetPaused(false);
}

qint32 SdlWaveRecorderEngine::PlayStop()
{
    if (m_play)
        finishPlayback(m_play->generation, true);
    // An explicit stop resets the position to 0, while a playback that ended by itself keeps its
    // final count.
    m_playedFrames = 0;
    return 0;
}

qint32 SdlWaveRecorderEngine::PlayPosition() const
{
    const qint64 frames = m_play ? m_play->out.FramesOut() : m_playedFrames;
    if (m_playTotalFrames <= 0)
        return 0;
    // Percentage of the file played, capped at 100. For example, 22050 of 88200 frames give 25.
    return qint32(qMin<qint64>(100, frames * 100 / m_playTotalFrames));
}

qint32 SdlWaveRecorderEngine::PlaySeconds() const
{
    const qint64 frames = m_play ? m_play->out.FramesOut() : m_playedFrames;
    // Whole seconds, truncated. A rate of 0 before any playback gives 0.
    return m_playRate > 0 ? qint32(frames / m_playRate) : 0;
}

void SdlWaveRecorderEngine::Close()
{
    PlayStop();
    RecordStop();
    // After Close, position and seconds both report 0.
    m_playTotalFrames = 0;
    m_playRate = 0;
}
