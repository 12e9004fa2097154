// Measurements of a rendered tone: edges, frequency, duty, level, silent runs
// and spectral lines. The sound tests and benchmarks judge the synthesizer's
// and the sound device's output with them; the game itself does not use them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

namespace tipur::platform::sound::analysis {

// A zero crossing of the wave, between samples, found by linear interpolation.
struct Crossing {
    double position = 0.0;  // in samples from the start of the analysed span
    bool rising = false;
};

// Every sign change of the wave. Samples closer to zero than `threshold` are
// skipped, so the sample that sits right on an edge counts once, not twice.
inline std::vector<Crossing> find_crossings(std::span<const float> wave, float threshold) {
    std::vector<Crossing> crossings;
    std::size_t last = wave.size();  // the last sample beyond the threshold
    for (std::size_t i = 0; i < wave.size(); ++i) {
        if (std::fabs(wave[i]) < threshold) continue;
        if (last != wave.size() && (wave[last] > 0) != (wave[i] > 0)) {
            const double a = wave[last];
            const double b = wave[i];
            const double position = static_cast<double>(last) + (static_cast<double>(i - last) * a / (a - b));
            crossings.push_back({position, b > 0});
        }
        last = i;
    }
    return crossings;
}

// A steady tone as measured over its whole cycles.
struct ToneFigures {
    std::size_t cycles = 0;
    double frequency_hz = 0.0;
    double duty = 0.0;              // mean share of each cycle above zero
    double worst_duty = 0.0;        // the share furthest from 1/2 in any one cycle
    double mean = 0.0;              // mean sample over the whole cycles
    double peak = 0.0;              // largest magnitude
    double worst_half_error = 0.0;  // largest deviation of a half cycle from half the mean period, samples
};

// Measures a tone from its first to its last rising edge.
inline ToneFigures measure_tone(std::span<const float> wave, double sample_rate, float threshold) {
    ToneFigures figures;
    const std::vector<Crossing> crossings = find_crossings(wave, threshold);
    std::vector<std::size_t> rises;
    for (std::size_t i = 0; i < crossings.size(); ++i) {
        if (crossings[i].rising) rises.push_back(i);
    }
    if (rises.size() < 2) return figures;
    const double first = crossings[rises.front()].position;
    const double last = crossings[rises.back()].position;
    figures.cycles = rises.size() - 1;
    const double period = (last - first) / static_cast<double>(figures.cycles);
    figures.frequency_hz = sample_rate / period;

    double high_total = 0.0;
    figures.worst_duty = 0.5;
    for (std::size_t r = 0; r + 1 < rises.size(); ++r) {
        const double rise = crossings[rises[r]].position;
        const double fall = crossings[rises[r] + 1].position;
        const double next = crossings[rises[r + 1]].position;
        const double duty = (fall - rise) / (next - rise);
        high_total += fall - rise;
        if (std::fabs(duty - 0.5) > std::fabs(figures.worst_duty - 0.5)) figures.worst_duty = duty;
    }
    figures.duty = high_total / (last - first);
    for (std::size_t i = rises.front(); i + 1 <= rises.back(); ++i) {
        const double half = crossings[i + 1].position - crossings[i].position;
        figures.worst_half_error = std::max(figures.worst_half_error, std::fabs(half - period / 2));
    }

    const auto begin = static_cast<std::size_t>(std::ceil(first));
    const auto end = static_cast<std::size_t>(std::ceil(last));
    double sum = 0.0;
    for (std::size_t i = begin; i < end; ++i) sum += wave[i];
    figures.mean = sum / static_cast<double>(end - begin);
    for (float x : wave) figures.peak = std::max(figures.peak, static_cast<double>(std::fabs(x)));
    return figures;
}

// A run of consecutive samples quieter than some level.
struct QuietRun {
    std::size_t start = 0;
    std::size_t length = 0;
};

// The longest run of samples with magnitude below `level`.
inline QuietRun longest_quiet_run(std::span<const float> wave, float level) {
    QuietRun longest;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= wave.size(); ++i) {
        if (i < wave.size() && std::fabs(wave[i]) < level) continue;
        if (i - start > longest.length) longest = {start, i - start};
        start = i + 1;
    }
    return longest;
}

// The amplitude of the wave's component at `frequency_hz`, Hann-windowed so
// that strong lines elsewhere do not leak into it.
inline double line_amplitude(std::span<const float> wave, double sample_rate, double frequency_hz) {
    const double n = static_cast<double>(wave.size());
    const double w = 2.0 * std::numbers::pi * frequency_hz / sample_rate;
    double re = 0.0;
    double im = 0.0;
    for (std::size_t i = 0; i < wave.size(); ++i) {
        const double t = static_cast<double>(i);
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * t / (n - 1));
        re += wave[i] * hann * std::cos(w * t);
        im += wave[i] * hann * std::sin(w * t);
    }
    // The Hann window keeps half of a line's amplitude.
    return 2.0 * std::hypot(re, im) / (0.5 * n);
}

}  // namespace tipur::platform::sound::analysis
