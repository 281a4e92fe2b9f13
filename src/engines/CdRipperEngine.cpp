/*
 * Gives the CD reader its Engines entry points: one builds it through NewEngine with
 * CdioRipperEngine, the other hands a factory to InstallFactory.
 */
#include "engines/CdRipperEngine.h"

#include "engines/EngineFactory.h"
#include "engines/Engines.h"
#include "engines/cdio/CdioRipperEngine.h"

namespace Engines {

CdRipperEngine *NewCdRipperEngine(QObject *parent)
{
    return NewEngine<CdRipperEngine, CdioRipperEngine>(parent);
}

void InstallCdRipperEngine(std::function<CdRipperEngine *(QObject *)> factory)
{
    InstallFactory<CdRipperEngine>(std::move(factory));
}

} // namespace Engines
