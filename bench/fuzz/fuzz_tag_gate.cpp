// Any bytes as an audio file a user adds. FFmpeg is shown the view of the file (its sound, no tag)
// and TagLib each tag's text alone: the view is read through as FFmpeg would, every tag reader is
// run, then the file is opened as an added file (the decoder, its length, its tags) and decoded to
// its end. FFmpeg must hold no tag after the open nor after the end: any it holds is a finding,
// and so is what the input costs: the heap one input adds (InputCost.h) and its time (libFuzzer's
// -timeout, bench/fuzz/run) stand for what opening a file may cost.
#include "InputCost.h"
#include "engines/ffmpeg/AudioDecoder.h"
#include "engines/ffmpeg/Av.h"
#include "engines/taggate/SoundView.h"
#include "engines/taggate/TagCensus.h"
#include "engines/taglib/FileTags.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

namespace {

QString g_folder;

// What FFmpeg still holds of the file's tags: none, or a finding.
void expectNoTags(const ffmpeg::AudioDecoder &decoder, const char *when)
{
    const QStringList held = decoder.HeldTags();
    if (held.isEmpty())
        return;
    std::fprintf(stderr, "FFmpeg holds tags %s: %s\n", when, qPrintable(held.join(QStringLiteral("; "))));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    av_log_set_level(AV_LOG_QUIET);
    char tmpl[] = "/tmp/corvane-fuzz-gate-XXXXXX";
    const char *dir = mkdtemp(tmpl);
    if (!dir)
        std::abort();
    g_folder = QString::fromLocal8Bit(dir) + QLatin1Char('/');
    inputcost::Watch("opening a file");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    inputcost::Begin(size);
    // no extension: the kind of a file is told by its bytes alone
    const QString path = g_folder + QStringLiteral("in");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        std::abort();
    file.close();

    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        std::abort();
    {
        // the view read through, as FFmpeg reads it
        QString why;
        if (const auto view = taggate::SoundView::Open(fd, &why)) {
            std::vector<uint8_t> buffer(32768);
            for (qint64 at = 0, got = 0; (got = view->Read(at, buffer.data(), qint64(buffer.size()))) > 0; at += got) {}
        }
        taggate::TagsForReader(fd);
    }
    ::close(fd);

    // what adding the file does, and a decoding of all of it
    if (const auto decoder = ffmpeg::AudioDecoder::Open(path)) {
        decoder->DurationMs();
        expectNoTags(*decoder, "after the open");
        AVFrame *frame = ::ffmpeg::Av().av_frame_alloc();
        qint64 first = 0;
        while (frame && decoder->Next(frame, &first) == 1)
            ::ffmpeg::Av().av_frame_unref(frame);
        ::ffmpeg::Av().av_frame_free(&frame);
        expectNoTags(*decoder, "after decoding to the end");
    }
    filetags::ReadFileTags(path);
    QFile::remove(path);
    inputcost::End();
    return 0;
}
