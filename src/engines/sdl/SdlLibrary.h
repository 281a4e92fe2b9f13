#pragma once
#include "engines/RuntimeLibrary.h"

#include <SDL2/SDL.h>

// SDL's audio, opened when sound is first played or recorded (the program does not link it).
namespace sdl {

// a list of names, laid out by hand
// clang-format off
#define CORVANE_SDL_FUNCTIONS(X)                                                                         \
    X(::, SDL_InitSubSystem) X(::, SDL_QuitSubSystem) X(::, SDL_WasInit) X(::, SDL_GetError)             \
    X(::, SDL_GetNumAudioDevices) X(::, SDL_GetAudioDeviceName) X(::, SDL_GetAudioDeviceSpec)             \
    X(::, SDL_OpenAudioDevice) X(::, SDL_CloseAudioDevice) X(::, SDL_PauseAudioDevice)                    \
    X(::, SDL_GetAudioDeviceStatus) X(::, SDL_QueueAudio) X(::, SDL_DequeueAudio)                         \
    X(::, SDL_GetQueuedAudioSize) X(::, SDL_ClearQueuedAudio) X(::, SDL_RWFromFile) X(::, SDL_LoadWAV_RW) \
    X(::, SDL_FreeWAV) X(::, SDL_SetHintWithPriority)
// clang-format on

struct SdlFunctions {
    CORVANE_SDL_FUNCTIONS(CORVANE_LIBRARY_FUNCTION)
};

engines::RuntimeLibrary<SdlFunctions> &SdlLibrary();

// The functions; nullptr when SDL is not installed.
inline const SdlFunctions *Sdl()
{
    return SdlLibrary().Get();
}

// Starts SDL's audio subsystem (counted, as SDL_InitSubSystem does); 0 when it runs. SIGINT and
// SIGTERM stay the program's: SDL's first start would take them over, turning them into events of
// a queue nothing here reads.
int InitAudio(const SdlFunctions &sdl);

// The functions, for code that runs only while an AudioUse is Ok (SDL is there).
inline const SdlFunctions &Api()
{
    return *Sdl();
}

} // namespace sdl
