/*
 * Supplies the steps a game is built from, called by play_game in modes.cpp as its table reaches
 * them. Guesses read here return to that caller, which compares them through judge_closer_guess
 * where two compete, and the replay answer decides whether its loop goes round again.
 */
#include "games/games.hpp"

#include "program/screens.hpp"

namespace tipur::games {

using enum console::TextColour;

GameVerdict judge_closer_guess(std::uint16_t first_guess, std::uint16_t other_guess, std::uint16_t secret) {
    // Larger minus smaller, so a distance never wraps.
    const std::uint16_t other_distance =
        static_cast<std::uint16_t>(other_guess > secret ? other_guess - secret : secret - other_guess);
    const std::uint16_t first_distance =
        static_cast<std::uint16_t>(first_guess > secret ? first_guess - secret : secret - first_guess);
    // With guesses 40 and 55 and the secret 50 the distances are 10 and 5, so the second is
    // closer.
    if (other_distance > first_distance) return GameVerdict::FirstCloser;
    if (other_distance == first_distance) return GameVerdict::Tie;
    return GameVerdict::SecondCloser;
}

void write_game_header(console::Console& con) { screens::draw(con, screens::Screen::GameHeader); }

std::uint16_t read_player_guess(console::Console& con, const console::ShortText& name,
                                console::GameText prompt) {
    con.set_text_colour(kLightGrey);
    con.write_text(name);
    con.write_char(':');
    con.end_line();
    con.write_text(prompt);
    con.set_text_colour(kYellow);  // for the typed guess
    const auto guess = static_cast<std::uint16_t>(con.read_number());
    con.finish_line();
    return guess;
}

void play_waiting_signal(console::Console& con) {
    // Counts 0 to 20 inclusive: 21 rounds of two 5-second tones make the 210 seconds.
    for (int repetition = 0; repetition <= 20; ++repetition) {
        con.tone_on(100);
        con.pause_ms(5000);
        con.tone_on(50);  // re-pitched without a gap
        con.pause_ms(5000);
        con.tone_off();
    }
}

bool ask_play_again(console::Console& con, console::GameText prompt) {
    con.end_line();
    con.write_text(prompt);
    const console::ShortText answer = con.read_text(255);
    con.finish_line();
    // An empty answer plays again too.
    return !console::texts_equal(answer, "n");
}

}  // namespace tipur::games
