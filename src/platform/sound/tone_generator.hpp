// The tone generator behind Platform::set_tone: the sound device, else the
// Linux console speaker, else silence.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/platform.hpp"  // kTimerClockHz

namespace tipur::platform::sound {

class ToneGenerator {
public:
    virtual ~ToneGenerator() = default;
    // Lets the generator begin its slow work (loading libraries, opening a
    // device); the platform calls it once the first frame is on the screen, so
    // none of that delays it. Tones stored before it play once it is done.
    virtual void start() noexcept {}
    // Starts or re-pitches the tone (divisor > 0) or silences it (0). Returns at once.
    virtual void set_divisor(std::uint16_t divisor) = 0;
    // Silences the tone from a signal handler: async-signal-safe calls only.
    virtual void emergency_silence() noexcept = 0;
    // Called after set_divisor(0) just before the process ends: waits, a few
    // milliseconds at most, while a tone that was sounding fades out. Closes
    // nothing, so a sound server that hangs cannot hold up the end.
    virtual void fade_out_for_exit() noexcept {}
};

// Opens the best tone output this machine has. `console_fd` is the terminal,
// used for the console speaker when it is a Linux virtual console (-1: none).
// Never blocks the caller on a slow sound device and never prints anything.
std::unique_ptr<ToneGenerator> open_tone_generator(int console_fd);

}  // namespace tipur::platform::sound
