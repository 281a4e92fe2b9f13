/*
 * Gives the recorder its "H:MM:SS" time text through the shared HoursMinutesSeconds helper, and
 * creates the recorder with SdlWaveRecorderEngine as its concrete type or installs another
 * factory.
 */
#include "engines/WaveRecorderEngine.h"

#include "engines/EngineFactory.h"
#include "engines/Engines.h"
#include "engines/TimeText.h"
#include "engines/sdl/SdlWaveRecorderEngine.h"

QString WaveRecorderEngine::FormatTime(qint32 seconds) const
{
    return engines::HoursMinutesSeconds(seconds);
}

namespace Engines {

WaveRecorderEngine *NewWaveRecorderEngine(QObject *parent)
{
    return NewEngine<WaveRecorderEngine, SdlWaveRecorderEngine>(parent);
}

void InstallWaveRecorderEngine(std::function<WaveRecorderEngine *(QObject *)> factory)
{
    InstallFactory<WaveRecorderEngine>(std::move(factory));
}

} // namespace Engines
