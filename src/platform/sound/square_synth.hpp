// The square wave that every sound-device tone is made of: pure arithmetic on
// a sample buffer, no device and no operating system, so it is checked offline
// sample by sample.
//
// The pitch comes from one atomic timer divisor (1193181 / divisor Hz, 0 =
// off). Any thread may store it; the rendering thread reads it once at the
// start of every block. Between blocks the wave keeps its phase, so a change of
// pitch has no gap and no jump.
//
// The held off (the rule the browser edition's tone follows too, see
// src/platform/web/library_tipur_tone.js): an off is acted on only when a second
// block in a row still reads it: the first such block goes on sounding. A device renders one block per
// period, so an off followed at once by an on (the two-tone signal's repetition boundary) is seen, at worst,
// as one off block followed by the on, and the tone never drops out. The price is that a real off reaches the
// ear one period later.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/platform.hpp"

namespace tipur::platform::sound {

class SquareSynth {
public:
    // The peak level of a steady tone, as a fraction of full scale.
    static constexpr float kPeak = 1.0f / 3.0f;
    // The length of the fade-in at start and the fade-out at stop.
    static constexpr double kRampSeconds = 0.005;

    explicit SquareSynth(int sample_rate = 48000);

    // Sets the rate of the rendered samples. Only while nothing renders
    // (before the device starts): rendering reads the fields it sets unguarded.
    void set_sample_rate(int sample_rate);
    int sample_rate() const { return sample_rate_; }

    // Starts or re-pitches the tone (divisor > 0) or stops it (0). Any thread,
    // async-signal-safe (one lock-free atomic store).
    void set_divisor(std::uint16_t divisor) noexcept { divisor_.store(divisor, std::memory_order_relaxed); }
    std::uint16_t divisor() const noexcept { return divisor_.load(std::memory_order_relaxed); }

    // Renders the next `frames` mono samples in [-1, 1].
    void render(float* out, std::size_t frames) noexcept;

    // True while the last rendered block ended with the tone audible or about
    // to be (a held off, a fade still running). Any thread.
    bool sounding() const noexcept { return sounding_.load(std::memory_order_relaxed); }

    // The frequency a divisor sounds, in Hz.
    static double frequency_hz(std::uint16_t divisor) { return static_cast<double>(kTimerClockHz) / divisor; }

    // The highest frequency rendered, as a fraction of the rate: a quarter, so
    // the band-limiting corrections of a rising and a falling edge never
    // overlap. Divisors above it are silent. The browser edition keeps the
    // same limit, so both editions sound the same divisors.
    static constexpr double kHighestFrequencyOfRate = 0.25;
    double highest_frequency_hz() const { return sample_rate_ * kHighestFrequencyOfRate; }

    // Whether a divisor gives a tone this rate can carry (0 never does).
    bool playable(std::uint16_t divisor) const {
        return divisor != 0 && frequency_hz(divisor) <= highest_frequency_hz();
    }

    // The number of samples of one fade.
    int ramp_frames() const { return ramp_frames_; }

private:
    std::atomic<std::uint16_t> divisor_{0};
    std::atomic<bool> sounding_{false};
    static_assert(std::atomic<std::uint16_t>::is_always_lock_free, "set_divisor must be async-signal-safe");

    int sample_rate_ = 0;
    int ramp_frames_ = 0;
    std::vector<float> envelope_;  // the fade's gain for each level 0..ramp_frames_

    // Rendering state, touched by the rendering thread only.
    double phase_ = 0.0;      // position in the current cycle, [0, 1)
    double increment_ = 0.0;  // cycles per sample of the pitch sounding now
    int level_ = 0;           // position on the fade: 0 silent, ramp_frames_ full
    bool wanted_ = false;     // the fade runs up (true) or down (false)
    bool off_seen_ = false;   // the previous block read an off and held the tone
};

}  // namespace tipur::platform::sound
