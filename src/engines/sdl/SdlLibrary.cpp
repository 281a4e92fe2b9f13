#include "engines/sdl/SdlLibrary.h"

namespace sdl {

namespace {
bool fill(engines::LibraryFiles &files, SdlFunctions &table)
{
    return true CORVANE_SDL_FUNCTIONS(CORVANE_LIBRARY_RESOLVE);
}
} // namespace

engines::RuntimeLibrary<SdlFunctions> &SdlLibrary()
{
    static engines::RuntimeLibrary<SdlFunctions> library("libSDL2-2.0.so.0", fill);
    return library;
}

int InitAudio(const SdlFunctions &sdl)
{
    // over whatever the environment says: a kill must end the program
    sdl.SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
    return sdl.SDL_InitSubSystem(SDL_INIT_AUDIO);
}

} // namespace sdl
