// Fuzz target for the whole program: run_program on an in-memory platform
// with a virtual clock, fed fuzzed key bytes, resizes, clock jumps and breaks.
//
// Input: one byte for the terminal (size, character set, colours, erase key
// and echo mode, plain mode), then the script read by fuzz_platform.cpp (typed bytes; 0xF0-0xF3 clock
// jumps; 0xF4 a resize; 0xF5 Ctrl-C; 0xFF a literal byte). Checked:
//   - after every frame, the grid's cursor lies inside the grid;
//   - after every frame painted for the terminal's size of now, a terminal
//     emulator (libvterm) fed every byte sent shows exactly the grid where
//     the terminal shows it, and the cursor at the grid's cursor;
//   - the transcript (always wanted) holds no control byte but line feeds and,
//     when keys are echoed as typed, the backspace-space-backspace of an erase;
//     no C1 control either, and nothing above ASCII without UTF-8; and it
//     comes with a language for each of its lines;
//   - in plain mode not a byte of the screen is sent;
//   - the program ends only through exit_process, with 0, 106 or 255.
//
// Built with libFuzzer by the fuzz build (cmake/fuzz.cmake); linked with
// replay_main.cpp instead, it replays the inputs it is given.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "console/console.hpp"
#include "fuzz/fuzz_platform.hpp"
#include "screen_compare.hpp"
#include "shell/shell.hpp"
#include "vterm_screen.hpp"

namespace {

using tipur::console::Grid;
using tipur::platform::ColourMode;
using tipur::test_support::VtermScreen;

// Reports a broken property as a crash, which libFuzzer records with its input.
[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "program property broken: %s\n%s\n", what, detail.c_str());
    std::abort();
}

// Checks the frame: the cursor inside the grid, and the emulator showing
// exactly the grid, cursor included and shown.
void check_frame(const VtermScreen& vt, const Grid& grid, ColourMode mode, bool utf8) {
    if (grid.cursor_column() < 1 || grid.cursor_column() > grid.columns() || grid.cursor_row() < 1 ||
        grid.cursor_row() > grid.rows())
        fail("the cursor left the grid");
    const std::string differences = tipur::test_support::screen_differences(vt, grid, mode, utf8);
    if (!differences.empty()) fail("the emulator does not show the grid", differences + vt.text());
}

// Checks one piece of transcript text; erases (BS SP BS) only when keys are echoed as typed.
void check_transcript(std::string_view text, std::span<const tipur::platform::LineLanguage> languages,
                      bool utf8, bool erases) {
    const std::size_t lines =
        static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + (text.ends_with('\n') ? 0 : 1);
    if (languages.size() != lines)
        fail("the transcript's lines and their languages differ in number",
             std::to_string(lines) + " lines, " + std::to_string(languages.size()) + " languages");
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == '\n') continue;
        if (b == '\b' && erases && text.substr(i, 3) == "\b \b") {
            i += 2;
            continue;
        }
        if (b < 0x20 || b == 0x7F) fail("a control byte in the transcript", std::to_string(b));
        if (b >= 0x80 && !utf8) fail("a byte above ASCII in a transcript without UTF-8", std::to_string(b));
        // U+0080-U+009F, the C1 controls, are C2 80 to C2 9F in UTF-8.
        if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
            fail("a C1 control in the transcript");
    }
}

}  // namespace

// Runs the whole program on one script.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t terminal = data[0];
    static constexpr std::pair<int, int> kSizes[] = {{80, 25}, {80, 25}, {40, 12}, {132, 43}};
    const auto [columns, rows] = kSizes[terminal & 3];
    static constexpr ColourMode kModes[] = {ColourMode::Ansi, ColourMode::Ansi, ColourMode::LinuxConsole,
                                            ColourMode::None};
    const ColourMode mode = kModes[(terminal >> 2) & 3];
    const bool utf8 = (terminal & 0x10) == 0;
    const bool plain = (terminal & 0x80) != 0;
    // A screen's erase capabilities mean nothing in plain mode: there the bit
    // chooses no echo at all instead.
    const auto echo = (terminal & 0x20) != 0            ? tipur::platform::TranscriptEcho::WhenEntered
                      : plain && (terminal & 0x40) != 0 ? tipur::platform::TranscriptEcho::None
                                                        : tipur::platform::TranscriptEcho::AsTyped;

    tipur::fuzzing::ScriptReader reader(data + 1, size - 1);
    tipur::fuzzing::FuzzPlatform platform(columns, rows, reader.events());
    platform.info.utf8 = utf8;
    platform.info.colour = mode;
    platform.info.erase_byte = (terminal & 0x20) != 0 ? 8 : 127;
    // A terminal that erases in the background colour (libvterm does), or one that does not.
    const bool erases = (terminal & 0x40) != 0;
    platform.info.capabilities = {
        .background_erase = erases, .erase_characters = erases, .delete_lines = erases};
    platform.info.full_screen = !plain;
    platform.info.transcript_echo = echo;
    platform.on_transcript = [&](std::string_view text,
                                 std::span<const tipur::platform::LineLanguage> languages) {
        check_transcript(text, languages, utf8, echo == tipur::platform::TranscriptEcho::AsTyped);
    };

    VtermScreen vt(columns, rows, utf8);
    vt.set_bold_is_bright(mode == ColourMode::LinuxConsole);
    const tipur::console::Console* console = nullptr;
    platform.on_resize = [&](int c, int r) { vt.resize(c, r); };
    platform.on_write = [&](std::string_view bytes) {
        if (plain) fail("screen bytes in plain mode", std::string(bytes));
        vt.feed(bytes);
        if (console != nullptr && platform.in_sync()) check_frame(vt, console->grid(), mode, utf8);
    };
    try {
        tipur::console::Console con(platform);
        console = &con;
        tipur::Program program{con};
        tipur::shell::run_program(program);
    } catch (const tipur::fuzzing::ProcessExit& end) {
        if (end.code != 0 && end.code != 106 && end.code != 255)
            fail("an exit code other than 0, 106 and 255", std::to_string(end.code));
        return 0;
    }
    fail("the program ended without exit_process");
}
