#include "platform/sound/sdl_audio.hpp"

#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/sound/sdl_library.hpp"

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
// process's signals; before every start of SDL's audio.
void prepare_sdl(const SdlLibrary& sdl) {
    static std::once_flag once;
    std::call_once(once, [&sdl] {
        sdl.LogSetOutputFunction(&quiet_sdl_log, nullptr);
        quiet_alsa();
    });
    // Without this, SDL's start-up takes SIGINT and SIGTERM for itself, and
    // Ctrl-C would no longer reach the game's keyboard-break flag.
    sdl.SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
    sdl.SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "tipur");
    sdl.SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "tone");
}

// The steady clock now, in nanoseconds since its epoch.
std::int64_t steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::unique_ptr<SdlAudio> SdlAudio::open(SquareSynth& synth) {
    const SdlLibrary* sdl = load_sdl_library();
    if (sdl == nullptr) return nullptr;
    std::unique_ptr<SdlAudio> audio(new SdlAudio(*sdl, synth));
    if (!audio->open_device()) return nullptr;
    return audio;
}

bool SdlAudio::open_device() {
    prepare_sdl(sdl_);
    if (sdl_.InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = kWantedRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    wanted.samples = kWantedPeriodFrames;
    wanted.callback = &SdlAudio::fill;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // The device's own rate and period are taken as they are; a format or
    // channel count it lacks is converted by SDL.
    device_ = sdl_.OpenAudioDevice(nullptr, 0, &wanted, &obtained,
                                   SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device_ == 0) {
        sdl_.QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    sample_rate_.store(obtained.freq, std::memory_order_relaxed);
    period_frames_.store(obtained.samples, std::memory_order_relaxed);
    // The device starts paused, so the callback cannot run yet.
    synth_.set_sample_rate(obtained.freq);
    was_sounding_ = false;
    openings_.fetch_add(1, std::memory_order_relaxed);
    open_.store(true, std::memory_order_release);
    sdl_.PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudio::close() {
    if (!is_open()) return;
    // Joins SDL's audio thread: no callback runs after this.
    sdl_.CloseAudioDevice(device_);
    device_ = 0;
    sdl_.QuitSubSystem(SDL_INIT_AUDIO);
    open_.store(false, std::memory_order_release);
}

bool SdlAudio::reopen() { return is_open() || open_device(); }

SdlAudio::~SdlAudio() { close(); }

void SdlAudio::between_blocks(const std::function<void()>& change) const {
    sdl_.LockAudioDevice(device_);
    change();
    sdl_.UnlockAudioDevice(device_);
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
