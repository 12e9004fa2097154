// The real executable in plain mode with the line-oriented clients it must
// serve, as they drive it: Emacs's shell (a pty whose echo is off, lines sent
// with a LF), a terminal with its echo on and lines ended by LF, expect's
// `send` with CR or LF, pexpect's `sendline`; a stop and a continue; and a
// script on pipes that answers only where the output stops without a line
// feed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "plain_text.hpp"
#include "printable.hpp"
#include "pty_session.hpp"

namespace tipur::test_support {
namespace {

using namespace std::chrono_literals;

constexpr auto kTimeout = 30s;

class LineClients : public ::testing::Test {
protected:
    void SetUp() override {
        if (faketime_library().empty())
            GTEST_SKIP()
                << "libfaketime is missing (Debian package faketime): the waits need its sped-up clock";
    }
};

// Types each line once the output (from `from` on) holds its prompt, as a
// person or a script at a line-mode client answers.
class Answerer {
public:
    explicit Answerer(PtySession& session) : session_(session) {}

    // Waits for `prompt` after what the last answer saw, then types `line` and `line_end`.
    ::testing::AssertionResult answer(const std::string& prompt, const std::string& line,
                                      const std::string& line_end) {
        std::size_t at = std::string::npos;
        const bool came = session_.wait_until(
            [&](const VtermScreen&) {
                return (at = session_.output().find(prompt, from_)) != std::string::npos;
            },
            kTimeout);
        if (!came)
            return ::testing::AssertionFailure() << "never came: " << prompt << "; the output:\n"
                                                 << printable(session_.output());
        from_ = at + prompt.size();
        session_.type(line + line_end);
        return ::testing::AssertionSuccess();
    }

private:
    PtySession& session_;
    std::size_t from_ = 0;
};

// A training game to its verdict and quit: each prompt and the line that answers it.
// The guess 100 always misses: the secret is drawn below the largest number, 100.
const std::vector<std::pair<std::string, std::string>> kTraining = {
    {"Vasa volba je ", "1"}, {"Vasa volba je ", "3"}, {"Zadaj Tvoj tip: ", "100"},
    {"a/n: ", "n"},          {"Vasa volba je ", "4"},
};

struct ClientCase {
    const char* name;
    tcflag_t modes_off;    // the pty's local modes the client clears
    std::string line_end;  // what ends each line it sends
    bool game_echoes;      // the game writes the answers (once)
};

void PrintTo(const ClientCase& c, std::ostream* os) { *os << c.name; }

class LineClient : public LineClients, public ::testing::WithParamInterface<ClientCase> {};

TEST_P(LineClient, PlaysATrainingGameToItsEnd) {
    const ClientCase& c = GetParam();
    PtyOptions options;
    options.argv = {TIPUR_EXECUTABLE};
    options.extra_env = {"TERM=dumb", "TIPUR_SOUND=off"};
    options.clock_speed = 1000;  // the splash's three minutes in 0.18 s
    options.local_modes_off = c.modes_off;
    PtySession session(options);
    Answerer answerer(session);
    for (const auto& [prompt, line] : kTraining) ASSERT_TRUE(answerer.answer(prompt, line, c.line_end));
    const std::optional<ExitStatus> status = session.wait_for_exit(kTimeout);
    ASSERT_TRUE(status) << printable(session.output());
    EXPECT_TRUE(status->exited && status->code == 0) << status->describe() << printable(session.output());
    const termios before = session.modes_at_start();
    const termios after = session.modes_now();
    EXPECT_EQ(after.c_lflag, before.c_lflag) << "the terminal's modes were not given back";
    EXPECT_EQ(after.c_iflag, before.c_iflag) << "the terminal's modes were not given back";
    const std::string& said = session.output();
    EXPECT_TRUE(is_plain_text(said, "\r\n")) << printable(said);
    EXPECT_NE(said.find("Cislo ste neuhadli."), std::string::npos) << printable(said);
    EXPECT_TRUE(said.ends_with("(c) Vorkell. Dakujem za hru!\r\n")) << printable(said);
    for (const auto& [prompt, line] : kTraining) {
        const std::string answered = prompt + line + "\r\n";
        const std::size_t first = said.find(answered);
        if (c.game_echoes) {
            EXPECT_NE(first, std::string::npos)
                << "the answer was not echoed: " << answered << printable(said);
            EXPECT_EQ(said.find(prompt + line + line), std::string::npos)
                << "echoed twice: " << printable(said);
        } else {
            EXPECT_EQ(said.find(prompt + line), std::string::npos)
                << "the game echoed a key the client shows: " << printable(said);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Clients, LineClient,
                         ::testing::Values(
                             // Emacs's M-x shell: TERM=dumb, the pty's echo off, each line sent with a LF.
                             ClientCase{"EmacsShell", ECHO, "\n", false},
                             // A terminal with its echo on and lines ended by LF; pexpect's sendline.
                             ClientCase{"EchoOnWithLf", 0, "\n", true},
                             // expect's send "1\r" and send "1\n".
                             ClientCase{"ExpectSendCr", 0, "\r", true},
                             ClientCase{"ExpectSendLf", 0, "\n", true}, ClientCase{"CrLf", 0, "\r\n", true}),
                         [](const ::testing::TestParamInfo<ClientCase>& param_info) {
                             return param_info.param.name;
                         });

// The state of the process `pid` in /proc ('R', 'S', 'T' stopped, 'Z' ended); '?' when it is gone.
char state_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t after_name = line.rfind(')');
    return after_name != std::string::npos && after_name + 2 < line.size() ? line[after_name + 2] : '?';
}

bool stopped(pid_t pid) { return state_of(pid) == 'T'; }

// Stops the job with SIGTSTP, as a shell's Ctrl-Z or `kill -TSTP`, waits
// until it is stopped, then continues it, as `fg` does.
::testing::AssertionResult stop_and_continue(PtySession& session) {
    session.send_signal(SIGTSTP);
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    while (!stopped(session.pid())) {
        if (std::chrono::steady_clock::now() > deadline)
            return ::testing::AssertionFailure() << "never stopped";
        std::this_thread::sleep_for(2ms);
    }
    session.send_signal(SIGCONT);
    return ::testing::AssertionSuccess();
}

// Reads the terminal until its output holds `text` `times` times.
::testing::AssertionResult shows_times(PtySession& session, const std::string& text, int times) {
    const auto count = [&] {
        int n = 0;
        for (std::size_t at = session.output().find(text); at != std::string::npos;
             at = session.output().find(text, at + text.size()))
            ++n;
        return n;
    };
    if (session.wait_until([&](const VtermScreen&) { return count() >= times; }, kTimeout))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not " << times << " times: " << printable(text) << " in:\n"
                                         << printable(session.output());
}

// Resumed after a stop, the game says where it stands: at a pause the last
// line written again, at a prompt its line again, with what was typed.
TEST_F(LineClients, ResumedAfterAStopTheOpenLineIsWrittenAgain) {
    PtyOptions options;
    options.argv = {TIPUR_EXECUTABLE};
    options.extra_env = {"TERM=dumb"};
    options.clock_speed = 50;  // the splash's three minutes in 3.6 s
    options.as_job = true;
    PtySession session(options);
    ASSERT_TRUE(shows_times(session, "Vorkell Presents\r\n", 1));
    ASSERT_TRUE(stop_and_continue(session));
    ASSERT_TRUE(shows_times(session, "Vorkell Presents\r\nVorkell Presents\r\n", 1));
    ASSERT_TRUE(shows_times(session, "Vasa volba je ", 1));
    session.type("12");
    ASSERT_TRUE(shows_times(session, "Vasa volba je 12", 1));
    ASSERT_TRUE(stop_and_continue(session));
    ASSERT_TRUE(shows_times(session, "\r\nVasa volba je 12", 2));
    session.type(
        "\x7f\x7f"
        "4\r");
    const std::optional<ExitStatus> status = session.wait_for_exit(kTimeout);
    ASSERT_TRUE(status) << printable(session.output());
    EXPECT_TRUE(status->exited && status->code == 0) << status->describe() << printable(session.output());
    EXPECT_EQ(session.output().find("Vorkell Presents\r\nVorkell Presents\r\nVorkell Presents"),
              std::string::npos)
        << "said again more than once: " << printable(session.output());
}

// What the process `pid` is doing, from /proc: waiting for a key (in ppoll
// without a time limit), pausing (in ppoll with one), or anything else.
enum class Doing { Reading, Pausing, Other };

std::optional<Doing> doing(pid_t pid) {
    if (const char state = state_of(pid); state == 'Z' || state == '?') return std::nullopt;
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    if (!file) return std::nullopt;
    std::string number;
    std::string fds;
    std::string count;
    std::string timeout;
    file >> number >> fds >> count >> timeout;
    if (number != std::to_string(SYS_ppoll)) return Doing::Other;
    return std::stoull(timeout, nullptr, 16) == 0 ? Doing::Reading : Doing::Pausing;
}

// A script on pipes that knows nothing of the screens: whenever the game is
// blocked, it answers the next line if and only if the output stopped without
// a line feed. Through the splash, the credits' Enter, the computer's turn
// (whose prompt is the player's) and the signal, to the end.
TEST_F(LineClients, APipedScriptAnswersOnlyWhereTheOutputStopsWithoutALineFeed) {
    // The computer thinks for 0.6 s, the signal sounds for a second.
    std::vector<std::string> argv = {TIPUR_EXECUTABLE};
    std::vector<std::string> env =
        test_environment({"LD_PRELOAD=" + faketime_library(), "FAKETIME=+0 x200", "TIPUR_SOUND=off"});
    PipedProgram game(argv, env);
    Pipe& in = game.in;
    const Pipe& out = game.out;
    const pid_t pid = game.pid();
    ::fcntl(out.read_end, F_SETFL, O_NONBLOCK);
    const std::vector<std::string> answers = {"3", "", "1", "1", "5", "n", "4"};
    std::size_t answered = 0;
    std::string said;
    std::vector<std::string> faults;
    bool paused_at_the_computers_prompt = false;
    const auto drain = [&] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(out.read_end, buffer, sizeof buffer)) > 0;)
            said.append(buffer, static_cast<std::size_t>(n));
    };
    const auto give_up = std::chrono::steady_clock::now() + kTimeout;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < give_up) {
        const std::optional<Doing> now = doing(pid);
        if (!now) {
            ended = true;
            break;
        }
        if (*now == Doing::Other) {
            std::this_thread::sleep_for(1ms);
            drain();
            continue;
        }
        // Blocked: everything written before the wait is in the pipe.
        drain();
        if (*now == Doing::Pausing) {
            if (!said.empty() && !said.ends_with('\n'))
                faults.push_back("mid-line at a pause: " + printable(said));
            paused_at_the_computers_prompt =
                paused_at_the_computers_prompt || said.ends_with("POCITAC:\nZadaj Tvoj tip:\n");
            std::this_thread::sleep_for(1ms);
            continue;
        }
        if (said.ends_with('\n') || said.empty()) {
            faults.push_back("waits for a key after a line feed: " + printable(said));
            break;
        }
        if (answered == answers.size()) {
            faults.push_back("waits for more: " + printable(said));
            break;
        }
        const std::string line = answers[answered++] + "\n";
        ASSERT_TRUE(in.write(line));
        // Until the game has taken the line, it may still show as waiting.
        while (doing(pid) == Doing::Reading && std::chrono::steady_clock::now() < give_up) {
            pollfd p{out.read_end, POLLIN, 0};
            if (::poll(&p, 1, 1) > 0) break;
        }
    }
    in.close_write();
    const ExitStatus status = wait_for_child(pid);
    drain();
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
    EXPECT_EQ(status, exit_code(0)) << printable(said);
    EXPECT_EQ(answered, answers.size());
    EXPECT_TRUE(paused_at_the_computers_prompt) << printable(said);
    EXPECT_TRUE(said.ends_with("(c) Vorkell. Dakujem za hru!\n")) << printable(said);
}

}  // namespace
}  // namespace tipur::test_support
