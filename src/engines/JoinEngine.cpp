/*
 * Creates the joiner through the shared factory, with the ffmpeg joiner as default; tests can
 * install or clear a replacement.
 */
#include "engines/JoinEngine.h"

#include "engines/EngineFactory.h"
#include "engines/Engines.h"
#include "engines/ffmpeg/FfmpegJoinEngine.h"

#include <utility>

namespace Engines {

JoinEngine *NewJoinEngine(QObject *parent)
{
    return NewEngine<JoinEngine, ffmpeg::FfmpegJoinEngine>(parent);
}

void InstallJoinEngine(std::function<JoinEngine *(QObject *)> factory)
{
    InstallFactory<JoinEngine>(std::move(factory));
}

} // namespace Engines
