// The command line, read before anything touches the terminal: what the run
// is asked to do, and the texts it prints for that.
#pragma once

#include <span>
#include <string>
#include <string_view>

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
    bool sound = true;    // Play: false for a run without sound
    std::string message;  // Help, Version: standard output; Misuse: standard error (one line)
};

// Reads the arguments after the program's name. `sound_setting` is the value
// of TIPUR_SOUND (nullptr: unset). Options are exact long options; "--" ends
// them, and any argument that is left over is a misuse.
Command parse(std::span<const char* const> arguments, const char* sound_setting);

// True when a TIPUR_SOUND value turns the sound off: "off", "no", "false" or "0", in any case.
bool sound_setting_is_off(std::string_view value);

// "tipur 1.0", from the project's version.
std::string version_line();

}  // namespace tipur::cli
