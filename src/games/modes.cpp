#include "games/games.hpp"

namespace tipur::games {
namespace {

using console::Console;
using enum console::TextColour;

// Whose guess the first player's is judged against.
enum class Opponent { Computer, SecondPlayer };

// The notice before every verdict, then the signal.
void wait_for_verdict(Console& con) {
    con.set_text_colour(kLightGrey);
    con.end_line();
    con.write_line("Cakajte...");
    play_waiting_signal(con);
}

// The second row of a verdict: its words, the secret number and a full stop.
void write_secret_row(Console& con, console::GameText words, std::uint16_t secret) {
    con.write_text(words);
    con.write_number(secret);
    con.write_char('.');
    con.end_line();
}

// "Vyhral <name>! Gratulujem!!!" and the secret number.
void write_win(Console& con, const console::ShortText& winner, std::uint16_t secret) {
    con.write_text("Vyhral ");
    con.write_text(winner);
    con.write_line("! Gratulujem!!!");
    write_secret_row(con, "Hadane cislo bolo ", secret);
}

// The two rows of a verdict: the winner (the computer has a line of its own) or the tie.
void write_verdict(Console& con, GameVerdict verdict, std::uint16_t secret, const GameSettings& settings,
                   Opponent opponent) {
    switch (verdict) {
        case GameVerdict::FirstCloser:
            write_win(con, settings.player1_name, secret);
            return;
        case GameVerdict::Tie:
            con.write_line("Je to remiza.");
            write_secret_row(con, "Cislo bolo ", secret);
            return;
        case GameVerdict::SecondCloser:
            if (opponent == Opponent::SecondPlayer) {
                write_win(con, settings.player2_name, secret);
            } else {
                con.write_line("Vyhral pocitac! Je mi luto.");
                write_secret_row(con, "Hadane cislo bolo ", secret);
            }
            return;
    }
}

}  // namespace

void play_against_computer(Program& program) {
    auto& con = program.console;
    const auto& settings = program.settings;
    do {
        con.clear_screen();
        con.reseed_from_clock();
        write_game_header(con);
        program.first_guess = read_player_guess(con, settings.player1_name, "Zadaj svoj tip: ");
        con.end_line();
        con.set_text_colour(kLightGrey);
        con.write_line("POCITAC:");
        con.write_text("Zadaj Tvoj tip: ");
        con.pause_ms(60000);
        con.pause_ms(60000);
        con.set_text_colour(kYellow);
        // The computer's guess is drawn first, the secret number second.
        const std::uint16_t computer_guess = con.random_below(settings.max_number);
        const std::uint16_t secret = con.random_below(settings.max_number);
        con.write_number(computer_guess);
        con.end_line();
        wait_for_verdict(con);
        con.end_line();
        write_verdict(con, judge_closer_guess(program.first_guess, computer_guess, secret), secret, settings,
                      Opponent::Computer);
    } while (ask_play_again(con, "Chcete este raz? a/n: "));
}

void play_two_players(Program& program) {
    auto& con = program.console;
    const auto& settings = program.settings;
    do {
        con.clear_screen();
        con.reseed_from_clock();
        write_game_header(con);
        program.first_guess = read_player_guess(con, settings.player1_name, "Zadaj svoj tip: ");
        con.end_line();
        const std::uint16_t second_guess = read_player_guess(con, settings.player2_name, "Zadaj Tvoj tip: ");
        const std::uint16_t secret = con.random_below(settings.max_number);
        wait_for_verdict(con);
        con.end_line();
        write_verdict(con, judge_closer_guess(program.first_guess, second_guess, secret), secret, settings,
                      Opponent::SecondPlayer);
    } while (ask_play_again(con, "Chcete este raz? a/n: "));
}

void play_training(Program& program) {
    auto& con = program.console;
    const auto& settings = program.settings;
    do {
        con.clear_screen();
        con.reseed_from_clock();
        write_game_header(con);
        program.first_guess = read_player_guess(con, settings.player1_name, "Zadaj Tvoj tip: ");
        con.end_line();
        con.set_text_colour(kLightGrey);
        con.write_line("Cakajte...");
        play_waiting_signal(con);
        // Drawn only after the signal, as the first draw after the reseed.
        const std::uint16_t secret = con.random_below(settings.max_number);
        if (program.first_guess == secret) {
            con.write_line("Cislo ste uhadli!");
        } else {
            con.write_line("Cislo ste neuhadli.");
            con.write_text("Bolo to cislo ");
            con.write_number(secret);
            con.end_line();
        }
    } while (ask_play_again(con, "Chcete to este raz skusit? a/n: "));
}

}  // namespace tipur::games
