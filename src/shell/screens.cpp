#include "shell/screens.hpp"

namespace tipur::shell {

void show_splash(Program& program) {
    auto& con = program.console;
    con.clear_screen();
    con.set_text_colour(4);  // red
    con.write_line("Vorkell Presents");
    con.check_console_status();
    // Three minutes in all; keys typed meanwhile wait for the main menu.
    con.pause_ms(60000);
    con.pause_ms(60000);
    con.pause_ms(60000);
}

void show_credits(Program& program) {
    auto& con = program.console;
    con.clear_screen();
    con.goto_xy(30, 3);
    con.set_text_colour(9);  // light blue
    con.write_line("VKL TIPUR v1.0");
    con.check_console_status();
    con.goto_xy(4, 5);
    con.set_text_colour(15);  // white
    con.write_text("Programmed by: ");
    con.check_console_status();
    con.set_text_colour(7);  // light grey
    con.write_line("Vorkell");
    con.check_console_status();
    con.end_line();
    con.check_console_status();
    con.write_line("No a to je vsetko. Druha verzia by mala vyjst pomerne rychlo,");
    con.check_console_status();
    con.write_line("a budu tam nove funkcie ako multiplayer pre styroch hracov, ");
    con.check_console_status();
    con.write_line("alebo Champions Mode...");
    con.check_console_status();
    con.end_line();
    con.check_console_status();
    con.write_line("Stlac ENTER pre pokracovanie...");
    con.check_console_status();
    // The whole wait: one line, whatever it holds, is discarded.
    con.finish_line();
    con.check_console_status();
}

}  // namespace tipur::shell
