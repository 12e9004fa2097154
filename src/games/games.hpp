// The game frame and the three game modes.
#pragma once

#include <cstdint>

#include "console/short_text.hpp"
#include "program/program.hpp"

namespace tipur::games {

// Who lies closer to the secret number.
enum class GameVerdict { FirstCloser, Tie, SecondCloser };

// Compares the distances of two guesses from the secret number, as unsigned magnitudes.
GameVerdict judge_closer_guess(std::uint16_t first_guess, std::uint16_t other_guess, std::uint16_t secret);

// Draws a game's title (its table: screens.hpp).
void write_game_header(console::Console& con);

// The player's name line and the prompt; the guess is typed in yellow.
std::uint16_t read_player_guess(console::Console& con, const console::ShortText& name,
                                console::GameText prompt);

// The two-tone signal: 100 Hz and 50 Hz taking turns every five seconds, 210 seconds in all.
void play_waiting_signal(console::Console& con);

// The replay question; true unless the answer is exactly "n".
bool ask_play_again(console::Console& con, console::GameText prompt);

// One player against the computer's random guess.
void play_against_computer(Program& program);

// Two players at one keyboard.
void play_two_players(Program& program);

// One player, hit or miss.
void play_training(Program& program);

}  // namespace tipur::games
