// Writes, as JSON, the tables the browser tests compare the page with (the PC
// colours by name, the main menu's spans in each language, the colours the
// screens' tables draw in, the texts they keep the same in every language) and
// the line the program ends a malformed main menu choice with, so that no test
// restates or parses the C++ side. The browser edition's build runs it under
// node into facts/tests.json (tests/web/CMakeLists.txt; tests/web/facts.mjs
// reads it).
#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/text_colour.hpp"
#include "platform/platform.hpp"
#include "program/text_rows.hpp"
#include "screen_spans.hpp"
#include "shell/shell.hpp"

namespace {

using tipur::platform::Instant;
using tipur::platform::Wake;

// A JSON string of printable ASCII text (all the tables hold).
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

void print_spans(const std::vector<tipur::test_support::Span>& spans) {
    std::printf("[");
    const char* separator = "";
    for (const auto& span : spans) {
        std::printf("%s\n   {\"column\": %d, \"row\": %d, \"text\": %s, \"fg\": %d, \"bg\": %d}", separator,
                    span.column, span.row, quoted(span.text).c_str(), span.fg, span.bg);
        separator = ",";
    }
    std::printf("]");
}

// The whole program, from its start, on a platform of this file's: a virtual
// clock that every pause jumps, "12x" and Enter typed at the first question
// (the main menu's), nothing more. Its end closes the JSON with the failure
// line as the full screen writes it, without the line's end.
class MalformedChoice final : public tipur::platform::Platform {
public:
    tipur::platform::TerminalInfo terminal_info() override { return {}; }
    std::pair<int, int> current_size() override {
        return {tipur::platform::kStandardScreen.columns, tipur::platform::kStandardScreen.rows};
    }
    void write_terminal(std::string_view) override {}
    Wake read_input(std::string& out, Instant) override {
        if (typed_) return Wake::EndOfInput;
        typed_ = true;
        out += "12x\r";
        return Wake::Input;
    }
    void discard_input() override {}
    bool take_break() override { return false; }
    void set_tone(std::uint16_t) override {}
    Instant now() override { return clock_; }
    Wake sleep_until(Instant deadline) override {
        clock_ = std::max(clock_, deadline);
        return Wake::Deadline;
    }
    tipur::platform::TimeOfDay time_of_day() override { return {}; }
    [[noreturn]] void exit_process(int code, std::string_view message) override {
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
            message.remove_suffix(1);
        if (code != 106 || message.empty()) {
            std::fprintf(stderr, "tipur_web_test_facts: the malformed choice ended with %d, not 106\n", code);
            std::exit(1);
        }
        std::printf(",\n \"mainMenuFailure\": %s}\n", quoted(message).c_str());
        std::exit(0);
    }

private:
    bool typed_ = false;
    Instant clock_{0};
};

}  // namespace

int main() {
    using namespace tipur::console;
    std::printf(
        "{\"colours\": {\"black\": %d, \"lightGrey\": %d, \"red\": %d, \"lightBlue\": %d, \"lightRed\": %d, "
        "\"yellow\": %d, \"white\": %d},\n",
        kBlack, kLightGrey, kRed, kLightBlue, kLightRed, kYellow, kWhite);
    std::printf(" \"mainMenu\": {\n  \"sk\": ");
    print_spans(tipur::test_support::kMainMenu);
    std::printf(",\n  \"en\": ");
    print_spans(tipur::test_support::kEnglishMainMenu);
    std::printf("},\n \"screenColours\": [");
    std::bitset<16> drawn;
    drawn.set(kLightGrey);  // the colour the program starts in
    for (const auto screen : tipur::kScreens) {
        for (const auto& step : screen) {
            if (step.kind == tipur::StepKind::Colour) drawn.set(step.code % 16);
        }
    }
    const char* separator = "";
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
    std::printf("]");
    MalformedChoice platform;
    tipur::shell::run_program(platform);
}
