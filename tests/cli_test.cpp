// The command line: the parser's decisions, the real executable's exit codes
// and output without a terminal, its terminal left untouched on a
// pseudo-terminal, and no sound device opened for a run without sound.
#include "cli/cli.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "pty_session.hpp"

namespace tipur::test_support {
namespace {

using namespace std::chrono_literals;
using cli::Action;

constexpr auto kTimeout = 30s;
// The usage as a misuse's one line ends, and as the help starts it: wrapped
// within 80 columns, the second line under the first option.
constexpr std::string_view kUsageLine =
    "usage: tipur [--lang=sk|en] [--quick] [--plain] [--echo=typed|entered|none] [--log=FILE] [--max=N] "
    "[--name1=TEXT] [--name2=TEXT] [--no-sound] | --help | --version";
constexpr std::string_view kHelpUsage =
    "usage: tipur [--lang=sk|en] [--quick] [--plain] [--echo=typed|entered|none]\n"
    "             [--log=FILE] [--max=N] [--name1=TEXT] [--name2=TEXT] [--no-sound]\n"
    "             | --help | --version\n";

// The parser on a list of arguments after the program's name.
cli::Command parse(const std::vector<const char*>& arguments, const char* sound_setting = nullptr) {
    return cli::parse(arguments, {.sound = sound_setting});
}

struct ParseCase {
    std::vector<const char*> arguments;
    const char* sound_setting;
    Action action;
    bool sound;
};

TEST(CommandLine, DecidesTheActionAndTheSound) {
    const ParseCase cases[] = {
        {{}, nullptr, Action::Play, true},
        {{"--"}, nullptr, Action::Play, true},
        {{"--no-sound"}, nullptr, Action::Play, false},
        {{"--no-sound", "--no-sound", "--"}, nullptr, Action::Play, false},
        {{}, "off", Action::Play, false},
        {{}, "OFF", Action::Play, false},
        {{}, "0", Action::Play, false},
        {{}, "no", Action::Play, false},
        {{}, "False", Action::Play, false},
        {{}, "on", Action::Play, true},
        {{}, "", Action::Play, true},
        {{}, "offf", Action::Play, true},
        {{"--no-sound"}, "on", Action::Play, false},
        {{"--help"}, nullptr, Action::Help, true},
        {{"--version"}, nullptr, Action::Version, true},
        // --help wins over --version in either order.
        {{"--version", "--help"}, nullptr, Action::Help, true},
        {{"--help", "--version"}, nullptr, Action::Help, true},
        {{"--no-sound", "--version"}, nullptr, Action::Version, false},
        // A wrong argument anywhere wins over everything.
        {{"--help", "--bogus"}, nullptr, Action::Misuse, true},
        {{"--bogus", "--version"}, nullptr, Action::Misuse, true},
        {{"-h"}, nullptr, Action::Help, true},
        {{"-V"}, nullptr, Action::Version, true},
        {{"-V", "-h"}, nullptr, Action::Help, true},
        {{"-hV"}, nullptr, Action::Misuse, true},
        {{"-v"}, nullptr, Action::Misuse, true},
        {{"-H"}, nullptr, Action::Misuse, true},
        {{"--help=yes"}, nullptr, Action::Misuse, true},
        {{"--no-sound=1"}, nullptr, Action::Misuse, true},
        {{"--hel"}, nullptr, Action::Misuse, true},
        {{"-"}, nullptr, Action::Misuse, true},
        {{""}, nullptr, Action::Misuse, true},
        {{"42"}, nullptr, Action::Misuse, true},
        // After "--" nothing is an option, and the game takes no operands.
        {{"--", "--help"}, nullptr, Action::Misuse, true},
        {{"--", "--"}, nullptr, Action::Misuse, true},
        {{"--", "x"}, nullptr, Action::Misuse, true},
    };
    for (const ParseCase& c : cases) {
        std::string shown;
        for (const char* argument : c.arguments) shown += std::string("[") + argument + "]";
        shown += c.sound_setting == nullptr ? " TIPUR_SOUND unset"
                                            : std::string(" TIPUR_SOUND=") + c.sound_setting;
        const cli::Command command = parse(c.arguments, c.sound_setting);
        EXPECT_EQ(command.action, c.action) << shown;
        if (c.action != Action::Misuse) {
            EXPECT_EQ(command.sound, c.sound) << shown;
        }
    }
}

// What a run is asked to start with: the language, quick play and the settings.
struct StartCase {
    std::vector<const char*> arguments;
    cli::Environment environment;
    std::string_view language;  // "sk": no catalogue
    bool quick;
    std::uint16_t max_number;
    std::string_view name1;
    std::string_view name2;
};

TEST(CommandLine, StartsWithTheLanguageQuickPlayAndSettingsAsked) {
    const StartCase cases[] = {
        // No argument, no variable: the game as it is.
        {{}, {}, "sk", false, 100, "Vorkell", "Vorkell"},
        {{"--lang=en"}, {}, "en", false, 100, "Vorkell", "Vorkell"},
        {{"--lang=sk"}, {}, "sk", false, 100, "Vorkell", "Vorkell"},
        {{}, {.language = "en"}, "en", false, 100, "Vorkell", "Vorkell"},
        {{}, {.language = ""}, "sk", false, 100, "Vorkell", "Vorkell"},
        // A language's code in any case, as TIPUR_QUICK's values.
        {{"--lang=EN"}, {}, "en", false, 100, "Vorkell", "Vorkell"},
        {{"--lang=eN"}, {}, "en", false, 100, "Vorkell", "Vorkell"},
        {{"--lang=Sk"}, {.language = "en"}, "sk", false, 100, "Vorkell", "Vorkell"},
        {{}, {.language = "EN"}, "en", false, 100, "Vorkell", "Vorkell"},
        {{}, {.language = "SK"}, "sk", false, 100, "Vorkell", "Vorkell"},
        // The option wins over its variable, and the last option over an earlier one.
        {{"--lang=sk"}, {.language = "en"}, "sk", false, 100, "Vorkell", "Vorkell"},
        {{"--lang=en"}, {.language = "sk"}, "en", false, 100, "Vorkell", "Vorkell"},
        {{"--lang=sk"}, {.language = "xx"}, "sk", false, 100, "Vorkell", "Vorkell"},
        {{"--lang=en", "--lang=sk"}, {}, "sk", false, 100, "Vorkell", "Vorkell"},
        {{"--quick"}, {}, "sk", true, 100, "Vorkell", "Vorkell"},
        {{}, {.quick = "1"}, "sk", true, 100, "Vorkell", "Vorkell"},
        {{}, {.quick = "Yes"}, "sk", true, 100, "Vorkell", "Vorkell"},
        {{}, {.quick = "0"}, "sk", false, 100, "Vorkell", "Vorkell"},
        {{}, {.quick = ""}, "sk", false, 100, "Vorkell", "Vorkell"},
        {{"--quick"}, {.quick = "0"}, "sk", true, 100, "Vorkell", "Vorkell"},
        // The settings, with the options screen's limits.
        {{"--max=0"}, {}, "sk", false, 0, "Vorkell", "Vorkell"},
        {{"--max=65535"}, {}, "sk", false, 65535, "Vorkell", "Vorkell"},
        {{"--max=007"}, {}, "sk", false, 7, "Vorkell", "Vorkell"},
        {{"--name1=Jana", "--name2=Peter"}, {}, "sk", false, 100, "Jana", "Peter"},
        {{"--name1="}, {}, "sk", false, 100, "", "Vorkell"},
        {{"--name2=  two blanks  "}, {}, "sk", false, 100, "Vorkell", "  two blanks  "},
        // UTF-8 characters of code page 437 become its bytes, as typed keys do.
        {{"--name1=J\xc3\xa9r\xc3\xb4me"}, {}, "sk", false, 100, "J\x82r\x93me", "Vorkell"},
        {{"--name1=\xe2\x8c\x82"}, {}, "sk", false, 100, "\x7f", "Vorkell"},
        {{"--lang=en", "--quick", "--max=5", "--name1=Jana"}, {}, "en", true, 5, "Jana", "Vorkell"},
    };
    for (const StartCase& c : cases) {
        std::string shown;
        for (const char* argument : c.arguments) shown += std::string("[") + argument + "]";
        const cli::Command command = cli::parse(c.arguments, c.environment);
        ASSERT_EQ(command.action, Action::Play) << shown << " " << command.message;
        const StartOptions& start = command.start;
        EXPECT_EQ(start.catalogue == nullptr ? std::string_view("sk") : start.catalogue->language, c.language)
            << shown;
        EXPECT_EQ(start.quick, c.quick) << shown;
        EXPECT_EQ(start.settings.max_number, c.max_number) << shown;
        EXPECT_EQ(start.settings.player1_name.view(), c.name1) << shown;
        EXPECT_EQ(start.settings.player2_name.view(), c.name2) << shown;
    }
}

// Plain mode: the option, or TIPUR_PLAIN with the values TIPUR_QUICK takes;
// it asks for nothing else.
TEST(CommandLine, PlainModeComesFromTheOptionOrTheEnvironment) {
    struct Case {
        std::vector<const char*> arguments;
        const char* plain_setting;
        bool plain;
    };
    const Case cases[] = {
        {{}, nullptr, false},
        {{"--plain"}, nullptr, true},
        {{"--plain", "--plain"}, nullptr, true},
        {{}, "1", true},
        {{}, "on", true},
        {{}, "YES", true},
        {{}, "True", true},
        {{}, "0", false},
        {{}, "", false},
        {{}, "off", false},
        {{}, "2", false},
        {{}, " 1", false},
        {{"--plain"}, "0", true},
        {{"--quick"}, "1", true},
        {{"--lang=en", "--plain"}, nullptr, true},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const char* argument : c.arguments) shown += std::string("[") + argument + "]";
        shown += c.plain_setting == nullptr ? " TIPUR_PLAIN unset"
                                            : std::string(" TIPUR_PLAIN=") + c.plain_setting;
        const cli::Command command = cli::parse(c.arguments, {.plain = c.plain_setting});
        ASSERT_EQ(command.action, Action::Play) << shown << " " << command.message;
        EXPECT_EQ(command.plain, c.plain) << shown;
        // Plain mode is the platform's choice alone: what the game starts with stays.
        EXPECT_EQ(command.start.quick, c.arguments.size() == 1 && c.arguments[0] == std::string("--quick"))
            << shown;
        EXPECT_TRUE(command.sound) << shown;
    }
    // The help says what exit code 1 now means.
    const std::string help = parse({"--help"}).message;
    EXPECT_NE(help.find("1 when it cannot start at all"), std::string::npos) << help;
    EXPECT_EQ(help.find("no terminal"), std::string::npos) << help;
}

// Plain mode's echo: the option, or TIPUR_ECHO without it, each word in any
// case; the log: the file named, as it stands. Neither asks for plain mode.
TEST(CommandLine, TheEchoAndTheLogComeFromTheirOptions) {
    using platform::TranscriptEcho;
    struct Case {
        std::vector<const char*> arguments;
        const char* echo_setting;
        std::optional<TranscriptEcho> echo;
        std::string log;
    };
    const Case cases[] = {
        {{}, nullptr, std::nullopt, ""},
        {{"--echo=typed"}, nullptr, TranscriptEcho::AsTyped, ""},
        {{"--echo=entered"}, nullptr, TranscriptEcho::WhenEntered, ""},
        {{"--echo=none"}, nullptr, TranscriptEcho::None, ""},
        {{"--echo=NONE"}, nullptr, TranscriptEcho::None, ""},
        {{}, "Entered", TranscriptEcho::WhenEntered, ""},
        {{}, "", std::nullopt, ""},
        {{"--echo=typed"}, "none", TranscriptEcho::AsTyped, ""},
        {{"--echo=none", "--echo=typed"}, nullptr, TranscriptEcho::AsTyped, ""},
        // An option wins over a variable it could not read.
        {{"--echo=none"}, "loud", TranscriptEcho::None, ""},
        {{"--log=game.log"}, nullptr, std::nullopt, "game.log"},
        {{"--log=/tmp/a b", "--echo=none"}, nullptr, TranscriptEcho::None, "/tmp/a b"},
        {{"--log=first", "--log=-"}, nullptr, std::nullopt, "-"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const char* argument : c.arguments) shown += std::string("[") + argument + "]";
        shown +=
            c.echo_setting == nullptr ? " TIPUR_ECHO unset" : std::string(" TIPUR_ECHO=") + c.echo_setting;
        const cli::Command command = cli::parse(c.arguments, {.echo = c.echo_setting});
        ASSERT_EQ(command.action, Action::Play) << shown << " " << command.message;
        EXPECT_EQ(command.echo, c.echo) << shown;
        EXPECT_EQ(command.log, c.log) << shown;
        EXPECT_FALSE(command.plain) << shown;
    }
}

TEST(CommandLine, ABadValueIsOneLineNamingIt) {
    struct Case {
        std::vector<const char*> arguments;
        cli::Environment environment;
        std::string line;  // the message before "; usage..."
    };
    const std::string long_name = "--name2=" + std::string(cli::kLongestName + 1, 'x');
    const std::string longest_name = "--name2=" + std::string(cli::kLongestName, 'x');
    const Case cases[] = {
        {{"--max=65536"}, {}, "tipur: the largest number must be 0 to 65535 in '--max=65536'"},
        {{"--max=-1"}, {}, "tipur: the largest number must be 0 to 65535 in '--max=-1'"},
        {{"--max="}, {}, "tipur: the largest number must be 0 to 65535 in '--max='"},
        {{"--max=+5"}, {}, "tipur: the largest number must be 0 to 65535 in '--max=+5'"},
        {{"--max=$64"}, {}, "tipur: the largest number must be 0 to 65535 in '--max=$64'"},
        {{"--max=5x"}, {}, "tipur: the largest number must be 0 to 65535 in '--max=5x'"},
        {{"--max=99999999999999999999"},
         {},
         "tipur: the largest number must be 0 to 65535 in '--max=99999999999999999999'"},
        {{"--max"}, {}, "tipur: unknown option '--max'"},
        {{"--lang=de"}, {}, "tipur: unknown language (sk|en) in '--lang=de'"},
        {{"--lang=en_GB"}, {}, "tipur: unknown language (sk|en) in '--lang=en_GB'"},
        {{"--lang=EN "}, {}, "tipur: unknown language (sk|en) in '--lang=EN '"},
        {{}, {.language = "En-us"}, "tipur: unknown language (sk|en) in 'TIPUR_LANG=En-us'"},
        {{"--lang="}, {}, "tipur: unknown language (sk|en) in '--lang='"},
        {{"--lang"}, {}, "tipur: unknown option '--lang'"},
        {{}, {.language = "fr"}, "tipur: unknown language (sk|en) in 'TIPUR_LANG=fr'"},
        {{"--name1=a\tb"},
         {},
         "tipur: a name is at most 126 characters the game can show, not '--name1=a\\011b'"},
        {{"--name1=\xe2\x82\xac"},
         {},
         "tipur: a name is at most 126 characters the game can show, not '--name1=\xe2\x82\xac'"},
        {{"--name1=\xe2\x98\xba"},
         {},
         "tipur: a name is at most 126 characters the game can show, not '--name1=\xe2\x98\xba'"},
        {{"--name1=\xc3"},
         {},
         "tipur: a name is at most 126 characters the game can show, not '--name1=\\303'"},
        {{"--name1=\x7f"},
         {},
         "tipur: a name is at most 126 characters the game can show, not '--name1=\\177'"},
        {{long_name.c_str()},
         {},
         "tipur: a name is at most 126 characters the game can show, not '" + long_name + "'"},
        {{"--quick=1"}, {}, "tipur: unknown option '--quick=1'"},
        {{"--plain=1"}, {}, "tipur: unknown option '--plain=1'"},
        {{"--name3=x"}, {}, "tipur: unknown option '--name3=x'"},
        {{"--echo=yes"}, {}, "tipur: the echo is typed, entered or none, not '--echo=yes'"},
        {{"--echo="}, {}, "tipur: the echo is typed, entered or none, not '--echo='"},
        {{"--echo"}, {}, "tipur: unknown option '--echo'"},
        {{}, {.echo = "off"}, "tipur: the echo is typed, entered or none, not 'TIPUR_ECHO=off'"},
        {{"--log="}, {}, "tipur: the log needs a file's name in '--log='"},
        {{"--log"}, {}, "tipur: unknown option '--log'"},
    };
    for (const Case& c : cases) {
        const cli::Command command = cli::parse(c.arguments, c.environment);
        ASSERT_EQ(command.action, Action::Misuse) << c.line;
        EXPECT_EQ(command.message, std::string(c.line) + "; " + std::string(kUsageLine) + "\n");
    }
    // The longest name the options screen can store is taken.
    EXPECT_EQ(parse({longest_name.c_str()}).action, Action::Play);
}

TEST(CommandLine, TheHelpListsEveryOptionAndVariable) {
    const std::string help = parse({"--help"}).message;
    for (const char* word :
         {"--lang=LANG", "TIPUR_LANG", "--quick", "TIPUR_QUICK=1", "--plain", "TIPUR_PLAIN=1", "--echo=WHEN",
          "TIPUR_ECHO", "--log=FILE", "--max=N", "--name1=TEXT", "--name2=TEXT", "--no-sound",
          "TIPUR_SOUND=off", "-h, --help", "-V, --version"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
}

// The help in a terminal of 80 columns: the usage wrapped, as GNU tools wrap
// theirs, and no line wider, the way to the manual page in a checkout included.
TEST(CommandLine, TheHelpStartsWithTheUsageWrappedAndFitsEightyColumns) {
    const std::string help = parse({"--help"}).message;
    EXPECT_TRUE(help.starts_with(kHelpUsage)) << help;
    for (std::size_t at = 0; at < help.size();) {
        const std::size_t end = help.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "the help's last line has no line end";
        EXPECT_LE(end - at, 80u) << help.substr(at, end - at);
        at = end + 1;
    }
    EXPECT_NE(help.find("man ./data/tipur.6"), std::string::npos);
}

TEST(CommandLine, AMisuseIsOneLineNamingTheArgumentWithItsControlBytesEscaped) {
    struct Case {
        const char* argument;
        const char* shown;
    };
    const Case cases[] = {
        {"\x1b[2J\x07\\\x7f\xc3\xa9", "\\033[2J\\007\\\\\\177\xc3\xa9"},
        // C1 controls are commands too: CSI as UTF-8 (VTE, xterm) and as a
        // lone byte (terminals in an 8-bit mode), NEL.
        {"\xc2\x9bH", "\\302\\233H"},
        {"\x9bH", "\\233H"},
        {"\xc2\x85", "\\302\\205"},
        // Bytes that are no character, whatever they would decode to.
        {"\xc0\x9b", "\\300\\233"},
        {"\xe0\x80\x9b", "\\340\\200\\233"},
        {"\xed\xa0\x80", "\\355\\240\\200"},
        {"\xc3", "\\303"},
        // Characters from U+00A0 on are shown as they are.
        {"\xc2\xa0\xc5\x9b\xe2\x82\xac\xf0\x9f\x8e\xb2", "\xc2\xa0\xc5\x9b\xe2\x82\xac\xf0\x9f\x8e\xb2"},
    };
    for (const Case& c : cases) {
        const cli::Command command = parse({"--no-sound", c.argument});
        ASSERT_EQ(command.action, Action::Misuse);
        EXPECT_EQ(command.message, std::string("tipur: unexpected argument '") + c.shown + "'; " +
                                       std::string(kUsageLine) + "\n")
            << "argument " << ::testing::PrintToString(std::string(c.argument));
    }
    EXPECT_EQ(parse({"--bogus"}).message,
              "tipur: unknown option '--bogus'; " + std::string(kUsageLine) + "\n");
}

// Runs the executable with `arguments` in a new session without a controlling
// terminal, standard input on /dev/null, its output collected; the fixed
// environment of the tests with `env` added is its whole environment.
ChildRun run_detached(const std::vector<std::string>& arguments, const std::vector<std::string>& env) {
    std::vector<std::string> argv = {TIPUR_EXECUTABLE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_program({.session = ChildSession::Detached, .capture_output = true, .time_limit = kTimeout},
                       argv, test_environment(env));
}

// What a run should show: its exit code, and its two streams, each either
// exactly a text or (Kind::Misuse) one line of a kind, or (Kind::Splash) the
// game in plain text, from the splash on.
enum class Kind { Empty, Help, Version, Misuse, Splash };

struct RunCase {
    std::vector<std::string> arguments;
    std::vector<std::string> env;
    int code;
    Kind out;
    Kind err;
};

// Describes how `text` differs from what `kind` wants, or "" when it fits.
std::string mismatch(Kind kind, const std::string& text) {
    const bool one_line = text.ends_with('\n') && text.find('\n') == text.size() - 1;
    switch (kind) {
        case Kind::Empty:
            return text.empty() ? "" : "not empty";
        case Kind::Version:
            return text == "tipur 1.0\n" ? "" : "not the version line";
        case Kind::Help:
            if (!text.starts_with(kHelpUsage)) return "does not start with the usage";
            for (const char* option : {"--no-sound", "--help", "--version", "TIPUR_SOUND=off", "tipur(6)"}) {
                if (text.find(option) == std::string::npos) return std::string("does not mention ") + option;
            }
            return text.ends_with("\n") ? "" : "has no line end";
        case Kind::Misuse:
            return one_line && text.starts_with("tipur: ") && text.ends_with(std::string(kUsageLine) + "\n")
                       ? ""
                       : "not one line of usage";
        case Kind::Splash:
            if (!text.starts_with("Vorkell Presents\n")) return "does not start with the splash";
            for (const char c : text) {
                if (static_cast<unsigned char>(c) < 0x20 && c != '\n') return "holds a control byte";
            }
            return "";
    }
    return "?";
}

TEST(CommandLineExecutable, ExitCodesAndOutputWithoutATerminal) {
    const RunCase cases[] = {
        {{"--help"}, {}, 0, Kind::Help, Kind::Empty},
        {{"--version"}, {}, 0, Kind::Version, Kind::Empty},
        {{"--no-sound", "--version"}, {}, 0, Kind::Version, Kind::Empty},
        {{"--bogus"}, {}, 2, Kind::Empty, Kind::Misuse},
        {{"--help", "--bogus"}, {}, 2, Kind::Empty, Kind::Misuse},
        {{"stray"}, {}, 2, Kind::Empty, Kind::Misuse},
        {{"--", "--help"}, {}, 2, Kind::Empty, Kind::Misuse},
        {{"--", "stray"}, {}, 2, Kind::Empty, Kind::Misuse},
        // A run that plays: without a terminal in plain mode, to the end of
        // its input (standard input is empty) when the main menu wants a key.
        {{}, {}, 255, Kind::Splash, Kind::Empty},
        {{"--"}, {}, 255, Kind::Splash, Kind::Empty},
        {{"--no-sound"}, {}, 255, Kind::Splash, Kind::Empty},
        {{}, {"TIPUR_SOUND=off"}, 255, Kind::Splash, Kind::Empty},
        {{"--plain"}, {"TIPUR_PLAIN=0"}, 255, Kind::Splash, Kind::Empty},
        {{"-h"}, {}, 0, Kind::Help, Kind::Empty},
        {{"-V"}, {}, 0, Kind::Version, Kind::Empty},
        {{"--lang=en", "--quick", "--max=5", "--name1=Jana", "--name2="}, {}, 255, Kind::Splash, Kind::Empty},
        {{}, {"TIPUR_LANG=en", "TIPUR_QUICK=1"}, 255, Kind::Splash, Kind::Empty},
        {{"--lang=EN"}, {}, 255, Kind::Splash, Kind::Empty},
        {{}, {"TIPUR_LANG=Sk"}, 255, Kind::Splash, Kind::Empty},
        // A bad value is refused before anything looks for the terminal.
        {{"--max=65536"}, {}, 2, Kind::Empty, Kind::Misuse},
        {{"--lang=de"}, {}, 2, Kind::Empty, Kind::Misuse},
        {{"--name1=\x1b[2J"}, {}, 2, Kind::Empty, Kind::Misuse},
        {{}, {"TIPUR_LANG=fr"}, 2, Kind::Empty, Kind::Misuse},
        {{"--lang=sk"}, {"TIPUR_LANG=fr"}, 255, Kind::Splash, Kind::Empty},
    };
    const std::string faketime = faketime_library();
    for (const RunCase& c : cases) {
        std::string shown = "tipur";
        for (const auto& argument : c.arguments) shown += " " + argument;
        for (const auto& setting : c.env) shown = setting + " " + shown;
        std::vector<std::string> env = c.env;
        if (c.out == Kind::Splash) {
            // The splash's three minutes pass in a fifth of a second.
            if (faketime.empty()) {
                std::cout << shown << ": not run, libfaketime is missing (Debian package faketime)\n";
                continue;
            }
            env.push_back("LD_PRELOAD=" + faketime);
            env.push_back("FAKETIME=+0 x1000");
        }
        const ChildRun run = run_detached(c.arguments, env);
        ASSERT_FALSE(run.status.hung) << shown << ": did not end";
        EXPECT_EQ(run.status, exit_code(c.code)) << shown;
        EXPECT_EQ(mismatch(c.out, run.out), "") << shown << ": standard output:\n" << run.out;
        EXPECT_EQ(mismatch(c.err, run.err), "") << shown << ": standard error:\n" << run.err;
    }
}

TEST(CommandLineExecutable, AFailedWriteOfTheHelpIsAFailure) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    const std::vector<std::string> argv = {"/bin/sh", "-c",
                                           std::string("exec '") + TIPUR_EXECUTABLE + "' --help >/dev/full"};
    PtyOptions options;
    options.argv = argv;
    PtySession session(options);
    const std::optional<ExitStatus> status = session.wait_for_exit(kTimeout);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited && status->code == 1) << status->describe();
    EXPECT_NE(session.output().find("cannot write"), std::string::npos) << session.output();
}

// Succeeds when the terminal's modes are as they were, flag for flag.
::testing::AssertionResult modes_unchanged(const PtySession& session) {
    const termios before = session.modes_at_start();
    const termios after = session.modes_now();
    bool same = before.c_iflag == after.c_iflag && before.c_oflag == after.c_oflag &&
                before.c_cflag == after.c_cflag && before.c_lflag == after.c_lflag;
    for (std::size_t i = 0; i < NCCS; ++i) same = same && before.c_cc[i] == after.c_cc[i];
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the terminal's modes changed";
}

TEST(CommandLineExecutable, OnATerminalOnlyTextIsWrittenAndTheModesStay) {
    const struct {
        std::vector<std::string> arguments;
        int code;
    } cases[] = {
        {{"--help"}, 0},       {{"--version"}, 0},          {{"--bogus"}, 2},         {{"stray"}, 2},
        {{"--", "--help"}, 2}, {{"\x1b[?1049h\x1b[2J"}, 2}, {{"--no-sound", "x"}, 2},
    };
    for (const auto& c : cases) {
        std::string shown = "tipur";
        for (const auto& argument : c.arguments) shown += " " + argument;
        PtyOptions options;
        options.argv = {TIPUR_EXECUTABLE};
        options.argv.insert(options.argv.end(), c.arguments.begin(), c.arguments.end());
        PtySession session(options);
        const std::optional<ExitStatus> status = session.wait_for_exit(kTimeout);
        ASSERT_TRUE(status) << shown << ": did not end";
        EXPECT_TRUE(status->exited && status->code == c.code) << shown << ": " << status->describe();
        EXPECT_TRUE(modes_unchanged(session)) << shown;
        // Raw mode, the alternate screen or a clear would show as an escape sequence.
        EXPECT_EQ(session.output().find('\x1b'), std::string::npos) << shown << ":\n" << session.output();
        EXPECT_FALSE(session.output().empty()) << shown << ": printed nothing";
    }
}

// The number of threads the process `pid` has now.
int thread_count(pid_t pid) {
    DIR* tasks = ::opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (tasks == nullptr) return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(tasks)) count += entry->d_name[0] != '.';
    ::closedir(tasks);
    return count;
}

// A file name in /tmp that no file has yet; removed when the object goes.
class UnusedPath {
public:
    UnusedPath() {
        char name[] = "/tmp/tipur-cli-sound-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd >= 0) ::close(fd);
        path_ = name;
        std::remove(path_.c_str());
    }
    ~UnusedPath() { std::remove(path_.c_str()); }
    bool exists() const {
        struct stat info {};
        return ::stat(path_.c_str(), &info) == 0;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct SoundCase {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> env;
    bool opens_device;
};

// Names a case in failure messages.
void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

// The game played to the main menu and quit, with SDL's disk driver as the
// sound device: the driver creates its file when the device opens.
class CommandLineSound : public ::testing::TestWithParam<SoundCase> {};

TEST_P(CommandLineSound, TheSoundDeviceIsOpenedOnlyWhenSoundIsOn) {
    if (faketime_library().empty()) GTEST_SKIP() << "libfaketime is missing (Debian package faketime)";
    const SoundCase& c = GetParam();
    UnusedPath audio;
    PtyOptions options;
    options.argv = {TIPUR_EXECUTABLE};
    options.argv.insert(options.argv.end(), c.arguments.begin(), c.arguments.end());
    options.clock_speed = 200;  // the splash's three minutes in 0.9 s
    options.extra_env = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio.path()};
    options.extra_env.insert(options.extra_env.end(), c.env.begin(), c.env.end());
    PtySession session(options);

    ASSERT_TRUE(session.wait_until(
        [](const VtermScreen& s) { return s.row_text(11).starts_with("Vasa volba je"); }, kTimeout))
        << session.screen().text();
    if (c.opens_device) {
        const auto deadline = std::chrono::steady_clock::now() + kTimeout;
        while (!audio.exists() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        EXPECT_TRUE(audio.exists()) << "the sound device was never opened";
    } else {
        // The device is opened on a thread started with the terminal: a run
        // without sound has none.
        EXPECT_EQ(thread_count(session.pid()), 1);
    }
    session.type("4\r");
    const std::optional<ExitStatus> status = session.wait_for_exit(kTimeout);
    ASSERT_TRUE(status && status->exited && status->code == 0)
        << (status ? status->describe() : "did not end");
    EXPECT_TRUE(modes_unchanged(session));
    if (!c.opens_device) {
        EXPECT_FALSE(audio.exists()) << "the sound device was opened";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CommandLineSound,
    ::testing::Values(SoundCase{"SoundOn", {}, {}, true},
                      SoundCase{"NoSoundOption", {"--no-sound"}, {}, false},
                      SoundCase{"SoundOffInTheEnvironment", {}, {"TIPUR_SOUND=off"}, false}),
    [](const ::testing::TestParamInfo<SoundCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace tipur::test_support
