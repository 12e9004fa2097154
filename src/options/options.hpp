// The options screen: the largest number and the two players' names, each
// changed by typing its three-letter code.
#pragma once

#include "program/program.hpp"

namespace tipur::options {

// Shows the settings and runs change dialogues until the code "0" is typed.
void run_options_screen(Program& program);

}  // namespace tipur::options
