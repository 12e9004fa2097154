// The terminal edition's side of the entry: the TIPUR_* variables, and the
// game on the terminal the program was started in, or in plain text on its
// standard streams.
#include <cstdio>
#include <cstdlib>

#include "entry.hpp"
#include "platform/terminal_platform.hpp"
#include "shell/shell.hpp"

namespace tipur::entry {

cli::Environment environment() {
    return {.sound = std::getenv("TIPUR_SOUND"),
            .language = std::getenv("TIPUR_LANG"),
            .quick = std::getenv("TIPUR_QUICK"),
            .plain = std::getenv("TIPUR_PLAIN")};
}

int play(const cli::Command& command) {
    auto opening = platform::TerminalPlatform::open_for_standard_streams(
        {.sound = command.sound, .plain = command.plain});
    if (opening.platform == nullptr) {
        std::fprintf(stderr, "tipur: %s\n", opening.error.c_str());
        return 1;
    }
    shell::run_program(*opening.platform, command.start);
}

}  // namespace tipur::entry
