#include "platform/sound/sdl_audio.hpp"

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <mutex>

namespace tipur::platform::sound {
namespace {

// The rate and period asked of the device. A period of about 21 ms is short
// enough for a tone's start and long enough not to underrun on a busy machine.
constexpr int kWantedRate = 48000;
constexpr int kWantedPeriodFrames = 1024;

// Swallows SDL's log messages (the disk driver, for one, announces itself).
void quiet_sdl_log(void*, int, SDL_LogPriority, const char*) {}

// Swallows ALSA's error messages: without it, a machine with no sound card
// gets a screenful of "ALSA lib ... Unknown PCM default" on standard error.
void quiet_alsa_error(const char*, int, const char*, int, const char*, ...) {}

// Sets ALSA's error handler without linking ALSA: SDL loads libasound itself
// by name, so the library loaded here is the very one SDL will use. The handle
// is kept open for good so the handler stays in place.
void quiet_alsa() {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) return;
    void* symbol = dlsym(alsa, "snd_lib_error_set_handler");
    if (symbol == nullptr) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    SetHandler set_handler = nullptr;
    std::memcpy(&set_handler, &symbol, sizeof set_handler);
    set_handler(&quiet_alsa_error);
}

// Makes SDL and the libraries it loads silent and keeps SDL's hands off the
// process's signals; once per process, before SDL's audio starts.
void prepare_sdl() {
    static std::once_flag once;
    std::call_once(once, [] {
        SDL_LogSetOutputFunction(&quiet_sdl_log, nullptr);
        quiet_alsa();
    });
    // Without this, SDL's start-up takes SIGINT and SIGTERM for itself, and
    // Ctrl-C would no longer reach the game's keyboard-break flag.
    SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "tipur");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "tone");
}

// The steady clock now, in nanoseconds since its epoch.
std::int64_t steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::unique_ptr<SdlAudio> SdlAudio::open(SquareSynth& synth) {
    prepare_sdl();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    // From here on the destructor undoes the subsystem's start.
    std::unique_ptr<SdlAudio> audio(new SdlAudio(synth));
    if (const char* driver = SDL_GetCurrentAudioDriver()) audio->driver_ = driver;

    SDL_AudioSpec wanted{};
    wanted.freq = kWantedRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    wanted.samples = kWantedPeriodFrames;
    wanted.callback = &SdlAudio::fill;
    wanted.userdata = audio.get();
    SDL_AudioSpec obtained{};
    // The device's own rate and period are taken as they are; a format or
    // channel count it lacks is converted by SDL.
    audio->device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained,
                                         SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (audio->device_ == 0) return nullptr;

    audio->sample_rate_ = obtained.freq;
    audio->period_frames_ = obtained.samples;
    // The device starts paused, so the callback cannot run yet.
    synth.set_sample_rate(obtained.freq);
    SDL_PauseAudioDevice(audio->device_, 0);
    return audio;
}

SdlAudio::~SdlAudio() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::fill(void* self_pointer, std::uint8_t* stream, int len) {
    SdlAudio& self = *static_cast<SdlAudio*>(self_pointer);
    const std::size_t frames = static_cast<std::size_t>(len) / sizeof(float);
    self.synth_.render(static_cast<float*>(static_cast<void*>(stream)), frames);
    self.frames_rendered_.fetch_add(frames, std::memory_order_relaxed);
    const bool sounding = self.synth_.sounding();
    if (sounding && !self.was_sounding_)
        self.sound_started_ns_.store(steady_now_ns(), std::memory_order_relaxed);
    self.was_sounding_ = sounding;
}

}  // namespace tipur::platform::sound
