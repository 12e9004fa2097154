/*
 * Runs a game by interpreting a list of steps: each mode hands its own list to one shared replay
 * loop, and a single switch carries out the steps in list order. Numbers pass between steps
 * through `Game`, made anew for every game, and through `Program::first_guess`, so a list has to
 * place its guesses and draws before the verdict that reads them.
 */
#include <span>

#include "games/games.hpp"
#include "program/text_rows.hpp"

namespace tipur::games {
namespace {

using console::Console;

// The numbers of one game: the first player's guess lives in `Program`.
struct Game {
    // Stays 0 in a game whose steps never set it; the hit-or-miss verdict does not read it.
    std::uint16_t other_guess = 0;  // the computer's or the second player's
    std::uint16_t secret = 0;
};

// The verdict's steps for the game's guesses and secret number.
std::span<const Step> verdict_of(Judged judged, std::uint16_t first_guess, const Game& game) {
    if (judged == Judged::HitOrMiss) {
        if (first_guess == game.secret) return screens::kHit;
        return screens::kMiss;
    }
    switch (judge_closer_guess(first_guess, game.other_guess, game.secret)) {
        case GameVerdict::FirstCloser:
            return screens::kFirstPlayerWins;
        case GameVerdict::Tie:
            return screens::kTie;
        case GameVerdict::SecondCloser:
            // Only this outcome depends on the mode: the winner is the computer or the second
            // player, chosen below the switch.
            break;
    }
    if (judged == Judged::AgainstComputer) return screens::kComputerWins;
    return screens::kSecondPlayerWins;
}

// Plays one game of `steps`; gives the replay answer: true to play another.
bool play_game(Program& program, std::span<const Step> steps) {
    Console& con = program.console;
    const GameSettings& settings = program.settings;
    Game game;
    for (const Step& step : steps) {
        switch (step.kind) {
            case StepKind::Reseed:
                con.reseed_from_clock();
                break;
            case StepKind::Header:
                write_game_header(con);
                break;
            case StepKind::Guess:
                // The first guess is stored in `Program` and outlives this game; the other one
                // goes with `Game`.
                if (step.shown == Shown::Player1Name) {
                    program.first_guess = read_player_guess(con, settings.player1_name, step.text);
                } else {
                    game.other_guess = read_player_guess(con, settings.player2_name, step.text);
                }
                break;
            // One step kind serves two targets: `Secret` fills the secret number, any other value
            // the opposing guess, both drawn with the same limit from the settings.
            case StepKind::Draw:
                (step.shown == Shown::Secret ? game.secret : game.other_guess) =
                    con.random_below(settings.max_number);
                break;
            case StepKind::Signal:
                play_waiting_signal(con);
                break;
            case StepKind::Verdict:
                screens::draw(con, verdict_of(step.judged, program.first_guess, game),
                              {.settings = &settings, .secret = game.secret});
                break;
            case StepKind::Replay:
                // Ends the game at once, so steps listed after this one do not run. A list without
                // a replay step falls through to false and is played once.
                return ask_play_again(con, step.text);
            default:
                screens::draw_step(
                    con, step,
                    {.settings = &settings, .secret = game.secret, .other_guess = game.other_guess});
                break;
        }
    }
    return false;
}

// The replay loop: one game after another until the answer "n".
void play_games(Program& program, std::span<const Step> steps) {
    while (play_game(program, steps)) {
    }
}

}  // namespace

void play_against_computer(Program& program) { play_games(program, screens::kAgainstComputer); }

void play_two_players(Program& program) { play_games(program, screens::kTwoPlayers); }

void play_training(Program& program) { play_games(program, screens::kTraining); }

}  // namespace tipur::games
