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

} // namespace sdl
