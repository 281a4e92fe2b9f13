#include "engines/ffmpeg/ConversionJob.h"
#include "engines/ffmpeg/Av.h"

#include "engines/OutputFile.h"
#include "engines/ffmpeg/AudioDecoder.h"

#include <memory>

extern "C" {
#include <libavutil/frame.h>
}

namespace ffmpeg {

namespace {

ConversionResult failure(qint32 code, const QString &text)
{
    ConversionResult r;
    r.code = code;
    r.text = text;
    return r;
}

ConversionResult aborted()
{
    ConversionResult r;
    r.aborted = true;
    return r;
}

} // namespace

JobEnd CompleteJob(ConversionResult &r, bool abortRequested)
{
    if (r.aborted || abortRequested)
        return JobEnd::Aborted;
    QString why;
    if (!r.ok) {
        // a cut-short source's sound read up to the damage goes in place; a failure to put it
        // there says so after the damage
        if (r.output && !r.output->Commit(&why))
            r.text += QLatin1Char(' ') + why;
        return JobEnd::Failed;
    }
    if (!r.output || !r.output->Commit(&why)) {
        r.code = ErrDestination;
        r.text = why;
        return JobEnd::Failed;
    }
    return JobEnd::Finished;
}

SourceShape ShapeOf(const AudioDecoder &decoder)
{
    return SourceShape{decoder.SampleRate(), decoder.Channels(), decoder.SampleFormat()};
}

ConversionResult EncodeRange(AudioDecoder &dec, const QString &source, qint32 rangeStart, qint32 rangeLength,
                             AudioEncoder &encoder, const std::atomic_bool &abort,
                             const std::function<void(qint32)> &progress)
{
    const int rate = dec.SampleRate();
    const qint64 start = rangeStart > 0 ? qint64(rangeStart) * rate : 0;
    const qint64 end = rangeLength > 0 ? start + qint64(rangeLength) * rate : -1; // -1: to the end
    const qint64 declaredEnd = qMax(dec.DurationSamples(), dec.StatedSamples());
    const bool lengthKnown = dec.DurationExact() || dec.StatedSamples() > 0;
    qint64 expectedEnd = declaredEnd;
    if (end >= 0 && (expectedEnd < 0 || end < expectedEnd))
        expectedEnd = end;
    if (start > 0)
        dec.SeekExact(start); // otherwise decode from the start and drop: exact for every format

    AVFrame *frame = ::ffmpeg::Av().av_frame_alloc();
    const std::unique_ptr<AVFrame, void (*)(AVFrame *)> frameGuard(
        frame, [](AVFrame *f) { ::ffmpeg::Av().av_frame_free(&f); });
    qint64 reached = 0; // end of the decoded audio, in source samples
    qint64 written = 0;
    int lastPercent = 0;
    const auto shortOf = [&](qint64 to) {
        ConversionResult r = failure(ErrDamaged,
                                     QStringLiteral("\"%1\" is damaged or cut short: it ends at %2 of %3 seconds.")
                                         .arg(source)
                                         .arg(double(to) / rate, 0, 'f', 1)
                                         .arg(double(declaredEnd) / rate, 0, 'f', 1));
        r.cutShort = written > 0;
        return r;
    };
    for (;;) {
        if (abort)
            return aborted();
        qint64 first = 0;
        const int got = dec.Next(frame, &first);
        // where the sound stops short of its length for no structure refused (a later link of a
        // chain that cannot be read), the figures say how far it went
        if (got < 0 && written > 0 && lengthKnown && reached < declaredEnd && dec.Refusal().isEmpty())
            return shortOf(reached);
        if (got < 0)
            return failure(ErrDamaged,
                           QStringLiteral("\"%1\" cannot be decoded: %2")
                               .arg(source, dec.Refusal().isEmpty() ? AvErrorText(got) : dec.Refusal()));
        if (got == 0)
            break;
        const qint64 frameEnd = first + frame->nb_samples;
        reached = qMax(reached, frameEnd);
        const qint64 from = qMax(first, start);
        const qint64 to = end >= 0 ? qMin(frameEnd, end) : frameEnd;
        if (to > from) {
            if (!encoder.Push(frame, int(from - first), int(to - from)))
                return failure(encoder.ErrorCode(), encoder.ErrorText());
            written += to - from;
        }
        ::ffmpeg::Av().av_frame_unref(frame);
        if (expectedEnd > start) {
            const int percent =
                int(qBound<qint64>(0, (qMin(reached, expectedEnd) - start) * 100 / (expectedEnd - start), qint64(100)));
            if (percent > lastPercent && percent < 100) {
                lastPercent = percent;
                progress(percent);
            }
        }
        if (end >= 0 && frameEnd >= end)
            break;
    }
    if (written == 0) {
        return failure(ErrSource,
                       start > 0 && (declaredEnd < 0 || start >= declaredEnd)
                           ? QStringLiteral("The range starts after the end of \"%1\".").arg(source)
                           : QStringLiteral("\"%1\" holds no audio that can be decoded.").arg(source));
    }
    // A source whose header promises more than it holds is damaged or cut short. Headers may count
    // an encoder's delay and padding (a quarter second at 8 kHz MP3), hence the margin.
    if (lengthKnown && expectedEnd > 0) {
        const qint64 tolerance = qMax<qint64>(rate / 2, (expectedEnd - start) / 50);
        if (reached < expectedEnd - tolerance)
            return shortOf(reached);
    }
    ConversionResult r;
    r.ok = true;
    return r;
}

ConversionResult RunConversion(const ConversionSettings &s, const std::atomic_bool &abort,
                               const std::function<void(qint32)> &progress)
{
    QString why;
    std::unique_ptr<AudioDecoder> dec = AudioDecoder::Open(s.source, &why);
    if (!dec)
        return failure(ErrSource, QStringLiteral("Cannot read \"%1\": %2").arg(s.source, why));
    AudioEncoder encoder;
    if (!encoder.Open(s, s.destination, ShapeOf(*dec)))
        return failure(encoder.ErrorCode(), encoder.ErrorText());
    if (abort)
        return aborted();
    ConversionResult r = EncodeRange(*dec, s.source, s.rangeStart, s.rangeLength, encoder, abort, progress);
    if (!r.ok) {
        // what a source that ends short held is written all the same, and the job still ends in
        // the error that says how far it got
        if (r.cutShort && !abort && encoder.Finish())
            r.output = encoder.TakeOutput();
        return r;
    }
    if (abort)
        return aborted();
    if (!encoder.Finish())
        return failure(encoder.ErrorCode(), encoder.ErrorText());
    r.output = encoder.TakeOutput(); // the engine puts it in place
    return r;
}

ConversionResult RunJoin(const EncoderSettings &s, const QList<JoinSource> &sources, const QString &destination,
                         const std::atomic_bool &abort, const std::function<void(qint32, qint32)> &progress)
{
    if (sources.isEmpty())
        return failure(ErrSource, QStringLiteral("There are no files to join."));
    // The output is as wide as the widest item, so a mono or low-rate item loses nothing of the
    // others. A source that cannot be read is reported where the join reaches it.
    SourceShape widest;
    for (const JoinSource &src : sources) {
        if (abort)
            return aborted();
        const std::unique_ptr<AudioDecoder> dec = AudioDecoder::Open(src.path);
        if (!dec)
            continue;
        const SourceShape shape = ShapeOf(*dec);
        if (widest.format == AV_SAMPLE_FMT_NONE)
            widest.format = shape.format;
        widest.sampleRate = qMax(widest.sampleRate, shape.sampleRate);
        widest.channels = qMax(widest.channels, shape.channels);
    }
    AudioEncoder encoder;
    bool opened = false;
    for (qint32 n = 1; n <= sources.size(); ++n) {
        if (abort)
            return aborted();
        const JoinSource &src = sources.at(n - 1);
        QString why;
        std::unique_ptr<AudioDecoder> dec = AudioDecoder::Open(src.path, &why);
        if (!dec)
            return failure(ErrSource, QStringLiteral("Cannot read \"%1\": %2").arg(src.path, why));
        if (!opened && !encoder.Open(s, destination, widest))
            return failure(encoder.ErrorCode(), encoder.ErrorText());
        opened = true;
        const ConversionResult r = EncodeRange(*dec, src.path, src.start, src.length, encoder, abort,
                                               [&progress, n](qint32 percent) { progress(n, percent); });
        if (!r.ok)
            return r;
        if (n < sources.size())
            progress(n, 100);
    }
    if (abort)
        return aborted();
    if (!encoder.Finish())
        return failure(encoder.ErrorCode(), encoder.ErrorText());
    ConversionResult r;
    r.ok = true;
    r.output = encoder.TakeOutput();
    return r;
}

} // namespace ffmpeg
