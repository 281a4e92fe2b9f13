#include "engines/ffmpeg/FfmpegJoinEngine.h"

#include "engines/ffmpeg/AudioDecoder.h"
#include "engines/ffmpeg/ConversionJob.h"

#include <QMetaObject>

#include <memory>

namespace ffmpeg {

FfmpegJoinEngine::FfmpegJoinEngine(QObject *parent) : JoinEngine(parent)
{
}

FfmpegJoinEngine::~FfmpegJoinEngine() = default;

bool FfmpegJoinEngine::AddItem(const QString &path, qint32 start, qint32 length)
{
    // the joiner adds its rows on the window's thread: a length only a whole file tells stays
    // unknown there, and the join itself ends a range past it
    const std::unique_ptr<AudioDecoder> dec = AudioDecoder::Open(path, nullptr, AudioDecoder::UncountedHere());
    if (!dec)
        return false;
    // A range that starts at or past the end would hold nothing.
    const qint64 end = qMax(dec->DurationSamples(), dec->StatedSamples());
    if (start > 0 && end >= 0 && qint64(start) * dec->SampleRate() >= end)
        return false;
    return JoinEngine::AddItem(path, start, length);
}

void FfmpegJoinEngine::StartJoin()
{
    if (m_jobs.Running()) {
        // The running join keeps its own end event; this start is refused with one of its own.
        const QString text = QStringLiteral("A join is already running.");
        QMetaObject::invokeMethod(
            this, [this, text] { emit Error(ErrBusy, text); }, Qt::QueuedConnection);
        return;
    }
    const EncoderSettings settings = EncoderSettingsOf(*this);
    QList<JoinSource> sources;
    for (const Item &item : std::as_const(m_items))
        sources.append(JoinSource{item.path, item.start, item.length});
    const QString destination = m_destinationFile;
    const qint32 count = qint32(sources.size());
    const bool started = m_jobs.Start([this, settings, sources, destination,
                                       count](const std::atomic_bool &abort, const engines::JobThread::Post &post) {
        const auto progress = [this, &post](qint32 item, qint32 percent) {
            post([this, item, percent] { emit Progress(item, percent); });
        };
        auto result = std::make_shared<ConversionResult>(RunJoin(settings, sources, destination, abort, progress));
        return engines::JobThread::End([this, result, count](bool abortRequested) {
            switch (CompleteJob(*result, abortRequested)) {
            case JobEnd::Aborted: emit Aborted(); break;
            case JobEnd::Failed: emit Error(result->code, result->text); break;
            case JobEnd::Finished:
                emit Progress(count, 100);
                emit Done();
                break;
            }
        });
    });
    if (!started)
        m_jobs.StartEnded(
            [this](bool) { emit Error(ErrDestination, QStringLiteral("The join could not be started.")); });
}

void FfmpegJoinEngine::Abort()
{
    m_jobs.Abort();
}

void FfmpegJoinEngine::StopJoin()
{
    m_jobs.Abort();
}

void FfmpegJoinEngine::Release()
{
    m_jobs.Abort();
}

} // namespace ffmpeg
