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
            .plain = std::getenv("TIPUR_PLAIN"),
            .echo = std::getenv("TIPUR_ECHO")};
}

int play(const cli::Command& command) {
    platform::TerminalRequest request;
    request.sound = command.sound;
    request.plain = command.plain;
    request.echo = command.echo;
    // The log is opened first: one that cannot be kept is refused before the terminal is touched.
    if (!command.log.empty()) {
        request.log_name = cli::printable(command.log);
        const platform::LogOpening log = platform::TerminalPlatform::open_log(command.log);
        if (log.fd < 0) {
            std::fprintf(stderr, "tipur: cannot keep the log %s: %s\n", request.log_name.c_str(),
                         log.error.c_str());
            return 1;
        }
        request.log_fd = log.fd;
    }
    auto opening = platform::TerminalPlatform::open_for_standard_streams(request);
    if (opening.platform == nullptr) {
        std::fprintf(stderr, "tipur: %s\n", opening.error.c_str());
        return 1;
    }
    shell::run_program(*opening.platform, command.start);
}

}  // namespace tipur::entry
