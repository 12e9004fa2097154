// The command line: the options, and the environment's settings.
#include "cli/cli.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "catalogues/catalogues.hpp"
#include "console/cp437.hpp"
#include "console/utf8.hpp"

namespace tipur::cli {
namespace {

// The columns of a terminal line, which no line of the help passes.
constexpr std::size_t kHelpWidth = 80;

// An ASCII letter in lower case; any other byte as it is.
char lower_case(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The --lang values: the original and every catalogue built in, as "sk|en".
std::string language_choices() {
    std::string choices(catalogues::kOriginalLanguage);
    for (const console::Catalogue& catalogue : catalogues::all()) {
        choices += '|';
        choices += catalogue.language;
    }
    return choices;
}

// The usage's pieces, in order; a line is broken only between two of them.
std::vector<std::string> usage_pieces() {
    return {"usage: tipur",
            "[--lang=" + language_choices() + "]",
            "[--quick]",
            "[--plain]",
            "[--echo=typed|entered|none]",
            "[--log=FILE]",
            "[--max=N]",
            "[--name1=TEXT]",
            "[--name2=TEXT]",
            "[--no-sound]",
            "| --help",
            "| --version"};
}

// The usage on one line, as a misuse's message ends.
std::string usage() {
    std::string line;
    for (const std::string& piece : usage_pieces()) {
        if (!line.empty()) line += ' ';
        line += piece;
    }
    return line;
}

// The usage as the help starts: lines of at most kHelpWidth columns, each one
// after the first indented to stand under the first option, as GNU tools
// wrap theirs. Each line ends with a line end.
std::string wrapped_usage() {
    const std::vector<std::string> pieces = usage_pieces();
    const std::string indent(pieces.front().size() + 1, ' ');
    std::string text = pieces.front();
    std::size_t width = text.size();
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        if (width + 1 + pieces[i].size() > kHelpWidth) {
            text += '\n' + indent + pieces[i];
            width = indent.size() + pieces[i].size();
        } else {
            text += ' ' + pieces[i];
            width += 1 + pieces[i].size();
        }
    }
    return text + '\n';
}

// The help, in two parts around the list of the translations built in.
constexpr std::string_view kHelpStart =
    "A number-guessing game for one or two players in a text terminal.\n"
    "\n"
    "Options:\n"
    "  --lang=LANG    the game's texts: sk, the original Slovak (the default),\n"
    "                 or a translation:";
// The part after the list, with the defaults and limits from their constants.
std::string help_options() {
    const std::string default_name(kDefaultPlayerName);
    return " (also TIPUR_LANG)\n"
           "  --quick        quick play: every wait " +
           std::to_string(console::kQuickPauseDivisor) +
           " times shorter (also TIPUR_QUICK=1)\n"
           "  --plain        plain text, line by line, instead of the full screen: for a\n"
           "                 screen reader, a dumb terminal or a script (also TIPUR_PLAIN=1;\n"
           "                 chosen by itself for a pipe, a file or TERM=dumb)\n"
           "  --echo=WHEN    in plain mode, what the game writes of the keys typed: typed\n"
           "                 (each key, as a terminal shows it), entered (each answer once,\n"
           "                 when it is entered) or none (the client shows them); also\n"
           "                 TIPUR_ECHO (default: none from a terminal whose echo is off,\n"
           "                 typed from other terminals, entered from a pipe or a file)\n"
           "  --log=FILE     write a plain transcript of the game to FILE, each answer once\n"
           "                 as entered, in the full screen too (FILE is emptied first)\n"
           "  --max=N        start with the largest number N, 0 to 65535 (default " +
           std::to_string(kDefaultMaxNumber) +
           ")\n"
           "  --name1=TEXT   start with the first player's name TEXT (default " +
           default_name +
           ")\n"
           "  --name2=TEXT   start with the second player's name TEXT (default " +
           default_name +
           ")\n"
           "  --no-sound     play without sound (also TIPUR_SOUND=off)\n"
           "  -h, --help     print this help and exit\n"
           "  -V, --version  print the version and exit\n"
           "\n"
           "A name is at most " +
           std::to_string(kLongestName) +
           " characters that the game can show; the options\n"
           "screen changes the settings during the game, and none is ever saved.\n"
           "Every answer is a line ended with Enter; Ctrl-C is the break and ends the game.\n"
           "Exit codes: 0 after Quit, 106 after a malformed number, 255 after the break\n"
           "or when the keyboard or the output goes away, 1 when it cannot start at all\n"
           "(a log it cannot keep included), 2 for a wrong command line.\n"
           "See tipur(6) for how to play and the keys: man tipur (in a checkout of the\n"
           "sources: man ./data/tipur.6).\n";
}

// A UTF-8 character: its code point and its length in bytes.
struct Utf8Character {
    char32_t code = 0;
    std::size_t length = 0;  // 0: not a well-formed character
};

// The multi-byte UTF-8 character at the start of `text` (its first byte is
// 0x80 or above) when it is a well-formed one from U+00A0 on; length 0 for
// anything else: a C1 control (U+0080 to U+009F, commands such as CSI to VTE
// and xterm), a lone, stray or cut-off byte, an overlong form, a surrogate.
Utf8Character printable_character(std::string_view text) {
    const console::Utf8Scan scan = console::scan_utf8(text);
    if (!scan.complete || !scan.code_point || *scan.code_point < 0xA0) return {};
    return {*scan.code_point, scan.length};
}

}  // namespace

std::string printable(std::string_view argument) {
    std::string shown;
    for (std::size_t at = 0; at < argument.size();) {
        const auto byte = static_cast<unsigned char>(argument[at]);
        const std::size_t length = byte >= 0x80 ? printable_character(argument.substr(at)).length : 1;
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

namespace {

// The one line of a misuse: what was wrong, then the usage.
Command misuse(std::string_view what, std::string_view argument) {
    std::string line = "tipur: ";
    line += what;
    line += " '";
    line += printable(argument);
    line += "'; ";
    line += usage();
    line += '\n';
    return {Action::Misuse, true, std::move(line), {}};
}

// The value of a "--name=value" argument, if `argument` is that option.
std::optional<std::string_view> value_of(std::string_view argument, std::string_view option) {
    if (argument.size() > option.size() && argument.starts_with(option) && argument[option.size()] == '=') {
        return argument.substr(option.size() + 1);
    }
    return std::nullopt;
}

// The largest number: decimal digits for 0 to 65535, nothing else.
std::optional<std::uint16_t> max_number_from(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || text[0] < '0' || text[0] > '9' || error != std::errc() ||
        end != text.data() + text.size() || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// The catalogue of a language code, in any case ("EN", "Sk"): nullptr for the
// original; false when unknown.
bool language_from(std::string_view given, const console::Catalogue*& catalogue) {
    std::string code(given);
    std::transform(code.begin(), code.end(), code.begin(), lower_case);
    if (code == catalogues::kOriginalLanguage) {
        catalogue = nullptr;
        return true;
    }
    catalogue = catalogues::find(code);
    return catalogue != nullptr;
}

// True when `value` is one of `words`, in any case.
bool is_one_of(std::string_view value, std::span<const std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [value](std::string_view word) {
        return value.size() == word.size() && std::equal(value.begin(), value.end(), word.begin(),
                                                         [](char a, char b) { return lower_case(a) == b; });
    });
}

}  // namespace

bool name_from_argument(std::string_view text, console::ShortText& name) {
    console::ShortText stored;
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        std::optional<std::uint8_t> glyph;
        std::size_t length = 1;
        if (byte < 0x80) {
            if (byte >= 0x20 && byte < 0x7F) glyph = byte;
        } else if (const Utf8Character character = printable_character(text.substr(at));
                   character.length > 0) {
            glyph = console::cp437_from_unicode(character.code);
            length = character.length;
        }
        // The line editor keeps the keys from 32 on, and at most 126 of them.
        if (!glyph || *glyph < 0x20 || stored.size() == kLongestName) return false;
        stored.push_back(*glyph);
        at += length;
    }
    name = stored;
    return true;
}

// Decides the action; a wrong argument anywhere wins over --help and --version,
// and --help over --version, whatever their order.
Command parse(std::span<const char* const> arguments, const Environment& environment) {
    bool help = false;
    bool version = false;
    bool sound = environment.sound == nullptr || !sound_setting_is_off(environment.sound);
    StartOptions start;
    start.quick = environment.quick != nullptr && quick_setting_is_on(environment.quick);
    bool plain = environment.plain != nullptr && quick_setting_is_on(environment.plain);
    std::optional<platform::TranscriptEcho> echo;
    bool echo_given = false;
    std::string log;
    bool language_given = false;
    bool options_ended = false;
    for (const char* raw : arguments) {
        const std::string_view argument = raw == nullptr ? std::string_view() : std::string_view(raw);
        if (options_ended || argument.empty() || argument[0] != '-' || argument == "-") {
            return misuse("unexpected argument", argument);
        }
        if (argument == "--") {
            options_ended = true;
        } else if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument == "--version" || argument == "-V") {
            version = true;
        } else if (argument == "--no-sound") {
            sound = false;
        } else if (argument == "--quick") {
            start.quick = true;
        } else if (argument == "--plain") {
            plain = true;
        } else if (const auto when = value_of(argument, "--echo")) {
            echo_given = true;
            echo = echo_from(*when);
            if (!echo) return misuse("the echo is typed, entered or none, not", argument);
        } else if (argument.starts_with("--log=")) {
            log = argument.substr(std::string_view("--log=").size());
            if (log.empty()) return misuse("the log needs a file's name in", argument);
        } else if (const auto code = value_of(argument, "--lang")) {
            language_given = true;
            if (!language_from(*code, start.catalogue)) {
                return misuse("unknown language (" + language_choices() + ") in", argument);
            }
        } else if (const auto number = value_of(argument, "--max")) {
            const auto max_number = max_number_from(*number);
            if (!max_number) return misuse("the largest number must be 0 to 65535 in", argument);
            start.settings.max_number = *max_number;
        } else if (console::ShortText* name = argument.starts_with("--name1=") ? &start.settings.player1_name
                                              : argument.starts_with("--name2=")
                                                  ? &start.settings.player2_name
                                                  : nullptr) {
            if (!name_from_argument(argument.substr(std::string_view("--name1=").size()), *name)) {
                return misuse("a name is at most " + std::to_string(kLongestName) +
                                  " characters the game can show, not",
                              argument);
            }
        } else {
            return misuse("unknown option", argument);
        }
    }
    // TIPUR_LANG counts only without --lang, which wins over it.
    if (!language_given && environment.language != nullptr && *environment.language != '\0' &&
        !language_from(environment.language, start.catalogue)) {
        return misuse("unknown language (" + language_choices() + ") in",
                      std::string("TIPUR_LANG=") + environment.language);
    }
    // TIPUR_ECHO counts only without --echo, as TIPUR_LANG does.
    if (!echo_given && environment.echo != nullptr && *environment.echo != '\0') {
        echo = echo_from(environment.echo);
        if (!echo)
            return misuse("the echo is typed, entered or none, not",
                          std::string("TIPUR_ECHO=") + environment.echo);
    }
    if (help) {
        std::string text = wrapped_usage() + std::string(kHelpStart);
        for (const console::Catalogue& catalogue : catalogues::all()) {
            text += ' ';
            text += catalogue.language;
        }
        return {Action::Help, sound, text + help_options(), start};
    }
    if (version) return {Action::Version, sound, version_line() + "\n", start};
    return {Action::Play, sound, {}, start, plain, echo, log};
}

std::optional<platform::TranscriptEcho> echo_from(std::string_view value) {
    static constexpr std::pair<std::string_view, platform::TranscriptEcho> kEchoes[] = {
        {"typed", platform::TranscriptEcho::AsTyped},
        {"entered", platform::TranscriptEcho::WhenEntered},
        {"none", platform::TranscriptEcho::None},
    };
    for (const auto& [word, echo] : kEchoes) {
        if (is_one_of(value, std::span<const std::string_view>(&word, 1))) return echo;
    }
    return std::nullopt;
}

// The accepted spellings of "no sound", in any case.
bool sound_setting_is_off(std::string_view value) {
    constexpr std::array<std::string_view, 4> kOff = {"off", "no", "false", "0"};
    return is_one_of(value, kOff);
}

// The accepted spellings of "quick play", in any case.
bool quick_setting_is_on(std::string_view value) {
    constexpr std::array<std::string_view, 4> kOn = {"on", "yes", "true", "1"};
    return is_one_of(value, kOn);
}

// The version line, from the version the build was configured with.
std::string version_line() { return std::string("tipur ") + TIPUR_VERSION; }

}  // namespace tipur::cli
