#include "shell/shell.hpp"

#include "games/games.hpp"
#include "options/options.hpp"
#include "program/screens.hpp"
#include "shell/screens.hpp"

namespace tipur::shell {
namespace {

using enum console::TextColour;

// Draws `menu` and reads the choice typed at its prompt (its low 16 bits). A
// failed read is found at the caller's line, so each menu's read names its own.
std::uint16_t read_menu_choice(console::Console& con, screens::Screen menu,
                               console::SourceLine where = console::SourceLine::current()) {
    screens::draw(con, menu);
    const auto choice = static_cast<std::uint16_t>(con.read_number());
    con.finish_line(where);
    return choice;
}

}  // namespace

void run_program(platform::Platform& platform, const StartOptions& start) {
    console::Console console(platform,
                             {.catalogue = start.catalogue,
                              .pause_divisor = start.quick ? console::kQuickPauseDivisor : std::uint16_t{1}});
    // The defaults, or what the command line gave instead.
    Program program{.console = console, .settings = start.settings};
    run_program(program);
}

void run_program(Program& program) {
    auto& con = program.console;
    con.set_background_colour(kBlack);
    con.clear_screen();
    show_splash(program);

    while (run_main_menu(program) != 4) {
    }

    screens::draw(con, screens::Screen::ClosingLine);
    con.end_program(0);
}

std::uint16_t run_main_menu(Program& program) {
    const std::uint16_t menu_choice = read_menu_choice(program.console, screens::Screen::MainMenu);
    program.console.set_text_colour(kLightGrey);

    if (menu_choice == 1) run_game_style_menu(program);
    if (menu_choice == 2) options::run_options_screen(program);
    if (menu_choice == 3) show_credits(program);
    return menu_choice;
}

void run_game_style_menu(Program& program) {
    const std::uint16_t style_choice = read_menu_choice(program.console, screens::Screen::GameStyleMenu);

    // No test for 4: every value but 1, 2 and 3 runs nothing.
    if (style_choice == 1) games::play_against_computer(program);
    if (style_choice == 2) games::play_two_players(program);
    if (style_choice == 3) games::play_training(program);
}

}  // namespace tipur::shell
