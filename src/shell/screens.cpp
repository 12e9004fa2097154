#include "shell/screens.hpp"

namespace tipur::shell {

using enum console::TextColour;

void show_splash(Program& program) {
    auto& con = program.console;
    con.clear_screen();
    con.set_text_colour(kRed);
    con.write_line("Vorkell Presents");
    // Three minutes in all; keys typed meanwhile wait for the main menu.
    con.pause_ms(60000);
    con.pause_ms(60000);
    con.pause_ms(60000);
}

void show_credits(Program& program) {
    auto& con = program.console;
    con.clear_screen();
    con.goto_xy(30, 3);
    con.set_text_colour(kLightBlue);
    con.write_line("VKL TIPUR v1.0");
    con.goto_xy(4, 5);
    con.set_text_colour(kWhite);
    con.write_text("Programmed by: ");
    con.set_text_colour(kLightGrey);
    con.write_line("Vorkell");
    con.end_line();
    con.write_line("No a to je vsetko. Druha verzia by mala vyjst pomerne rychlo,");
    con.write_line("a budu tam nove funkcie ako multiplayer pre styroch hracov, ");
    con.write_line("alebo Champions Mode...");
    con.end_line();
    con.write_line("Stlac ENTER pre pokracovanie...");
    // The whole wait: one line, whatever it holds, is discarded.
    con.finish_line();
}

}  // namespace tipur::shell
