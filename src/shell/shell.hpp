// The program's spine, which each edition's entry (entry.hpp) starts: the
// start-up, the main menu and the "New Game Style" menu, and the exit.
#pragma once

#include <cstdint>

#include "platform/platform.hpp"
#include "program/program.hpp"

namespace tipur::shell {

// Runs the whole program on `platform` as `start` asks; ends the process through it.
[[noreturn]] void run_program(platform::Platform& platform, const StartOptions& start = {});

// The same on a console that is already started (the tests keep it to look at).
[[noreturn]] void run_program(Program& program);

// One pass of the main menu: draw it, read the choice, dispatch. Gives the choice.
std::uint16_t run_main_menu(Program& program);

// One pass of the "New Game Style" menu: draw it, read the choice, run a game mode.
void run_game_style_menu(Program& program);

}  // namespace tipur::shell
