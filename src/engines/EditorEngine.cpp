/*
 * Creates the editor control through the shared factory, with the SDL editor as default; tests can
 * install or clear a replacement.
 */
#include "engines/EditorEngine.h"

#include "engines/EngineFactory.h"
#include "engines/Engines.h"
#include "engines/sdl/SdlEditorEngine.h"

namespace Engines {

EditorEngine *NewEditorEngine(QWidget *parent)
{
    return NewEngine<EditorEngine, SdlEditorEngine, QWidget>(parent);
}

void InstallEditorEngine(std::function<EditorEngine *(QWidget *)> factory)
{
    InstallFactory<EditorEngine, QWidget>(std::move(factory));
}

} // namespace Engines
