// The shell's own screens: the splash at start-up and the credits.
#pragma once

#include "shell/shell.hpp"

namespace tipur::shell {

// "Vorkell Presents" in red, held for three minutes.
void show_splash(Program& program);

// The author and the plans for a second version, until Enter.
void show_credits(Program& program);

}  // namespace tipur::shell
