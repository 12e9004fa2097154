// The square-wave synthesizer, checked offline and sample-exact: pitch, duty,
// level, fades, changes of pitch, the two-tone waiting signal, band-limiting
// and the silence above what a rate can carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/sound/square_synth.hpp"
#include "wave_analysis.hpp"

namespace tipur::platform::sound {
namespace {

using analysis::find_crossings;
using analysis::line_amplitude;
using analysis::longest_quiet_run;
using analysis::measure_tone;

constexpr std::uint16_t kDivisor100Hz = 11931;  // 1193181 / 100, as the console computes it
constexpr std::uint16_t kDivisor50Hz = 23863;   // 1193181 / 50
constexpr std::size_t kBlock = 1024;            // a device period
constexpr float kPeak = SquareSynth::kPeak;
// Below this a sample counts as silence: a hundredth of the tone's peak.
constexpr float kQuiet = kPeak / 100;

// A set_divisor call placed at an exact sample time.
struct Step {
    std::size_t at;
    std::uint16_t divisor;
};

// Renders `total` samples the way a device callback does, in blocks of at
// most `block`, with each step applied right before the sample it names.
// Steps at the same sample are applied one after the other with no block
// rendered between them.
std::vector<float> render_steps(SquareSynth& synth, const std::vector<Step>& steps, std::size_t total,
                                std::size_t block = kBlock) {
    std::vector<float> out(total);
    std::size_t done = 0;
    std::size_t next = 0;
    while (done < total) {
        while (next < steps.size() && steps[next].at <= done) synth.set_divisor(steps[next++].divisor);
        std::size_t length = std::min(block, total - done);
        if (next < steps.size()) length = std::min(length, steps[next].at - done);
        synth.render(out.data() + done, length);
        done += length;
    }
    return out;
}

// The largest magnitude within each whole window of `window` samples.
std::vector<float> window_levels(std::span<const float> wave, std::size_t window) {
    std::vector<float> levels;
    for (std::size_t start = 0; start + window <= wave.size(); start += window) {
        float level = 0.0f;
        for (std::size_t i = start; i < start + window; ++i) {
            level = std::max(level, std::fabs(wave[i]));
        }
        levels.push_back(level);
    }
    return levels;
}

// The frequency a divisor must sound.
double expected_hz(std::uint16_t divisor) { return 1193181.0 / divisor; }

TEST(SquareSynthTone, SteadyToneHasExactPitchHalfDutyZeroMeanAndAThirdOfFullScale) {
    struct Case {
        int rate;
        std::uint16_t divisor;
    };
    const Case cases[] = {
        {48000, kDivisor100Hz}, {48000, kDivisor50Hz}, {44100, kDivisor100Hz},
        {44100, kDivisor50Hz},  {48000, 2711},  // 440.1 Hz
        {48000, 597},                           // 1998.6 Hz: only 24 samples a cycle
        {22050, 1193},                          // 1000.2 Hz at a low device rate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rate " + std::to_string(c.rate) + ", divisor " + std::to_string(c.divisor));
        SquareSynth synth(c.rate);
        const std::size_t total = static_cast<std::size_t>(c.rate) * 5;
        const std::vector<float> wave = render_steps(synth, {{0, c.divisor}}, total);
        // Judge the steady part, after the fade-in.
        const std::span<const float> steady(wave.begin() + synth.ramp_frames(), wave.end());
        const auto figures = measure_tone(steady, c.rate, kQuiet);
        ASSERT_GT(figures.cycles, 200u);
        // 1193181 / divisor exactly: 100 Hz sounds as 100.0068 Hz, 7e-5 off
        // the nominal pitch, far outside this tolerance.
        EXPECT_NEAR(figures.frequency_hz / expected_hz(c.divisor), 1.0, 2e-6);
        EXPECT_NEAR(figures.duty, 0.5, 1e-4);
        const double period = c.rate / expected_hz(c.divisor);
        EXPECT_NEAR(figures.worst_duty, 0.5, 1.0 / period);
        EXPECT_LT(figures.worst_half_error, 1.0);
        EXPECT_LT(std::fabs(figures.mean), kPeak * 1e-3);
        EXPECT_NEAR(figures.peak, kPeak, kPeak * 1e-3);
        EXPECT_LE(figures.peak, kPeak * (1.0 + 1e-6));
    }
}

TEST(SquareSynthTone, EdgesAreBandLimited) {
    // A 4992 Hz tone at 48 kHz: a naive square wave's 9th harmonic (44.9 kHz)
    // folds back to 3068 Hz at a ninth of the fundamental (-19 dB), its 11th
    // to 6916 Hz, and so on. The band-limited edges must keep the folded lines far down,
    // while the true harmonics below the Nyquist frequency stay in place.
    constexpr int kRate = 48000;
    constexpr std::uint16_t kDivisor = 239;
    const double f = expected_hz(kDivisor);
    SquareSynth synth(kRate);
    const std::vector<float> wave = render_steps(synth, {{0, kDivisor}}, kRate);
    const std::span<const float> steady(wave.begin() + synth.ramp_frames(), wave.end());
    const double fundamental = line_amplitude(steady, kRate, f);
    EXPECT_NEAR(fundamental, kPeak * 4 / std::numbers::pi, kPeak * 0.05);
    EXPECT_GT(line_amplitude(steady, kRate, 3 * f), fundamental / 3 * 0.5);
    for (int harmonic = 5; harmonic <= 41; harmonic += 2) {
        // Where the harmonic lands once the sampling has folded it below 24 kHz.
        double hz = std::fmod(harmonic * f, kRate);
        if (hz > kRate / 2.0) hz = kRate - hz;
        // A two-sample correction leaves the lines that fold to near the
        // Nyquist frequency partly in place; judge those in the band below.
        if (hz > kRate / 4.0) continue;
        SCOPED_TRACE("harmonic " + std::to_string(harmonic) + " folded to " + std::to_string(hz) + " Hz");
        const double folded_db = 20 * std::log10(line_amplitude(steady, kRate, hz) / fundamental);
        EXPECT_LT(folded_db, -45.0);
        // A naive square wave has this line at 1 / harmonic of the fundamental.
        EXPECT_LT(folded_db, 20 * std::log10(1.0 / harmonic) - 20.0);
    }
}

TEST(SquareSynthTone, DivisorsAboveWhatTheRateCarriesAreSilent) {
    struct Case {
        int rate;
        std::uint16_t divisor;
        bool sounds;
    };
    // The limit is a quarter of the rate: 12 kHz at 48 kHz.
    const Case cases[] = {
        {48000, 1, false},   {48000, 24, false}, {48000, 49, false}, {48000, 99, false}, {48000, 100, true},
        {44100, 108, false}, {44100, 109, true}, {8000, 596, false}, {8000, 597, true},  {48000, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rate " + std::to_string(c.rate) + ", divisor " + std::to_string(c.divisor));
        SquareSynth synth(c.rate);
        const std::vector<float> wave = render_steps(synth, {{0, c.divisor}}, 4 * kBlock);
        const float loudest = *std::max_element(wave.begin(), wave.end(),
                                                [](float a, float b) { return std::fabs(a) < std::fabs(b); });
        if (c.sounds) {
            EXPECT_NEAR(std::fabs(loudest), kPeak, kPeak * 0.05);
            EXPECT_TRUE(synth.sounding());
        } else {
            EXPECT_EQ(loudest, 0.0f);
            EXPECT_FALSE(synth.sounding());
        }
    }
}

TEST(SquareSynthFade, StartAndStopFadeOverAFewMilliseconds) {
    struct Case {
        int rate;
        std::uint16_t divisor;
    };
    const Case cases[] = {{48000, kDivisor100Hz}, {48000, kDivisor50Hz}, {44100, 1193}, {48000, 2711}};
    for (const Case& c : cases) {
        SCOPED_TRACE("rate " + std::to_string(c.rate) + ", divisor " + std::to_string(c.divisor));
        SquareSynth synth(c.rate);
        const std::size_t ms = static_cast<std::size_t>(c.rate) / 1000;
        const std::size_t off_at = 200 * ms;
        // The off is held through the block that first reads it; the fade
        // starts with the next block, at held_until.
        const std::size_t held_until = off_at + kBlock;
        const std::vector<float> wave =
            render_steps(synth, {{0, c.divisor}, {off_at, 0}}, held_until + 100 * ms);

        // Fade-in: from next to nothing, rising millisecond by millisecond,
        // full after 3 to 10 ms. A jump to full level would be a click.
        const std::vector<float> rise = window_levels(std::span(wave).first(20 * ms), ms);
        EXPECT_LT(std::fabs(wave[0]), kPeak * 0.01);
        EXPECT_LT(rise[0], kPeak * 0.15);
        for (std::size_t w = 1; w < rise.size(); ++w) {
            SCOPED_TRACE("fade-in millisecond " + std::to_string(w));
            EXPECT_GE(rise[w], rise[w - 1] - 1e-6f);
        }
        const auto full_in =
            std::find_if(rise.begin(), rise.end(), [](float l) { return l >= kPeak * 0.999f; });
        ASSERT_NE(full_in, rise.end());
        EXPECT_GE(full_in - rise.begin(), 3);
        EXPECT_LE(full_in - rise.begin(), 10);

        // The held block still sounds in full.
        const std::vector<float> held = window_levels(std::span(wave).subspan(off_at, kBlock), kBlock);
        EXPECT_NEAR(held[0], kPeak, kPeak * 1e-3);

        // Fade-out: falling millisecond by millisecond to exact silence within
        // 10 ms, the first millisecond still loud.
        const std::vector<float> fall = window_levels(std::span(wave).subspan(held_until), ms);
        EXPECT_GT(fall[0], kPeak * 0.85);
        for (std::size_t w = 1; w < fall.size(); ++w) {
            SCOPED_TRACE("fade-out millisecond " + std::to_string(w));
            EXPECT_LE(fall[w], fall[w - 1] + 1e-6f);
        }
        const auto silent_in = std::find(fall.begin(), fall.end(), 0.0f);
        ASSERT_NE(silent_in, fall.end());
        EXPECT_GE(silent_in - fall.begin(), 3);
        EXPECT_LE(silent_in - fall.begin(), 10);
        EXPECT_TRUE(std::all_of(wave.begin() + static_cast<std::ptrdiff_t>(held_until + 10 * ms), wave.end(),
                                [](float x) { return x == 0.0f; }));
        EXPECT_FALSE(synth.sounding());
    }
}

TEST(SquareSynthPitch, ChangeOfPitchKeepsThePhaseWithOneHalfCycleInBetween) {
    struct Case {
        std::uint16_t from;
        std::uint16_t to;
        double into_half;  // how far into a half cycle of the old pitch the change comes
    };
    const Case cases[] = {
        {kDivisor100Hz, kDivisor50Hz, 0.1}, {kDivisor100Hz, kDivisor50Hz, 0.5},
        {kDivisor100Hz, kDivisor50Hz, 0.9}, {kDivisor50Hz, kDivisor100Hz, 0.1},
        {kDivisor50Hz, kDivisor100Hz, 0.5}, {kDivisor50Hz, kDivisor100Hz, 0.9},
        {kDivisor100Hz, 2711, 0.3},         {2711, kDivisor50Hz, 0.7},
    };
    constexpr int kRate = 48000;
    for (const Case& c : cases) {
        SCOPED_TRACE("divisor " + std::to_string(c.from) + " -> " + std::to_string(c.to) + " at " +
                     std::to_string(c.into_half) + " of a half cycle");
        const double old_half = kRate / expected_hz(c.from) / 2;
        const double new_half = kRate / expected_hz(c.to) / 2;
        // A fresh tone starts at phase 0, so its edges lie at multiples of a
        // half cycle; change in the 40th half cycle.
        const auto change_at = static_cast<std::size_t>((40 + c.into_half) * old_half);
        SquareSynth synth(kRate);
        const std::vector<float> wave = render_steps(synth, {{0, c.from}, {change_at, c.to}},
                                                     change_at + static_cast<std::size_t>(40 * new_half));

        const auto crossings = find_crossings(wave, kQuiet);
        const auto after = std::find_if(crossings.begin(), crossings.end(),
                                        [&](const analysis::Crossing& x) { return x.position > change_at; });
        ASSERT_NE(after, crossings.begin());
        ASSERT_NE(after, crossings.end());
        // The wave reached the changing half cycle's share old_done with the
        // old pitch and finishes it with the new one.
        const double last_edge = (after - 1)->position;
        const double old_done = (static_cast<double>(change_at) - last_edge) / old_half;
        const double expected_bridge =
            (static_cast<double>(change_at) - last_edge) + (1.0 - old_done) * new_half;
        EXPECT_NEAR(after->position - last_edge, expected_bridge, 1.0);
        // Every other half cycle has the old or the new length exactly.
        for (auto it = crossings.begin() + 2; it != crossings.end(); ++it) {
            if (it == after) continue;
            const double half = it->position - (it - 1)->position;
            const double nominal = it < after ? old_half : new_half;
            SCOPED_TRACE("half cycle ending at sample " + std::to_string(it->position));
            EXPECT_NEAR(half, nominal, 1.0);
        }
        EXPECT_LE(
            longest_quiet_run(std::span(wave).subspan(static_cast<std::size_t>(old_half)), kQuiet).length,
            2u);
        // No drop in level around the change.
        const auto levels = window_levels(std::span(wave).subspan(change_at - 480, 960), 480);
        for (float level : levels) EXPECT_NEAR(level, kPeak, kPeak * 1e-3);
    }
}

TEST(SquareSynthPitch, AnOffFollowedByAnOnBeforeTheNextBlockLeavesNoGap) {
    // tone_off then tone_on at once: a device may render one block in between
    // (it read the off), or none. Either way the tone goes on in full; only
    // an off that a second block still reads starts the fade.
    struct Case {
        std::size_t gap;  // samples rendered between the off and the on
        bool full_level;  // the tone never dips
        std::size_t longest_quiet;
    };
    const Case cases[] = {
        {0, true, 2},
        {1, true, 2},
        {100, true, 2},
        {kBlock - 1, true, 2},
        {kBlock, true, 2},
        // The off is read twice: the fade starts, then the on turns it back
        // 2.5 ms in, before it reaches silence.
        {kBlock + 120, false, 2},
        // The off lasts: the fade runs down and a real silence follows.
        {kBlock + 4800, false, 4800},
    };
    constexpr int kRate = 48000;
    for (const Case& c : cases) {
        SCOPED_TRACE("gap of " + std::to_string(c.gap) + " samples");
        SquareSynth synth(kRate);
        const std::size_t off_at = 48000;
        // The off lands on a block boundary, so the gap is exactly one held
        // block plus the rest.
        const std::vector<float> wave = render_steps(
            synth, {{0, kDivisor50Hz}, {off_at, 0}, {off_at + c.gap, kDivisor100Hz}}, off_at + c.gap + 48000);
        const std::span<const float> middle = std::span(wave).subspan(off_at - 4800, c.gap + 9600);
        const auto levels = window_levels(middle, 48);
        const float lowest = *std::min_element(levels.begin(), levels.end());
        if (c.full_level) {
            EXPECT_NEAR(lowest, kPeak, kPeak * 1e-3);
        } else {
            EXPECT_LT(lowest, kPeak * 0.9);
        }
        // 240 samples of fade-in can be mostly below the quiet level, hence
        // the allowance on top of the silence itself in the last case.
        EXPECT_LE(longest_quiet_run(middle, kQuiet).length, c.longest_quiet);
        // A bridged off is a plain change of pitch, so 100 Hz follows.
        const auto figures = measure_tone(std::span(wave).last(24000), kRate, kQuiet);
        EXPECT_NEAR(figures.frequency_hz / expected_hz(kDivisor100Hz), 1.0, 1e-5);
    }
}

TEST(SquareSynthSignal, TheWholeWaitingSignalSoundsWithoutABreakAndEndsSilent) {
    // 21 repetitions of: 100 Hz, 5 s, 50 Hz, 5 s, off; each repetition's on
    // follows the previous off at the same instant. At 48 kHz in device blocks.
    constexpr int kRate = 48000;
    constexpr std::size_t kFive = 5 * kRate;
    std::vector<Step> steps;
    for (std::size_t r = 0; r < 21; ++r) {
        steps.push_back({2 * r * kFive, kDivisor100Hz});
        steps.push_back({(2 * r + 1) * kFive, kDivisor50Hz});
        steps.push_back({(2 * r + 2) * kFive, 0});
    }
    const std::size_t end = 42 * kFive;
    SquareSynth synth(kRate);
    const std::vector<float> wave = render_steps(synth, steps, end + kRate);

    const std::span<const float> signal = std::span(wave).first(end);
    const auto quiet = longest_quiet_run(signal.subspan(synth.ramp_frames()), kQuiet);
    EXPECT_LE(quiet.length, 2u) << "silent run at sample " << quiet.start + synth.ramp_frames();
    for (std::size_t segment = 0; segment < 42; ++segment) {
        const std::uint16_t divisor = segment % 2 == 0 ? kDivisor100Hz : kDivisor50Hz;
        SCOPED_TRACE("segment " + std::to_string(segment) + ", divisor " + std::to_string(divisor));
        // Leave out the half cycle that bridges into this segment.
        const auto figures = measure_tone(signal.subspan(segment * kFive + 500, kFive - 1000), kRate, kQuiet);
        EXPECT_NEAR(figures.frequency_hz / expected_hz(divisor), 1.0, 1e-5);
        EXPECT_NEAR(figures.peak, kPeak, kPeak * 1e-3);
    }
    // After the last off: one held block, the fade, then silence to the end.
    const auto after = std::span(wave).subspan(end + kBlock + synth.ramp_frames());
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](float x) { return x == 0.0f; }));
    EXPECT_FALSE(synth.sounding());
}

TEST(SquareSynthRate, ChangingTheRateKeepsPitchAndFadeLengthInTime) {
    for (int rate : {8000, 22050, 44100, 48000, 96000}) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        SquareSynth synth;
        synth.set_sample_rate(rate);
        EXPECT_EQ(synth.ramp_frames(), static_cast<int>(std::lround(rate * 0.005)));
        const std::vector<float> wave =
            render_steps(synth, {{0, kDivisor100Hz}}, static_cast<std::size_t>(rate));
        const auto figures = measure_tone(std::span(wave).subspan(synth.ramp_frames()), rate, kQuiet);
        EXPECT_NEAR(figures.frequency_hz / expected_hz(kDivisor100Hz), 1.0, 1e-5);
    }
}

}  // namespace
}  // namespace tipur::platform::sound
