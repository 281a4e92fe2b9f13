#include "engines/PlayerEngine.h"

#include "engines/Engines.h"
#include "engines/TimeText.h"
#include "engines/sdl/SdlPlayerEngine.h"

QString PlayerEngine::FormatSeconds(qint32 seconds) const
{
    return engines::HoursMinutesSeconds(seconds);
}

namespace {

std::function<PlayerEngine *(QObject *)> &Factory()
{
    static std::function<PlayerEngine *(QObject *)> factory;
    return factory;
}

} // namespace

namespace Engines {

PlayerEngine *NewPlayerEngine(QObject *parent)
{
    if (Factory())
        return Factory()(parent);
    return new SdlPlayerEngine(parent);
}

void InstallPlayerEngine(std::function<PlayerEngine *(QObject *)> factory)
{
    Factory() = std::move(factory);
}

} // namespace Engines
