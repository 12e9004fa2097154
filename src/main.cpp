// The entry: the game on the terminal it was started in.
#include <cstdio>

#include "platform/terminal_platform.hpp"
#include "shell/shell.hpp"

int main() {
    auto opening = tipur::platform::TerminalPlatform::open_controlling_terminal();
    if (opening.platform == nullptr) {
        std::fprintf(stderr, "tipur: %s\n", opening.error.c_str());
        return 1;
    }
    tipur::shell::run_program(*opening.platform);
}
