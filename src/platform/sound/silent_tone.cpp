// Placeholder until the sound backends land: every tone is silent.
#include "platform/sound/tone_generator.hpp"

namespace tipur::platform::sound {
namespace {
class SilentTone final : public ToneGenerator {
public:
    void set_divisor(std::uint16_t) override {}
    void emergency_silence() noexcept override {}
};
}  // namespace

std::unique_ptr<ToneGenerator> open_tone_generator(int) { return std::make_unique<SilentTone>(); }

}  // namespace tipur::platform::sound
