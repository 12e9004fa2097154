// The entry: the command line first, then the game on the edition's platform
// (entry.hpp: the terminal it was started in, or in plain text on its standard
// streams; the page's terminal).
#include <cstdio>
#include <string>

#include "cli/cli.hpp"
#include "entry.hpp"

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
        tipur::cli::parse(tipur::cli::arguments_of(argc, argv), tipur::entry::environment());
    switch (command.action) {
        case tipur::cli::Action::Help:
        case tipur::cli::Action::Version:
            return print_and_exit(stdout, command.message, 0);
        case tipur::cli::Action::Misuse:
            return print_and_exit(stderr, command.message, tipur::cli::kMisuseExit);
        case tipur::cli::Action::Play:
            break;
    }
    return tipur::entry::play(command);
}
