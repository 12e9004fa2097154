// The system's sound device, reached through SDL2's audio subsystem alone.
//
// One callback renders a SquareSynth into the device's buffer; the stream is
// started once and never paused, so a tone off is rendered silence. Nothing
// that SDL or the libraries under it (ALSA, PulseAudio) want to print reaches
// the terminal, and SDL installs no signal handlers.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/sound/square_synth.hpp"

namespace tipur::platform::sound {

class SdlAudio {
public:
    // Opens the default output device (SDL_AUDIODRIVER chooses the driver) and
    // starts rendering `synth`, which must outlive the result. Blocks while
    // the device opens; gives nullptr when none opens. Prints nothing.
    static std::unique_ptr<SdlAudio> open(SquareSynth& synth);

    // Closes the device and this object's hold on SDL's audio subsystem.
    ~SdlAudio();

    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // The device's actual rate and callback period.
    int sample_rate() const { return sample_rate_; }
    int period_frames() const { return period_frames_; }
    // The SDL driver that opened the device ("alsa", "pulseaudio", "disk", ...).
    const std::string& driver() const { return driver_; }

    // Samples handed to the device so far. Any thread.
    std::uint64_t frames_rendered() const { return frames_rendered_.load(std::memory_order_relaxed); }
    // The steady-clock time (ns since its epoch) at which the last callback
    // that started a tone from silence returned its buffer; 0 before any.
    std::int64_t sound_started_ns() const { return sound_started_ns_.load(std::memory_order_relaxed); }

private:
    explicit SdlAudio(SquareSynth& synth) : synth_(synth) {}

    // SDL's audio callback: fills `len` bytes of float samples from the synth.
    static void fill(void* self, std::uint8_t* stream, int len);

    SquareSynth& synth_;
    std::uint32_t device_ = 0;  // an SDL_AudioDeviceID
    int sample_rate_ = 0;
    int period_frames_ = 0;
    std::string driver_;
    bool was_sounding_ = false;  // callback thread only
    std::atomic<std::uint64_t> frames_rendered_{0};
    std::atomic<std::int64_t> sound_started_ns_{0};
};

}  // namespace tipur::platform::sound
