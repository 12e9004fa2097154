#include "shell/screens.hpp"

#include "program/text_rows.hpp"

namespace tipur::shell {

void show_splash(Program& program) { screens::draw(program.console, screens::kSplash); }

void show_credits(Program& program) {
    screens::draw(program.console, screens::kCredits);
    // The whole wait: one line, whatever it holds, is discarded.
    program.console.finish_line();
}

}  // namespace tipur::shell
