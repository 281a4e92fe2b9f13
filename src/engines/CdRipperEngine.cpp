#include "engines/CdRipperEngine.h"

#include "engines/Engines.h"
#include "engines/cdio/CdioRipperEngine.h"

namespace {

std::function<CdRipperEngine *(QObject *)> &Factory()
{
    static std::function<CdRipperEngine *(QObject *)> factory;
    return factory;
}

} // namespace

namespace Engines {

CdRipperEngine *NewCdRipperEngine(QObject *parent)
{
    if (Factory())
        return Factory()(parent);
    return new CdioRipperEngine(parent);
}

void InstallCdRipperEngine(std::function<CdRipperEngine *(QObject *)> factory)
{
    Factory() = std::move(factory);
}

} // namespace Engines
