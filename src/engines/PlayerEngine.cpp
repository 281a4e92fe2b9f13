/*
 * Gives the player's shared default behaviours and the entry points that make the player engine or
 * install another factory for it.
 */
#include "engines/PlayerEngine.h"

#include "engines/EngineFactory.h"
#include "engines/Engines.h"
#include "engines/TimeText.h"
#include "engines/sdl/SdlPlayerEngine.h"

QString PlayerEngine::FormatSeconds(qint32 seconds) const
{
    return engines::HoursMinutesSeconds(seconds);
}

// The default keeps no played samples: it returns an empty list with a sample rate of 0.
PlayedSamples PlayerEngine::RecentSamples(qint32) const
{
    return {};
}

namespace Engines {

PlayerEngine *NewPlayerEngine(QObject *parent)
{
    return NewEngine<PlayerEngine, SdlPlayerEngine>(parent);
}

void InstallPlayerEngine(std::function<PlayerEngine *(QObject *)> factory)
{
    InstallFactory<PlayerEngine>(std::move(factory));
}

} // namespace Engines
