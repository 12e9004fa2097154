// The browser edition's side of the entry: the game on the page's terminal.
// The page passes the player's choices as arguments (Module.arguments:
// "--lang=en", "--quick", ...); it has no environment variables.
#include "entry.hpp"
#include "platform/web/web_platform.hpp"
#include "shell/shell.hpp"

namespace tipur::entry {

cli::Environment environment() { return {}; }

int play(const cli::Command& command) {
    platform::WebPlatform platform;
    shell::run_program(platform, command.start);
}

}  // namespace tipur::entry
