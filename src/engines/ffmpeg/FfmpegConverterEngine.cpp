#include "engines/ffmpeg/FfmpegConverterEngine.h"

#include "engines/OutputFile.h"
#include "engines/ffmpeg/AudioDecoder.h"
#include "engines/ffmpeg/FileTags.h"
#include "engines/ffmpeg/TargetCatalog.h"

#include <QFile>
#include <QMetaObject>

#include <limits>
#include <system_error>

extern "C" {
#include <libavutil/frame.h>
}

namespace ffmpeg {

namespace {
enum EndKind { EndFinished, EndAborted, EndError };
}

// What the worker leaves for the engine; read after the worker has been joined.
struct JobState {
    std::atomic_bool abort{false};
    ConversionResult result;
    QString destination;
};

FfmpegConverterEngine::FfmpegConverterEngine(QObject *parent) : ConverterEngine(parent) {}

FfmpegConverterEngine::~FfmpegConverterEngine()
{
    stopWorker();
}

void FfmpegConverterEngine::stopWorker()
{
    if (!m_worker.joinable())
        return;
    if (m_state)
        m_state->abort = true;
    m_worker.join();
    // Its end event will never be delivered: what it may have finished goes with its state.
    m_state.reset();
    m_running = false;
}

// ---- inspection ---------------------------------------------------------------------------------

qint32 FfmpegConverterEngine::OpenFile(const QString &path)
{
    CloseFile();
    std::unique_ptr<AudioDecoder> dec = AudioDecoder::Open(path);
    if (!dec)
        return 1;
    // Only a file whose first frame decodes counts as readable audio.
    AVFrame *frame = av_frame_alloc();
    qint64 first = 0;
    const int got = frame ? dec->Next(frame, &first) : -1;
    av_frame_free(&frame);
    if (got != 1)
        return 2;
    m_durationMs = qint32(qBound<qint64>(0, dec->DurationMs(), qint64(std::numeric_limits<qint32>::max())));
    m_sampleRate = dec->SampleRate();
    m_channels = dec->Channels();
    m_bits = dec->BitsPerSample();
    return 0;
}

void FfmpegConverterEngine::CloseFile()
{
    m_durationMs = 0;
    m_sampleRate = 0;
    m_channels = 0;
    m_bits = 0;
}

void FfmpegConverterEngine::ReadTags(const QString &path)
{
    const FileTags t = ReadFileTags(path);
    m_tagAlbum = t.album;
    m_tagArtist = t.artist;
    m_tagComment = t.comment;
    m_tagGenre = t.genre;
    m_tagTitle = t.title;
    m_tagTrack = t.track;
    m_tagYear = t.year;
}

void FfmpegConverterEngine::Release()
{
    // A running job stops and still ends with its Aborted event.
    if (m_running && m_state)
        m_state->abort = true;
    m_abortPending = false;
    CloseFile();
}

// ---- conversion ---------------------------------------------------------------------------------

void FfmpegConverterEngine::SetOutputFormat(qint32 code)
{
    m_abortPending = false; // a new run begins
    ConverterEngine::SetOutputFormat(code);
}

void FfmpegConverterEngine::endQueued(quint64 job, int kind, qint32 code, const QString &text)
{
    QMetaObject::invokeMethod(
        this,
        [this, job, kind, code, text] {
            if (!m_running || job != m_job)
                return;
            m_running = false;
            if (kind == EndAborted)
                emit Aborted();
            else
                emit Error(code, text);
        },
        Qt::QueuedConnection);
}

void FfmpegConverterEngine::StartConversion()
{
    if (m_running) {
        // The running job keeps its own end event; this start is refused with one of its own.
        const QString text = QStringLiteral("A conversion is already running.");
        QMetaObject::invokeMethod(this, [this, text] { emit Error(ErrBusy, text); }, Qt::QueuedConnection);
        return;
    }
    const quint64 job = ++m_job;
    m_running = true;
    if (m_abortPending) {
        // Abort came while this file was being set up: the user wants no more work.
        m_abortPending = false;
        endQueued(job, EndAborted, 0, {});
        return;
    }
    ConversionSettings s;
    s.source = m_sourceFile;
    s.destination = m_destinationFile;
    s.rangeStart = m_rangeStart;
    s.rangeLength = m_rangeLength;
    s.outputFormat = m_outputFormat;
    s.wav = m_wav;
    s.acmTag = m_acmTag;
    s.acmFormat = m_acmFormat;
    s.mp3 = m_mp3;
    s.wma = m_wma;
    s.ogg = m_ogg;
    s.tags = FileTags{m_tagAlbum, m_tagArtist, m_tagComment, m_tagGenre, m_tagTitle, m_tagTrack, m_tagYear};

    m_state = std::make_shared<JobState>();
    m_state->destination = s.destination;
    auto state = m_state;
    try {
        m_worker = std::thread([this, job, s, state] {
        const auto progress = [this, job](qint32 percent) {
            QMetaObject::invokeMethod(
                this,
                [this, job, percent] {
                    if (m_running && job == m_job)
                        emit Progress(percent);
                },
                Qt::QueuedConnection);
        };
        state->result = RunConversion(s, state->abort, progress);
        QMetaObject::invokeMethod(this, [this, job] { finishJob(job); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error &) {
        m_state.reset();
        endQueued(job, EndError, ErrDestination, QStringLiteral("The conversion could not be started."));
    }
}

void FfmpegConverterEngine::finishJob(quint64 job)
{
    if (job != m_job || !m_running)
        return;
    if (m_worker.joinable())
        m_worker.join();
    m_running = false;
    const std::shared_ptr<JobState> state = std::move(m_state);
    ConversionResult &r = state->result;
    // An Abort that came before this event wins, even over a finished file.
    if (r.aborted || state->abort) {
        emit Aborted(); // an unfinished or uncommitted output vanishes with the state
        return;
    }
    if (!r.ok) {
        emit Error(r.code, r.text);
        return;
    }
    QString why;
    if (!r.output || !r.output->Commit(&why)) {
        emit Error(ErrDestination, why);
        return;
    }
    emit Progress(100);
    emit Done();
}

void FfmpegConverterEngine::Abort()
{
    if (m_running) {
        if (m_state)
            m_state->abort = true;
    } else {
        m_abortPending = true;
    }
}

// ---- ACM and WMA lists ----------------------------------------------------------------------

void FfmpegConverterEngine::EnumAcmFormats(qint32 formatTag, qint32 sampleRate, qint32 channels, qint32 bits,
                                           qint32 flags)
{
    Q_UNUSED(formatTag);
    Q_UNUSED(bits);
    const bool convertibleOnly = flags & AcmConvertibleOnly;
    for (const AcmTag &tag : AcmTags()) {
        bool offered = !convertibleOnly;
        // Convertible: the codec can keep the rate and channels of the given PCM shape.
        for (const AcmFormat &f : tag.formats)
            if (f.sampleRate == sampleRate && f.channels == channels)
                offered = true;
        if (offered)
            emit AcmTagFound(tag.name);
    }
}

void FfmpegConverterEngine::EnumAcmTagFormats(const QString &tagName)
{
    if (const AcmTag *tag = FindAcmTag(tagName))
        for (const AcmFormat &f : tag->formats)
            emit AcmFormatFound(f.text);
}

qint32 FfmpegConverterEngine::WmaCodecCount()
{
    return qint32(WmaCodecs().size());
}

QString FfmpegConverterEngine::WmaCodecName(qint32 codecIndex)
{
    const auto &codecs = WmaCodecs();
    return codecIndex >= 0 && codecIndex < codecs.size() ? codecs[codecIndex].name : QString();
}

qint32 FfmpegConverterEngine::WmaFormatCount(qint32 codecIndex)
{
    return codecIndex >= 0 && codecIndex < WmaCodecs().size() ? qint32(WmaFormats().size()) : 0;
}

QString FfmpegConverterEngine::WmaFormatName(qint32 codecIndex, qint32 formatIndex)
{
    const auto &formats = WmaFormats();
    if (codecIndex < 0 || codecIndex >= WmaCodecs().size() || formatIndex < 0 || formatIndex >= formats.size())
        return {};
    return formats[formatIndex].text;
}

} // namespace ffmpeg
