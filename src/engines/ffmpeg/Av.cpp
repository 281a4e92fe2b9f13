#include "engines/ffmpeg/Av.h"
#include "engines/Engines.h"

#include <QThreadPool>

#include <cstdio>
#include <cstdlib>

namespace ffmpeg {

namespace {

// In the order they need each other; each library is opened with what it needs already loaded.
const char *const kLibraries[] = {"libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
                                  "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
                                  "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
                                  "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)};

bool fill(engines::LibraryFiles &files, Functions &table)
{
    // the table does not say which library holds a function: each is looked up in all four
    return true CORVANE_FFMPEG_FUNCTIONS(CORVANE_LIBRARY_RESOLVE);
}

// Writes why FFmpeg cannot be had to stderr and returns what the user is told.
QString reportMissing(const QString &why)
{
    const QStringList names = FfmpegLibrary().FileNames();
    const QString text = QStringLiteral("Corvane cannot work without the FFmpeg libraries %1, %2, %3 and %4:")
                             .arg(names.value(0), names.value(1), names.value(2), names.value(3));
    std::fprintf(stderr, "%s %s\n", qPrintable(text), qPrintable(why));
    return text + QStringLiteral("\r\n") + why;
}

} // namespace

engines::RuntimeLibrary<Functions> &FfmpegLibrary()
{
    static engines::RuntimeLibrary<Functions> library({kLibraries[0], kLibraries[1], kLibraries[2], kLibraries[3]},
                                                      fill);
    return library;
}

const Functions &Av()
{
    if (const Functions *table = FfmpegLibrary().Get())
        return *table;
    reportMissing(FfmpegLibrary().Error());
    // any thread may be here: exit handlers would tear the program down under the others
    std::_Exit(EXIT_FAILURE);
}

} // namespace ffmpeg

void Engines::StartOpeningCodecs()
{
    QThreadPool::globalInstance()->start([] { ffmpeg::FfmpegLibrary().Get(); });
}

QString Engines::CodecsMissing()
{
    if (ffmpeg::FfmpegLibrary().Get())
        return QString();
    return ffmpeg::reportMissing(ffmpeg::FfmpegLibrary().Error());
}
