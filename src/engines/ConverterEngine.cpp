/*
 * Gives ConverterEngine its one shared method body and its Engines entry points, which build a
 * converter through NewEngine with FfmpegConverterEngine or hand a factory to InstallFactory.
 */
#include "engines/ConverterEngine.h"

#include "engines/EngineFactory.h"
#include "engines/Engines.h"
#include "engines/TimeText.h"
#include "engines/ffmpeg/FfmpegConverterEngine.h"

#include <utility>

// Virtual, so an engine can override it; the base defers to engines::HoursMinutesSeconds.
QString ConverterEngine::FormatSeconds(qint32 seconds) const
{
    return engines::HoursMinutesSeconds(seconds);
}

namespace Engines {

ConverterEngine *NewConverterEngine(QObject *parent)
{
    return NewEngine<ConverterEngine, ffmpeg::FfmpegConverterEngine>(parent);
}

void InstallConverterEngine(std::function<ConverterEngine *(QObject *)> factory)
{
    InstallFactory<ConverterEngine>(std::move(factory));
}

} // namespace Engines
