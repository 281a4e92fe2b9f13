#include "engines/ConverterEngine.h"

#include "engines/Engines.h"
#include "engines/TimeText.h"
#include "engines/ffmpeg/FfmpegConverterEngine.h"

#include <utility>

QString ConverterEngine::FormatSeconds(qint32 seconds) const
{
    return engines::HoursMinutesSeconds(seconds);
}

namespace Engines {

namespace {
std::function<ConverterEngine *(QObject *)> &converterFactory()
{
    static std::function<ConverterEngine *(QObject *)> factory;
    return factory;
}
} // namespace

ConverterEngine *NewConverterEngine(QObject *parent)
{
    if (converterFactory())
        return converterFactory()(parent);
    return new ffmpeg::FfmpegConverterEngine(parent);
}

void InstallConverterEngine(std::function<ConverterEngine *(QObject *)> factory)
{
    converterFactory() = std::move(factory);
}

} // namespace Engines
