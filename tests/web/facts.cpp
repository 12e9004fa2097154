// Writes, as JSON, the tables the browser tests compare the page with (the PC
// colours by name, the main menu's spans), so that no test restates or parses
// a C++ header. The browser edition's build runs it under node into
// facts/tests.json (tests/web/CMakeLists.txt; tests/web/facts.mjs reads it).
#include <cstdio>
#include <string>
#include <string_view>

#include "console/text_colour.hpp"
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
    std::printf("]}\n");
    return 0;
}
