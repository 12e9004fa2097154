// The command line, read before anything touches the terminal: what the run
// is asked to do, and the texts it prints for that.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "program/program.hpp"

namespace tipur::cli {

// What the command line asks for.
enum class Action {
    Play,     // start the game
    Help,     // print the help on standard output, exit 0
    Version,  // print the version on standard output, exit 0
    Misuse,   // print one line of usage on standard error, exit 2
};

// The exit code of a command line that cannot be run.
inline constexpr int kMisuseExit = 2;

struct Command {
    Action action = Action::Play;
    bool sound = true;     // Play: false for a run without sound
    std::string message;   // Help, Version: standard output; Misuse: standard error (one line)
    StartOptions start{};  // Play: the language, quick play and the settings to start with
    bool plain =
        false;  // Play: the transcript instead of the full screen, even on a terminal that can draw it
    std::optional<platform::TranscriptEcho> echo{};  // Play: plain mode's echo chosen by hand
    std::string log{};                               // Play: the file the log goes to; empty: none
};

// The environment's settings, each nullptr when unset.
struct Environment {
    const char* sound = nullptr;     // TIPUR_SOUND
    const char* language = nullptr;  // TIPUR_LANG
    const char* quick = nullptr;     // TIPUR_QUICK
    const char* plain = nullptr;     // TIPUR_PLAIN
    const char* echo = nullptr;      // TIPUR_ECHO
};

// The longest name the options screen can store: one typed line.
inline constexpr std::size_t kLongestName = console::kLineCapacity;

// The arguments of main after the program's name.
inline std::span<const char* const> arguments_of(int argc, char** argv) {
    return argc > 1 ? std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1))
                    : std::span<const char* const>();
}

// Reads the arguments after the program's name. Options are exact long
// options (and -h, -V); "--" ends them, and any argument that is left over is
// a misuse. An option wins over its environment variable.
Command parse(std::span<const char* const> arguments, const Environment& environment);

// True when a TIPUR_QUICK (or TIPUR_PLAIN) value switches it on: "1", "on", "yes" or "true", in any case.
bool quick_setting_is_on(std::string_view value);

// The name `text` (UTF-8) as the options screen would store it, in code page
// 437; false when the options screen could not: a character without a glyph
// in code page 437, a control character, malformed UTF-8, more than 126
// characters.
bool name_from_argument(std::string_view text, console::ShortText& name);

// True when a TIPUR_SOUND value turns the sound off: "off", "no", "false" or "0", in any case.
bool sound_setting_is_off(std::string_view value);

// The echo a TIPUR_ECHO (or --echo) value names: "typed", "entered" or
// "none", in any case; nullopt for anything else.
std::optional<platform::TranscriptEcho> echo_from(std::string_view value);

// `argument` as it may be shown on a terminal: control bytes, DEL and every
// byte that is not part of a printable UTF-8 character as octal escapes (a
// backslash doubled), so that it can never send the terminal a command.
std::string printable(std::string_view argument);

// "tipur 1.0", from the project's version.
std::string version_line();

}  // namespace tipur::cli
