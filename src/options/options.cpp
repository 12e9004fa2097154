#include "options/options.hpp"

namespace tipur::options {
namespace {

using console::Console;
using console::ShortText;
using console::texts_equal;
using enum console::TextColour;

// Draws the options screen and reads the code typed at its prompt.
ShortText draw_and_read_code(Console& con, const GameSettings& settings) {
    con.clear_screen();
    con.set_text_colour(kLightBlue);
    con.goto_xy(35, 2);
    con.write_line("VKL TIPUR v1.0");
    con.goto_xy(39, 3);
    con.set_text_colour(kWhite);
    con.write_line("Options");
    con.goto_xy(3, 5);
    con.set_text_colour(kLightGrey);
    con.write_line("Mozete zmenit tieto nastavenia:");
    con.goto_xy(3, 7);
    con.write_line("MENO FUNKCIE");
    con.goto_xy(30, 7);
    con.write_line("KOD");
    con.goto_xy(40, 7);
    con.write_line("STAV");
    con.goto_xy(3, 8);
    con.write_line("Najvacsie mozne cislo");
    con.goto_xy(30, 8);
    con.write_line("NMC");
    con.goto_xy(40, 8);
    con.write_number(settings.max_number);
    con.end_line();
    con.goto_xy(3, 9);
    con.write_line("Meno prveho hraca");
    con.goto_xy(30, 9);
    con.write_line("NA1");
    con.goto_xy(40, 9);
    con.write_line(settings.player1_name);
    con.goto_xy(3, 10);
    con.write_text("Meno druheho hraca");
    con.goto_xy(30, 10);
    con.write_text("NA2");
    con.goto_xy(40, 10);
    con.write_line(settings.player2_name);
    con.goto_xy(2, 13);
    con.write_line("Priklad: Chceme zmenit meno druheho hraca:");
    con.goto_xy(11, 15);
    con.write_line("Zadame kod: NA2");
    con.goto_xy(11, 16);
    con.write_line("Zadajte nove meno a meno je zmenene.");
    con.goto_xy(3, 18);
    con.write_text("Zadajte zmenu volby, ak nechcete, napiste 0: ");
    con.set_text_colour(kLightRed);
    const ShortText code = con.read_text(255);
    con.finish_line();
    con.set_text_colour(kLightGrey);
    return code;
}

// The change dialogue of a name: prompt, the new name, the success line.
void change_name(Console& con, console::GameText prompt, ShortText& name) {
    con.clear_screen();
    con.write_text(prompt);
    name = con.read_text(255);
    con.finish_line();
    con.end_line();
    con.write_line("Meno bolo uspesne zmenene.");
}

// The change dialogue of the largest number.
void change_max_number(Console& con, std::uint16_t& max_number) {
    con.clear_screen();
    con.write_text("Napiste nove najvacsie mozne hadane cislo: ");
    max_number = static_cast<std::uint16_t>(con.read_number());
    con.finish_line();
    con.end_line();
    con.write_line("Cislo bolo uspesne zmenene.");
}

}  // namespace

void run_options_screen(Program& program) {
    auto& con = program.console;
    auto& settings = program.settings;
    for (;;) {
        const ShortText code = draw_and_read_code(con, settings);
        if (texts_equal(code, "NMC")) change_max_number(con, settings.max_number);
        if (texts_equal(code, "NA1"))
            change_name(con, "Zadajte nove meno prveho hraca: ", settings.player1_name);
        if (texts_equal(code, "NA2"))
            change_name(con, "Zadajte nove meno druheho hraca: ", settings.player2_name);
        if (texts_equal(code, "0")) return;
    }
}

}  // namespace tipur::options
