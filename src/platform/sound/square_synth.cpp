#include "platform/sound/square_synth.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tipur::platform::sound {
namespace {

// The two-sample polynomial correction (PolyBLEP) of a unit step at phase 0,
// for a wave at `t` in its cycle advancing `dt` per sample. It replaces the
// sharp edge by a smooth one, which removes most of the aliasing a naive
// square wave folds back into the audible band.
double poly_blep(double t, double dt) {
    if (t < dt) {
        const double x = t / dt;
        return x + x - x * x - 1.0;
    }
    if (t > 1.0 - dt) {
        const double x = (t - 1.0) / dt;
        return x * x + x + x + 1.0;
    }
    return 0.0;
}

// One sample of a band-limited square wave of unit peak: +1 in the first half
// of the cycle, -1 in the second, both edges corrected.
double band_limited_square(double t, double dt) {
    double value = t < 0.5 ? 1.0 : -1.0;
    value += poly_blep(t, dt);
    double half = t + 0.5;
    if (half >= 1.0) half -= 1.0;
    value -= poly_blep(half, dt);
    return value;
}

}  // namespace

SquareSynth::SquareSynth(int sample_rate) { set_sample_rate(sample_rate); }

void SquareSynth::set_sample_rate(int sample_rate) {
    sample_rate_ = std::max(sample_rate, 1);
    ramp_frames_ = std::max(1, static_cast<int>(std::lround(sample_rate_ * kRampSeconds)));
    // A raised-cosine fade: its slope is zero at both ends, so neither the
    // start nor the end of the fade is heard as a click.
    envelope_.assign(static_cast<std::size_t>(ramp_frames_) + 1, 0.0f);
    for (int k = 0; k <= ramp_frames_; ++k) {
        envelope_[static_cast<std::size_t>(k)] =
            static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * k / ramp_frames_));
    }
}

void SquareSynth::render(float* out, std::size_t frames) noexcept {
    const std::uint16_t divisor = divisor_.load(std::memory_order_relaxed);
    if (playable(divisor)) {
        // A new pitch takes over at once from the phase reached: no gap, no jump.
        increment_ = frequency_hz(divisor) / sample_rate_;
        wanted_ = true;
        off_seen_ = false;
    } else if (wanted_) {
        // Hold the tone through the first block that reads the off, so that an
        // on stored right after it is taken as a change of pitch.
        if (off_seen_) {
            wanted_ = false;
        } else {
            off_seen_ = true;
        }
    }

    for (std::size_t i = 0; i < frames; ++i) {
        if (wanted_) {
            if (level_ < ramp_frames_) ++level_;
        } else if (level_ > 0) {
            --level_;
        } else {
            std::fill(out + i, out + frames, 0.0f);
            break;
        }
        const double gain = kPeak * envelope_[static_cast<std::size_t>(level_)];
        out[i] = static_cast<float>(gain * band_limited_square(phase_, increment_));
        phase_ += increment_;
        if (phase_ >= 1.0) phase_ -= 1.0;
    }
    sounding_.store(wanted_ || level_ > 0, std::memory_order_relaxed);
}

}  // namespace tipur::platform::sound
