/*
 * Gives the first data-disc writer its Engines entry points: one builds it through NewEngine with
 * LibisofsDataDiscWriterEngine, the other hands a factory to InstallFactory.
 */
#include "engines/DataDiscWriterEngine.h"

#include "engines/EngineFactory.h"
#include "engines/Engines.h"
#include "engines/burn/LibisofsDataDiscWriterEngine.h"

namespace Engines {

DataDiscWriterEngine *NewDataDiscWriterEngine(QObject *parent)
{
    return NewEngine<DataDiscWriterEngine, LibisofsDataDiscWriterEngine>(parent);
}

void InstallDataDiscWriterEngine(std::function<DataDiscWriterEngine *(QObject *)> factory)
{
    InstallFactory<DataDiscWriterEngine>(std::move(factory));
}

} // namespace Engines
