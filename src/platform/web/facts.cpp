// Writes what the browser edition shares with the C++ side as JSON, so that the
// page and its tests take these values from the code that defines them instead
// of restating them. The build runs it under node and writes:
//   tipur_web_facts site   the page's facts (site/facts.js wraps them)
//   tipur_web_facts tests  what the browser tests compare the page with
#include <cstdio>
#include <string>
#include <string_view>

#include "console/text_colour.hpp"
#include "platform/platform.hpp"
#include "platform/sound/square_synth.hpp"
#include "platform/sound/tone_output.hpp"
#include "platform/web/web_platform.hpp"
#include "screen_spans.hpp"

namespace {

using tipur::platform::WebPlatform;
using tipur::platform::sound::SquareSynth;
using tipur::platform::sound::ToneOutput;

// A JSON string of printable ASCII text (all the tables hold).
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

void print_site() {
    std::printf(
        "{\"columns\": %d, \"rows\": %d, \"timerClockHz\": %u, \"tonePeak\": %.17g, "
        "\"toneRampSeconds\": %.17g, \"highestFrequencyOfRate\": %.17g, \"audioIdleMs\": %lld}\n",
        WebPlatform::kColumns, WebPlatform::kRows, static_cast<unsigned>(tipur::platform::kTimerClockHz),
        static_cast<double>(SquareSynth::kPeak), SquareSynth::kRampSeconds,
        SquareSynth::kHighestFrequencyOfRate, static_cast<long long>(ToneOutput::kIdleClose.count()));
}

void print_tests() {
    using namespace tipur::console;
    std::printf(
        "{\"colours\": {\"black\": %d, \"lightGrey\": %d, \"red\": %d, \"lightBlue\": %d, \"lightRed\": %d, "
        "\"yellow\": %d, \"white\": %d},\n",
        kBlack, kLightGrey, kRed, kLightBlue, kLightRed, kYellow, kWhite);
    std::printf(" \"mainMenu\": [");
    const char* separator = "";
    for (const auto& span : tipur::test_support::kMainMenu) {
        std::printf("%s\n  {\"column\": %d, \"row\": %d, \"text\": %s, \"fg\": %d, \"bg\": %d}", separator,
                    span.column, span.row, quoted(span.text).c_str(), span.fg, span.bg);
        separator = ",";
    }
    std::printf("]}\n");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view what = argc > 1 ? argv[1] : "";
    if (what == "site") {
        print_site();
    } else if (what == "tests") {
        print_tests();
    } else {
        std::fprintf(stderr, "usage: tipur_web_facts site|tests\n");
        return 2;
    }
    return 0;
}
