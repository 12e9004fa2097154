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

// The length of the UTF-8 character at the start of `text` when it is a
// well-formed one from U+00A0 on; 0 for anything else: a C1 control (U+0080
// to U+009F, commands such as CSI to VTE and xterm), a lone or stray byte, an
// overlong form, a surrogate.
std::size_t printable_character_length(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (byte & 0x3Fu);
    }
    constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kShortest[length] || code < 0xA0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// `argument` as it may be shown on a terminal: control bytes, DEL and every
// byte that is not part of a printable UTF-8 character as octal escapes, so a
// stray argument can never send the terminal a command.
std::string printable(std::string_view argument) {
    std::string shown;
    for (std::size_t at = 0; at < argument.size();) {
        const auto byte = static_cast<unsigned char>(argument[at]);
        const std::size_t length = byte >= 0x80 ? printable_character_length(argument.substr(at)) : 1;
        if (byte < 0x20 || byte == 0x7F || length == 0) {
            shown += '\\';
            shown += static_cast<char>('0' + (byte >> 6));
            shown += static_cast<char>('0' + ((byte >> 3) & 7));
            shown += static_cast<char>('0' + (byte & 7));
            ++at;
        } else if (byte == '\\') {
            shown += "\\\\";
            ++at;
        } else {
            shown += argument.substr(at, length);
            at += length;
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
