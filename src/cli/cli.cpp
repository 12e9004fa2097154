// The command line: three long options and the environment's sound setting.
#include "cli/cli.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace tipur::cli {
namespace {

constexpr std::string_view kUsage = "usage: tipur [--no-sound] | --help | --version";

constexpr std::string_view kHelp =
    "A number-guessing game for one or two players in a text terminal.\n"
    "\n"
    "Options:\n"
    "  --no-sound  play without sound (also TIPUR_SOUND=off)\n"
    "  --help      print this help and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "Every answer is a line ended with Enter; Ctrl-C is the break and ends the game.\n"
    "Exit codes: 0 after Quit, 106 after a malformed number, 255 after the break,\n"
    "1 when it cannot start (no terminal), 2 for a wrong command line.\n"
    "See tipur(6) for how to play and the keys.\n";

// `argument` as it may be shown on a terminal: control bytes and DEL as
// octal escapes, so a stray argument can never send the terminal a command.
std::string printable(std::string_view argument) {
    std::string shown;
    for (const char c : argument) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            shown += '\\';
            shown += static_cast<char>('0' + (byte >> 6));
            shown += static_cast<char>('0' + ((byte >> 3) & 7));
            shown += static_cast<char>('0' + (byte & 7));
        } else if (byte == '\\') {
            shown += "\\\\";
        } else {
            shown += c;
        }
    }
    return shown;
}

// The one line of a misuse: what was wrong, then the usage.
Command misuse(std::string_view what, std::string_view argument) {
    std::string line = "tipur: ";
    line += what;
    line += " '";
    line += printable(argument);
    line += "'; ";
    line += kUsage;
    line += '\n';
    return {Action::Misuse, true, std::move(line)};
}

}  // namespace

// Decides the action; a wrong argument anywhere wins over --help and --version,
// and --help over --version, whatever their order.
Command parse(std::span<const char* const> arguments, const char* sound_setting) {
    bool help = false;
    bool version = false;
    bool sound = sound_setting == nullptr || !sound_setting_is_off(sound_setting);
    bool options_ended = false;
    for (const char* raw : arguments) {
        const std::string_view argument = raw == nullptr ? std::string_view() : std::string_view(raw);
        if (options_ended || argument.empty() || argument[0] != '-' || argument == "-") {
            return misuse("unexpected argument", argument);
        }
        if (argument == "--") {
            options_ended = true;
        } else if (argument == "--help") {
            help = true;
        } else if (argument == "--version") {
            version = true;
        } else if (argument == "--no-sound") {
            sound = false;
        } else {
            return misuse("unknown option", argument);
        }
    }
    if (help) {
        return {Action::Help, sound, std::string(kUsage) + "\n" + std::string(kHelp)};
    }
    if (version) return {Action::Version, sound, version_line() + "\n"};
    return {Action::Play, sound, {}};
}

// The accepted spellings of "no sound", in any case.
bool sound_setting_is_off(std::string_view value) {
    constexpr std::array<std::string_view, 4> kOff = {"off", "no", "false", "0"};
    for (const std::string_view off : kOff) {
        if (value.size() == off.size() &&
            std::equal(value.begin(), value.end(), off.begin(),
                       [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; })) {
            return true;
        }
    }
    return false;
}

// The version line, from the version the build was configured with.
std::string version_line() { return std::string("tipur ") + TIPUR_VERSION; }

}  // namespace tipur::cli
