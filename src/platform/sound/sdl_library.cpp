#include "platform/sound/sdl_library.hpp"

#include <dlfcn.h>

#include <cstring>
#include <mutex>

namespace tipur::platform::sound {
namespace {

// Looks up `name` in `library` into `function`; false when it is missing.
template <typename Function>
bool resolve(void* library, const char* name, Function& function) {
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) return false;
    // A data pointer becomes a function pointer the one way the standard
    // allows: by copying its bytes, which POSIX guarantees to be the same.
    static_assert(sizeof function == sizeof symbol);
    std::memcpy(&function, &symbol, sizeof function);
    return true;
}

// Opens the library and fills `sdl`; false, with the library closed again,
// when anything is missing.
bool load(SdlLibrary& sdl) {
    // RTLD_LOCAL keeps SDL's symbols out of the global scope, where they
    // could satisfy some other library's lookups by accident.
    void* library = dlopen(kSdlLibraryName, RTLD_NOW | RTLD_LOCAL);
    // The reason stays in dlerror(), which nothing prints: the tone simply
    // falls back.
    if (library == nullptr) return false;
    const bool complete = resolve(library, "SDL_InitSubSystem", sdl.InitSubSystem) &&
                          resolve(library, "SDL_QuitSubSystem", sdl.QuitSubSystem) &&
                          resolve(library, "SDL_GetCurrentAudioDriver", sdl.GetCurrentAudioDriver) &&
                          resolve(library, "SDL_OpenAudioDevice", sdl.OpenAudioDevice) &&
                          resolve(library, "SDL_CloseAudioDevice", sdl.CloseAudioDevice) &&
                          resolve(library, "SDL_PauseAudioDevice", sdl.PauseAudioDevice) &&
                          resolve(library, "SDL_LockAudioDevice", sdl.LockAudioDevice) &&
                          resolve(library, "SDL_UnlockAudioDevice", sdl.UnlockAudioDevice) &&
                          resolve(library, "SDL_LogSetOutputFunction", sdl.LogSetOutputFunction) &&
                          resolve(library, "SDL_SetHint", sdl.SetHint) &&
                          resolve(library, "SDL_SetHintWithPriority", sdl.SetHintWithPriority);
    if (!complete) {
        // Something by SDL's name that is not SDL 2, or a broken install.
        dlclose(library);
        sdl = SdlLibrary{};
    }
    return complete;
}

}  // namespace

const SdlLibrary* load_sdl_library() noexcept {
    static SdlLibrary sdl;
    static bool loaded = false;
    static std::once_flag once;
    try {
        std::call_once(once, [] { loaded = load(sdl); });
    } catch (...) {
        // call_once throws only when the system refuses its lock: no sound then.
        return nullptr;
    }
    return loaded ? &sdl : nullptr;
}

}  // namespace tipur::platform::sound
