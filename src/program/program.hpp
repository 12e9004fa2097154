// What every screen shares: the console, the settings of the run and the
// first player's guess. The shell owns the one instance and hands it on.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.hpp"
#include "console/short_text.hpp"

namespace tipur {

// The settings every run starts with; both players have the same name.
inline constexpr std::uint16_t kDefaultMaxNumber = 100;
inline constexpr std::string_view kDefaultPlayerName = "Vorkell";

// The one settings record of the run, kept in memory only.
struct GameSettings {
    std::uint16_t max_number = kDefaultMaxNumber;
    console::ShortText player1_name = kDefaultPlayerName;
    console::ShortText player2_name = kDefaultPlayerName;
};

// How a run is asked to start: what the command line (or the page) chose.
// The defaults are the game with no arguments.
struct StartOptions {
    const console::Catalogue* catalogue = nullptr;  // the language; nullptr: the original Slovak
    bool quick = false;                             // every pause a thirtieth as long
    GameSettings settings{};                        // what start-up stores, as the options screen would
};

// The console, the settings and the first player's guess, reached directly by every screen.
struct Program {
    console::Console& console;
    GameSettings settings{};  // from start-up on: the defaults, or what the command line gave
    std::uint16_t first_guess = 0;
};

}  // namespace tipur
