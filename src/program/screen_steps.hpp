// A screen as the steps that draw it: one console operation a step, in the
// order the screen is drawn, with the game's fixed texts in them. The screens'
// tables (screens.hpp) are made of these steps; the screens draw from them,
// and the translations' layout check (text_rows.hpp) reads the rows of the
// same tables, so a text is placed in one place only.
#pragma once

#include <cstdint>
#include <span>

#include "console/console.hpp"
#include "console/game_text.hpp"
#include "console/text_colour.hpp"
#include "program/program.hpp"

namespace tipur {

// What a value step writes: a setting, a number of the game being played, or
// the name of the player whose guess won it.
enum class Shown : std::uint8_t { MaxNumber, Player1Name, Player2Name, Secret, OtherGuess, Winner };

// How a game's verdict is found: whose guess the first player's is judged
// against, or a hit or a miss.
enum class Judged : std::uint8_t { AgainstComputer, AgainstSecondPlayer, HitOrMiss };

enum class StepKind : std::uint8_t {
    // Drawing (draw_step).
    ClearScreen,  // clear_screen
    Colour,       // set_text_colour `code`
    At,           // goto_xy `column`, `row`
    Text,         // write_text `text`
    Line,         // write_line `text`
    Value,        // write_number or write_text of `shown`
    ValueLine,    // write_line of the name `shown`
    Char,         // write_char `code`
    EndLine,      // end_line
    Pause,        // pause_ms 60000: one minute
    // A game's (games/modes.cpp).
    Reseed,   // reseed_from_clock
    Header,   // write_game_header
    Guess,    // read_player_guess with the name `shown` and the prompt `text`
    Draw,     // random_below max_number into `shown`
    Signal,   // play_waiting_signal
    Verdict,  // the verdict, found as `judged` says
    Replay,   // ask_play_again with the question `text`
};

// One step of a screen: its operation and what the operation takes.
struct Step {
    StepKind kind;
    console::GameText text = "";
    std::uint8_t column = 0;  // At
    std::uint8_t row = 0;     // At
    std::uint8_t code = 0;    // Colour: the colour; Char: the character
    // Columns the row keeps behind this step's text for what follows it but is
    // no step of the table (the typed input, the cursor).
    std::uint8_t reserve = 0;
    bool kept = false;  // a text the same in every language (English): a title, an English menu item, a code
    // The question the game waits at after the table: the typed answer follows
    // it, or (a line) the wait for Enter comes below it. Guess and Replay steps
    // ask their `text` by themselves.
    bool asks = false;
    Shown shown = Shown::MaxNumber;
    Judged judged = Judged::HitOrMiss;
};

// ---------------------------------------------------------------- the steps, by the operation they run

constexpr Step clear_screen() { return {.kind = StepKind::ClearScreen}; }
constexpr Step colour(console::TextColour code) { return {.kind = StepKind::Colour, .code = code}; }
constexpr Step at(std::uint8_t column, std::uint8_t row) {
    return {.kind = StepKind::At, .column = column, .row = row};
}
constexpr Step text(console::GameText words, std::uint8_t reserve = 0) {
    return {.kind = StepKind::Text, .text = words, .reserve = reserve};
}
constexpr Step line(console::GameText words) { return {.kind = StepKind::Line, .text = words}; }
constexpr Step prompt(console::GameText words, std::uint8_t reserve) {
    return {.kind = StepKind::Text, .text = words, .reserve = reserve, .asks = true};
}
constexpr Step prompt_line(console::GameText words) {
    return {.kind = StepKind::Line, .text = words, .asks = true};
}
constexpr Step kept_text(console::GameText words) {
    return {.kind = StepKind::Text, .text = words, .kept = true};
}
constexpr Step kept_line(console::GameText words) {
    return {.kind = StepKind::Line, .text = words, .kept = true};
}
constexpr Step value(Shown shown) { return {.kind = StepKind::Value, .shown = shown}; }
constexpr Step value_line(Shown name) { return {.kind = StepKind::ValueLine, .shown = name}; }
constexpr Step full_stop() { return {.kind = StepKind::Char, .code = '.'}; }
constexpr Step end_line() { return {.kind = StepKind::EndLine}; }
constexpr Step pause_minute() { return {.kind = StepKind::Pause}; }

constexpr Step reseed_from_clock() { return {.kind = StepKind::Reseed}; }
constexpr Step write_game_header() { return {.kind = StepKind::Header}; }
constexpr Step read_player_guess(Shown name, console::GameText prompt) {
    return {.kind = StepKind::Guess, .text = prompt, .shown = name};
}
constexpr Step random_below_max_number(Shown into) { return {.kind = StepKind::Draw, .shown = into}; }
constexpr Step play_waiting_signal() { return {.kind = StepKind::Signal}; }
constexpr Step verdict(Judged judged) { return {.kind = StepKind::Verdict, .judged = judged}; }
constexpr Step ask_play_again(console::GameText question) {
    return {.kind = StepKind::Replay, .text = question};
}

// ---------------------------------------------------------------- drawing

// What the value steps of a table show.
struct ShownValues {
    const GameSettings* settings = nullptr;
    std::uint16_t secret = 0;
    std::uint16_t other_guess = 0;
    Shown winner = Shown::Player1Name;  // whose name Shown::Winner writes
};

// The drawing, in the namespace of the screens' tables (in the browser edition
// every function under tipur::screens may be on the stack when a pause waits).
namespace screens {

// Runs one drawing step; a game's step is no drawing step and is left to the
// game. A whole table is drawn by its name (screens.hpp: draw).
void draw_step(console::Console& con, const Step& step, const ShownValues& values = {});

}  // namespace screens

}  // namespace tipur
