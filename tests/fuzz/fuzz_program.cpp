// Fuzz target for the whole program: run_program on an in-memory platform
// with a virtual clock, fed fuzzed key bytes, resizes, clock jumps and breaks.
//
// Input: one byte for the terminal (size, character set, colours, erase key),
// then the script read by fuzz_platform.cpp (typed bytes; 0xF0-0xF3 clock
// jumps; 0xF4 a resize; 0xF5 Ctrl-C; 0xFF a literal byte). Checked:
//   - after every frame, the grid's cursor lies inside the grid;
//   - after every frame painted for the terminal's size of now, a terminal
//     emulator (libvterm) fed every byte sent shows exactly the grid where
//     the terminal shows it, and the cursor at the grid's cursor;
//   - the program ends only through exit_process, with 0, 106 or 255.
//
// Built with libFuzzer by the fuzz build (cmake/fuzz.cmake); linked with
// replay_main.cpp instead, it replays the inputs it is given.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

    tipur::fuzzing::ScriptReader reader(data + 1, size - 1);
    tipur::fuzzing::FuzzPlatform platform(columns, rows, reader.events());
    platform.info.utf8 = utf8;
    platform.info.colour = mode;
    platform.info.erase_byte = (terminal & 0x20) != 0 ? 8 : 127;
    // A terminal that erases in the background colour (libvterm does), or one that does not.
    const bool erases = (terminal & 0x40) != 0;
    platform.info.capabilities = {
        .background_erase = erases, .erase_characters = erases, .delete_lines = erases};

    VtermScreen vt(columns, rows, utf8);
    vt.set_bold_is_bright(mode == ColourMode::LinuxConsole);
    const tipur::console::Console* console = nullptr;
    platform.on_resize = [&](int c, int r) { vt.resize(c, r); };
    platform.on_write = [&](std::string_view bytes) {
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
