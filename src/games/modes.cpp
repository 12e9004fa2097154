#include "games/games.hpp"

namespace tipur::games {
namespace {

using console::Console;

constexpr std::uint8_t kLightGrey = 7;
constexpr std::uint8_t kYellow = 14;

// The notice before every verdict, then the signal.
void wait_for_verdict(Console& con) {
    con.set_text_colour(kLightGrey);
    con.end_line();
    con.check_console_status();
    con.write_line("Cakajte...");
    con.check_console_status();
    play_waiting_signal(con);
}

// The second row of a verdict: its words, the secret number and a full stop.
void write_secret_row(Console& con, const console::ShortText& words, std::uint16_t secret) {
    con.write_text(words);
    con.check_console_status();
    con.write_number(secret);
    con.check_console_status();
    con.write_char('.');
    con.check_console_status();
    con.end_line();
    con.check_console_status();
}

// "Vyhral <name>! Gratulujem!!!" and the secret number.
void write_win(Console& con, const console::ShortText& winner, std::uint16_t secret) {
    con.write_text("Vyhral ");
    con.check_console_status();
    con.write_text(winner);
    con.check_console_status();
    con.write_line("! Gratulujem!!!");
    con.check_console_status();
    write_secret_row(con, "Hadane cislo bolo ", secret);
}

void write_tie(Console& con, std::uint16_t secret) {
    con.write_line("Je to remiza.");
    con.check_console_status();
    write_secret_row(con, "Cislo bolo ", secret);
}

void write_computer_win(Console& con, std::uint16_t secret) {
    con.write_line("Vyhral pocitac! Je mi luto.");
    con.check_console_status();
    write_secret_row(con, "Hadane cislo bolo ", secret);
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
        con.check_console_status();
        con.set_text_colour(kLightGrey);
        con.write_line("POCITAC:");
        con.check_console_status();
        con.write_text("Zadaj Tvoj tip: ");
        con.check_console_status();
        con.pause_ms(60000);
        con.pause_ms(60000);
        con.set_text_colour(kYellow);
        // The computer's guess is drawn first, the secret number second.
        const std::uint16_t computer_guess = con.random_below(settings.max_number);
        const std::uint16_t secret = con.random_below(settings.max_number);
        con.write_number(computer_guess);
        con.check_console_status();
        con.end_line();
        con.check_console_status();
        wait_for_verdict(con);
        con.end_line();
        con.check_console_status();
        switch (judge_closer_guess(program.first_guess, computer_guess, secret)) {
            case GameVerdict::FirstCloser:
                write_win(con, settings.player1_name, secret);
                break;
            case GameVerdict::Tie:
                write_tie(con, secret);
                break;
            case GameVerdict::SecondCloser:
                write_computer_win(con, secret);
                break;
        }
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
        con.check_console_status();
        const std::uint16_t second_guess = read_player_guess(con, settings.player2_name, "Zadaj Tvoj tip: ");
        const std::uint16_t secret = con.random_below(settings.max_number);
        wait_for_verdict(con);
        con.end_line();
        con.check_console_status();
        switch (judge_closer_guess(program.first_guess, second_guess, secret)) {
            case GameVerdict::FirstCloser:
                write_win(con, settings.player1_name, secret);
                break;
            case GameVerdict::Tie:
                write_tie(con, secret);
                break;
            case GameVerdict::SecondCloser:
                write_win(con, settings.player2_name, secret);
                break;
        }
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
        con.check_console_status();
        con.set_text_colour(kLightGrey);
        con.write_line("Cakajte...");
        con.check_console_status();
        play_waiting_signal(con);
        // Drawn only after the signal, as the first draw after the reseed.
        const std::uint16_t secret = con.random_below(settings.max_number);
        if (program.first_guess == secret) {
            con.write_line("Cislo ste uhadli!");
            con.check_console_status();
        } else {
            con.write_line("Cislo ste neuhadli.");
            con.check_console_status();
            con.write_text("Bolo to cislo ");
            con.check_console_status();
            con.write_number(secret);
            con.check_console_status();
            con.end_line();
            con.check_console_status();
        }
    } while (ask_play_again(con, "Chcete to este raz skusit? a/n: "));
}

}  // namespace tipur::games
