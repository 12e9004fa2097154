// What every screen shares: the console, the settings of the run and the
// first player's guess. The shell owns the one instance and hands it on.
#pragma once

#include <cstdint>

#include "console/console.hpp"
#include "console/short_text.hpp"

namespace tipur {

// The one settings record of the run, kept in memory only.
struct GameSettings {
    std::uint16_t max_number = 100;
    console::ShortText player1_name = "Vorkell";
    console::ShortText player2_name = "Vorkell";
};

// The console, the settings and the first player's guess, reached directly by every screen.
struct Program {
    console::Console& console;
    GameSettings settings{};
    std::uint16_t first_guess = 0;
};

}  // namespace tipur
