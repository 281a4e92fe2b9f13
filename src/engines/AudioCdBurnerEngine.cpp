/*
 * Gives the audio CD burner its Engines entry points: NewAudioCdBurnerEngine builds one through
 * NewEngine with LibburnAudioCdBurnerEngine, and InstallAudioCdBurnerEngine hands a factory to
 * InstallFactory.
 */
#include "engines/AudioCdBurnerEngine.h"

#include "engines/EngineFactory.h"
#include "engines/Engines.h"
#include "engines/burn/LibburnAudioCdBurnerEngine.h"

namespace Engines {

AudioCdBurnerEngine *NewAudioCdBurnerEngine(QObject *parent)
{
    return NewEngine<AudioCdBurnerEngine, LibburnAudioCdBurnerEngine>(parent);
}

void InstallAudioCdBurnerEngine(std::function<AudioCdBurnerEngine *(QObject *)> factory)
{
    InstallFactory<AudioCdBurnerEngine>(std::move(factory));
}

} // namespace Engines
