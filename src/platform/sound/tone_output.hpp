// The tone generator that open_tone_generator gives, with what tests and
// benchmarks need to see of it: which backend plays, and the sound device.
//
// The sound device is opened on a thread of its own, so a slow sound server
// never delays the first frame. Until it is open, a divisor is only stored;
// the device's first callback plays it. When no device opens, the console
// speaker takes over if the terminal is a Linux virtual console, else
// silence. The caller cannot tell which one plays.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/sound/tone_generator.hpp"

namespace tipur::platform::sound {

class SdlAudio;

// What a ToneOutput plays through.
enum class ToneBackend : std::uint8_t {
    Opening,         // the sound device is being opened; divisors are stored
    SoundDevice,     // SDL's audio device
    ConsoleSpeaker,  // the Linux console's KIOCSOUND
    Silent,          // nothing: every tone is silent
};

class ToneOutput final : public ToneGenerator {
public:
    // Starts opening the sound device and returns at once. `console_fd` (-1:
    // none) must stay open while this object lives.
    explicit ToneOutput(int console_fd);
    // Silences the tone (letting a sounding one fade out), closes the device.
    // Never waits for a device that is still being opened.
    ~ToneOutput() override;

    ToneOutput(const ToneOutput&) = delete;
    ToneOutput& operator=(const ToneOutput&) = delete;

    void set_divisor(std::uint16_t divisor) override;
    void emergency_silence() noexcept override;
    void fade_out_for_exit() noexcept override;

    // The backend that plays now. Any thread.
    ToneBackend backend() const noexcept;

    // The open sound device while backend() is SoundDevice, else nullptr.
    const SdlAudio* sound_device() const noexcept;

    struct Shared;

private:
    // Waits, a few device periods at most, until a fading tone is silent.
    static void wait_for_fade(const Shared& shared, const SdlAudio& device) noexcept;

    std::shared_ptr<Shared> shared_;
    std::thread opener_;
};

}  // namespace tipur::platform::sound
