// Seeded random runs of the real executable in a pseudo-terminal, as a job
// under a shell-like session leader: game-shaped and chaotic typing, resizes,
// stops followed at once by continues, pauses, and every way out. Each run must
// end with an allowed exit code (0, 106 or 255, never a signal), never hang,
// and leave the terminal's modes as it found them.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pty_session.hpp"

namespace tipur::test_support {
namespace {

using namespace std::chrono_literals;

// How long a run may take to end after its last action before it counts as
// hung: generous, for sanitizer builds on a busy machine; an end takes well
// under a second normally (a terminal that takes nothing: two).
constexpr auto kEndLimit = 30s;
// How long typed quitting keys are given before a Ctrl-C follows them.
constexpr auto kQuitLimit = 3s;

// How many steps a run takes at most, and the runs each test instance makes.
constexpr int kMaxSteps = 24;
constexpr int kRunsPerSeedGroup = 4;

// At 200 the splash's three minutes pass in 0.9 s.
constexpr int kClockSpeed = 200;

// Typed answers that move the game along its screens.
const std::vector<std::string> kGameShaped = {
    "1\r",   "2\r",   "3\r",    "1\r3\r", "1\r1\r", "1\r2\r", "n\r", "a\r",     "0\r",  "NMC\r",
    "NA1\r", "NA2\r", "Jano\r", "50\r",   "7\r",    "42\r",   "\r",  "65535\r", "-1\r", "$ff\r",
};

// ThreadSanitizer holds asynchronous signals back and hands them to the
// handlers in the order of their numbers: a stop and a continue sent close
// together reach the game as SIGCONT then SIGTSTP, an order the kernel never
// delivers them in (a SIGCONT discards a stop still pending), so the game
// rightly stops; and it can lose a signal that lands while it sets up a
// thread's signal state. Under it, the runs send no stops: the stop tests of
// the terminal platform, whose signals come synchronously, cover them there.
#if defined(__SANITIZE_THREAD__)
constexpr bool kSignalsReordered = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kSignalsReordered = true;
#else
constexpr bool kSignalsReordered = false;
#endif
#else
constexpr bool kSignalsReordered = false;
#endif

// The ways a run is ended, when it has not ended by itself.
enum class Finish { Quit, CtrlC, Sigint, Sigterm, Sighup, HangUp };

// One run's actions, written down for the failure message.
struct RunLog {
    std::ostringstream actions;
};

// Random bytes of every kind: control characters, escape sequences cut
// anywhere, UTF-8 (a CJK character among them) and bytes that are no UTF-8.
std::string chaotic_bytes(std::mt19937& random) {
    std::string out;
    const int pieces = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < pieces; ++i) {
        switch (random() % 5) {
            case 0: {
                const int n = 1 + static_cast<int>(random() % 32);
                for (int k = 0; k < n; ++k) {
                    char byte = static_cast<char>(random() % 256);
                    // Ctrl-C is a way out of its own, chosen at the end.
                    if (byte == 3) byte = 'c';
                    out.push_back(byte);
                }
                break;
            }
            case 1:
                out += "\x1b[";
                break;
            case 2:
                for (int k = 0, n = 1 + static_cast<int>(random() % 40); k < n; ++k) out += "\xe6\xbc\xa2";
                break;
            case 3:
                out += "\x1b[1;5A\x1bOP\x1b[[A\x1b";
                break;
            default:
                out += std::to_string(random() % 100000) + (random() % 2 ? "\r" : " ");
                break;
        }
    }
    return out;
}

// The kernel's view of a process that has not ended: its state (stopped,
// sleeping...), its pending and blocked signals; for failure messages.
std::string process_state(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    std::string out;
    while (std::getline(status, line)) {
        if (line.rfind("State:", 0) == 0 || line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0 ||
            line.rfind("SigBlk:", 0) == 0)
            out += line + "; ";
    }
    return out;
}

// Runs one seeded run and checks how it ended.
void run_one(unsigned seed) {
    std::mt19937 random(seed);
    RunLog log;
    PtyOptions options;
    options.argv = {TIPUR_EXECUTABLE};
    options.clock_speed = kClockSpeed;
    options.as_job = true;
    options.columns = static_cast<unsigned short>(random() % 3 == 0 ? 1 + random() % 300 : 80);
    options.rows = static_cast<unsigned short>(random() % 3 == 0 ? 1 + random() % 100 : 25);
    log.actions << "seed " << seed << ", " << options.columns << "x" << options.rows << ":";
    PtySession session(options);

    // Every run waits until the game has taken the terminal over (a signal
    // before that meets the default actions); game-shaped runs wait for the
    // main menu, chaotic ones type into the splash.
    const bool game_shaped = random() % 2 == 0;
    const char* first_screen = game_shaped ? "Vasa volba je" : "Vorkell Presents";
    ASSERT_TRUE(session.wait_until(
        [&](const VtermScreen& s) { return s.text().find(first_screen) != std::string::npos; }, kEndLimit))
        << log.actions.str() << " the game did not start";
    const int steps = static_cast<int>(random() % kMaxSteps);
    bool hung_up = false;
    for (int step = 0; step < steps; ++step) {
        const unsigned action = random() % 10;
        if (action < 4) {
            const std::string keys = game_shaped && action < 3 ? kGameShaped[random() % kGameShaped.size()]
                                                               : chaotic_bytes(random);
            log.actions << " type(" << keys.size() << ")";
            session.type(keys);
        } else if (action < 6) {
            const auto columns = static_cast<unsigned short>(1 + random() % 300);
            const auto rows = static_cast<unsigned short>(1 + random() % 100);
            log.actions << " resize " << columns << "x" << rows;
            session.resize(columns, rows);
        } else if (action < 7 && !kSignalsReordered) {
            // A stop and a continue about as close together as two signals go.
            log.actions << " stop+continue";
            session.send_signal(SIGTSTP);
            session.send_signal(SIGCONT);
        } else {
            const auto pause = std::chrono::milliseconds(random() % 60);
            log.actions << " pause " << pause.count() << "ms";
            session.wait_until([](const VtermScreen&) { return false; }, pause);
        }
    }

    const auto finish = static_cast<Finish>(random() % 6);
    switch (finish) {
        case Finish::Quit:
            // Back to the main menu as far as a game or the options let us, then quit.
            log.actions << " quit";
            session.type("\rn\r0\r4\r");
            break;
        case Finish::CtrlC:
            log.actions << " Ctrl-C";
            session.type("\x03");
            break;
        case Finish::Sigint:
            log.actions << " SIGINT";
            session.send_signal(SIGINT);
            break;
        case Finish::Sigterm:
            log.actions << " SIGTERM";
            session.send_signal(SIGTERM);
            break;
        case Finish::Sighup:
            log.actions << " SIGHUP";
            session.send_signal(SIGHUP);
            break;
        case Finish::HangUp:
            log.actions << " hang-up";
            session.hang_up();
            hung_up = true;
            break;
    }
    // Quitting may not get through (the keys may start something else), so
    // it is given a while before the break follows.
    std::optional<ExitStatus> status = session.wait_for_exit(finish == Finish::Quit ? kQuitLimit : kEndLimit);
    if (!status && finish == Finish::Quit) {
        // The keys may have landed where they start something else (a game
        // that asks again): the break ends whatever it is.
        log.actions << " Ctrl-C";
        session.type("\x03");
        status = session.wait_for_exit(kEndLimit);
    }
    SCOPED_TRACE(log.actions.str());
    ASSERT_TRUE(status.has_value()) << "the run did not end: " << process_state(session.pid());
    ASSERT_TRUE(status->exited) << status->describe();
    EXPECT_TRUE(status->code == 0 || status->code == 106 || status->code == 255) << status->describe();
    if (!hung_up) {
        const termios before = session.modes_at_start();
        const termios after = session.modes_now();
        EXPECT_TRUE(before.c_iflag == after.c_iflag && before.c_oflag == after.c_oflag &&
                    before.c_cflag == after.c_cflag && before.c_lflag == after.c_lflag &&
                    std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc) == 0)
            << "the terminal's modes were not given back";
    }
}

