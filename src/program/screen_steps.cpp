#include "program/screen_steps.hpp"

namespace tipur::screens {
namespace {

const console::ShortText& name_of(Shown name, const GameSettings& settings) {
    return name == Shown::Player2Name ? settings.player2_name : settings.player1_name;
}

void write_value(console::Console& con, Shown shown, const ShownValues& values) {
    switch (shown) {
        case Shown::MaxNumber:
            con.write_number(values.settings->max_number);
            return;
        case Shown::Player1Name:
        case Shown::Player2Name:
            con.write_text(name_of(shown, *values.settings));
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
            con.write_line(name_of(step.shown, *values.settings));
            return;
        case StepKind::Char:
            con.write_char(step.code);
            return;
        case StepKind::EndLine:
            con.end_line();
            return;
        case StepKind::Pause:
            con.pause_ms(60000);
            return;
        default:
            return;  // a game's step
    }
}

void draw(console::Console& con, std::span<const Step> steps, const ShownValues& values) {
    for (const Step& step : steps) draw_step(con, step, values);
}

}  // namespace tipur::screens
