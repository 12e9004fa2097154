// Plain mode: the terminal platform on pipes (the keys as a pipe brings them,
// the transcript's descriptor), and the real executable played from a pipe,
// with its output a pipe, with a pipe for keys beside a controlling terminal,
// and on terminals that get the transcript instead of the screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.hpp"
#include "plain_text.hpp"
#include "platform/terminal_platform.hpp"
#include "printable.hpp"
#include "pty_session.hpp"

namespace tipur::test_support {
namespace {

using namespace std::chrono_literals;
using platform::Instant;
using platform::kNoDeadline;
using platform::TerminalPlatform;
using platform::TranscriptEcho;
using platform::Wake;

constexpr auto kTimeout = 30s;

// ---------------------------------------------------------------- the platform on pipes

// One wait of the platform as a line of the report: the wake and the bytes.
std::string wait_line(TerminalPlatform& platform, Instant deadline) {
    std::string bytes;
    const Wake wake = platform.read_input(bytes, deadline);
    static constexpr const char* kNames[] = {"input", "deadline", "break", "resized", "end"};
    return std::string(kNames[static_cast<int>(wake)]) + (bytes.empty() ? "" : " " + printable(bytes));
}

struct PipedKeysCase {
    const char* name;
    std::vector<std::string> writes;  // each written, then read by one wait
    bool close_after = false;         // the writer closes before the last wait
    std::vector<std::string> waits;   // what each wait gives
};

// The waits of a plain-mode platform whose keys come from a pipe (or, with
// `terminal`, a pseudo-terminal) as the case writes them, one write per wait,
// as "wake bytes|wake bytes...", and whether the last one left the break.
std::pair<std::string, std::string> waits_of(const PipedKeysCase& c, bool terminal) {
    // The pipes are the child's alone, so that its closing the writer is the end of input.
    const ChildRun run = run_in_child({}, [&](ChildReport& report) {
        Pipe keys;
        Pipe text;
        int master = -1;
        int slave = -1;
        if (terminal && ::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
        auto opening =
            TerminalPlatform::open_plain_on(terminal ? slave : keys.read_end, text.write_end, nullptr);
        if (opening.platform == nullptr) {
            report["error"] = opening.error;
            return;
        }
        TerminalPlatform& platform = *opening.platform;
        std::string waits;
        for (std::size_t i = 0; i < c.waits.size(); ++i) {
            if (i < c.writes.size()) {
                if (terminal) {
                    ASSERT_EQ(::write(master, c.writes[i].data(), c.writes[i].size()),
                              static_cast<ssize_t>(c.writes[i].size()));
                } else {
                    ASSERT_TRUE(keys.write(c.writes[i]));
                }
            }
            if (c.close_after && i + 1 == c.writes.size()) keys.close_write();
            if (i > 0) waits += "|";
            waits += wait_line(platform, terminal ? platform.now() + 5s : kNoDeadline);
        }
        report["waits"] = waits;
        report["break"] = std::to_string(platform.take_break());
    });
    EXPECT_EQ(run.status, exit_code(0)) << run["error"];
    return {run["waits"], run["break"]};
}

// The keys of plain mode as the platform's waits give them (their rules are
// PipedKeys's, piped_keys_test.cpp): from a pipe as from a terminal, a line
// end as one CR, kept apart across reads, every other byte as it came; from a
// pipe besides, the break byte after the keys before it, and the end of
// input, every time once it came.
TEST(PlainPlatform, KeysArriveAsTypedWithEachLineEndAsOneEnter) {
    const PipedKeysCase everywhere[] = {
        {"CrLfAcrossReads", {"a\r", "\nb\n"}, false, {"input a\\x0d", "input b\\x0d"}},
        {"BytesUnchanged",
         {std::string("\0\x1b[A\xc3\xa9\x7f\b\t", 9)},
         false,
         {"input \\x00\\e[A\\xc3\\xa9\\x7f\\x08\\x09"}},
    };
    const PipedKeysCase from_a_pipe[] = {
        {"BreakAfterTheKeysBeforeIt",
         {"ab\x03"
          "cd"},
         false,
         {"input ab", "break"}},
        {"BreakFirst",
         {"\x03"
          "a"},
         false,
         {"break"}},
        {"EndOfInputEveryTime", {"x"}, true, {"input x", "end", "end"}},
        {"BreakBeforeTheEnd", {"x\x03"}, true, {"input x", "break"}},
    };
    const auto check = [](const PipedKeysCase& c, bool terminal) {
        SCOPED_TRACE(std::string(c.name) + (terminal ? " from a terminal" : " from a pipe"));
        const auto [waits, taken] = waits_of(c, terminal);
        std::string wanted;
        for (const std::string& wait : c.waits) wanted += (wanted.empty() ? "" : "|") + wait;
        EXPECT_EQ(waits, wanted);
        EXPECT_EQ(taken, c.waits.back() == "break" ? "1" : "0");
    };
    for (const PipedKeysCase& c : everywhere) {
        check(c, false);
        check(c, true);
    }
    for (const PipedKeysCase& c : from_a_pipe) check(c, false);
}

// A wait with a deadline means the decoder holds part of a key (a lone Esc):
// the break byte waits for that deadline, so the Esc is played first.
TEST(PlainPlatform, ABreakByteWaitsForTheDeadlineOfAKeyBeingDecoded) {
    const ChildRun run = run_in_child({}, [&](ChildReport& report) {
        Pipe keys;
        Pipe text;
        auto opening = TerminalPlatform::open_plain_on(keys.read_end, text.write_end, nullptr);
        if (opening.platform == nullptr) return;
        TerminalPlatform& platform = *opening.platform;
        if (!keys.write("\x1b\x03")) return;
        report["first"] = wait_line(platform, kNoDeadline);
        const Instant deadline = platform.now() + 50ms;
        report["second"] = wait_line(platform, deadline);
        report["on_time"] = std::to_string(platform.now() >= deadline);
        report["third"] = wait_line(platform, kNoDeadline);
    });
    ASSERT_EQ(run.status, exit_code(0));
    EXPECT_EQ(run["first"], "input \\e");
    EXPECT_EQ(run["second"], "deadline");
    EXPECT_EQ(run["on_time"], "1");
    EXPECT_EQ(run["third"], "break");
}

// What plain mode tells the console, by where the keys come from.
TEST(PlainPlatform, PlainModeHasNoScreenAndEchoesByWhereTheKeysComeFrom) {
    Pipe text;
    struct Case {
        const char* name;
        bool keys_from_terminal;
        tcflag_t cleared;  // local modes the terminal has off at start
        const char* echo;
    };
    const Case cases[] = {
        {"KeysFromAPipe", false, 0, "when entered"},
        {"KeysFromATerminal", true, 0, "as typed"},
        // A line-mode client (Emacs's shell) shows the typing itself.
        {"KeysFromATerminalInLineModeWithoutEcho", true, ECHO, "none"},
        // Without echo but in raw mode already: nobody shows the typing.
        {"KeysFromATerminalInRawModeWithoutEcho", true, ECHO | ICANON, "as typed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pipe keys;
        int master = -1;
        int slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        termios before{};
        ::tcgetattr(slave, &before);
        before.c_lflag &= ~c.cleared;
        ::tcsetattr(slave, TCSANOW, &before);
        const ChildRun run = run_in_child({}, [&](ChildReport& report) {
            auto opening = TerminalPlatform::open_plain_on(c.keys_from_terminal ? slave : keys.read_end,
                                                           text.write_end, nullptr);
            if (opening.platform == nullptr) return;
            const platform::TerminalInfo info = opening.platform->terminal_info();
            termios during{};
            ::tcgetattr(slave, &during);
            report["size"] = std::to_string(info.columns) + "x" + std::to_string(info.rows);
            report["full_screen"] = std::to_string(info.full_screen);
            report["echo"] = info.transcript_echo == TranscriptEcho::AsTyped       ? "as typed"
                             : info.transcript_echo == TranscriptEcho::WhenEntered ? "when entered"
                                                                                   : "none";
            report["end_ends_line"] = std::to_string(info.end_ends_line);
            report["raw"] = std::to_string((during.c_lflag & ICANON) == 0);
            report["transcript"] = std::to_string(opening.platform->transcript_wanted());
        });
        EXPECT_EQ(run.status, exit_code(0));
        EXPECT_EQ(run["size"], "80x25");
        EXPECT_EQ(run["full_screen"], "0");
        EXPECT_EQ(run["transcript"], "1");
        EXPECT_EQ(run["echo"], c.echo);
        EXPECT_EQ(run["end_ends_line"], c.keys_from_terminal ? "0" : "1");
        EXPECT_EQ(run["raw"], c.keys_from_terminal ? "1" : "0");
        termios after{};
        ::tcgetattr(slave, &after);
        EXPECT_TRUE(after.c_lflag == before.c_lflag && after.c_iflag == before.c_iflag &&
                    after.c_oflag == before.c_oflag &&
                    std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc) == 0)
            << "the terminal's modes were not given back";
        // No restoring bytes reached the terminal, which was sent no screen.
        pollfd p{master, POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 50), 0) << "the terminal was sent bytes";
        ::close(master);
        ::close(slave);
    }
}

// The transcript goes to its descriptor; a reader that went away ends the
// game as 255 at once, at a write and during a wait for keys alike. The
// write comes once the reader has gone (the pipe's writer sees it gone).
TEST(PlainPlatform, AnOutputThatGoesAwayEndsTheGameAs255) {
    struct Case {
        const char* name;
        bool while_waiting;
    };
    for (const Case& c : {Case{"AtAWrite", false}, Case{"WhileWaitingForKeys", true}}) {
        SCOPED_TRACE(c.name);
        Pipe keys;
        Pipe text;
        const pid_t pid = start_child({.code_when_body_returns = 97}, [&] {
            text.close_read();
            auto opening = TerminalPlatform::open_plain_on(keys.read_end, text.write_end, nullptr);
            if (opening.platform == nullptr) ::_exit(98);
            opening.platform->write_transcript("Vorkell Presents\n",
                                               std::array{platform::LineLanguage::English});
            if (c.while_waiting) {
                std::string bytes;
                opening.platform->read_input(bytes, kNoDeadline);
            } else {
                pollfd reader_gone{text.write_end, 0, 0};
                if (::poll(&reader_gone, 1, -1) != 1 || (reader_gone.revents & POLLERR) == 0) ::_exit(96);
                opening.platform->write_transcript("Main Menu\n",
                                                   std::array{platform::LineLanguage::English});
            }
        });
        char got[17];
        ASSERT_EQ(::read(text.read_end, got, sizeof got), static_cast<ssize_t>(sizeof got));
        EXPECT_EQ(std::string(got, sizeof got), "Vorkell Presents\n");
        text.close_read();
        text.close_write();
        // The keys' pipe stays open and empty: only the output's end can end the wait.
        EXPECT_EQ(wait_for_child(pid), exit_code(255));
    }
}

// ---------------------------------------------------------------- the executable on pipes

// How the executable is run on pipes.
struct PipedOptions {
    std::vector<std::string> arguments{};
    std::string input;             // written to standard input, then closed (unless keep_input_open)
    bool keep_input_open = false;  // no end of input: the pipe stays open until the game ends
    // Not empty: the reader closes standard output once this text has come
    // (as `head -n 3` does after its lines).
    std::string close_after{};
    std::vector<std::string> env{};
};

struct PipedRun {
    ExitStatus status;
    std::string output;
};

// Runs the executable in a new session (no controlling terminal) with its
// standard input and output pipes of the test, under a clock 1000 times as
// fast (the splash's three minutes in 0.18 s); a run still going after
// kChildLimit is killed and hung.
PipedRun run_piped(const PipedOptions& options) {
    std::vector<std::string> argv = {TIPUR_EXECUTABLE};
    argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> extra = {"LD_PRELOAD=" + faketime_library(), "FAKETIME=+0 x1000"};
    extra.insert(extra.end(), options.env.begin(), options.env.end());
    std::vector<std::string> env = test_environment(extra);
    PipedProgram game(argv, env);
    Pipe& in = game.in;
    Pipe& out = game.out;
    const pid_t pid = game.pid();
    ::fcntl(in.write_end, F_SETFL, O_NONBLOCK);
    PipedRun run;
    std::size_t written = 0;
    const auto give_up = std::chrono::steady_clock::now() + kChildLimit;
    while (out.read_end >= 0 && std::chrono::steady_clock::now() < give_up) {
        if (written == options.input.size() && !options.keep_input_open) in.close_write();
        pollfd fds[2] = {{out.read_end, POLLIN, 0}, {in.write_end, POLLOUT, 0}};
        if (::poll(fds, in.write_end >= 0 && written < options.input.size() ? 2 : 1, 100) <= 0) continue;
        if ((fds[1].revents & (POLLOUT | POLLERR)) != 0) {
            const ssize_t n =
                ::write(in.write_end, options.input.data() + written, options.input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            // The game ended without reading everything: the rest is never wanted.
            if (n < 0 && errno == EPIPE) written = options.input.size();
        }
        if ((fds[0].revents & (POLLIN | POLLHUP)) != 0) {
            char buffer[65536];
            const ssize_t n = ::read(out.read_end, buffer, sizeof buffer);
            if (n <= 0) break;
            run.output.append(buffer, static_cast<std::size_t>(n));
            if (!options.close_after.empty() && run.output.find(options.close_after) != std::string::npos)
                out.close_read();
        }
    }
    run.status = wait_for_child(pid);
    return run;
}

class PlainRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (faketime_library().empty())
            GTEST_SKIP() << "libfaketime is missing (Debian package faketime): the splash's three minutes "
                            "need its sped-up clock";
    }
};

struct SessionCase {
    const char* name;
    std::vector<std::string> arguments{};
    std::string input;
    int code;
    // Lines that come in this order, each whole; one ending in '#' is a line
    // that starts with the rest and goes on to four hexadecimal digits and a full stop.
    std::vector<std::string> lines;
    std::vector<std::string> absent = {};
};

// Names a case in failure messages.
void PrintTo(const SessionCase& c, std::ostream* os) { *os << c.name; }

class PlainSession : public PlainRun, public ::testing::WithParamInterface<SessionCase> {};

// Whole sessions from a pipe, without any terminal: the exit code, the lines
// the transcript holds in order, and nothing in it but plain text.
TEST_P(PlainSession, PlaysThePipedKeysToTheEnd) {
    const SessionCase& c = GetParam();
    const PipedRun run = run_piped({.arguments = c.arguments, .input = c.input});
    EXPECT_EQ(run.status, exit_code(c.code)) << run.output;
    EXPECT_TRUE(is_plain_text(run.output));
    const std::string text = "\n" + run.output;
    std::size_t from = 0;
    for (const std::string& line : c.lines) {
        const bool located = line.ends_with('#');
        const std::string start = "\n" + (located ? line.substr(0, line.size() - 1) : line + "\n");
        std::size_t at = text.find(start, from);
        if (located && at != std::string::npos) {
            const std::string rest = text.substr(at + start.size(), 6);
            if (!std::regex_match(rest, std::regex("[0-9A-F]{4}\\.\n"))) at = std::string::npos;
        }
        ASSERT_NE(at, std::string::npos) << "no line \"" << line << "\" after byte " << from << " in:\n"
                                         << run.output;
        from = at + start.size() - 1;
    }
    for (const std::string& missing : c.absent)
        EXPECT_EQ(run.output.find(missing), std::string::npos) << missing;
}

const std::string kClosing = "(c) Vorkell. Dakujem za hru!";
const std::string kCredits = "Stlac ENTER pre pokracovanie...";

INSTANTIATE_TEST_SUITE_P(
    Pipes, PlainSession,
    ::testing::Values(
        SessionCase{"CreditsThenQuit",
                    {"--quick"},
                    "3\n\n4\n",
                    0,
                    {"Vorkell Presents", "Vasa volba je 3", "   Programmed by: Vorkell", kCredits,
                     "Vasa volba je 4", kClosing}},
        SessionCase{
            "CarriageReturns", {}, "3\r\r4\r", 0, {"Vasa volba je 3", kCredits, "Vasa volba je 4", kClosing}},
        SessionCase{
            "CrLf", {}, "3\r\n\r\n4\r\n", 0, {"Vasa volba je 3", kCredits, "Vasa volba je 4", kClosing}},
        // One Enter for CR LF: the credits take the line "4", and the input ends at the main menu.
        SessionCase{"CrLfIsOneEnter", {}, "3\r\n4\r\n", 255, {"Vasa volba je 3", kCredits}, {kClosing}},
        SessionCase{"LfCrIsTwoEnters", {}, "3\n\r4\n", 0, {"Vasa volba je 3", kCredits, kClosing}},
        SessionCase{"English",
                    {"--lang=en"},
                    "3\n\n4\n",
                    0,
                    {"Your choice? 3", "Press ENTER to continue...", "(c) Vorkell. Thank you for playing!"}},
        SessionCase{"MalformedNumber", {}, "x\n", 106, {"Vasa volba je x", "Runtime error 106 at 0000:#"}},
        // The end is noticed when a key is needed: the splash plays to its end first.
        SessionCase{"EndOfInputInTheSplash", {}, "", 255, {"Vorkell Presents", "Vasa volba je "}},
        SessionCase{"EndOfInputAtAPrompt", {}, "1\n3\n", 255, {"Vorkell:", "Zadaj Tvoj tip: "}},
        // The end of input ends a last line that has no line end: then the game needs another key.
        SessionCase{"EndOfInputWithoutALineEnd", {}, "3", 255, {"Vasa volba je 3", kCredits}},
        SessionCase{"TheLastLineWithoutALineEnd",
                    {"--quick"},
                    "1\n3\n42\nn\n4",
                    0,
                    {"Zadaj Tvoj tip: 42", "Chcete to este raz skusit? a/n: n", "Vasa volba je 4", kClosing}},
        SessionCase{"ALoneEscAtTheEndIsAnEsc", {}, "3\n\x1b", 255, {kCredits, "Vasa volba je "}},
        SessionCase{"BreakAtAPrompt",
                    {},
                    "1\n3\n12\x03"
                    "4\n",
                    255,
                    {"Zadaj Tvoj tip: 12^C"}},
        SessionCase{"BreakAfterTheKeysBeforeIt", {}, "3\n\x03", 255, {kCredits, "^C"}}),
    [](const ::testing::TestParamInfo<SessionCase>& param_info) { return param_info.param.name; });

struct HostileCase {
    const char* name;
    std::string input;
};

// Bytes no player would type, piped in: plain text comes out, the game ends
// as a game can, nothing hangs.
// A run under the fake clock leaves nothing in /dev/shm: libfaketime makes a
// semaphore and a shared memory object for the game, which ends by _exit and
// so never removes them itself; they go when the game is reaped.
TEST_F(PlainRun, ARunUnderTheFakeClockLeavesNothingInDevShm) {
    PipedProgram game({TIPUR_EXECUTABLE, "--quick"},
                      test_environment({"LD_PRELOAD=" + faketime_library(), "FAKETIME=+0 x1000"}));
    const pid_t pid = game.pid();
    const std::filesystem::path shm = "/dev/shm" + faketime_shm_name(pid);
    const std::filesystem::path semaphore = "/dev/shm/sem." + faketime_semaphore_name(pid).substr(1);
    // Its first text: the game runs, libfaketime loaded.
    pollfd out{game.out.read_end, POLLIN, 0};
    ASSERT_EQ(::poll(&out, 1, 10000), 1) << "no text from the game";
    EXPECT_TRUE(std::filesystem::exists(shm)) << shm << ": libfaketime names its objects otherwise";
    EXPECT_TRUE(std::filesystem::exists(semaphore)) << semaphore;
    game.in.close_write();
    EXPECT_EQ(wait_for_child(pid), exit_code(255));
    EXPECT_FALSE(std::filesystem::exists(shm)) << shm;
    EXPECT_FALSE(std::filesystem::exists(semaphore)) << semaphore;
}

TEST_F(PlainRun, HostileInputGivesOnlyPlainTextAndAnEnd) {
    std::mt19937 random(18);
    std::string random_bytes(64 * 1024, '\0');
    for (char& byte : random_bytes) byte = static_cast<char>(random() & 0xFF);
    // Random bytes with the break byte taken out, so the game goes on through them.
    std::string random_without_break = random_bytes;
    for (char& byte : random_without_break)
        if (byte == '\x03') byte = '\n';
    const HostileCase cases[] = {
        {"RandomBytes", random_bytes},
        {"RandomBytesWithoutABreak", random_without_break},
        {"Nul", std::string("1\0\n3\n\0\0\0\n", 10)},
        {"InvalidUtf8", "\xc3\n\xff\xfe\n\xed\xa0\x80\n\xc0\xaf\n2\n\xe2\x82\n"},
        {"EscapeSequences",
         "\x1b[2J\x1b]0;title\x07\x1b[?1049h\x1bP+q\x1b\\\n\x1b[31m1\n\x9b"
         "2J\n"},
        {"ControlBytes", "\a\b\t\v\f\x0e\x1a\x1c\x7f\n1\n3\n\x1b\x1b\x1b\n"},
        {"AMegabyteLine", "1\n3\n" + std::string(1 << 20, '5') + "\n"},
        {"ALongName", "2\nNA1\n" + std::string(1 << 20, 'x') + "\n0\n4\n"},
        {"NoLineFeedAtAll", std::string(1 << 20, 'a')},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PipedRun run = run_piped({.arguments = {"--quick"}, .input = c.input});
        EXPECT_FALSE(run.status.hung);
        EXPECT_TRUE(run.status == exit_code(0) || run.status == exit_code(106) ||
                    run.status == exit_code(255))
            << run.status;
        EXPECT_TRUE(run.output.starts_with("Vorkell Presents\n")) << printable(run.output.substr(0, 200));
        EXPECT_TRUE(is_plain_text(run.output));
    }
}

// `text` `times` times over.
std::string repeated(std::string_view text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// `tipur | head -n 3`: the reader goes away; the game ends as 255 at once,
// whether it was writing or waiting for keys that never come.
TEST_F(PlainRun, AnOutputClosedEarlyEndsTheGameAs255) {
    struct Case {
        const char* name;
        std::string input;
        std::string close_after;
    };
    const Case cases[] = {
        {"WhileWriting", repeated("3\n\n", 100), "Main Menu\n"},
        // The credits wait for a line that the open pipe never brings: only
        // the output's going away can end that wait.
        {"WhileWaitingForKeys", "3\n", "Stlac ENTER pre pokracovanie..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PipedRun run =
            run_piped({.input = c.input, .keep_input_open = true, .close_after = c.close_after});
        EXPECT_EQ(run.status, exit_code(255));
    }
}

// ---------------------------------------------------------------- the executable on terminals

// Succeeds when two sets of modes agree in every flag and control character.
::testing::AssertionResult same_modes(const termios& a, const termios& b) {
    if (a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
        a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the terminal's modes differ";
}

// Reads the terminal until its output holds `text`.
::testing::AssertionResult shows(PtySession& session, const std::string& text) {
    if (session.wait_until(
            [&](const VtermScreen&) { return session.output().find(text) != std::string::npos; }, kTimeout))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "never came: " << text << "; the output:\n"
                                         << printable(session.output());
}

// A FIFO in a directory of its own, removed with the object.
class Fifo {
public:
    Fifo() {
        char name[] = "/tmp/tipur-plain-XXXXXX";
        if (::mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
        directory_ = name;
        path_ = directory_ + "/keys";
        if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        // Read and write: the open does not wait for the game, and the game's own open finds a writer.
        fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    }
    ~Fifo() {
        close();
        ::unlink(path_.c_str());
        ::rmdir(directory_.c_str());
    }
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;
    const std::string& path() const { return path_; }
    void write(std::string_view bytes) const {
        ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // The end of input.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    std::string directory_;
    std::string path_;
    int fd_ = -1;
};

// A pipe (here a FIFO) as standard input while the game runs in a terminal,
// its controlling terminal and standard output: the keys come from the pipe
// alone, the terminal keeps its modes throughout, and gets only text.
TEST_F(PlainRun, KeysFromAPipeBesideAControllingTerminalLeaveTheTerminalAlone) {
    Fifo keys;
    PtyOptions options;
    options.argv = {"/bin/sh", "-c", "exec \"$0\" --quick <\"$1\"", TIPUR_EXECUTABLE, keys.path()};
    options.clock_speed = 100;
    PtySession session(options);
    ASSERT_TRUE(shows(session, "Vasa volba je "));
    EXPECT_TRUE(same_modes(session.modes_at_start(), session.modes_now())) << "at the main menu";
    // Typed at the terminal: never read by the game (it would quit).
    session.type("4\r");
    keys.write("3\n");
    ASSERT_TRUE(shows(session, "Stlac ENTER pre pokracovanie..."));
    EXPECT_TRUE(same_modes(session.modes_at_start(), session.modes_now())) << "at the credits";
    keys.write("\n4\n");
    const std::optional<ExitStatus> status = session.wait_for_exit(kTimeout);
    ASSERT_TRUE(status) << printable(session.output());
    EXPECT_TRUE(status->exited && status->code == 0) << status->describe() << printable(session.output());
    EXPECT_TRUE(same_modes(session.modes_at_start(), session.modes_now())) << "at the end";
    // The terminal's own echo of "4\r" is there; the game's text is plain.
    EXPECT_TRUE(is_plain_text(session.output(), "\r\n"));
    EXPECT_NE(session.output().find("Dakujem za hru!"), std::string::npos) << printable(session.output());
}

// A Ctrl-C typed at the controlling terminal is the break, keys from a pipe or not.
TEST_F(PlainRun, ACtrlCAtTheControllingTerminalIsTheBreakWithKeysFromAPipe) {
    Fifo keys;
    PtyOptions options;
    options.argv = {"/bin/sh", "-c", "exec \"$0\" --quick <\"$1\"", TIPUR_EXECUTABLE, keys.path()};
    options.clock_speed = 100;
    PtySession session(options);
    ASSERT_TRUE(shows(session, "Vasa volba je "));
    session.type("\x03");
    const std::optional<ExitStatus> status = session.wait_for_exit(kTimeout);
    ASSERT_TRUE(status) << printable(session.output());
    EXPECT_TRUE(status->exited && status->code == 255) << status->describe();
    EXPECT_NE(session.output().find("Vasa volba je ^C"), std::string::npos) << printable(session.output());
}

struct TerminalCase {
    const char* name;
    std::vector<std::string> argv;
};

void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

class PlainTerminal : public PlainRun, public ::testing::WithParamInterface<TerminalCase> {};

// A terminal that gets the transcript instead of the screen: keys typed in
// raw mode, echoed as typed (an erase as backspace, space, backspace), text
// and line ends only, the modes given back.
TEST_P(PlainTerminal, PlaysInPlainTextWithTheKeysTypedInRawMode) {
    PtyOptions options;
    options.argv = GetParam().argv;
    options.clock_speed = 100;
    PtySession session(options);
    ASSERT_TRUE(shows(session, "Vasa volba je "));
    const termios during = session.modes_now();
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0U) << "not in raw mode";
    session.type(
        "5\x7f"
        "3\r");
    ASSERT_TRUE(shows(session, "Stlac ENTER pre pokracovanie..."));
    session.type("\r4\r");
    const std::optional<ExitStatus> status = session.wait_for_exit(kTimeout);
    ASSERT_TRUE(status) << printable(session.output());
    EXPECT_TRUE(status->exited && status->code == 0) << status->describe();
    EXPECT_TRUE(same_modes(session.modes_at_start(), session.modes_now()));
    const std::string& said = session.output();
    EXPECT_TRUE(is_plain_text(said, "\r\n\b")) << printable(said);
    EXPECT_NE(said.find("Vasa volba je 5\b \b3\r\n"), std::string::npos) << printable(said);
    EXPECT_TRUE(said.ends_with("(c) Vorkell. Dakujem za hru!\r\n")) << printable(said);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, PlainTerminal,
    ::testing::Values(TerminalCase{"Dumb", {"/usr/bin/env", "TERM=dumb", TIPUR_EXECUTABLE}},
                      TerminalCase{"PlainOption", {TIPUR_EXECUTABLE, "--plain"}},
                      TerminalCase{"PlainInTheEnvironment",
                                   {"/usr/bin/env", "TIPUR_PLAIN=yes", TIPUR_EXECUTABLE}}),
    [](const ::testing::TestParamInfo<TerminalCase>& param_info) { return param_info.param.name; });

// `tipur | tee game.log`: the keys from the terminal in raw mode, the
// transcript to the pipe, the terminal sent nothing.
TEST_F(PlainRun, WithOutputAPipeTheKeysComeFromTheTerminal) {
    PtyOptions options;
    // Nothing the game writes reaches the terminal: the reader says there
    // when the game's first line has come, which the game writes once the
    // terminal is in raw mode.
    const std::string first_line = "Vorkell Presents\n";
    const std::string came = "the first line came";
    options.argv = {"/bin/sh", "-c",
                    "\"$0\" | { dd bs=1 count=" + std::to_string(first_line.size()) + " status=none; echo '" +
                        came + "' >&2; cat; } | od -An -tx1 -v",
                    TIPUR_EXECUTABLE};
    options.clock_speed = 100;
    PtySession session(options);
    ASSERT_TRUE(shows(session, came));
    ASSERT_EQ(session.modes_now().c_lflag & ICANON, 0U) << "the terminal is not in raw mode";
    session.type("3\r\r4\r");
    const std::optional<ExitStatus> status = session.wait_for_exit(kTimeout);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited && status->code == 0) << status->describe();
    EXPECT_TRUE(same_modes(session.modes_at_start(), session.modes_now()));
    // What went through the pipe, as od shows it in hexadecimal, around the reader's line.
    std::string output = session.output();
    output.erase(output.find(came), came.size());
    std::string bytes;
    std::string hex;
    for (const char c : output) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            hex.push_back(c);
            if (hex.size() == 2) {
                bytes.push_back(static_cast<char>(std::stoi(hex, nullptr, 16)));
                hex.clear();
            }
        }
    }
    EXPECT_TRUE(bytes.starts_with(first_line)) << printable(bytes);
    EXPECT_TRUE(bytes.ends_with("(c) Vorkell. Dakujem za hru!\n")) << printable(bytes);
    EXPECT_TRUE(is_plain_text(bytes, "\n\b"));
}

}  // namespace
}  // namespace tipur::test_support
