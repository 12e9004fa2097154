// The tone generator that open_tone_generator gives, with what tests and
// benchmarks need to see of it: which backend plays, and the sound device.
//
// Everything slow happens on a sound thread of its own, started by start()
// once the first frame is on the screen: loading SDL, opening the device, and
// later closing it after about a second of silence (so an idle game wakes
// nothing) and opening it again for the next tone. Until the device is open,
// a divisor is only stored; the device's first callback plays it. When no
// device opens, the console speaker takes over if the terminal is a Linux
// virtual console, else silence. The caller cannot tell which one plays, and
// is never held up by any of it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/sound/tone_generator.hpp"

namespace tipur::platform::sound {

class SdlAudio;

// What a ToneOutput plays through.
enum class ToneBackend : std::uint8_t {
    Opening,         // not settled yet (before start(), or while the device first opens); divisors are stored
    SoundDevice,     // SDL's audio device, open or closed while silent
    ConsoleSpeaker,  // the Linux console's KIOCSOUND
    Silent,          // nothing: every tone is silent
};

// One a process: SDL's audio subsystem is process-wide, and a generator that
// is gone may leave its thread inside SDL for a while.
class ToneOutput final : public ToneGenerator {
public:
    // How long the speaker must have been silent before the device closes.
    static constexpr std::chrono::milliseconds kIdleClose{1000};

    // Returns at once; nothing opens before start(). `console_fd` (-1: none)
    // must stay open while this object lives.
    explicit ToneOutput(int console_fd);
    // Silences the tone (letting a sounding one fade out), closes the device.
    // Never waits for a device that is still being opened.
    ~ToneOutput() override;

    ToneOutput(const ToneOutput&) = delete;
    ToneOutput& operator=(const ToneOutput&) = delete;

    void start() noexcept override;
    void set_divisor(std::uint16_t divisor) override;
    void emergency_silence() noexcept override;
    void fade_out_for_exit() noexcept override;

    // The backend that plays now. Any thread.
    ToneBackend backend() const noexcept;

    // The sound device while backend() is SoundDevice (open or closed), else
    // nullptr. It lives as long as this object.
    const SdlAudio* sound_device() const noexcept;

private:
    // What the generator shares with its sound thread (tone_output.cpp).
    struct Shared;

    // Silences the tone and waits, a few device periods at most, for its fade.
    void fade_out() noexcept;

    std::shared_ptr<Shared> shared_;
    std::thread sound_thread_;
};

}  // namespace tipur::platform::sound
