// The screens: each one's fixed texts, where they stand and in which colours,
// as the one table of steps (program/screen_steps.hpp) it is drawn from; the
// options screen's change dialogues; and the list of every table (Screen,
// kScreens), which the translations' layout check reads with the dialogues
// (program/text_rows.hpp). A table is drawn, or played by its game, by its
// name in that list alone, so a table the list lacks is never shown; and a
// name the list gives no table stops the compilation (steps_of).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "console/text_colour.hpp"
#include "program/screen_steps.hpp"

namespace tipur {

// ---------------------------------------------------------------- the room behind a text

// The columns a row keeps behind a text for what the row shows after it but
// no table holds: the typed input and the cursor, a name, a number.

// The room kept behind a prompt for a typed number and the cursor.
inline constexpr std::uint8_t kTypedNumber = 6;
// The room kept for a name: the default one, "Vorkell".
inline constexpr std::uint8_t kName = 7;
// The room kept behind a prompt for a typed name (the default one's length) and the cursor.
inline constexpr std::uint8_t kTypedName = kName + 1;
// The room kept for a number the game writes: up to five digits.
inline constexpr std::uint8_t kNumber = 5;
// The room kept behind a replay question for the answer and the cursor.
inline constexpr std::uint8_t kTypedAnswer = 2;
// The room kept behind the options screen's prompt for a code and the cursor.
inline constexpr std::uint8_t kTypedCode = 4;

namespace screens {

using enum console::TextColour;

// ---------------------------------------------------------------- the shell

inline constexpr Step kSplash[] = {
    clear_screen(),
    colour(kRed),
    kept_line("Vorkell Presents"),
    // Three minutes in all; keys typed meanwhile wait for the main menu.
    pause_minute(),
    pause_minute(),
    pause_minute(),
};

// The choice is read after the last step.
inline constexpr Step kMainMenu[] = {
    clear_screen(),
    colour(kLightBlue),
    at(30, 2),
    kept_line("VKL TIPUR v1.0"),
    at(32, 3),
    colour(kWhite),
    kept_line("Main Menu"),
    colour(kLightGrey),
    at(3, 5),
    line("Zadajte cislo Vasej volby:"),
    end_line(),
    kept_line("1 - New Game"),
    kept_line("2 - Options"),
    kept_line("3 - Credits"),
    kept_line("4 - Quit"),
    prompt("Vasa volba je ", kTypedNumber),
    colour(kLightRed),
};

// The choice is read after the last step.
inline constexpr Step kGameStyleMenu[] = {
    clear_screen(),
    colour(kLightBlue),
    at(30, 2),
    kept_line("VKL TIPUR v1.0"),
    colour(kWhite),
    at(30, 3),
    kept_line("New Game Style"),
    at(3, 5),
    colour(kLightGrey),
    line("Zadajte cislo Vasej volby:"),
    end_line(),
    kept_line("1 - Singleplayer Game"),
    kept_line("2 - Multiplayer Game"),
    kept_line("3 - Training Mode"),
    kept_line("4 - Back to Main Menu"),
    prompt("Vasa volba je ", kTypedNumber),
    colour(kLightRed),
};

// One line, whatever it holds, is read and discarded after the last step.
inline constexpr Step kCredits[] = {
    clear_screen(),
    at(30, 3),
    colour(kLightBlue),
    kept_line("VKL TIPUR v1.0"),
    at(4, 5),
    colour(kWhite),
    kept_text("Programmed by: "),
    colour(kLightGrey),
    kept_line("Vorkell"),
    end_line(),
    line("No a to je vsetko. Druha verzia by mala vyjst pomerne rychlo,"),
    line("a budu tam nove funkcie ako multiplayer pre styroch hracov, "),
    line("alebo Champions Mode..."),
    end_line(),
    prompt_line("Stlac ENTER pre pokracovanie..."),
};

// Below the main menu, on the choice 4.
inline constexpr Step kClosingLine[] = {
    colour(kWhite),
    line("(c) Vorkell. Dakujem za hru!"),
};

// ---------------------------------------------------------------- the options screen

// The settings' table: its columns start at 3, 30 and 40. The code is read after the last step.
inline constexpr Step kOptionsScreen[] = {
    clear_screen(),
    colour(kLightBlue),
    at(35, 2),
    kept_line("VKL TIPUR v1.0"),
    at(39, 3),
    colour(kWhite),
    kept_line("Options"),
    at(3, 5),
    colour(kLightGrey),
    line("Mozete zmenit tieto nastavenia:"),
    at(3, 7),
    line("MENO FUNKCIE"),
    at(30, 7),
    line("KOD"),
    at(40, 7),
    line("STAV"),
    at(3, 8),
    line("Najvacsie mozne cislo"),
    at(30, 8),
    kept_line("NMC"),
    at(40, 8),
    value(Shown::MaxNumber),
    end_line(),
    at(3, 9),
    line("Meno prveho hraca"),
    at(30, 9),
    kept_line("NA1"),
    at(40, 9),
    value_line(Shown::Player1Name),
    at(3, 10),
    text("Meno druheho hraca"),
    at(30, 10),
    kept_text("NA2"),
    at(40, 10),
    value_line(Shown::Player2Name),
    at(2, 13),
    line("Priklad: Chceme zmenit meno druheho hraca:"),
    at(11, 15),
    line("Zadame kod: NA2"),
    at(11, 16),
    line("Zadajte nove meno a meno je zmenene."),
    at(3, 18),
    prompt("Zadajte zmenu volby, ak nechcete, napiste 0: ", kTypedCode),
    colour(kLightRed),
};

// The change dialogue of a code: on a cleared screen its prompt, the new
// value read into `field` after it, a blank row and its success line.
struct ChangeDialogue {
    std::string_view code;
    Shown field;
    Step prompt[2];   // drawn before the value is read
    Step success[2];  // drawn once it is read
};

inline constexpr ChangeDialogue kChangeDialogues[] = {
    {"NMC",
     Shown::MaxNumber,
     {clear_screen(), prompt("Napiste nove najvacsie mozne hadane cislo: ", kTypedNumber)},
     {end_line(), line("Cislo bolo uspesne zmenene.")}},
    {"NA1",
     Shown::Player1Name,
     {clear_screen(), prompt("Zadajte nove meno prveho hraca: ", kTypedName)},
     {end_line(), line("Meno bolo uspesne zmenene.")}},
    {"NA2",
     Shown::Player2Name,
     {clear_screen(), prompt("Zadajte nove meno druheho hraca: ", kTypedName)},
     {end_line(), line("Meno bolo uspesne zmenene.")}},
};

// ---------------------------------------------------------------- the games

// The title of a game, in row 2 from column 35, and two blank rows.
inline constexpr Step kGameHeader[] = {
    at(35, 2), colour(kLightBlue), kept_line("VKL TIPUR v1.0"), end_line(), end_line(),
};

// One game of each mode; the mode plays them until the replay answer "n".
inline constexpr Step kAgainstComputer[] = {
    clear_screen(),
    reseed_from_clock(),
    write_game_header(),
    read_player_guess(Shown::Player1Name, "Zadaj svoj tip: "),
    end_line(),
    colour(kLightGrey),
    line("POCITAC:"),
    text("Zadaj Tvoj tip: "),
    pause_minute(),
    pause_minute(),
    colour(kYellow),
    // The computer's guess is drawn first, the secret number second.
    random_below_max_number(Shown::OtherGuess),
    random_below_max_number(Shown::Secret),
    value(Shown::OtherGuess),
    end_line(),
    colour(kLightGrey),
    end_line(),
    line("Cakajte..."),
    play_waiting_signal(),
    end_line(),
    verdict(Judged::AgainstComputer),
    ask_play_again("Chcete este raz? a/n: "),
};

inline constexpr Step kTwoPlayers[] = {
    clear_screen(),
    reseed_from_clock(),
    write_game_header(),
    read_player_guess(Shown::Player1Name, "Zadaj svoj tip: "),
    end_line(),
    read_player_guess(Shown::Player2Name, "Zadaj Tvoj tip: "),
    random_below_max_number(Shown::Secret),
    colour(kLightGrey),
    end_line(),
    line("Cakajte..."),
    play_waiting_signal(),
    end_line(),
    verdict(Judged::AgainstSecondPlayer),
    ask_play_again("Chcete este raz? a/n: "),
};

inline constexpr Step kTraining[] = {
    clear_screen(),
    reseed_from_clock(),
    write_game_header(),
    read_player_guess(Shown::Player1Name, "Zadaj Tvoj tip: "),
    end_line(),
    colour(kLightGrey),
    line("Cakajte..."),
    play_waiting_signal(),
    // Drawn only after the signal, as the first draw after the reseed.
    random_below_max_number(Shown::Secret),
    verdict(Judged::HitOrMiss),
    ask_play_again("Chcete to este raz skusit? a/n: "),
};

// The verdicts, in the light grey in force; each names the secret number but a hit.
inline constexpr Step kPlayerWins[] = {
    text("Vyhral "),
    value(Shown::Winner),
    line("! Gratulujem!!!"),
    text("Hadane cislo bolo "),
    value(Shown::Secret),
    full_stop(),
    end_line(),
};
inline constexpr Step kComputerWins[] = {
    line("Vyhral pocitac! Je mi luto."),
    text("Hadane cislo bolo "),
    value(Shown::Secret),
    full_stop(),
    end_line(),
};
inline constexpr Step kTie[] = {
    line("Je to remiza."), text("Cislo bolo "), value(Shown::Secret), full_stop(), end_line(),
};
inline constexpr Step kHit[] = {
    line("Cislo ste uhadli!"),
};
inline constexpr Step kMiss[] = {
    line("Cislo ste neuhadli."),
    text("Bolo to cislo "),
    value(Shown::Secret),
    end_line(),
};

// ---------------------------------------------------------------- the list of the tables

// Every table by its name: a screen, or a part of one drawn on its own (the
// closing line, a game's title, a verdict).
enum class Screen : std::uint8_t {
    Splash,
    MainMenu,
    GameStyleMenu,
    Credits,
    ClosingLine,
    OptionsScreen,
    GameHeader,
    AgainstComputer,
    TwoPlayers,
    Training,
    PlayerWins,
    ComputerWins,
    Tie,
    Hit,
    Miss,
    Count  // the number of tables, no table itself
};

// Stops the compilation where a name has no table: not constexpr, so
// reaching it while the list is built (kScreens, at compile time) is an
// error that names it.
[[noreturn]] inline void a_screen_without_a_table() { std::abort(); }

// The table of `screen`. A name without a case here is a warning, and the
// list (kScreens) then fails to compile.
constexpr std::span<const Step> steps_of(Screen screen) {
    switch (screen) {
        case Screen::Splash:
            return kSplash;
        case Screen::MainMenu:
            return kMainMenu;
        case Screen::GameStyleMenu:
            return kGameStyleMenu;
        case Screen::Credits:
            return kCredits;
        case Screen::ClosingLine:
            return kClosingLine;
        case Screen::OptionsScreen:
            return kOptionsScreen;
        case Screen::GameHeader:
            return kGameHeader;
        case Screen::AgainstComputer:
            return kAgainstComputer;
        case Screen::TwoPlayers:
            return kTwoPlayers;
        case Screen::Training:
            return kTraining;
        case Screen::PlayerWins:
            return kPlayerWins;
        case Screen::ComputerWins:
            return kComputerWins;
        case Screen::Tie:
            return kTie;
        case Screen::Hit:
            return kHit;
        case Screen::Miss:
            return kMiss;
        case Screen::Count:
            break;
    }
    a_screen_without_a_table();
}

// Draws the table of `screen`, its values from `values`.
void draw(console::Console& con, Screen screen, const ShownValues& values = {});

}  // namespace screens

// Every table, in the order of their names.
inline constexpr auto kScreens = [] {
    std::array<std::span<const Step>, static_cast<std::size_t>(screens::Screen::Count)> all{};
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = screens::steps_of(static_cast<screens::Screen>(i));
    return all;
}();

}  // namespace tipur
