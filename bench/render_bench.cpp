// What a frame costs in bytes and time: the first full paint of a menu screen,
// a screen cleared in a new colour, and the echo of one typed key. The
// argument 1 is a terminal that erases in the background colour
// (xterm-256color), 0 one that does not (screen, vt100).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "console/grid.hpp"
#include "console/renderer.hpp"

namespace {

using tipur::console::Grid;
using tipur::console::Renderer;
using tipur::console::RenderOptions;

// The options of an 80 x 25 terminal, with or without background colour erase.
RenderOptions options(bool erases) {
    return RenderOptions{
        .capabilities = {.background_erase = erases, .erase_characters = erases, .delete_lines = erases}};
}

// Puts a text through the character output rules.
void put_text(Grid& grid, std::string_view text) {
    for (const char ch : text) grid.put_char(static_cast<std::uint8_t>(ch));
}

// An 80x25 screen like the main menu: a title, a few coloured lines, a prompt.
Grid menu_screen() {
    Grid grid(80, 25, 0x07);
    grid.set_background_colour(0);
    grid.clear();
    grid.set_text_colour(15);
    grid.goto_xy(33, 2);
    put_text(grid, "VKL TIPUR v1.0");
    grid.set_text_colour(9);
    grid.goto_xy(30, 4);
    put_text(grid, "==== Main Menu ====");
    grid.set_text_colour(7);
    const char* items[] = {"1. New Game", "2. Options", "3. Credits", "4. Quit"};
    int row = 7;
    for (const char* item : items) {
        grid.goto_xy(33, row);
        put_text(grid, item);
        row += 2;
    }
    grid.set_text_colour(12);
    grid.goto_xy(25, 17);
    put_text(grid, "Zadajte cislo volby: ");
    grid.set_text_colour(14);
    return grid;
}

// The first frame of a menu screen on a fresh terminal: every cell painted.
void BM_FullFirstFrame(benchmark::State& state) {
    const Grid grid = menu_screen();
    std::size_t bytes = 0;
    for (auto _ : state) {
        Renderer renderer{options(state.range(0) != 0)};
        std::string out = renderer.render(grid);
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_FullFirstFrame)->Arg(0)->Arg(1);

// Measures the frame from `before` (on the terminal) to `after`, and its bytes.
void measure_change(benchmark::State& state, const Grid& before, const Grid& after) {
    std::size_t bytes = 0;
    Renderer painted{options(state.range(0) != 0)};
    painted.render(before);
    for (auto _ : state) {
        Renderer renderer = painted;
        std::string out = renderer.render(after);
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The menu cleared in blue and drawn again, after the menu in black.
void BM_ClearedInANewColour(benchmark::State& state) {
    const Grid before = menu_screen();
    Grid after = before;
    after.set_background_colour(1);
    after.clear();
    after.goto_xy(33, 2);
    put_text(after, "VKL TIPUR v1.0");
    measure_change(state, before, after);
}
BENCHMARK(BM_ClearedInANewColour)->Arg(0)->Arg(1);

// One typed key after the prompt, then its erase (backspace, blank,
// backspace), as the line editor echoes them: each a one-cell change and a
// cursor move.
void BM_EchoOneKey(benchmark::State& state) {
    Grid before = menu_screen();
    Grid typed = before;
    typed.put_char('3');
    Grid erased = typed;
    put_text(erased, "\b \b");
    Renderer renderer{options(state.range(0) != 0)};
    renderer.render(before);
    // The first echo after the prompt also changes the colour; count the
    // steady state, where the pen is already the input's.
    renderer.render(typed);
    renderer.render(erased);
    std::size_t echo_bytes = 0;
    std::size_t erase_bytes = 0;
    for (auto _ : state) {
        std::string echo = renderer.render(typed);
        std::string erase = renderer.render(erased);
        echo_bytes = echo.size();
        erase_bytes = erase.size();
        benchmark::DoNotOptimize(echo);
        benchmark::DoNotOptimize(erase);
    }
    state.counters["echo_bytes"] = static_cast<double>(echo_bytes);
    state.counters["erase_bytes"] = static_cast<double>(erase_bytes);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 2));
}
BENCHMARK(BM_EchoOneKey)->Arg(0)->Arg(1);

// The very first echo after a prompt, when the pen still has the prompt's colour.
void BM_FirstEchoAfterPrompt(benchmark::State& state) {
    const Grid before = menu_screen();
    Grid typed = before;
    typed.put_char('3');
    measure_change(state, before, typed);
}
BENCHMARK(BM_FirstEchoAfterPrompt)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
