// The entry of the browser edition: the game on the page's terminal. The page
// passes the player's choices as arguments (Module.arguments: "--lang=en",
// "--quick", ...), read by the terminal edition's own parser; the page has no
// environment variables.
#include <cstdio>

#include "cli/cli.hpp"
#include "platform/web/web_platform.hpp"
#include "shell/shell.hpp"

int main(int argc, char** argv) {
    const tipur::cli::Command command =
        tipur::cli::parse(tipur::cli::arguments_of(argc, argv), tipur::cli::Environment{});
    switch (command.action) {
        case tipur::cli::Action::Help:
        case tipur::cli::Action::Version:
            std::fputs(command.message.c_str(), stdout);
            return 0;
        case tipur::cli::Action::Misuse:
            std::fputs(command.message.c_str(), stderr);
            return tipur::cli::kMisuseExit;
        case tipur::cli::Action::Play:
            break;
    }
    tipur::platform::WebPlatform platform;
    tipur::shell::run_program(platform, command.start);
}
