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

// Looks a function up in every library: the table does not say which one holds it.
template <class Fn> bool resolve(void *(&handles)[4], const char *symbol, Fn &fn)
{
    for (void *handle : handles)
        if (engines::ResolveFunction(handle, symbol, fn))
            return true;
    return false;
}

std::unique_ptr<Functions> open()
{
    void *handles[4] = {};
    for (int i = 0; i < 4; ++i)
        if (!(handles[i] = engines::OpenLibrary(QString::fromLatin1(kLibraries[i]))))
            return nullptr;
    auto table = std::make_unique<Functions>();
#define CORVANE_FFMPEG_RESOLVE(scope, name) &&resolve(handles, #name, table->name)
    if (!(true CORVANE_FFMPEG_FUNCTIONS(CORVANE_FFMPEG_RESOLVE)))
        return nullptr;
#undef CORVANE_FFMPEG_RESOLVE
    return table;
}

} // namespace

const Functions *Load()
{
    static const std::unique_ptr<Functions> table = open();
    return table.get();
}

const Functions &Av()
{
    if (const Functions *table = Load())
        return *table;
    const char *why = dlerror();
    std::fprintf(stderr, "Corvane cannot work without the FFmpeg libraries %s, %s, %s and %s: %s\n", kLibraries[0],
                 kLibraries[1], kLibraries[2], kLibraries[3], why ? why : "not installed");
    std::abort();
}

} // namespace ffmpeg

void Engines::StartOpeningCodecs()
{
    QThreadPool::globalInstance()->start([] { ffmpeg::Load(); });
}
