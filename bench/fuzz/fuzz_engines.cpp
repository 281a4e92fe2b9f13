// Any bytes as an audio file of any of the program's input kinds: opened and decoded, its tags
// read, probed by the player, and converted to WAV and to MP3, as the program does with a file
// a user adds. The first byte picks the extension.
#include "InputCost.h"
#include "engines/ffmpeg/AudioDecoder.h"
#include "engines/ffmpeg/ConversionJob.h"
#include "engines/taglib/FileTags.h"
#include "engines/sdl/SdlPlayerEngine.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <cstdint>
#include <cstdlib>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

namespace {

QString g_folder;

void decodeAll(const QString &path)
{
    auto dec = ffmpeg::AudioDecoder::Open(path);
    if (!dec)
        return;
    AVFrame *frame = av_frame_alloc();
    qint64 first = 0, total = 0;
    // bounded: a few minutes of audio is more than any input of the fuzzer holds honestly
    while (total < 50'000'000 && dec->Next(frame, &first) == 1) {
        total += frame->nb_samples;
        av_frame_unref(frame);
    }
    av_frame_free(&frame);
}

void convert(const QString &path, qint32 format)
{
    ffmpeg::ConversionSettings s;
    s.source = path;
    s.destination = g_folder + (format == DestMp3 ? QStringLiteral("out.mp3") : QStringLiteral("out.wav"));
    s.outputFormat = format;
    s.wav = {0, 0, 16};
    s.mp3.Bitrate = 128;
    s.mp3.Quality = 7;
    s.tags.title = QStringLiteral("fuzz");
    const std::atomic_bool abort{false};
    // the output is dropped unnamed: nothing is ever put in place
    ffmpeg::RunConversion(s, abort, [](qint32) {});
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    av_log_set_level(AV_LOG_QUIET);
    char tmpl[] = "/tmp/corvane-fuzz-XXXXXX";
    const char *dir = mkdtemp(tmpl);
    if (!dir)
        std::abort();
    g_folder = QString::fromLocal8Bit(dir) + QLatin1Char('/');
    inputcost::Watch("opening and converting a file");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const char *const kinds[] = {"wav", "mp3", "ogg", "wma", "voc", "vox", "acm"};
    if (size < 1)
        return 0;
    inputcost::Begin(size);
    const QString path = g_folder + QStringLiteral("in.") + QLatin1String(kinds[data[0] % 7]);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char *>(data) + 1, qint64(size) - 1);
    file.close();

    decodeAll(path);
    filetags::ReadFileTags(path);
    SdlPlayerEngine player;
    player.OpenFile(path);
    convert(path, DestWav);
    convert(path, DestMp3);
    QFile::remove(path);
    inputcost::End();
    return 0;
}
