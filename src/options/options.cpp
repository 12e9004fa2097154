/*
 * Loops between drawing the settings with a code prompt and running the dialogue that the typed
 * code selects. The dialogue writes into the program's own settings through a reference, so the
 * next drawing shows the new value and later games use it. A code that matches nothing only draws
 * the screen again.
 */
#include "options/options.hpp"

#include "program/screens.hpp"

namespace tipur::options {
namespace {

using console::Console;
using console::ShortText;
using console::texts_equal;
using enum console::TextColour;

// Draws the options screen and reads the code typed at its prompt.
ShortText draw_and_read_code(Console& con, const GameSettings& settings) {
    screens::draw(con, screens::Screen::OptionsScreen, {.settings = &settings});
    const ShortText code = con.read_text(255);
    con.finish_line();
    con.set_text_colour(kLightGrey);
    return code;
}

// The change dialogue of a code (its table: screens.hpp): its prompt, the new value, the success line.
void run_change_dialogue(Console& con, const screens::ChangeDialogue& dialogue, GameSettings& settings) {
    for (const Step& step : dialogue.prompt) screens::draw_step(con, step);
    // The field chooses both how the answer is read, as a number or as text, and which setting it
    // replaces; the success steps come after the store.
    switch (dialogue.field) {
        case Shown::MaxNumber:
            settings.max_number = static_cast<std::uint16_t>(con.read_number());
            break;
        case Shown::Player1Name:
            settings.player1_name = con.read_text(255);
            break;
        case Shown::Player2Name:
            settings.player2_name = con.read_text(255);
            break;
        case Shown::Secret:
        case Shown::OtherGuess:
        case Shown::Winner:
            break;  // no setting
    }
    con.finish_line();
    for (const Step& step : dialogue.success) screens::draw_step(con, step);
}

}  // namespace

void run_options_screen(Program& program) {
    auto& con = program.console;
    auto& settings = program.settings;
    for (;;) {
        const ShortText code = draw_and_read_code(con, settings);
        for (const screens::ChangeDialogue& dialogue : screens::kChangeDialogues) {
            if (texts_equal(code, dialogue.code)) run_change_dialogue(con, dialogue, settings);
        }
        // Tests the code typed at the screen's prompt, not a dialogue's answer, so a player named
        // "0" does not leave the options.
        if (texts_equal(code, "0")) return;
    }
}

}  // namespace tipur::options
