// What each edition gives the entry (src/main.cpp), which reads the command
// line the same way for both: the terminal edition (terminal_entry.cpp) and
// the browser edition (web_entry.cpp) each define these once.
#pragma once

#include "cli/cli.hpp"

namespace tipur::entry {

// The settings the environment gives, each nullptr when unset.
cli::Environment environment();

// Plays the game `command` asks for on this edition's platform; the exit code.
int play(const cli::Command& command);

}  // namespace tipur::entry
