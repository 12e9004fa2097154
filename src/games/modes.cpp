#include "games/games.hpp"
#include "program/screens.hpp"

namespace tipur::games {
namespace {

using console::Console;
using screens::Screen;

// The numbers of one game: the first player's guess lives in `Program`.
struct Game {
    // Stays 0 in a game whose steps never set it; the hit-or-miss verdict does not read it.
    std::uint16_t other_guess = 0;  // the computer's or the second player's
    std::uint16_t secret = 0;
};

// A verdict: its table, and the player whose name it gives as the winner's.
struct Verdict {
    Screen screen;
    Shown winner = Shown::Player1Name;
};

// The verdict for the game's guesses and secret number.
Verdict verdict_of(Judged judged, std::uint16_t first_guess, const Game& game) {
    if (judged == Judged::HitOrMiss) return {first_guess == game.secret ? Screen::Hit : Screen::Miss};
    switch (judge_closer_guess(first_guess, game.other_guess, game.secret)) {
        case GameVerdict::FirstCloser:
            return {Screen::PlayerWins, Shown::Player1Name};
        case GameVerdict::Tie:
            return {Screen::Tie};
        case GameVerdict::SecondCloser:
            break;
    }
    if (judged == Judged::AgainstComputer) return {Screen::ComputerWins};
    return {Screen::PlayerWins, Shown::Player2Name};
}

// Plays one game of `mode`'s table; gives the replay answer: true to play another.
bool play_game(Program& program, Screen mode) {
    Console& con = program.console;
    const GameSettings& settings = program.settings;
    Game game;
    for (const Step& step : screens::steps_of(mode)) {
        switch (step.kind) {
            case StepKind::Reseed:
                con.reseed_from_clock();
                break;
            case StepKind::Header:
                write_game_header(con);
                break;
            case StepKind::Guess:
                if (step.shown == Shown::Player1Name) {
                    program.first_guess = read_player_guess(con, settings.player1_name, step.text);
                } else {
                    game.other_guess = read_player_guess(con, settings.player2_name, step.text);
                }
                break;
            case StepKind::Draw:
                (step.shown == Shown::Secret ? game.secret : game.other_guess) =
                    con.random_below(settings.max_number);
                break;
            case StepKind::Signal:
                play_waiting_signal(con);
                break;
            case StepKind::Verdict: {
                const Verdict verdict = verdict_of(step.judged, program.first_guess, game);
                screens::draw(con, verdict.screen,
                              {.settings = &settings, .secret = game.secret, .winner = verdict.winner});
                break;
            }
            case StepKind::Replay:
                return ask_play_again(con, step.text);
            case StepKind::ClearScreen:
            case StepKind::Colour:
            case StepKind::At:
            case StepKind::Text:
            case StepKind::Line:
            case StepKind::Value:
            case StepKind::ValueLine:
            case StepKind::Char:
            case StepKind::EndLine:
            case StepKind::Pause:
                screens::draw_step(
                    con, step,
                    {.settings = &settings, .secret = game.secret, .other_guess = game.other_guess});
                break;
        }
    }
    return false;
}

// The replay loop: one game after another until the answer "n".
void play_games(Program& program, Screen mode) {
    while (play_game(program, mode)) {
    }
}

}  // namespace

void play_against_computer(Program& program) { play_games(program, Screen::AgainstComputer); }

void play_two_players(Program& program) { play_games(program, Screen::TwoPlayers); }

void play_training(Program& program) { play_games(program, Screen::Training); }

}  // namespace tipur::games
