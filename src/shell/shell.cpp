#include "shell/shell.hpp"

#include "games/games.hpp"
#include "options/options.hpp"
#include "shell/screens.hpp"

namespace tipur::shell {

using enum console::TextColour;

void run_program(platform::Platform& platform, const StartOptions& start) {
    console::Console console(platform,
                             {.catalogue = start.catalogue,
                              .pause_divisor = start.quick ? console::kQuickPauseDivisor : std::uint16_t{1}});
    Program program{.console = console, .start_settings = start.settings};
    run_program(program);
}

void run_program(Program& program) {
    auto& con = program.console;
    con.set_background_colour(kBlack);
    con.clear_screen();
    // The defaults, or what the command line gave instead.
    program.settings = program.start_settings;
    show_splash(program);

    while (run_main_menu(program) != 4) {
    }

    con.set_text_colour(kWhite);
    con.write_line("(c) Vorkell. Dakujem za hru!");
    con.end_program(0);
}

std::uint16_t run_main_menu(Program& program) {
    auto& con = program.console;
    con.clear_screen();
    con.set_text_colour(kLightBlue);
    con.goto_xy(30, 2);
    con.write_line("VKL TIPUR v1.0");
    con.goto_xy(32, 3);
    con.set_text_colour(kWhite);
    con.write_line("Main Menu");
    con.set_text_colour(kLightGrey);
    con.goto_xy(3, 5);
    con.write_line("Zadajte cislo Vasej volby:");
    con.end_line();
    con.write_line("1 - New Game");
    con.write_line("2 - Options");
    con.write_line("3 - Credits");
    con.write_line("4 - Quit");
    con.write_text("Vasa volba je ");
    con.set_text_colour(kLightRed);
    const auto menu_choice = static_cast<std::uint16_t>(con.read_number());
    con.finish_line();
    con.set_text_colour(kLightGrey);

    if (menu_choice == 1) run_game_style_menu(program);
    if (menu_choice == 2) options::run_options_screen(program);
    if (menu_choice == 3) show_credits(program);
    return menu_choice;
}

void run_game_style_menu(Program& program) {
    auto& con = program.console;
    con.clear_screen();
    con.set_text_colour(kLightBlue);
    con.goto_xy(30, 2);
    con.write_line("VKL TIPUR v1.0");
    con.set_text_colour(kWhite);
    con.goto_xy(30, 3);
    con.write_line("New Game Style");
    con.goto_xy(3, 5);
    con.set_text_colour(kLightGrey);
    con.write_line("Zadajte cislo Vasej volby:");
    con.end_line();
    con.write_line("1 - Singleplayer Game");
    con.write_line("2 - Multiplayer Game");
    con.write_line("3 - Training Mode");
    con.write_line("4 - Back to Main Menu");
    con.write_text("Vasa volba je ");
    con.set_text_colour(kLightRed);
    const auto style_choice = static_cast<std::uint16_t>(con.read_number());
    con.finish_line();

    // No test for 4: every value but 1, 2 and 3 runs nothing.
    if (style_choice == 1) games::play_against_computer(program);
    if (style_choice == 2) games::play_two_players(program);
    if (style_choice == 3) games::play_training(program);
}

}  // namespace tipur::shell
