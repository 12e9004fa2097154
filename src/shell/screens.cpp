#include "shell/screens.hpp"

#include "program/screens.hpp"

namespace tipur::shell {

void show_splash(Program& program) { screens::draw(program.console, screens::Screen::Splash); }

void show_credits(Program& program) {
    screens::draw(program.console, screens::Screen::Credits);
    // The whole wait: one line, whatever it holds, is discarded.
    program.console.finish_line();
}

}  // namespace tipur::shell
