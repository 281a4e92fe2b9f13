// Any bytes as an audio file whose tags are measured before FFmpeg and TagLib see them. The file
// is named by what its first bytes are (.wav, .ogg, .wma, else .mp3), so that every input reaches
// the walk of its kind without a byte spent on choosing; every walk measures it (as each reader
// would take it), then it is opened as a file a user adds: the decoder, its length, its tags.
// What this costs is a finding too: the heap one input adds (InputCost.h) and its time (libFuzzer's
// -timeout, bench/fuzz/run) stand for what opening a file may cost.
#include "InputCost.h"
#include "engines/ffmpeg/AudioDecoder.h"
#include "engines/taglib/FileTags.h"
#include "engines/taggate/TagCensus.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

namespace {

QString g_folder;

QString extensionOf(taggate::TagKind kind)
{
    switch (kind) {
    case taggate::TagKind::Wav: return QStringLiteral("wav");
    case taggate::TagKind::Ogg: return QStringLiteral("ogg");
    case taggate::TagKind::Asf: return QStringLiteral("wma");
    case taggate::TagKind::Mp3:
    case taggate::TagKind::Unknown: break;
    }
    return QStringLiteral("mp3");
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
    const QString raw = g_folder + QStringLiteral("in");
    QFile file(raw);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        std::abort();
    file.close();

    int fd = ::open(QFile::encodeName(raw).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        std::abort();
    const QString path = raw + QLatin1Char('.') + extensionOf(taggate::SniffTagKind(fd, raw));
    // every walk, whatever the file is: none may crash or cost on bytes of another kind
    taggate::ViewForDecoder(fd);
    for (const taggate::TagKind kind :
         {taggate::TagKind::Mp3, taggate::TagKind::Wav, taggate::TagKind::Ogg, taggate::TagKind::Asf})
        taggate::TagsForReader(fd, kind);
    {
        // FFmpeg's reading of an Ogg file, the whole of it in turn
        taggate::OggWatch watch(fd);
        for (qint64 at = 0; at < qint64(size) && watch.Reading(at, 32768); at += 32768) {}
    }
    ::close(fd);
    if (!QFile::rename(raw, path))
        std::abort();

    // what adding the file does
    if (const auto decoder = ffmpeg::AudioDecoder::Open(path))
        decoder->DurationMs();
    filetags::ReadFileTags(path);
    QFile::remove(path);
    inputcost::End();
    return 0;
}
