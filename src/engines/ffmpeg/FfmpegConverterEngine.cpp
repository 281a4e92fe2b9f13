#include "engines/ffmpeg/FfmpegConverterEngine.h"
#include "engines/ffmpeg/Av.h"

#include "engines/ffmpeg/AudioDecoder.h"
#include "engines/ffmpeg/ConversionJob.h"
#include "engines/taglib/FileTags.h"
#include "engines/ffmpeg/TargetCatalog.h"

#include <QFile>
#include <QMetaObject>

#include <limits>
#include <memory>

extern "C" {
#include <libavutil/frame.h>
}

namespace ffmpeg {

FfmpegConverterEngine::FfmpegConverterEngine(QObject *parent) : ConverterEngine(parent)
{
}

FfmpegConverterEngine::~FfmpegConverterEngine() = default;

// ---- inspection ---------------------------------------------------------------------------------

qint32 FfmpegConverterEngine::OpenFile(const QString &path)
{
    CloseFile();
    // on the window's thread (an item's properties) a file whose length only a reading of all of it
    // tells is not read: the window would freeze for as long (the list's measurer read it)
    std::unique_ptr<AudioDecoder> dec = AudioDecoder::Open(path, nullptr, AudioDecoder::UncountedHere());
    if (!dec)
        return 1;
    // Only a file whose first frame decodes counts as readable audio.
    AVFrame *frame = ::ffmpeg::Av().av_frame_alloc();
    qint64 first = 0;
    const int got = frame ? dec->Next(frame, &first) : -1;
    ::ffmpeg::Av().av_frame_free(&frame);
    if (got != 1)
        return 2;
    m_durationMs = qint32(qBound<qint64>(0, dec->DurationMs(), qint64(std::numeric_limits<qint32>::max())));
    m_sampleRate = dec->SampleRate();
    m_channels = dec->Channels();
    m_bits = dec->BitsPerSample();
    m_kbps = dec->BitrateKbps();
    m_head = dec->Head();
    return 0;
}

void FfmpegConverterEngine::CloseFile()
{
    m_head = taggate::FileHead();
    m_durationMs = 0;
    m_sampleRate = 0;
    m_channels = 0;
    m_bits = 0;
    m_kbps = 0;
}

void FfmpegConverterEngine::ReadTags(const QString &path)
{
    const filetags::FileTags t = filetags::ReadFileTags(path, &m_head);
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
    m_jobs.Abort();
    m_abortPending = false;
    CloseFile();
}

// ---- conversion ---------------------------------------------------------------------------------

void FfmpegConverterEngine::SetOutputFormat(qint32 code)
{
    m_abortPending = false; // a new run begins
    ConverterEngine::SetOutputFormat(code);
}

void FfmpegConverterEngine::StartConversion()
{
    if (m_jobs.Running()) {
        // The running job keeps its own end event; this start is refused with one of its own.
        const QString text = QStringLiteral("A conversion is already running.");
        QMetaObject::invokeMethod(
            this, [this, text] { emit Error(ErrBusy, text); }, Qt::QueuedConnection);
        return;
    }
    if (m_abortPending) {
        // Abort came while this file was being set up: the user wants no more work.
        m_abortPending = false;
        m_jobs.StartEnded([this](bool) { emit Aborted(); });
        return;
    }
    ConversionSettings s;
    static_cast<EncoderSettings &>(s) = EncoderSettingsOf(*this);
    s.source = m_sourceFile;
    s.destination = m_destinationFile;
    s.rangeStart = m_rangeStart;
    s.rangeLength = m_rangeLength;
    const bool started = m_jobs.Start([this, s](const std::atomic_bool &abort, const engines::JobThread::Post &post) {
        const auto progress = [this, &post](qint32 percent) { post([this, percent] { emit Progress(percent); }); };
        auto result = std::make_shared<ConversionResult>(RunConversion(s, abort, progress));
        return engines::JobThread::End([this, result](bool abortRequested) {
            switch (CompleteJob(*result, abortRequested)) {
            case JobEnd::Aborted:
                emit Aborted(); // an unfinished or uncommitted output vanishes with the result
                break;
            case JobEnd::Failed: emit Error(result->code, result->text); break;
            case JobEnd::Finished:
                emit Progress(100);
                emit Done();
                break;
            }
        });
    });
    if (!started)
        m_jobs.StartEnded(
            [this](bool) { emit Error(ErrDestination, QStringLiteral("The conversion could not be started.")); });
}

void FfmpegConverterEngine::Abort()
{
    if (m_jobs.Running())
        m_jobs.Abort();
    else
        m_abortPending = true;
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
