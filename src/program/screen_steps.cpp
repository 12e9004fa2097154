/*
 * Draws a screen by carrying out its list of steps in order on the console. The whole-screen
 * function hands each step to the single-step one, which turns it into console calls and fetches
 * values that vary from game to game out of ShownValues. Nothing is remembered here between steps:
 * colour and cursor position live in the console, so the order of the steps matters.
 */
#include "program/screen_steps.hpp"

#include "program/screens.hpp"

namespace tipur::screens {
namespace {

// The name a name step writes: a player's, or the winner's.
const console::ShortText& name_of(Shown name, const ShownValues& values) {
    // With values.winner at Player2Name, a Winner step gives player2_name; whatever is not
    // Player2Name after this line gives player 1's name.
    const Shown player = name == Shown::Winner ? values.winner : name;
    return player == Shown::Player2Name ? values.settings->player2_name : values.settings->player1_name;
}

// The settings pointer must be valid for the maximum and the names; the secret and the other guess
// do not touch it.
void write_value(console::Console& con, Shown shown, const ShownValues& values) {
    switch (shown) {
        case Shown::MaxNumber:
            con.write_number(values.settings->max_number);
            return;
        case Shown::Player1Name:
        case Shown::Player2Name:
        case Shown::Winner:
            con.write_text(name_of(shown, values));
            return;
        case Shown::Secret:
            con.write_number(values.secret);
            return;
        case Shown::OtherGuess:
            con.write_number(values.other_guess);
            return;
    }
}

}  // namespace

void draw_step(console::Console& con, const Step& step, const ShownValues& values) {
    switch (step.kind) {
        case StepKind::ClearScreen:
            con.clear_screen();
            return;
        case StepKind::Colour:
            con.set_text_colour(step.code);
            return;
        case StepKind::At:
            con.goto_xy(step.column, step.row);
            return;
        case StepKind::Text:
            if (step.kept) {
                con.write_kept_text(step.text);
            } else {
                con.write_text(step.text);
            }
            return;
        case StepKind::Line:
            if (step.kept) {
                con.write_kept_line(step.text);
            } else {
                con.write_line(step.text);
            }
            return;
        case StepKind::Value:
            write_value(con, step.shown, values);
            return;
        case StepKind::ValueLine:
            // Only name steps fit here: MaxNumber would come out as player 1's name, not as a
            // number.
            con.write_line(name_of(step.shown, values));
            return;
        case StepKind::Char:
            con.write_char(step.code);
            return;
        case StepKind::EndLine:
            con.end_line();
            return;
        case StepKind::Pause:
            // One minute, the same for every Pause step.
            con.pause_ms(60000);
            return;
        case StepKind::Reseed:
        case StepKind::Header:
        case StepKind::Guess:
        case StepKind::Draw:
        case StepKind::Signal:
        case StepKind::Verdict:
        case StepKind::Replay:
            // Passed over without output, so a draw carries on with the next step.
            return;  // a game's step (games/modes.cpp)
    }
}

void draw(console::Console& con, Screen screen, const ShownValues& values) {
    for (const Step& step : steps_of(screen)) draw_step(con, step, values);
}

}  // namespace tipur::screens
