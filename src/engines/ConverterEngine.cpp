#include "engines/ConverterEngine.h"

#include "engines/Engines.h"
#include "engines/ffmpeg/FfmpegConverterEngine.h"

#include <utility>

QString ConverterEngine::FormatSeconds(qint32 seconds) const
{
    const qint32 s = qMax(seconds, 0);
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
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