class RandomRun : public ::testing::TestWithParam<int> {
protected:
    // Skips the runs when libfaketime is missing: in real time the splash alone takes three minutes.
    void SetUp() override {
        if (faketime_library().empty()) GTEST_SKIP() << "libfaketime is missing (Debian package faketime)";
    }
};

TEST_P(RandomRun, EndsWithAnAllowedCodeWithoutHangingAndGivesTheTerminalBack) {
    for (int i = 0; i < kRunsPerSeedGroup; ++i)
        run_one(static_cast<unsigned>(GetParam() * kRunsPerSeedGroup + i));
}

// Eight groups of four seeded runs, so that ctest spreads them over its jobs.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomRun, ::testing::Range(0, 8));

// The game started as a job, once it waits at the main menu; nullptr if
// the menu does not come. In quick play: these runs only wait through the
// splash's pause, and quick play changes nothing but the pauses' length.
std::unique_ptr<PtySession> start_job_at_main_menu() {
    PtyOptions options;
    options.argv = {TIPUR_EXECUTABLE, "--quick"};
    options.clock_speed = kClockSpeed;
    options.as_job = true;
    auto session = std::make_unique<PtySession>(options);
    const bool at_menu = session->wait_until(
        [](const VtermScreen& s) { return s.text().find("Vasa volba je") != std::string::npos; }, kEndLimit);
    return at_menu ? std::move(session) : nullptr;
}

