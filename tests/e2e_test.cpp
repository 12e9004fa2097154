// End-to-end runs of the real executable in a pseudo-terminal of 80 x 25 with
// its clocks sped up by libfaketime: what the terminal shows, cell by cell and
// in colour, the exit codes, and the terminal given back as it was found.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "pty_session.hpp"
#include "screen_spans.hpp"
#include "vterm_screen.hpp"

namespace tipur::test_support {
namespace {

using namespace std::chrono_literals;

// The longest any one step may take in real time before a test gives up:
// generous, for sanitizer builds on a busy machine. A step takes well under a
// second normally.
constexpr auto kStepTimeout = 30s;

// Clock speed-ups. At 200 the splash's three minutes pass in 0.9 s; the games
// run faster still (a game against the computer waits 330 s: 0.66 s at 500).
constexpr int kSplashSpeed = 200;
constexpr int kGameSpeed = 500;

// The terminal's own default colour.
constexpr int kDefaultColour = -1;

// A row's text without its trailing blanks.
std::string trimmed_row(const VtermScreen& screen, int row) {
    std::string text = screen.row_text(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Checks that the screen shows exactly `spans`, in their colours, and blank
// cells painted black everywhere else; reports the first mismatches with the
// whole screen.
void expect_screen(const VtermScreen& screen, const std::vector<Span>& spans) {
    struct Expected {
        char32_t ch;
        int fg;
        int bg;
    };
    std::vector<std::optional<Expected>> grid(static_cast<std::size_t>(screen.columns() * screen.rows()));
    const auto index = [&](int column, int row) {
        return static_cast<std::size_t>((row - 1) * screen.columns() + column - 1);
    };
    for (const Span& span : spans) {
        for (std::size_t i = 0; i < span.text.size(); ++i)
            grid[index(span.column + static_cast<int>(i), span.row)] =
                Expected{static_cast<unsigned char>(span.text[i]), span.fg, span.bg};
    }
    std::string mismatches;
    int count = 0;
    for (int row = 1; row <= screen.rows(); ++row) {
        for (int column = 1; column <= screen.columns(); ++column) {
            const VtCell cell = screen.cell(column, row);
            const auto& want = grid[index(column, row)];
            const char32_t shown = cell.ch == 0 ? U' ' : cell.ch;
            bool ok = true;
            std::string wanted;
            if (want) {
                ok = shown == want->ch && cell.fg == want->fg && cell.bg == want->bg;
                // Built front to back: GCC 12 at -O3 misreads "'" + string's prefix insert as an overlapping
                // copy.
                wanted = std::string{'\'', static_cast<char>(want->ch), '\''} + " fg " +
                         std::to_string(want->fg) + " bg " + std::to_string(want->bg);
            } else {
                ok = shown == U' ' && cell.bg == 0;
                wanted = "a blank on black";
            }
            if (!ok && ++count <= 8) {
                std::string got;
                append_utf8(got, shown);
                mismatches += "  column " + std::to_string(column) + " row " + std::to_string(row) +
                              ": wanted " + wanted + ", shows '" + got + "' fg " + std::to_string(cell.fg) +
                              " bg " + std::to_string(cell.bg) + "\n";
            }
        }
    }
    if (count > 0)
        ADD_FAILURE() << count << " cells differ, the first ones:\n"
                      << mismatches << "the screen:\n"
                      << screen.text();
}

// Checks the cursor's position.
void expect_cursor(const VtermScreen& screen, int column, int row) {
    EXPECT_EQ(screen.cursor_column(), column) << "cursor column; the screen:\n" << screen.text();
    EXPECT_EQ(screen.cursor_row(), row) << "cursor row; the screen:\n" << screen.text();
}

// True when a frame has been sent in full: the renderer hides the cursor
// while it paints and shows it again at the end, at the grid's cursor.
bool frame_done_with_cursor_at(const VtermScreen& screen, int column, int row) {
    return screen.cursor_visible() && screen.cursor_column() == column && screen.cursor_row() == row;
}

// The splash, painted in full.
bool splash_shown(const VtermScreen& screen) {
    return screen.row_text(1).starts_with(kSplash[0].text) &&
           frame_done_with_cursor_at(screen, kSplashCursor.first, kSplashCursor.second);
}

// The main menu, waiting for the choice.
bool main_menu_waiting(const VtermScreen& screen) {
    return trimmed_row(screen, 3) == std::string(31, ' ') + "Main Menu" &&
           trimmed_row(screen, 11) == "Vasa volba je" && frame_done_with_cursor_at(screen, 15, 11);
}

// A prompt in column 1 of `row`, waiting with the cursor right behind it.
std::function<bool(const VtermScreen&)> prompt_waiting(int row, const std::string& prompt) {
    return [row, prompt](const VtermScreen& screen) {
        return screen.row_text(row).starts_with(prompt) &&
               frame_done_with_cursor_at(screen, static_cast<int>(prompt.size()) + 1, row);
    };
}

// Reads the program's output until `done` holds for the screen; the failure
// names what was awaited and shows the screen.
::testing::AssertionResult shows(PtySession& session, const std::function<bool(const VtermScreen&)>& done,
                                 const std::string& what) {
    if (session.wait_until(done, kStepTimeout)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the terminal never showed " << what << "; it shows:\n"
                                         << session.screen().text();
}

// Reads the program's output to its end; succeeds when it exited with `code`.
::testing::AssertionResult exits_with(PtySession& session, int code) {
    const std::optional<ExitStatus> status = session.wait_for_exit(kStepTimeout);
    if (!status)
        return ::testing::AssertionFailure() << "the program did not end; the screen:\n"
                                             << session.screen().text();
    if (status->exited && status->code == code) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "wanted exit code " << code << ", got " << status->describe() << "; the screen:\n"
           << session.screen().text();
}

// Succeeds when two sets of terminal modes are the same in every flag and
// control character.
::testing::AssertionResult same_modes(const termios& before, const termios& after) {
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    bool same = true;
    const auto compare = [&](const char* what, unsigned long a, unsigned long b) {
        if (a == b) return;
        if (same) result = ::testing::AssertionFailure();
        same = false;
        result << what << " was " << std::hex << a << ", is " << b << std::dec << "; ";
    };
    compare("c_iflag", before.c_iflag, after.c_iflag);
    compare("c_oflag", before.c_oflag, after.c_oflag);
    compare("c_cflag", before.c_cflag, after.c_cflag);
    compare("c_lflag", before.c_lflag, after.c_lflag);
    for (std::size_t i = 0; i < NCCS; ++i)
        compare(("c_cc[" + std::to_string(i) + "]").c_str(), before.c_cc[i], after.c_cc[i]);
    return result;
}

// Checks that the ended program gave the terminal back as it found it: the
// same modes, the cursor shown, autowrap on and the colours reset. Writes a
// probe line through the emulator, so it comes after the screen checks.
void expect_terminal_given_back(PtySession& session) {
    EXPECT_TRUE(same_modes(session.modes_at_start(), session.modes_now()));
    VtermScreen& screen = session.screen();
    EXPECT_TRUE(screen.cursor_visible()) << "the cursor is left hidden";
    // With autowrap on, the 81st character of row 24 goes to column 1 of row 25.
    screen.feed("\x1b[24;1H" + std::string(80, 'w') + "Z");
    const VtCell probe = screen.cell(1, 25);
    EXPECT_EQ(probe.ch, U'Z') << "autowrap is left off";
    EXPECT_EQ(probe.fg, kDefaultColour) << "the foreground colour is left set";
    EXPECT_EQ(probe.bg, kDefaultColour) << "the background colour is left set";
}

// A number written in decimal digits only, or nullopt.
std::optional<int> number_in(const std::string& text) {
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoi(text);
}

// Runs of the executable under the sped-up clock; skipped without libfaketime.
class E2E : public ::testing::Test {
protected:
    // Skips the run when libfaketime is missing: in real time the splash alone takes three minutes.
    void SetUp() override {
        if (faketime_library().empty())
            GTEST_SKIP()
                << "libfaketime is missing (Debian package faketime): the end-to-end runs need its sped-up "
                   "clock to pass the splash's three minutes";
    }

    // The game started in a new terminal, its clocks `speed` times as fast,
    // with `arguments` and the environment's settings `env` (NAME=value).
    static std::unique_ptr<PtySession> start(int speed, const std::vector<std::string>& arguments = {},
                                             const std::vector<std::string>& env = {}) {
        PtyOptions options;
        options.argv = {TIPUR_EXECUTABLE};
        options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
        options.clock_speed = speed;
        options.extra_env = env;
        return std::make_unique<PtySession>(options);
    }
};

TEST_F(E2E, SplashThenMainMenuThenQuitLeavesTheMenuAndTheClosingLine) {
    const auto session = start(kSplashSpeed);
    // What the user's terminal showed before the game: it must go into the scrollback.
    session->screen().feed("$ tipur\r\n");

    ASSERT_TRUE(shows(*session, splash_shown, "the splash"));
    expect_screen(session->screen(), kSplash);
    ASSERT_FALSE(session->screen().scrollback().empty()) << "the old screen was not scrolled away";
    EXPECT_EQ(session->screen().scrollback().front().substr(0, 8), "$ tipur ");

    ASSERT_TRUE(shows(*session, main_menu_waiting, "the main menu"));
    expect_screen(session->screen(), kMainMenu);
    expect_cursor(session->screen(), 15, 11);

    session->type("4\r");
    ASSERT_TRUE(exits_with(*session, 0));
    expect_screen(session->screen(), quit_screen(kSlovak, "4"));
    expect_cursor(session->screen(), 1, 13);
    expect_terminal_given_back(*session);
}

TEST_F(E2E, MalformedChoiceEndsWithRuntimeError106BelowTheTypedLine) {
    const auto session = start(kSplashSpeed);
    ASSERT_TRUE(shows(*session, main_menu_waiting, "the main menu"));
    session->type("abc\r");
    ASSERT_TRUE(exits_with(*session, 106));

    // The message is written after the terminal is given back: in its own colours.
    const std::string message = trimmed_row(session->screen(), 12);
    EXPECT_TRUE(std::regex_match(message, std::regex(R"(Runtime error 106 at 0000:[0-9A-F]{4}\.)")))
        << message;
    expect_screen(session->screen(), with(kMainMenu, {{15, 11, "abc", kLightRed},
                                                      {1, 12, message, kDefaultColour, kDefaultColour}}));
    expect_cursor(session->screen(), 1, 13);
    expect_terminal_given_back(*session);
}

TEST_F(E2E, CtrlCAtThePromptShowsCaretCBehindTheTypedTextAndEndsWith255) {
    const auto session = start(kSplashSpeed);
    ASSERT_TRUE(shows(*session, main_menu_waiting, "the main menu"));
    session->type("12");
    // The break empties the keyboard queue: the 12 must be on screen before it.
    ASSERT_TRUE(shows(*session, prompt_waiting(11, kSlovak.choice + "12"), "the typed 12"));
    session->type("\x03");
    ASSERT_TRUE(exits_with(*session, 255));
    expect_screen(session->screen(), with(kMainMenu, {{15, 11, "12", kLightRed}, {17, 11, "^C", kLightRed}}));
    expect_cursor(session->screen(), 1, 12);
    expect_terminal_given_back(*session);
}

// What reaches the program while the splash is showing.
struct SplashInterruption {
    const char* name;
    const char* keys;        // typed into the terminal, or nullptr
    int signal;              // sent by another process when no keys are typed
    bool acts_after_splash;  // a keyboard break waits for the main menu's first write
};

// The clock speed for a case: the cases that end at once run the splash slowly,
// so that the interruption surely comes while it shows.
int splash_speed_for(const SplashInterruption& c) { return c.acts_after_splash ? kSplashSpeed : 10; }

// The case's name, for test listings and failure messages.
void PrintTo(const SplashInterruption& c, std::ostream* out) { *out << c.name; }

class E2ESplash : public E2E, public ::testing::WithParamInterface<SplashInterruption> {};

TEST_P(E2ESplash, InterruptionEndsWith255AndGivesTheTerminalBack) {
    const SplashInterruption& c = GetParam();
    const auto session = start(splash_speed_for(c));
    ASSERT_TRUE(shows(*session, splash_shown, "the splash"));
    if (c.keys != nullptr)
        session->type(c.keys);
    else
        session->send_signal(c.signal);
    ASSERT_TRUE(exits_with(*session, 255));
    if (c.acts_after_splash) {
        // The splash ran out; the main menu's title was written, then the break showed.
        expect_screen(session->screen(), {{30, 2, "VKL TIPUR v1.0", kLightBlue}, {1, 3, "^C", kLightBlue}});
        expect_cursor(session->screen(), 1, 4);
    } else {
        expect_screen(session->screen(), kSplash);
        expect_cursor(session->screen(), kSplashCursor.first, kSplashCursor.second);
    }
    expect_terminal_given_back(*session);
}

INSTANTIATE_TEST_SUITE_P(
    Interruptions, E2ESplash,
    ::testing::Values(SplashInterruption{"CtrlC", "\x03", 0, true},
                      SplashInterruption{"SigintFromAnotherProcess", nullptr, SIGINT, true},
                      SplashInterruption{"Sigterm", nullptr, SIGTERM, false},
                      SplashInterruption{"Sighup", nullptr, SIGHUP, false}),
    [](const ::testing::TestParamInfo<SplashInterruption>& param_info) { return param_info.param.name; });

// The verdict of a closest-guess game: which guess is nearer the secret number.
enum class Closer { First, Tie, Second };

// Judges two guesses against the secret number by their distances.
Closer closer_guess(int first, int other, int secret) {
    const int first_distance = first > secret ? first - secret : secret - first;
    const int other_distance = other > secret ? other - secret : secret - other;
    if (other_distance > first_distance) return Closer::First;
    if (other_distance == first_distance) return Closer::Tie;
    return Closer::Second;
}

// The secret number from a closest-guess verdict's second row, or nullopt
// when the row is not one.
std::optional<int> secret_in_number_row(const std::string& row) {
    std::smatch match;
    if (!std::regex_match(row, match, std::regex(R"((?:Hadane cislo bolo|Cislo bolo) (\d+)\.)")))
        return std::nullopt;
    return number_in(match[1]);
}

// The two verdict rows a closest-guess game of Vorkell against the computer
// or against Vorkell writes.
VerdictRows closest_guess_verdict(Closer verdict, int secret, bool against_the_computer) {
    switch (verdict) {
        case Closer::First:
            return player_wins(kSlovak, "Vorkell", secret);
        case Closer::Tie:
            return tie(kSlovak, secret);
        case Closer::Second:
            break;
    }
    return against_the_computer ? computer_wins(kSlovak, secret) : player_wins(kSlovak, "Vorkell", secret);
}

// The game against the computer, from its empty prompt to the replay question.
void play_against_computer(PtySession& session) {
    ASSERT_TRUE(shows(session, prompt_waiting(6, kSlovak.your_guess), "the first player's prompt"));
    session.type("50\r");
    ASSERT_TRUE(shows(session, prompt_waiting(16, kSlovak.again), "the replay question"));

    const VtermScreen& screen = session.screen();
    std::smatch match;
    const std::string computer_row = trimmed_row(screen, 9);
    ASSERT_TRUE(std::regex_match(computer_row, match, std::regex(R"(Zadaj Tvoj tip: (\d+))")))
        << screen.text();
    const std::optional<int> computer = number_in(match[1]);
    const std::optional<int> secret = secret_in_number_row(trimmed_row(screen, 14));
    ASSERT_TRUE(computer && secret) << screen.text();
    EXPECT_LT(*computer, 100);
    EXPECT_LT(*secret, 100);
    expect_screen(
        screen,
        closest_guess_game(kSlovak, "Vorkell", "50", kSlovak.computer, std::to_string(*computer),
                           closest_guess_verdict(closer_guess(50, *computer, *secret), *secret, true), ""));
}

// The two-player game, from its empty prompt to the replay question.
void play_two_players(PtySession& session) {
    ASSERT_TRUE(shows(session, prompt_waiting(6, kSlovak.your_guess), "the first player's prompt"));
    session.type("30\r");
    ASSERT_TRUE(shows(session, prompt_waiting(9, kSlovak.their_guess), "the second player's prompt"));
    session.type("70\r");
    ASSERT_TRUE(shows(session, prompt_waiting(16, kSlovak.again), "the replay question"));

    const VtermScreen& screen = session.screen();
    const std::optional<int> secret = secret_in_number_row(trimmed_row(screen, 14));
    ASSERT_TRUE(secret) << screen.text();
    EXPECT_LT(*secret, 100);
    expect_screen(
        screen, closest_guess_game(kSlovak, "Vorkell", "30", "Vorkell:", "70",
                                   closest_guess_verdict(closer_guess(30, 70, *secret), *secret, false), ""));
}

// The training game, from its empty prompt to the replay question.
void play_training(PtySession& session) {
    const std::string& question = kSlovak.try_again;
    ASSERT_TRUE(shows(session, prompt_waiting(6, kSlovak.their_guess), "the player's prompt"));
    session.type("50\r");
    const auto hit_question = prompt_waiting(11, question);
    const auto miss_question = prompt_waiting(12, question);
    ASSERT_TRUE(shows(
        session, [&](const VtermScreen& s) { return hit_question(s) || miss_question(s); },
        "the replay question"));

    const VtermScreen& screen = session.screen();
    std::optional<int> missed_secret;
    if (!hit_question(screen)) {
        std::smatch match;
        const std::string number_row = trimmed_row(screen, 10);
        ASSERT_TRUE(std::regex_match(number_row, match, std::regex(R"(Bolo to cislo (\d+))")))
            << screen.text();
        missed_secret = number_in(match[1]);
        ASSERT_TRUE(missed_secret) << screen.text();
        EXPECT_LT(*missed_secret, 100);
        EXPECT_NE(*missed_secret, 50) << "a miss for the guess of the secret number itself";
    }
    expect_screen(screen, training_game(kSlovak, "Vorkell", "50", missed_secret, ""));
}

// A game mode, the key that starts it and how one game of it is played.
struct GameMode {
    const char* name;
    const char* style_choice;
    void (*play_one_game)(PtySession&);
};

// The mode's name, for test listings and failure messages.
void PrintTo(const GameMode& mode, std::ostream* out) { *out << mode.name; }

class E2EGame : public E2E, public ::testing::WithParamInterface<GameMode> {};

TEST_P(E2EGame, OneGamePlayedThroughThenNReturnsToTheMainMenu) {
    const GameMode& mode = GetParam();
    const auto session = start(kGameSpeed);
    ASSERT_TRUE(shows(*session, main_menu_waiting, "the main menu"));
    session->type("1\r");
    ASSERT_TRUE(shows(
        *session,
        [](const VtermScreen& s) {
            return trimmed_row(s, 3) == std::string(29, ' ') + "New Game Style" &&
                   frame_done_with_cursor_at(s, 15, 11);
        },
        "the game style menu"));
    expect_screen(session->screen(), kGameStyleMenu);

    session->type(std::string(mode.style_choice) + "\r");
    mode.play_one_game(*session);
    if (HasFatalFailure()) return;

    session->type("n\r");
    ASSERT_TRUE(shows(*session, main_menu_waiting, "the main menu after the game"));
    expect_screen(session->screen(), kMainMenu);
    session->type("4\r");
    ASSERT_TRUE(exits_with(*session, 0));
    expect_terminal_given_back(*session);
}

INSTANTIATE_TEST_SUITE_P(Modes, E2EGame,
                         ::testing::Values(GameMode{"AgainstTheComputer", "1", &play_against_computer},
                                           GameMode{"TwoPlayers", "2", &play_two_players},
                                           GameMode{"Training", "3", &play_training}),
                         [](const ::testing::TestParamInfo<GameMode>& param_info) {
                             return param_info.param.name;
                         });

// The mode comparison itself: a program that leaves the terminal raw must be
// seen, or every "given back" check above could pass for nothing.
TEST(E2EHarness, SeesTheModesThatAProgramLeftChanged) {
    PtyOptions options;
    options.argv = {"/bin/sh", "-c", "stty raw -echo"};
    PtySession session(options);
    const std::optional<ExitStatus> status = session.wait_for_exit(kStepTimeout);
    ASSERT_TRUE(status && status->exited && status->code == 0)
        << (status ? status->describe() : "did not end");
    EXPECT_FALSE(same_modes(session.modes_at_start(), session.modes_now()));
}

// The locale never picks the language: without --lang every screen is the
// original Slovak, whatever LANG, LC_ALL, LC_MESSAGES or LANGUAGE say.
TEST_F(E2E, WithoutAnOptionTheGameIsSlovakInEveryLocale) {
    const std::vector<std::vector<std::string>> locales = {
        {"LANG=en_US.UTF-8"},   {"LANG=C.UTF-8", "LC_ALL=en_GB.UTF-8"},
        {"LC_ALL=fr_FR.UTF-8"}, {"LANG=fr_FR.UTF-8", "LC_MESSAGES=en_US.UTF-8", "LANGUAGE=en"},
        {"LANG=C", "LC_ALL=C"}, {"LANG=POSIX"},
    };
    for (const auto& env : locales) {
        std::string shown;
        for (const auto& setting : env) shown += setting + " ";
        SCOPED_TRACE(shown);
        const auto session = start(kSplashSpeed, {}, env);
        ASSERT_TRUE(shows(*session, main_menu_waiting, "the main menu"));
        expect_screen(session->screen(), kMainMenu);
        session->type("1\r3\r");
        ASSERT_TRUE(shows(*session, prompt_waiting(6, kSlovak.their_guess), "the training game's prompt"));
        EXPECT_EQ(trimmed_row(session->screen(), 5), "Vorkell:");
        session->type("\x03");
        ASSERT_TRUE(exits_with(*session, 255));
    }
}

// The real executable with --lang=en --quick --name1=Jana: an English training game with the name.
TEST_F(E2E, EnglishQuickPlayWithANameReachesATrainingGame) {
    // Quick play alone makes the splash six seconds; the clock runs ten times as fast on top of that.
    const auto session = start(10, {"--lang=en", "--quick", "--name1=Jana"});
    const auto english_menu = [](const VtermScreen& screen) {
        return trimmed_row(screen, 11) == "Your choice?" && frame_done_with_cursor_at(screen, 14, 11);
    };
    ASSERT_TRUE(shows(*session, english_menu, "the English main menu"));
    expect_screen(session->screen(), kEnglishMainMenu);
    session->type("1\r3\r");
    ASSERT_TRUE(shows(*session, prompt_waiting(6, kEnglish.their_guess), "the training game's prompt"));
    expect_screen(session->screen(), with(game_header(), guess_rows(5, "Jana:", kEnglish.their_guess, "")));
    // The verdicts in English are checked on the in-memory platform; here the break ends the run.
    session->type("\x03");
    ASSERT_TRUE(exits_with(*session, 255));
    expect_terminal_given_back(*session);
}

}  // namespace
}  // namespace tipur::test_support
