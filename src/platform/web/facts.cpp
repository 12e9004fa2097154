// Writes what the browser edition shares with the C++ side as JSON, so that the
// page and its tests take these values from the code that defines them instead
// of restating them, and the page's words for the program's exit codes, kept
// here beside them once. The build runs it under node into facts/site.json, which
// site/facts.js wraps. (The tables the tests compare the page with come from
// tests/web/facts.cpp.) With the argument "glyphs" it writes instead the
// characters the screen can show, which the build cuts the PC font down to.
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "catalogues/catalogues.hpp"
#include "console/cell_looks.hpp"
#include "console/utf8.hpp"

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

// Why the game ended, by each exit code the program ends a game with, as the
// page says it under the last screen (and its tests expect it).
struct EndReason {
    int code;
    const char* reason;
};
constexpr EndReason kEndReasons[] = {
    {0, "You quit the game."},
    {106, "A malformed number."},
    {255, "Break, or input lost."},
};

// The end reasons as a JSON object from the code (as text) to the reason.
std::string end_reasons() {
    std::string object = "{";
    for (const EndReason& end : kEndReasons) {
        if (object.size() > 1) object += ", ";
        object += '"' + std::to_string(end.code) + "\": \"" + end.reason + '"';
    }
    return object + '}';
}

void print_site() {
    std::printf(
        "{\"languages\": %s, \"columns\": %d, \"rows\": %d, \"timerClockHz\": %u, \"tonePeak\": %.17g, "
        "\"toneRampSeconds\": %.17g, \"highestFrequencyOfRate\": %.17g, \"audioIdleMs\": %lld, "
        "\"endReasons\": %s}\n",
        languages().c_str(), WebPlatform::kColumns, WebPlatform::kRows,
        static_cast<unsigned>(tipur::platform::kTimerClockHz), static_cast<double>(SquareSynth::kPeak),
        SquareSynth::kRampSeconds, SquareSynth::kHighestFrequencyOfRate,
        static_cast<long long>(ToneOutput::kIdleClose.count()), end_reasons().c_str());
}

// Every character a cell can be sent as, as a JSON list of code points in
// ascending order: each byte's code page 437 glyph in UTF-8 and its ASCII
// stand-in, as the renderer's glyph tables hold them. Every byte is there, so
// whatever a typed name holds is among them.
void print_glyphs() {
    std::set<char32_t> code_points;
    for (const bool utf8 : {true, false}) {
        for (const tipur::console::Glyph& glyph : tipur::console::glyph_table(utf8)) {
            const std::string_view bytes(glyph.bytes.data(), glyph.size);
            if (static_cast<unsigned char>(bytes[0]) < 0x80) {
                code_points.insert(static_cast<char32_t>(bytes[0]));
                continue;
            }
            const auto scan = tipur::console::scan_utf8(bytes);
            if (!scan.code_point || scan.length != bytes.size()) {
                std::fprintf(stderr, "tipur_web_facts: a glyph that is not one UTF-8 character\n");
                std::exit(1);
            }
            code_points.insert(*scan.code_point);
        }
    }
    std::printf("{\"codePoints\": [");
    const char* separator = "";
    for (const char32_t c : code_points) {
        std::printf("%s%u", separator, static_cast<unsigned>(c));
        separator = ", ";
    }
    std::printf("]}\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "glyphs") {
        print_glyphs();
    } else if (argc == 1) {
        print_site();
    } else {
        std::fprintf(stderr, "usage: tipur_web_facts [glyphs]\n");
        return 2;
    }
    return 0;
}
