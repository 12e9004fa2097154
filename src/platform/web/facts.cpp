// Writes what the browser edition shares with the C++ side as JSON, so that the
// page and its tests take these values from the code that defines them instead
// of restating them. The build runs it under node into facts/site.json, which
// site/facts.js wraps. (The tables the tests compare the page with come from
// tests/web/facts.cpp.)
#include <cstdio>
#include <string>

#include "catalogues/catalogues.hpp"

#include "platform/platform.hpp"
#include "platform/sound/square_synth.hpp"
#include "platform/sound/tone_output.hpp"
#include "platform/web/web_platform.hpp"

namespace {

using tipur::platform::WebPlatform;
using tipur::platform::sound::SquareSynth;
using tipur::platform::sound::ToneOutput;

// The languages the page offers, the original first: its own and every
// catalogue built in (TIPUR_LANGUAGES in cmake/layers.cmake), as a JSON list.
std::string languages() {
    std::string list = "[\"" + std::string(tipur::catalogues::kOriginalLanguage) + '"';
    for (const auto& catalogue : tipur::catalogues::all())
        list += ", \"" + std::string(catalogue.language) + '"';
    return list + ']';
}

void print_site() {
    std::printf(
        "{\"languages\": %s, \"columns\": %d, \"rows\": %d, \"timerClockHz\": %u, \"tonePeak\": %.17g, "
        "\"toneRampSeconds\": %.17g, \"highestFrequencyOfRate\": %.17g, \"audioIdleMs\": %lld}\n",
        languages().c_str(), WebPlatform::kColumns, WebPlatform::kRows,
        static_cast<unsigned>(tipur::platform::kTimerClockHz), static_cast<double>(SquareSynth::kPeak),
        SquareSynth::kRampSeconds, SquareSynth::kHighestFrequencyOfRate,
        static_cast<long long>(ToneOutput::kIdleClose.count()));
}

}  // namespace

int main() {
    print_site();
    return 0;
}
