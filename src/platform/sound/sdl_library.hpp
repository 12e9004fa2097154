// SDL2's shared library, loaded when the sound device is first wanted rather
// than linked: the executable starts without waiting for SDL and the dozens of
// libraries under it, and runs on a machine that lacks them (the tone then
// falls back as when there is no sound device).
//
// Only SDL's headers are used at build time: every function the sound device
// calls is looked up by name and called through the pointers below, whose
// types come from those headers.
#pragma once

#include <SDL2/SDL.h>

namespace tipur::platform::sound {

// The soname of SDL 2's runtime library, as every distribution installs it.
inline constexpr const char* kSdlLibraryName = "libSDL2-2.0.so.0";

// The SDL functions the sound device uses.
struct SdlLibrary {
    decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
    decltype(&SDL_GetCurrentAudioDriver) GetCurrentAudioDriver = nullptr;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
    decltype(&SDL_LockAudioDevice) LockAudioDevice = nullptr;
    decltype(&SDL_UnlockAudioDevice) UnlockAudioDevice = nullptr;
    decltype(&SDL_LogSetOutputFunction) LogSetOutputFunction = nullptr;
    decltype(&SDL_SetHint) SetHint = nullptr;
    decltype(&SDL_SetHintWithPriority) SetHintWithPriority = nullptr;
};

// Loads SDL's library the first time it is called and looks up every
// function above; nullptr when the library or any function is missing.
// Thread-safe; the library stays loaded for the rest of the process. Prints
// nothing.
const SdlLibrary* load_sdl_library() noexcept;

}  // namespace tipur::platform::sound
