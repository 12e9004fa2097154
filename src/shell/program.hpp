// The program's spine: the settings every screen shares, the entry, start-up,
// the main menu and the "New Game Style" menu, and the exit.
#pragma once

#include <cstdint>

#include "console/console.hpp"
#include "console/short_text.hpp"
#include "platform/platform.hpp"

namespace tipur::shell {

// The one settings record of the run, kept in memory only.
struct GameSettings {
    std::uint16_t max_number = 100;
    console::ShortText player1_name = "Vorkell";
    console::ShortText player2_name = "Vorkell";
};

// What the screens share: the console, the settings and the first player's guess.
struct Program {
    console::Console& console;
    GameSettings settings{};
    std::uint16_t first_guess = 0;
};

// Runs the whole program on `platform`; ends the process through it.
[[noreturn]] void run_program(platform::Platform& platform);

// The same on a console that is already started (the tests keep it to look at).
[[noreturn]] void run_program(Program& program);

// One pass of the main menu: draw it, read the choice, dispatch. Gives the choice.
std::uint16_t run_main_menu(Program& program);

// One pass of the "New Game Style" menu: draw it, read the choice, run a game mode.
void run_game_style_menu(Program& program);

}  // namespace tipur::shell
