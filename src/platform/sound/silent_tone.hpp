// The tone generator of a run without sound: it opens no device and plays
// nothing.
#pragma once

#include <cstdint>

#include "platform/sound/tone_generator.hpp"

namespace tipur::platform::sound {

class SilentTone final : public ToneGenerator {
public:
    // Every tone is silence.
    void set_divisor(std::uint16_t /*divisor*/) override {}
    // Nothing sounds, so there is nothing to stop.
    void emergency_silence() noexcept override {}
};

}  // namespace tipur::platform::sound