TEST(RandomRunJob, AHangUpThatTheLeaderForwardsEndsEveryRunAs255) {
    // The terminal closes while the game waits at the main menu; the session
    // leader forwards SIGHUP to the job, which lands while the game is on its
    // way out.
    if (faketime_library().empty()) GTEST_SKIP() << "libfaketime is missing (Debian package faketime)";
    for (int run = 0; run < 12; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::unique_ptr<PtySession> started = start_job_at_main_menu();
        ASSERT_NE(started, nullptr) << "the main menu did not come";
        PtySession& session = *started;
        session.hang_up();
        const std::optional<ExitStatus> status = session.wait_for_exit(kEndLimit);
        ASSERT_TRUE(status.has_value()) << "the run did not end";
        EXPECT_TRUE(status->exited && status->code == 255) << status->describe();
    }
}

TEST(RandomRunJob, AStopAndAContinueDuringAFloodOfInputNeverLeaveTheGameStopped) {
    // The game is busy with a flood of typed characters when a stop and a
    // continue arrive close together; it must go on and still answer a Ctrl-C.
    if (faketime_library().empty()) GTEST_SKIP() << "libfaketime is missing (Debian package faketime)";
    if (kSignalsReordered)
        GTEST_SKIP() << "ThreadSanitizer hands a stop and a continue over in the wrong order";
    for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::unique_ptr<PtySession> started = start_job_at_main_menu();
        ASSERT_NE(started, nullptr) << "the main menu did not come";
        PtySession& session = *started;
        std::string flood;
        for (int i = 0; i < 1300; ++i) flood += "\xe6\xbc\xa2";
        session.type(flood);
        session.send_signal(SIGTSTP);
        session.send_signal(SIGCONT);
        session.wait_until([](const VtermScreen&) { return false; }, 200ms);
        session.type("\x03");
        const std::optional<ExitStatus> status = session.wait_for_exit(kEndLimit);
        ASSERT_TRUE(status.has_value()) << "the game did not end: " << process_state(session.pid());
        EXPECT_TRUE(status->exited && status->code == 255) << status->describe();
        const termios before = session.modes_at_start();
        const termios after = session.modes_now();
        EXPECT_EQ(before.c_lflag, after.c_lflag) << "the terminal's modes were not given back";
    }
}

}  // namespace
}  // namespace tipur::test_support
