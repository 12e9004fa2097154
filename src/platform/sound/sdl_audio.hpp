// The system's sound device, reached through SDL2's audio subsystem alone,
// with SDL loaded at run time (see sdl_library.hpp).
//
// One callback renders a SquareSynth into the device's buffer. While the
// device is open the stream never pauses, so a tone off is rendered silence
// and an off followed at once by an on has no gap. The device can be closed
// when the speaker has been silent for a while and opened again for the next
// tone: a paused SDL device still wakes its thread every period to feed
// silence (more often than a playing one through PulseAudio), and SDL's
// drivers keep threads of their own (PulseAudio's hot-plug watch) for as long
// as the audio subsystem runs, so closing means ending the subsystem too.
//
// Nothing that SDL or the libraries under it (ALSA, PulseAudio) want to print
// reaches the terminal, and SDL installs no signal handlers.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/sound/square_synth.hpp"

namespace tipur::platform::sound {

struct SdlLibrary;

class SdlAudio {
public:
    // Loads SDL, opens the default output device (SDL_AUDIODRIVER chooses the
    // driver) and starts rendering `synth`, which must outlive the result.
    // Blocks while the device opens; nullptr when SDL's library is missing or
    // no device opens. Prints nothing.
    static std::unique_ptr<SdlAudio> open(SquareSynth& synth);

    // Closes the device if it is open.
    ~SdlAudio();

    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Closes the device and ends SDL's audio subsystem, so that no thread of
    // SDL's is left. The synth must be silent. One thread at a time, with
    // reopen().
    void close();

    // Opens the device again after close(); false when none opens now. Blocks
    // while it opens.
    bool reopen();

    // Whether the device is open now (or still closing). Any thread.
    bool is_open() const { return open_.load(std::memory_order_acquire); }

    // The device's actual rate and callback period, as last opened. Any thread.
    int sample_rate() const { return sample_rate_.load(std::memory_order_relaxed); }
    int period_frames() const { return period_frames_.load(std::memory_order_relaxed); }

    // How many times the device has been opened. Any thread.
    int openings() const { return openings_.load(std::memory_order_relaxed); }
    // Samples handed to the device so far, over all its openings. Any thread.
    std::uint64_t frames_rendered() const { return frames_rendered_.load(std::memory_order_relaxed); }
    // The steady-clock time (ns since its epoch) at which the last callback
    // that started a tone from silence returned its buffer; 0 before any.
    std::int64_t sound_started_ns() const { return sound_started_ns_.load(std::memory_order_relaxed); }

    // Runs `change` while the callback cannot run, so that it takes effect
    // exactly between two blocks. Only while the device is open and stays
    // open; for tests and benchmarks.
    void between_blocks(const std::function<void()>& change) const;

private:
    SdlAudio(const SdlLibrary& sdl, SquareSynth& synth) : sdl_(sdl), synth_(synth) {}

    // Starts the subsystem and opens the device; false (subsystem ended
    // again) when it does not open.
    bool open_device();

    // SDL's audio callback: fills `len` bytes of float samples from the synth.
    static void fill(void* self, std::uint8_t* stream, int len);

    const SdlLibrary& sdl_;
    SquareSynth& synth_;
    std::uint32_t device_ = 0;  // an SDL_AudioDeviceID; the opening thread only
    std::atomic<bool> open_{false};
    std::atomic<int> sample_rate_{0};
    std::atomic<int> period_frames_{0};
    std::atomic<int> openings_{0};
    bool was_sounding_ = false;  // callback thread only
    std::atomic<std::uint64_t> frames_rendered_{0};
    std::atomic<std::int64_t> sound_started_ns_{0};
};

}  // namespace tipur::platform::sound
