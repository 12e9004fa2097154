// Writes, as JSON, the tables the browser tests compare the page with (the PC
// colours by name, the main menu's spans, the colours the screens' tables
// draw in, the texts they keep the same in every language), so that no test
// restates or parses a C++ header. The browser
// edition's build runs it under node into facts/tests.json
// (tests/web/CMakeLists.txt; tests/web/facts.mjs reads it).
#include <bitset>
#include <cstdio>
#include <string>
#include <string_view>

#include "console/text_colour.hpp"
#include "program/text_rows.hpp"
#include "screen_spans.hpp"

namespace {

// A JSON string of printable ASCII text (all the tables hold).
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

}  // namespace

int main() {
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
    std::printf("],\n \"screenColours\": [");
    std::bitset<16> drawn;
    drawn.set(kLightGrey);  // the colour the program starts in
    for (const auto screen : tipur::kScreens) {
        for (const auto& step : screen) {
            if (step.kind == tipur::StepKind::Colour) drawn.set(step.code % 16);
        }
    }
    separator = "";
    for (std::size_t code = 0; code < drawn.size(); ++code) {
        if (!drawn.test(code)) continue;
        std::printf("%s%zu", separator, code);
        separator = ", ";
    }
    std::printf("],\n \"keptTexts\": [");
    separator = "";
    for (const auto screen : tipur::kScreens) {
        for (const auto& step : screen) {
            if (!step.kept) continue;
            std::printf("%s%s", separator, quoted(step.text.source()).c_str());
            separator = ", ";
        }
    }
    std::printf("]}\n");
    return 0;
}
