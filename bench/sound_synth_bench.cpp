// How long the square-wave synthesizer takes to fill one device period
// (1024 samples, 21.3 ms of sound at 48 kHz): steady, fading and silent.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/sound/square_synth.hpp"

namespace {

using tipur::platform::sound::SquareSynth;

constexpr std::size_t kPeriod = 1024;

// A steady tone: the common case during the waiting signal.
void BM_RenderSteadyTone(benchmark::State& state) {
    SquareSynth synth(48000);
    synth.set_divisor(static_cast<std::uint16_t>(state.range(0)));
    std::vector<float> block(kPeriod);
    synth.render(block.data(), block.size());
    for (auto _ : state) {
        synth.render(block.data(), block.size());
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPeriod));
}
BENCHMARK(BM_RenderSteadyTone)->Arg(11931)->Arg(23863)->Arg(239);

// A block that re-pitches and fades in: every sample looks up the fade.
void BM_RenderFadeIn(benchmark::State& state) {
    std::vector<float> block(kPeriod);
    for (auto _ : state) {
        state.PauseTiming();
        SquareSynth synth(48000);
        synth.set_divisor(11931);
        state.ResumeTiming();
        synth.render(block.data(), block.size());
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPeriod));
}
BENCHMARK(BM_RenderFadeIn);

// Silence between tones: the stream keeps running.
void BM_RenderSilence(benchmark::State& state) {
    SquareSynth synth(48000);
    std::vector<float> block(kPeriod);
    for (auto _ : state) {
        synth.render(block.data(), block.size());
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPeriod));
}
BENCHMARK(BM_RenderSilence);

}  // namespace

BENCHMARK_MAIN();
