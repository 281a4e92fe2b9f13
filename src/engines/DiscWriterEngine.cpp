/*
 * Gives the second data-disc writer its Engines entry points: one builds it through NewEngine with
 * LibisoburnDiscWriterEngine, the other hands a factory to InstallFactory.
 */
#include "engines/DiscWriterEngine.h"

#include "engines/EngineFactory.h"
#include "engines/Engines.h"
#include "engines/burn/LibisoburnDiscWriterEngine.h"

namespace Engines {

DiscWriterEngine *NewDiscWriterEngine(QObject *parent)
{
    return NewEngine<DiscWriterEngine, LibisoburnDiscWriterEngine>(parent);
}

void InstallDiscWriterEngine(std::function<DiscWriterEngine *(QObject *)> factory)
{
    InstallFactory<DiscWriterEngine>(std::move(factory));
}

} // namespace Engines
