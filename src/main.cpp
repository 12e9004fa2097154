// The entry: the command line first, then the game on the terminal it was
// started in, or in plain text on its standard streams.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/cli.hpp"
#include "platform/terminal_platform.hpp"
#include "shell/shell.hpp"

namespace {

// Writes a text the command line asked for and ends; a failed write (a full
// disk, a closed pipe that does not raise SIGPIPE) ends as a failure.
int print_and_exit(std::FILE* stream, const std::string& text, int code) {
    const bool written = std::fputs(text.c_str(), stream) >= 0 && std::fflush(stream) == 0;
    if (!written && stream == stdout) {
        std::fputs("tipur: cannot write to standard output\n", stderr);
        return 1;
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    const tipur::cli::Command command =
        tipur::cli::parse(tipur::cli::arguments_of(argc, argv), {.sound = std::getenv("TIPUR_SOUND"),
                                                                 .language = std::getenv("TIPUR_LANG"),
                                                                 .quick = std::getenv("TIPUR_QUICK"),
                                                                 .plain = std::getenv("TIPUR_PLAIN")});
    switch (command.action) {
        case tipur::cli::Action::Help:
        case tipur::cli::Action::Version:
            return print_and_exit(stdout, command.message, 0);
        case tipur::cli::Action::Misuse:
            return print_and_exit(stderr, command.message, tipur::cli::kMisuseExit);
        case tipur::cli::Action::Play:
            break;
    }
    auto opening = tipur::platform::TerminalPlatform::open_for_standard_streams(
        {.sound = command.sound, .plain = command.plain});
    if (opening.platform == nullptr) {
        std::fprintf(stderr, "tipur: %s\n", opening.error.c_str());
        return 1;
    }
    tipur::shell::run_program(*opening.platform, command.start);
}
