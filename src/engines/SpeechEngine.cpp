/*
 * Creates the speech component with EspeakSpeechEngine as its concrete type, and lets a
 * replacement factory be installed for the same interface.
 */
#include "engines/SpeechEngine.h"

#include "engines/EngineFactory.h"
#include "engines/Engines.h"
#include "engines/speech/EspeakSpeechEngine.h"

namespace Engines {

SpeechEngine *NewSpeechEngine(QObject *parent)
{
    return NewEngine<SpeechEngine, EspeakSpeechEngine>(parent);
}

void InstallSpeechEngine(std::function<SpeechEngine *(QObject *)> factory)
{
    InstallFactory<SpeechEngine>(std::move(factory));
}

} // namespace Engines
