// The terminal platform on pseudo-terminals: raw mode and its restoring, what
// is read from the terminal, large writes, every reason a wait wakes, the
// signals, and every way the process ends.
#include "platform/terminal_platform.hpp"
#include "printable.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "platform/terminal_signals.hpp"

namespace tipur::platform {
namespace {

using test_support::ChildReport;
using test_support::ChildRun;
using test_support::ChildSession;
using test_support::exit_code;
using test_support::ExitStatus;
using test_support::killed_by;
using test_support::printable;
using test_support::run_in_child;
using test_support::run_program;
using test_support::start_child;
using test_support::test_environment;
using test_support::wait_for_child;

using namespace std::chrono_literals;

const std::string kRestore{signals::kRestoreBytes};
const std::string kResume{signals::kResumeBytes};

// Reads what is readable on `fd`, waiting up to `quiet_ms` for more after each
// piece, until `enough` holds or nothing more comes.
std::string read_from(int fd, int quiet_ms, const std::function<bool(const std::string&)>& enough = nullptr) {
    std::string got;
    for (;;) {
        if (enough && enough(got)) return got;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, quiet_ms) <= 0 || (p.revents & POLLIN) == 0) return got;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return got;
        got.append(buffer, static_cast<std::size_t>(n));
    }
}

// How many times `needle` occurs in `text`.
int count_of(const std::string& text, const std::string& needle) {
    int count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

// A pseudo-terminal: the test types into and reads from the master side, the
// platform runs on the slave side.
class Pty {
public:
    explicit Pty(unsigned short columns = 80, unsigned short rows = 25, const termios* modes = nullptr) {
        winsize size{};
        size.ws_col = columns;
        size.ws_row = rows;
        if (::openpty(&master_, &slave_, nullptr, modes, &size) != 0)
            throw std::runtime_error("openpty failed");
    }
    ~Pty() {
        close_master();
        if (slave_ >= 0) ::close(slave_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int master() const { return master_; }
    int slave() const { return slave_; }

    // Types bytes as the keyboard would.
    void type(std::string_view bytes) const {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Waits until the slave side has bytes to read, so that they are in the input queue.
    bool wait_readable() const {
        pollfd p{slave_, POLLIN, 0};
        return ::poll(&p, 1, 2000) == 1;
    }

    // What the platform sent, read until nothing more comes for a while.
    std::string output(int quiet_ms = 100) const { return read_from(master_, quiet_ms); }

    termios modes() const {
        termios t{};
        ::tcgetattr(slave_, &t);
        return t;
    }

    // The modes a new pty starts with, for a test to change before it opens its own.
    static termios default_modes() { return Pty().modes(); }

    void resize(unsigned short columns, unsigned short rows) const {
        winsize size{};
        size.ws_col = columns;
        size.ws_row = rows;
        ::ioctl(master_, TIOCSWINSZ, &size);
    }

    // Fills the terminal's output until not one more byte fits, as a terminal
    // that has stopped reading has it. The kernel moves written bytes into the
    // master's input queue on a worker of its own, making room again for a
    // while, so writing goes on until a round finds no room and the queue
    // unchanged. The descriptor is blocking again afterwards.
    void fill_output() const {
        const int flags = ::fcntl(slave_, F_GETFL);
        ::fcntl(slave_, F_SETFL, flags | O_NONBLOCK);
        const std::string chunk(4096, kFill);
        int queued = -1;
        for (int still = 0; still < 3;) {
            std::size_t written = 0;
            for (const std::size_t size : {chunk.size(), std::size_t{1}}) {
                for (ssize_t n; (n = ::write(slave_, chunk.data(), size)) > 0;)
                    written += static_cast<std::size_t>(n);
            }
            int now = 0;
            ::ioctl(master_, FIONREAD, &now);
            still = written == 0 && now == queued ? still + 1 : 0;
            queued = now;
            std::this_thread::sleep_for(10ms);
        }
        ::fcntl(slave_, F_SETFL, flags);
    }

    // The byte fill_output writes.
    static constexpr char kFill = 'x';

    // Hangs the terminal up, as a closed terminal window does.
    void close_master() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;
};

// True when two sets of modes agree in every flag and control character.
bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A tone generator that reports every call as one line on a pipe, so that
// calls made in a child process or a signal handler can be seen too.
class RecordingTone final : public sound::ToneGenerator {
public:
    explicit RecordingTone(int fd) : fd_(fd) {}
    void set_divisor(std::uint16_t divisor) override {
        const std::string line = "set " + std::to_string(divisor) + "\n";
        [[maybe_unused]] const ssize_t n = ::write(fd_, line.data(), line.size());
    }
    void emergency_silence() noexcept override {
        static constexpr char kLine[] = "emergency\n";
        [[maybe_unused]] const ssize_t n = ::write(fd_, kLine, sizeof kLine - 1);
    }

private:
    int fd_;
};

// A pipe that collects what a RecordingTone reports.
class ToneLog {
public:
    std::unique_ptr<sound::ToneGenerator> generator() const {
        return std::make_unique<RecordingTone>(pipe_.write_end);
    }

    // Everything reported so far.
    std::string calls() const { return read_from(pipe_.read_end, 0); }

private:
    test_support::Pipe pipe_{O_NONBLOCK};
};

// Opens the platform on the pty's slave side with a recording tone.
std::unique_ptr<TerminalPlatform> open_platform(const Pty& pty, const ToneLog& tones) {
    TerminalOpening opening = TerminalPlatform::open_on(pty.slave(), tones.generator());
    if (opening.platform == nullptr) ADD_FAILURE() << "the platform did not open: " << opening.error;
    return std::move(opening.platform);
}

// Runs `body`, which reports through its exit code, in a child process and
// gives how it ended; a body that returns ends the child with exit code 99.
ExitStatus ending_of(const std::function<void()>& body) {
    return run_in_child({.code_when_body_returns = 99}, [&](ChildReport&) { body(); }).status;
}

// Sends `signal_number` to this process from another thread after a short while,
// so that it arrives while the caller waits.
std::thread signal_soon(int signal_number) {
    return std::thread([signal_number] {
        std::this_thread::sleep_for(50ms);
        ::kill(::getpid(), signal_number);
    });
}

// ---------------------------------------------------------------- raw mode

TEST(TerminalModes, RawModeSetsEveryFlagOfTheRunKeepsTheRestAndGivesAllBack) {
    // The user's interrupt character and whether output turns CR into LF vary
    // by row; the rest starts from the opposite of every raw-mode choice, so
    // that each one shows.
    struct StartCase {
        const char* name;
        cc_t interrupt;
        bool cr_as_lf;  // OCRNL
    };
    const std::vector<StartCase> starts = {
        {"interrupt Ctrl-G, CR sent as LF", 0x07, true},
        {"interrupt disabled", _POSIX_VDISABLE, false},
        {"interrupt Ctrl-C already, CR sent as LF", 0x03, true},
    };
    for (const StartCase& s : starts) {
        SCOPED_TRACE(s.name);
        termios start = Pty::default_modes();
        start.c_lflag |= ICANON | ECHO | IEXTEN;
        start.c_lflag &= ~static_cast<tcflag_t>(ISIG | NOFLSH);
        start.c_iflag |= IXON | ICRNL | INLCR | IGNCR | ISTRIP;
        if (s.cr_as_lf) {
            start.c_oflag |= OCRNL;
        } else {
            start.c_oflag &= ~static_cast<tcflag_t>(OCRNL);
        }
        start.c_cc[VQUIT] = 0x1c;
        start.c_cc[VSUSP] = 0x1a;
        start.c_cc[VMIN] = 4;
        start.c_cc[VTIME] = 5;
        start.c_cc[VINTR] = s.interrupt;
        start.c_cc[VERASE] = 0x08;
        Pty pty(80, 25, &start);
        const termios before = pty.modes();
        ASSERT_EQ(before.c_cc[VINTR], s.interrupt);
        ASSERT_EQ((before.c_oflag & OCRNL) != 0, s.cr_as_lf);
        ToneLog tones;
        auto platform = open_platform(pty, tones);
        ASSERT_NE(platform, nullptr);
        const termios raw = pty.modes();

        struct FlagCase {
            const char* name;
            tcflag_t termios::*field;
            tcflag_t mask;
            bool on;
        };
        const std::vector<FlagCase> flags = {
            {"ICANON", &termios::c_lflag, ICANON, false}, {"ECHO", &termios::c_lflag, ECHO, false},
            {"IEXTEN", &termios::c_lflag, IEXTEN, false}, {"ISIG", &termios::c_lflag, ISIG, true},
            {"NOFLSH", &termios::c_lflag, NOFLSH, true},  {"IXON", &termios::c_iflag, IXON, false},
            {"ICRNL", &termios::c_iflag, ICRNL, false},   {"INLCR", &termios::c_iflag, INLCR, false},
            {"IGNCR", &termios::c_iflag, IGNCR, false},   {"ISTRIP", &termios::c_iflag, ISTRIP, false},
            {"OCRNL", &termios::c_oflag, OCRNL, false},
        };
        for (const FlagCase& c : flags) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ((raw.*c.field & c.mask) != 0, c.on);
        }

        struct CharCase {
            const char* name;
            int index;
            cc_t value;
        };
        const std::vector<CharCase> chars = {
            {"VQUIT disabled", VQUIT, _POSIX_VDISABLE},
            {"VSUSP disabled", VSUSP, _POSIX_VDISABLE},
            {"VMIN", VMIN, 1},
            {"VTIME", VTIME, 0},
            {"VINTR is Ctrl-C", VINTR, 0x03},
            {"VERASE kept", VERASE, 0x08},
        };
        for (const CharCase& c : chars) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(raw.c_cc[c.index], c.value);
        }

        // The rest of output processing, the line settings and the rest of
        // the input flags stay as they were.
        EXPECT_EQ(raw.c_oflag & ~static_cast<tcflag_t>(OCRNL),
                  before.c_oflag & ~static_cast<tcflag_t>(OCRNL));
        EXPECT_EQ(raw.c_cflag, before.c_cflag);
        const tcflag_t changed_input = IXON | ICRNL | INLCR | IGNCR | ISTRIP;
        EXPECT_EQ(raw.c_iflag & ~changed_input, before.c_iflag & ~changed_input);

        // Closing gives back every mode, the interrupt character and OCRNL too.
        platform.reset();
        EXPECT_TRUE(same_modes(pty.modes(), before));
    }
}

TEST(TerminalModes, ClosingGivesBackTheModesAndTheLookOfTheTerminal) {
    Pty pty;
    const termios before = pty.modes();
    ToneLog tones;
    auto platform = open_platform(pty, tones);
    ASSERT_NE(platform, nullptr);
    EXPECT_FALSE(same_modes(pty.modes(), before));
    platform->set_tone(2000);
    platform.reset();
    EXPECT_TRUE(same_modes(pty.modes(), before));
    EXPECT_EQ(printable(pty.output()), printable(kRestore));
    EXPECT_EQ(tones.calls(), "set 2000\nset 0\n");
}

TEST(TerminalModes, EveryKeyArrivesAsTheBytesTyped) {
    struct KeyCase {
        const char* name;
        std::string bytes;
    };
    const std::vector<KeyCase> cases = {
        {"Ctrl-Z (no suspend)", "\x1a"},
        {"Ctrl-\\ (no quit)", "\x1c"},
        {"Ctrl-S (no flow control)", "\x13"},
        {"Ctrl-Q (no flow control)", "\x11"},
        {"Ctrl-V (no literal next)", "\x16"},
        {"Ctrl-O (no discard)", "\x0f"},
        {"Ctrl-D (no end of file)", "\x04"},
        {"Ctrl-U (no line kill)", "\x15"},
        {"Enter stays CR", "\r"},
        {"Ctrl-J stays LF", "\n"},
        {"erase 127", "\x7f"},
        {"Ctrl-H", "\x08"},
        {"NUL (the disabled character)", std::string(1, '\0')},
        {"UTF-8 keeps bit 7", "\xc3\xa9"},
        {"an escape sequence", "\x1b[A"},
    };
    Pty pty;
    ToneLog tones;
    auto platform = open_platform(pty, tones);
    ASSERT_NE(platform, nullptr);
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        pty.type(c.bytes);
        std::string got;
        while (got.size() < c.bytes.size()) {
            if (platform->read_input(got, platform->now() + 2s) != Wake::Input) break;
        }
        EXPECT_EQ(printable(got), printable(c.bytes));
    }
    EXPECT_FALSE(platform->take_break());
}

// ---------------------------------------------------------------- what the terminal tells

TEST(TerminalInfo, SizeComesFromTheTerminalWith80By25ForNoneAndAtMost255) {
    // The screen's size is capped, since positions are 8-bit; the size now,
    // which a repaint is clipped to, is the terminal's own.
    struct SizeCase {
        unsigned short columns, rows;
        int screen_columns, screen_rows;
        int current_columns, current_rows;
    };
    const std::vector<SizeCase> cases = {
        {80, 25, 80, 25, 80, 25},         {132, 43, 132, 43, 132, 43},    {40, 25, 40, 25, 40, 25},
        {0, 0, 80, 25, 80, 25},           {100, 0, 100, 25, 100, 25},     {0, 50, 80, 50, 80, 50},
        {255, 255, 255, 255, 255, 255},   {256, 40, 255, 40, 256, 40},    {90, 256, 90, 255, 90, 256},
        {1000, 600, 255, 255, 1000, 600}, {65535, 0, 255, 25, 65535, 25},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        Pty pty(c.columns, c.rows);
        ToneLog tones;
        auto platform = open_platform(pty, tones);
        ASSERT_NE(platform, nullptr);
        const TerminalInfo info = platform->terminal_info();
        EXPECT_EQ(info.columns, c.screen_columns);
        EXPECT_EQ(info.rows, c.screen_rows);
        EXPECT_EQ(platform->current_size(), std::make_pair(c.current_columns, c.current_rows));
    }
}

TEST(TerminalInfo, CurrentSizeFollowsAResizeButTheStartSizeStays) {
    Pty pty(80, 25);
    ToneLog tones;
    auto platform = open_platform(pty, tones);
    ASSERT_NE(platform, nullptr);
    pty.resize(100, 40);
    EXPECT_EQ(platform->current_size(), std::make_pair(100, 40));
    EXPECT_EQ(platform->terminal_info().columns, 80);
    EXPECT_EQ(platform->terminal_info().rows, 25);
}

TEST(TerminalInfo, EraseByteIsTheTerminalsEraseCharacter) {
    struct EraseCase {
        const char* name;
        cc_t verase;
        std::uint8_t expected;
    };
    const std::vector<EraseCase> cases = {
        {"DEL", 127, 127}, {"Ctrl-H", 8, 8}, {"disabled", _POSIX_VDISABLE, 127}, {"Ctrl-W", 0x17, 0x17}};
    for (const EraseCase& c : cases) {
        SCOPED_TRACE(c.name);
        termios modes = Pty::default_modes();
        modes.c_cc[VERASE] = c.verase;
        Pty pty(80, 25, &modes);
        ToneLog tones;
        auto platform = open_platform(pty, tones);
        ASSERT_NE(platform, nullptr);
        EXPECT_EQ(platform->terminal_info().erase_byte, c.expected);
    }
}

// Sets (or with nullptr removes) environment variables for one scope, and the
// character-type locale back to what it was.
class EnvironmentScope {
public:
    EnvironmentScope(std::initializer_list<std::pair<const char*, const char*>> values) {
        const char* locale = std::setlocale(LC_CTYPE, nullptr);
        locale_ = locale != nullptr ? locale : "C";
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
            if (value != nullptr) {
                ::setenv(name, value, 1);
            } else {
                ::unsetenv(name);
            }
        }
    }
    ~EnvironmentScope() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        std::setlocale(LC_CTYPE, locale_.c_str());
    }
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

private:
    std::string locale_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(TerminalInfo, ColoursAndCharacterSetComeFromTheEnvironment) {
    struct EnvironmentCase {
        const char* name;
        const char* term;
        const char* no_color;
        const char* lc_all;
        ColourMode colour;
        bool utf8;
    };
    const std::vector<EnvironmentCase> cases = {
        {"xterm in UTF-8", "xterm-256color", nullptr, "C.UTF-8", ColourMode::Ansi, true},
        {"Linux console", "linux", nullptr, "C.UTF-8", ColourMode::LinuxConsole, true},
        {"NO_COLOR beats the Linux console", "linux", "1", "C.UTF-8", ColourMode::None, true},
        {"empty NO_COLOR is no request", "xterm", "", "C.UTF-8", ColourMode::Ansi, true},
        {"no TERM at all", nullptr, nullptr, "C.UTF-8", ColourMode::Ansi, true},
        {"a name merely containing linux", "linux-16color", nullptr, "C.UTF-8", ColourMode::Ansi, true},
        {"C locale is not UTF-8", "xterm", nullptr, "C", ColourMode::Ansi, false},
        {"POSIX locale is not UTF-8", "xterm", "yes", "POSIX", ColourMode::None, false},
    };
    for (const EnvironmentCase& c : cases) {
        SCOPED_TRACE(c.name);
        EnvironmentScope environment{{"TERM", c.term}, {"NO_COLOR", c.no_color}, {"LC_ALL", c.lc_all}};
        Pty pty;
        ToneLog tones;
        auto platform = open_platform(pty, tones);
        ASSERT_NE(platform, nullptr);
        const TerminalInfo info = platform->terminal_info();
        EXPECT_EQ(info.colour, c.colour);
        EXPECT_EQ(info.utf8, c.utf8);
    }
}

// ---------------------------------------------------------------- opening

TEST(TerminalOpen, RefusesWhatIsNotATerminalAndASecondPlatform) {
    const test_support::Pipe pipe;
    TerminalOpening on_pipe = TerminalPlatform::open_on(pipe.read_end, nullptr);
    EXPECT_EQ(on_pipe.platform, nullptr);
    EXPECT_NE(on_pipe.error.find("needs a terminal"), std::string::npos) << on_pipe.error;

    Pty first_pty, second_pty;
    ToneLog tones;
    auto first = open_platform(first_pty, tones);
    ASSERT_NE(first, nullptr);
    const termios second_before = second_pty.modes();
    TerminalOpening second = TerminalPlatform::open_on(second_pty.slave(), tones.generator());
    EXPECT_EQ(second.platform, nullptr);
    EXPECT_FALSE(second.error.empty());
    EXPECT_TRUE(same_modes(second_pty.modes(), second_before));
    // The first one still has its signals.
    ::raise(SIGINT);
    EXPECT_TRUE(first->take_break());
}

// ---------------------------------------------------------------- output

TEST(TerminalWrite, LargeFramesArriveWholeAndInOrder) {
    struct WriteCase {
        const char* name;
        std::size_t size;
        bool non_blocking;
    };
    const std::vector<WriteCase> cases = {
        {"one byte", 1, false},
        {"a full 80x25 frame", 80 * 25 * 12, false},
        {"a megabyte", 1 << 20, false},
        {"a megabyte on a non-blocking descriptor", 1 << 20, true},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        ToneLog tones;
        if (c.non_blocking) ::fcntl(pty.slave(), F_SETFL, ::fcntl(pty.slave(), F_GETFL) | O_NONBLOCK);
        auto platform = open_platform(pty, tones);
        ASSERT_NE(platform, nullptr);
        std::string frame(c.size, ' ');
        // Every byte value but LF, which output processing would turn into CR LF.
        for (std::size_t i = 0; i < frame.size(); ++i) {
            frame[i] = static_cast<char>(i % 251 == '\n' ? 'x' : i % 251);
        }
        std::string received;
        std::thread reader([&] {
            received =
                read_from(pty.master(), 2000, [&](const std::string& got) { return got.size() >= c.size; });
        });
        platform->write_terminal(frame);
        reader.join();
        EXPECT_EQ(received.size(), frame.size());
        EXPECT_TRUE(received == frame) << "the bytes arrived changed or out of order";
    }
}

TEST(TerminalWrite, AGoneTerminalEndsTheProgramAs255) {
    ToneLog tones;
    const ExitStatus ending = ending_of([&] {
        Pty pty;
        auto opening = TerminalPlatform::open_on(pty.slave(), tones.generator());
        if (opening.platform == nullptr) ::_exit(98);
        pty.close_master();
        opening.platform->write_terminal("frame");
    });
    EXPECT_EQ(ending, exit_code(255));
    EXPECT_EQ(tones.calls(), "set 0\n");
}

TEST(TerminalEnd, AHangUpDuringAPauseEndsTheProgramAs255) {
    ToneLog tones;
    const ExitStatus ending = ending_of([&] {
        Pty pty;
        auto opening = TerminalPlatform::open_on(pty.slave(), tones.generator());
        if (opening.platform == nullptr) ::_exit(98);
        pty.close_master();
        opening.platform->sleep_until(opening.platform->now() + 60s);
    });
    EXPECT_EQ(ending, exit_code(255));
    EXPECT_EQ(tones.calls(), "set 0\n");
}

// ---------------------------------------------------------------- waiting for keys

class TerminalRead : public ::testing::Test {
protected:
    void SetUp() override {
        platform_ = open_platform(pty_, tones_);
        ASSERT_NE(platform_, nullptr);
    }

    Pty pty_;
    ToneLog tones_;
    std::unique_ptr<TerminalPlatform> platform_;
};

TEST_F(TerminalRead, InputIsAppendedToWhatTheCallerHas) {
    pty_.type("ab");
    std::string out = "x";
    while (out.size() < 3) ASSERT_EQ(platform_->read_input(out, platform_->now() + 2s), Wake::Input);
    EXPECT_EQ(out, "xab");
}

TEST_F(TerminalRead, ADeadlineEndsTheWaitNeverEarly) {
    std::string out;
    const Instant deadline = platform_->now() + 30ms;
    EXPECT_EQ(platform_->read_input(out, deadline), Wake::Deadline);
    EXPECT_GE(platform_->now(), deadline);
    EXPECT_EQ(out, "");
}

TEST_F(TerminalRead, BytesAlreadyThereAreTakenEvenPastTheDeadline) {
    pty_.type("[A");
    ASSERT_TRUE(pty_.wait_readable());
    std::string out;
    EXPECT_EQ(platform_->read_input(out, platform_->now() - 1ms), Wake::Input);
    EXPECT_EQ(out, "[A");
}

TEST_F(TerminalRead, TheBreakComesBeforeBytesAndStaysUntilTaken) {
    pty_.type("42\r");
    ASSERT_TRUE(pty_.wait_readable());
    ::raise(SIGINT);
    std::string out;
    EXPECT_EQ(platform_->read_input(out, kNoDeadline), Wake::Break);
    EXPECT_EQ(platform_->read_input(out, kNoDeadline), Wake::Break);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(platform_->take_break());
    EXPECT_FALSE(platform_->take_break());
    // The break leaves the queue to the console, which empties it itself.
    EXPECT_EQ(platform_->read_input(out, platform_->now() + 2s), Wake::Input);
    EXPECT_EQ(out, "42\r");
}

TEST_F(TerminalRead, AResizeIsReportedOnce) {
    ::raise(SIGWINCH);
    std::string out;
    EXPECT_EQ(platform_->read_input(out, platform_->now() + 1s), Wake::Resized);
    EXPECT_EQ(platform_->read_input(out, platform_->now() + 20ms), Wake::Deadline);
}

TEST_F(TerminalRead, AContinueTakesTheTerminalAgain) {
    // Someone else used the terminal meanwhile and left it in its own modes.
    termios cooked = pty_.modes();
    cooked.c_lflag |= ICANON | ECHO;
    ::tcsetattr(pty_.slave(), TCSANOW, &cooked);
    (void)pty_.output(20);
    ::raise(SIGCONT);
    std::string out;
    EXPECT_EQ(platform_->read_input(out, platform_->now() + 1s), Wake::Resumed);
    EXPECT_EQ(pty_.modes().c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(printable(pty_.output()), printable(kResume));
}

TEST_F(TerminalRead, AHangUpIsTheEndOfInputEveryTime) {
    std::thread closer([this] {
        std::this_thread::sleep_for(50ms);
        pty_.close_master();
    });
    std::string out;
    EXPECT_EQ(platform_->read_input(out, platform_->now() + 10s), Wake::EndOfInput);
    closer.join();
    EXPECT_EQ(platform_->read_input(out, kNoDeadline), Wake::EndOfInput);
    EXPECT_EQ(out, "");
}

TEST_F(TerminalRead, DiscardingEmptiesTheQueue) {
    pty_.type("typed ahead");
    ASSERT_TRUE(pty_.wait_readable());
    platform_->discard_input();
    std::string out;
    EXPECT_EQ(platform_->read_input(out, platform_->now() + 50ms), Wake::Deadline);
    pty_.type("z");
    EXPECT_EQ(platform_->read_input(out, platform_->now() + 2s), Wake::Input);
    EXPECT_EQ(out, "z");
}

TEST_F(TerminalRead, ToneCallsReachTheGenerator) {
    platform_->set_tone(1193);
    platform_->set_tone(0);
    platform_->set_tone(65535);
    EXPECT_EQ(tones_.calls(), "set 1193\nset 0\nset 65535\n");
}

// ---------------------------------------------------------------- sleeping

// A one-shot kernel timer that sends this process a signal at a given time
// on the monotonic clock. The kernel raises the signal at that time however
// busy the machine is, where a thread that sleeps and then sends it may wake
// too late.
class SignalTimer {
public:
    SignalTimer(int signal_number, Instant at) {
        sigevent event{};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = signal_number;
        if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0)
            throw std::runtime_error("timer_create failed");
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(at);
        itimerspec when{};
        when.it_value.tv_sec = static_cast<time_t>(seconds.count());
        when.it_value.tv_nsec = static_cast<long>((at - seconds).count());
        if (::timer_settime(timer_, TIMER_ABSTIME, &when, nullptr) != 0) {
            ::timer_delete(timer_);
            throw std::runtime_error("timer_settime failed");
        }
    }
    ~SignalTimer() { ::timer_delete(timer_); }
    SignalTimer(const SignalTimer&) = delete;
    SignalTimer& operator=(const SignalTimer&) = delete;

private:
    timer_t timer_{};
};

TEST_F(TerminalRead, KeysTypedDuringASleepWaitInTheQueue) {
    pty_.type("7\r");
    EXPECT_EQ(platform_->sleep_until(platform_->now() + 50ms), Wake::Deadline);
    std::string out;
    while (out.size() < 2) ASSERT_EQ(platform_->read_input(out, platform_->now() + 2s), Wake::Input);
    EXPECT_EQ(out, "7\r");
}

// ---------------------------------------------------------------- the time of day

TEST(TerminalClock, TimeOfDayIsTheLocalTimeToHundredths) {
    struct ZoneCase {
        const char* zone;
        int offset_hours;
    };
    const std::vector<ZoneCase> cases = {{"UTC0", 0}, {"XXX-3", 3}, {"YYY+5", -5}};
    for (const ZoneCase& c : cases) {
        SCOPED_TRACE(c.zone);
        EnvironmentScope environment{{"TZ", c.zone}};
        Pty pty;
        ToneLog tones;
        auto platform = open_platform(pty, tones);
        ASSERT_NE(platform, nullptr);
        // Hundredths of a second since midnight in that zone, before and after the reading.
        const auto hundredths_now = [&] {
            timespec ts{};
            ::clock_gettime(CLOCK_REALTIME, &ts);
            const long long local = (ts.tv_sec + c.offset_hours * 3600LL) % 86400;
            return local * 100 + ts.tv_nsec / 10'000'000;
        };
        const long long before = hundredths_now();
        const TimeOfDay t = platform->time_of_day();
        const long long after = hundredths_now();
        if (after < before) continue;  // midnight passed in between
        const long long read = ((t.hour * 60LL + t.minute) * 60 + t.second) * 100 + t.hundredths;
        EXPECT_GE(read, before);
        EXPECT_LE(read, after);
        EXPECT_LT(t.hundredths, 100);
    }
    ::tzset();
}

// ---------------------------------------------------------------- the ways out

// What the terminal and the tone showed after a child ran the platform on it.
struct AfterChild {
    ExitStatus ending;
    bool modes_restored;
    std::string output;
    std::string tone_calls;
};

// How the terminal takes the child's output.
enum class Stall {
    None,     // it reads everything at once
    Full,     // it reads nothing, and its buffer is full before the child starts
    Stopped,  // its output is suspended (TCOOFF, as XOFF does)
};

// Runs `body` in a child with a platform on a pty (the tone set to 1000
// first) and looks at what the child left behind.
AfterChild run_platform_child(const std::function<void(TerminalPlatform&, int slave)>& body,
                              const termios* modes = nullptr, Stall stall = Stall::None) {
    Pty pty(80, 25, modes);
    ToneLog tones;
    const termios before = pty.modes();
    if (stall == Stall::Full) pty.fill_output();
    if (stall == Stall::Stopped) ::tcflow(pty.slave(), TCOOFF);
    const ExitStatus ending = ending_of([&] {
        auto opening = TerminalPlatform::open_on(pty.slave(), tones.generator());
        if (opening.platform == nullptr) ::_exit(98);
        opening.platform->set_tone(1000);
        body(*opening.platform, pty.slave());
    });
    const bool modes_restored = same_modes(pty.modes(), before);
    if (stall == Stall::Stopped) ::tcflow(pty.slave(), TCOON);
    return AfterChild{ending, modes_restored, pty.output(), tones.calls()};
}

// The name of a wake, for a child's report.
std::string name_of(Wake wake) {
    switch (wake) {
        case Wake::Input:
            return "input";
        case Wake::Deadline:
            return "deadline";
        case Wake::Break:
            return "break";
        case Wake::Resized:
            return "resized";
        case Wake::EndOfInput:
            return "end of input";
        case Wake::Resumed:
            return "resumed";
        case Wake::TranscriptSwitched:
            return "transcript switched";
        case Wake::ReadAgain:
            return "read again";
    }
    return "?";
}

// Each signal the platform takes over does its one thing to a wait for keys
// and to a sleep, sent by the kernel 50 ms into the wait: the break cuts a
// wait for keys short, a resize and a resume are reported by either wait (a
// sleep then goes on to its deadline: no signal shortens it), and an end
// ends the run as 255 at once, the terminal given back.
TEST(TerminalSignals, EachSignalDoesItsOneThingToEveryWait) {
    struct SignalCase {
        const char* name;
        int signal_number;
        bool in_sleep;          // sleep_until for 500 ms, else read_input for 10 s
        const char* wakes;      // what the waits reported, nullptr: the run ended as 255
        bool break_taken;       // take_break afterwards
        std::string sent = "";  // what the terminal was sent before the end's restoring bytes
    };
    const SignalCase cases[] = {
        {"SIGINT during a key wait is the break", SIGINT, false, "break", true},
        {"SIGWINCH during a key wait is a resize", SIGWINCH, false, "resized", false},
        {"SIGCONT during a key wait is a resume", SIGCONT, false, "resumed", false, kResume},
        {"SIGINT during a sleep waits for its end", SIGINT, true, "deadline on time", true},
        {"SIGWINCH during a sleep is a resize, then the sleep goes on", SIGWINCH, true,
         "resized, deadline on time", false},
        {"SIGCONT during a sleep is a resume, then the sleep goes on", SIGCONT, true,
         "resumed, deadline on time", false, kResume},
        {"SIGTERM during a key wait ends the run", SIGTERM, false, nullptr, false},
        {"SIGHUP during a key wait ends the run", SIGHUP, false, nullptr, false},
        {"SIGTERM during a 60 s pause ends the run", SIGTERM, true, nullptr, false},
        {"SIGHUP during a 60 s pause ends the run", SIGHUP, true, nullptr, false},
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::Pipe report;
        const AfterChild after = run_platform_child([&](TerminalPlatform& platform, int) {
            // The platform's clock is the monotonic one, so its instants are the timer's.
            const Instant start = platform.now();
            const Instant deadline = start + (c.wakes == nullptr ? 60s : c.in_sleep ? 500ms : 10s);
            const SignalTimer timer(c.signal_number, start + 50ms);
            std::string out;
            std::string wakes;
            for (Wake wake = Wake::Input; wakes.empty() || (c.in_sleep && wake != Wake::Deadline);) {
                wake = c.in_sleep ? platform.sleep_until(deadline) : platform.read_input(out, deadline);
                wakes += (wakes.empty() ? "" : ", ") + name_of(wake);
                if (wake == Wake::Deadline && platform.now() >= deadline) wakes += " on time";
            }
            wakes += std::string(" | break ") + (platform.take_break() ? "taken" : "none");
            if (!report.write(wakes)) ::_exit(97);
            platform.exit_process(0, {});
        });
        report.close_write();
        EXPECT_EQ(after.ending, exit_code(c.wakes == nullptr ? 255 : 0));
        EXPECT_TRUE(after.modes_restored);
        // A resume sounds again the tone that the stop silenced.
        EXPECT_EQ(after.tone_calls,
                  c.signal_number == SIGCONT ? "set 1000\nset 1000\nset 0\n" : "set 1000\nset 0\n");
        EXPECT_EQ(printable(after.output), printable(c.sent + kRestore));
        if (c.wakes != nullptr) {
            EXPECT_EQ(read_from(report.read_end, 0),
                      std::string(c.wakes) + " | break " + (c.break_taken ? "taken" : "none"));
        }
    }
}

TEST(TerminalEnd, ExitGivesTheTerminalBackThenWritesTheMessage) {
    struct ExitCase {
        int code;
        std::string message;
    };
    const std::vector<ExitCase> cases = {{0, ""}, {106, "Runtime error 106 at 0000:0010.\r\n"}, {255, ""}};
    // Output processing off in the user's modes, so the message arrives byte for byte.
    termios modes = Pty::default_modes();
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    for (const ExitCase& c : cases) {
        SCOPED_TRACE("exit code " + std::to_string(c.code));
        const AfterChild after = run_platform_child(
            [&](TerminalPlatform& platform, int slave) {
                platform.write_terminal("frame");
                // Standard output is the terminal too, as usual.
                ::dup2(slave, STDOUT_FILENO);
                platform.exit_process(c.code, c.message);
            },
            &modes);
        EXPECT_EQ(after.ending, exit_code(c.code & 0xFF));
        EXPECT_TRUE(after.modes_restored);
        EXPECT_EQ(after.tone_calls, "set 1000\nset 0\n");
        EXPECT_EQ(printable(after.output), printable("frame" + kRestore + c.message));
    }
}

TEST(TerminalEnd, ATerminalThatTakesNothingCannotHoldAnEndUp) {
    // The terminal cannot take the restoring bytes: the end gives up on them
    // after a while, drops the stuck output and still gives the modes back.
    struct StallCase {
        const char* name;
        Stall stall;
        std::function<void(TerminalPlatform&, int slave)> body;
        ExitStatus ending;
        std::string tone_calls;
        std::string output;  // what the terminal shows after the fill
    };
    const std::string message = "Runtime error 106 at 0000:0010.\r\n";
    // A frame that waits for the terminal, and a signal that comes meanwhile.
    const auto frame_then = [](int signal_number) {
        return [signal_number](TerminalPlatform& platform, int) {
            signal_soon(signal_number).detach();
            platform.write_terminal(std::string(1 << 20, 'f'));
        };
    };
    const std::vector<StallCase> cases = {
        {"SIGTERM while a frame waits for a full terminal", Stall::Full, frame_then(SIGTERM), exit_code(255),
         "set 1000\nset 0\n", ""},
        {"SIGQUIT while a frame waits for a full terminal", Stall::Full, frame_then(SIGQUIT),
         killed_by(SIGQUIT), "set 1000\nemergency\n", ""},
        // The break ends the run as 255 like the other ends; its "^C" could
        // not reach the terminal anyway.
        {"Ctrl-C while a frame waits for a full terminal", Stall::Full, frame_then(SIGINT), exit_code(255),
         "set 1000\nset 0\n", ""},
        {"Ctrl-C pending when a frame meets a full terminal", Stall::Full,
         [](TerminalPlatform& platform, int) {
             ::raise(SIGINT);
             platform.write_terminal(std::string(1 << 20, 'f'));
         },
         exit_code(255), "set 1000\nset 0\n", ""},
        {"the break's last frame on a full terminal", Stall::Full,
         [](TerminalPlatform& platform, int) {
             ::raise(SIGINT);
             if (!platform.take_break()) ::_exit(97);
             platform.write_terminal(std::string(1 << 20, 'f'));
         },
         exit_code(255), "set 1000\nset 0\n", ""},
        {"SIGHUP during a pause on a stopped terminal", Stall::Stopped,
         [](TerminalPlatform& platform, int) {
             signal_soon(SIGHUP).detach();
             platform.sleep_until(platform.now() + 60s);
         },
         exit_code(255), "set 1000\nset 0\n", ""},
        // Dropping the stuck output makes room for the message (whose LF
        // the terminal's output processing sends as CR LF).
        {"the failure message after a full terminal", Stall::Full,
         [&](TerminalPlatform& platform, int slave) {
             ::dup2(slave, STDOUT_FILENO);
             platform.exit_process(106, message);
         },
         exit_code(106), "set 1000\nset 0\n", "Runtime error 106 at 0000:0010.\r\r\n"},
    };
    for (const StallCase& c : cases) {
        SCOPED_TRACE(c.name);
        const AfterChild after = run_platform_child(c.body, nullptr, c.stall);
        EXPECT_EQ(after.ending, c.ending);
        EXPECT_TRUE(after.modes_restored);
        EXPECT_EQ(after.tone_calls, c.tone_calls);
        // No restoring bytes got through: the terminal really took nothing.
        const std::size_t fill = std::min(after.output.find_first_not_of(Pty::kFill), after.output.size());
        EXPECT_EQ(printable(after.output.substr(fill)), printable(c.output));
    }
}

// Fills a pipe until not one more byte fits, leaving it blocking.
void fill_pipe(int write_end) {
    const int flags = ::fcntl(write_end, F_GETFL);
    ::fcntl(write_end, F_SETFL, flags | O_NONBLOCK);
    const std::string chunk(4096, 'p');
    for (const std::size_t size : {chunk.size(), std::size_t{1}}) {
        while (::write(write_end, chunk.data(), size) > 0) {
        }
    }
    ::fcntl(write_end, F_SETFL, flags);
}

TEST(TerminalEnd, NoSignalArrivingOnTheWayOutChangesTheExitCode) {
    // The way out is held up for a while by a standard output that takes
    // nothing (a pipe nobody reads), and a signal lands meanwhile, as a
    // SIGHUP that a session leader forwards after a hang-up does: the end
    // already chosen stands.
    const std::vector<int> signals_on_the_way_out = {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGTSTP, SIGWINCH};
    for (const int signal_number : signals_on_the_way_out) {
        SCOPED_TRACE(strsignal(signal_number));
        // Nobody reads it: the test holds its read end and never reads.
        const test_support::Pipe unread;
        const AfterChild after = run_platform_child([&](TerminalPlatform& platform, int) {
            fill_pipe(unread.write_end);
            ::dup2(unread.write_end, STDOUT_FILENO);
            // The kernel sends it while the message waits for room, which the
            // way out gives up on after a second.
            const SignalTimer timer(signal_number, platform.now() + 200ms);
            platform.exit_process(106, "Runtime error 106 at 0000:0010.\r\n");
        });
        EXPECT_EQ(after.ending, exit_code(106));
        EXPECT_TRUE(after.modes_restored);
        EXPECT_EQ(printable(after.output), printable(kRestore));
        EXPECT_EQ(after.tone_calls, "set 1000\nset 0\n");
    }
}

// Never set: it only hides from the compiler that the recursion below never ends.
volatile bool g_stop_recursing = false;

// Overflows the stack, one large frame at a time.
int recurse_forever(int depth) {
    if (g_stop_recursing) return 0;
    volatile char frame[4096];
    frame[depth % sizeof frame] = static_cast<char>(depth);
    return recurse_forever(depth + 1) + frame[(depth + 1) % sizeof frame];
}

TEST(TerminalEnd, FatalSignalsRestoreTheTerminalAndDieOfTheSignal) {
    struct FatalCase {
        const char* name;
        int signal_number;
        std::function<void()> cause;
    };
    const std::vector<FatalCase> cases = {
        {"SIGQUIT sent by another process", SIGQUIT, [] { ::kill(::getpid(), SIGQUIT); }},
        {"SIGSEGV", SIGSEGV, [] { ::raise(SIGSEGV); }},
        {"SIGBUS", SIGBUS, [] { ::raise(SIGBUS); }},
        {"SIGFPE", SIGFPE, [] { ::raise(SIGFPE); }},
        {"SIGILL", SIGILL, [] { ::raise(SIGILL); }},
        {"abort", SIGABRT, [] { std::abort(); }},
        {"a stack overflow", SIGSEGV, [] { recurse_forever(0); }},
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const AfterChild after = run_platform_child([&](TerminalPlatform&, int) { c.cause(); });
        EXPECT_EQ(after.ending, killed_by(c.signal_number));
        EXPECT_TRUE(after.modes_restored);
        EXPECT_EQ(printable(after.output), printable(kRestore));
        EXPECT_EQ(after.tone_calls, "set 1000\nemergency\n");
    }
}

TEST(TerminalEnd, AnUncaughtExceptionRestoresTheTerminalOnce) {
    const AfterChild after = run_platform_child([](TerminalPlatform&, int slave) {
        // Standard error is the terminal, as usual: what is said about the
        // exception must come after the terminal is given back.
        ::dup2(slave, STDERR_FILENO);
        std::thread([] { throw std::runtime_error("nobody catches this"); }).join();
    });
    EXPECT_EQ(after.ending, killed_by(SIGABRT));
    EXPECT_TRUE(after.modes_restored);
    EXPECT_EQ(after.output.rfind(kRestore, 0), 0u) << printable(after.output);
    EXPECT_EQ(count_of(after.output, kRestore), 1) << printable(after.output);
    EXPECT_NE(after.output.find("nobody catches this"), std::string::npos) << printable(after.output);
    EXPECT_NE(after.tone_calls.find("emergency\n"), std::string::npos) << after.tone_calls;
}

TEST(TerminalStop, AStopGivesTheTerminalBackAndAContinueTakesItAgain) {
    Pty pty;
    ToneLog tones;
    const termios before = pty.modes();
    const pid_t child = start_child({}, [&] {
        // A process group of its own, whose parent is in another group of the
        // same session: a stop is not ignored there.
        ::setpgid(0, 0);
        auto opening = TerminalPlatform::open_on(pty.slave(), tones.generator());
        if (opening.platform == nullptr) ::_exit(98);
        TerminalPlatform& platform = *opening.platform;
        platform.set_tone(1000);
        ::raise(SIGTSTP);
        std::string out;
        const Wake wake = platform.read_input(out, platform.now() + 10s);
        termios now{};
        ::tcgetattr(pty.slave(), &now);
        const bool raw_again = (now.c_lflag & (ICANON | ECHO)) == 0;
        platform.exit_process(wake != Wake::Resumed ? 1 : raw_again ? 0 : 2, {});
    });
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the child did not stop";
    EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
    EXPECT_TRUE(same_modes(pty.modes(), before)) << "the terminal stayed raw while stopped";
    EXPECT_EQ(printable(pty.output()), printable(kRestore));
    EXPECT_EQ(tones.calls(), "set 1000\nset 0\n");

    ::kill(child, SIGCONT);
    EXPECT_EQ(wait_for_child(child), exit_code(0)) << "1: no resume after the continue, 2: not raw again";
    EXPECT_EQ(printable(pty.output()), printable(kResume + kRestore));
    EXPECT_EQ(tones.calls(), "set 1000\nset 0\n");
}

// How a job run under a shell-like session leader ended: its exit code, and
// how many times it stopped (each stop continued by the leader, as `fg` would).
struct JobEnding {
    ExitStatus ending;
    int stops = 0;
};

// Runs `body` as a job on `pty` under a shell-like leader (lead_job): a stop
// is then a real stop, and the leader continues every stop after a short
// while. The job reports through its exit code.
JobEnding run_as_job(const Pty& pty, const std::function<void()>& body) {
    test_support::Pipe report;
    const pid_t leader = start_child({}, [&] {
        report.close_read();
        test_support::lead_job({.terminal = pty.slave(), .continue_stops = true}, report.write_end, body);
    });
    report.close_write();
    const ExitStatus leader_ending = wait_for_child(leader);
    pid_t job = -1;
    test_support::JobEnd end;
    const bool reported = ::read(report.read_end, &job, sizeof job) == static_cast<ssize_t>(sizeof job) &&
                          ::read(report.read_end, &end, sizeof end) == static_cast<ssize_t>(sizeof end);
    if (!reported || leader_ending != exit_code(0)) return JobEnding{leader_ending, -1};
    return JobEnding{test_support::exit_status_of(end.status_word), end.stops};
}

TEST(TerminalStop, AContinueThatComesBeforeTheGameStopsItselfCancelsTheStop) {
    // The game is busy when the signals come: both handlers have run before
    // the main flow looks at the flags. The job reports 0 when its next wait
    // was a resume and the terminal is raw.
    struct StopCase {
        const char* name;
        std::vector<int> signals_while_busy;
        int stops;
    };
    const std::vector<StopCase> cases = {
        {"a stop alone stops the game", {SIGTSTP}, 1},
        {"a stop then a continue: no stop", {SIGTSTP, SIGCONT}, 0},
        {"a stop, a continue, a stop: one stop", {SIGTSTP, SIGCONT, SIGTSTP}, 1},
        {"a continue then a stop: one stop", {SIGCONT, SIGTSTP}, 1},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        ToneLog tones;
        const termios before = pty.modes();
        const JobEnding job = run_as_job(pty, [&] {
            auto opening = TerminalPlatform::open_on(pty.slave(), tones.generator());
            if (opening.platform == nullptr) ::_exit(98);
            TerminalPlatform& platform = *opening.platform;
            for (const int signal_number : c.signals_while_busy) ::kill(::getpid(), signal_number);
            std::string out;
            const Wake wake = platform.read_input(out, platform.now() + 10s);
            termios now{};
            ::tcgetattr(pty.slave(), &now);
            const bool raw = (now.c_lflag & (ICANON | ECHO)) == 0;
            platform.exit_process(wake != Wake::Resumed ? 1 : raw ? 0 : 2, {});
        });
        EXPECT_EQ(job.ending, exit_code(0)) << "1: no resume, 2: not raw after the wait";
        EXPECT_EQ(job.stops, c.stops);
        EXPECT_TRUE(same_modes(pty.modes(), before));
    }
}

// ---------------------------------------------------------------- the controlling terminal

// A child on a pseudo-terminal of its own, as a terminal window starts a
// program: the pty is its controlling terminal and its standard streams.
struct PtyChild {
    pid_t pid = -1;
    int report = -1;  // what the child tells, line by line
};

// Starts `body` in such a child on `pty`; `body` writes its report to the
// descriptor it gets.
PtyChild start_pty_child(const Pty& pty, const std::function<void(int report)>& body) {
    test_support::Pipe report;
    PtyChild child;
    child.pid = start_child(
        {.session = ChildSession::Terminal, .terminal = pty.slave(), .code_when_body_returns = 99}, [&] {
            report.close_read();
            body(report.write_end);
        });
    child.report = report.take_read_end();
    return child;
}

// Writes one report line.
void report_line(int fd, const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
}

// Reads the report up to and including the line that starts with `prefix`.
std::string read_report_until(int fd, const std::string& prefix) {
    return read_from(fd, 5000, [&](const std::string& got) {
        const auto at = got.find(prefix);
        return at != std::string::npos && got.find('\n', at) != std::string::npos;
    });
}

TEST(TerminalControlling, CtrlCTypedAtTheTerminalIsTheBreakWhateverTheUserMapped) {
    // Ctrl-G and Ctrl-C typed at once: Ctrl-C is the break and Ctrl-G a key,
    // whatever interrupt character the user had.
    struct InterruptCase {
        const char* name;
        cc_t interrupt;
    };
    const std::vector<InterruptCase> cases = {
        {"interrupt Ctrl-C", 0x03}, {"interrupt Ctrl-G", 0x07}, {"interrupt disabled", _POSIX_VDISABLE}};
    for (const InterruptCase& c : cases) {
        SCOPED_TRACE(c.name);
        termios modes = Pty::default_modes();
        modes.c_cc[VINTR] = c.interrupt;
        const Pty pty(100, 30, &modes);
        PtyChild child = start_pty_child(pty, [](int report) {
            auto opening = TerminalPlatform::open_for_standard_streams();
            if (opening.platform == nullptr) ::_exit(98);
            TerminalPlatform& platform = *opening.platform;
            // ThreadSanitizer's runtime sets up a thread's signal state on
            // first need and drops a signal that lands meanwhile: a signal
            // raised here, and taken, sets it up before the Ctrl-C can come.
            std::string out;
            ::raise(SIGWINCH);
            if (platform.read_input(out, platform.now() + 3s) != Wake::Resized) ::_exit(97);
            report_line(report, "ready");
            Wake wake = Wake::Input;
            while (wake == Wake::Input) wake = platform.read_input(out, platform.now() + 3s);
            const bool taken = platform.take_break();
            // The Ctrl-G was in the queue before the Ctrl-C raised the
            // signal: if the break came first, the key is still there.
            if (out.empty()) platform.read_input(out, platform.now() + 3s);
            report_line(report, "wake " + std::to_string(static_cast<int>(wake)) + " break " +
                                    std::to_string(taken) + " bytes " + printable(out));
            platform.exit_process(0, {});
        });
        ASSERT_NE(read_report_until(child.report, "ready").find("ready"), std::string::npos);
        ASSERT_EQ(::write(pty.master(), "\x07\x03", 2), 2);
        const std::string report = read_report_until(child.report, "wake");
        EXPECT_NE(
            report.find("wake " + std::to_string(static_cast<int>(Wake::Break)) + " break 1 bytes \\x07\n"),
            std::string::npos)
            << report;
        EXPECT_EQ(wait_for_child(child.pid), exit_code(0));
        ::close(child.report);
    }
}

// The modes of a terminal as one line, to compare before and after.
std::string modes_line(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return "none";
    // Appended piece by piece: GCC 12's Release build warns (falsely) of an
    // overflow in `" " + std::to_string(...)`.
    std::string line;
    const auto add = [&line](unsigned long value) {
        if (!line.empty()) line += ' ';
        line += std::to_string(value);
    };
    for (const tcflag_t flags : {t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag}) add(flags);
    for (const cc_t c : t.c_cc) add(c);
    return line;
}

// Standard input a file (or a pipe) while the controlling terminal is there:
// plain mode, the keys from the file, the terminal's modes as they were.
TEST(TerminalControlling, WithStandardInputAFileTheKeysComeFromItAndTheTerminalIsLeftAlone) {
    const Pty pty(100, 30);
    PtyChild child = start_pty_child(pty, [](int report) {
        const int null_fd = ::open("/dev/null", O_RDONLY);
        ::dup2(null_fd, STDIN_FILENO);
        const std::string before = modes_line(STDOUT_FILENO);
        auto opening = TerminalPlatform::open_for_standard_streams();
        if (opening.platform == nullptr) {
            report_line(report, "error " + opening.error);
            ::_exit(98);
        }
        const TerminalInfo info = opening.platform->terminal_info();
        std::string out;
        const Wake wake = opening.platform->read_input(out, kNoDeadline);
        report_line(report, "size " + std::to_string(info.columns) + "x" + std::to_string(info.rows) +
                                " full " + std::to_string(info.full_screen) + " echo " +
                                std::to_string(static_cast<int>(info.transcript_echo)) + " wake " +
                                std::to_string(static_cast<int>(wake)) + " same modes " +
                                std::to_string(modes_line(STDOUT_FILENO) == before));
        opening.platform->exit_process(0, {});
    });
    const std::string report = read_report_until(child.report, "size");
    EXPECT_NE(report.find("size 80x25 full 0 echo " +
                          std::to_string(static_cast<int>(TranscriptEcho::WhenEntered)) + " wake " +
                          std::to_string(static_cast<int>(Wake::EndOfInput)) + " same modes 1\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(wait_for_child(child.pid), exit_code(0));
    // Nothing at all was sent to the terminal.
    EXPECT_EQ(read_from(pty.master(), 100), "");
    ::close(child.report);
}

// Without any terminal (a new session, the standard streams pipes) the
// platform opens all the same, in plain mode.
TEST(TerminalControlling, WithoutATerminalPlainModeOpensOnTheStandardStreams) {
    const test_support::Pipe keys;
    test_support::Pipe text;
    const test_support::ChildRun run = test_support::run_in_child({}, [&](ChildReport& report) {
        ::setsid();
        ::dup2(keys.read_end, STDIN_FILENO);
        ::dup2(text.write_end, STDOUT_FILENO);
        auto opening = TerminalPlatform::open_for_standard_streams({.sound = false});
        report["error"] = opening.error;
        if (opening.platform == nullptr) return;
        const TerminalInfo info = opening.platform->terminal_info();
        report["full_screen"] = std::to_string(info.full_screen);
        report["transcript"] = std::to_string(opening.platform->transcript_wanted());
        opening.platform->write_transcript("Vorkell Presents\n", std::array{LineLanguage::English});
    });
    text.close_write();
    EXPECT_EQ(run.status, exit_code(0));
    EXPECT_EQ(run["error"], "");
    EXPECT_EQ(run["full_screen"], "0");
    EXPECT_EQ(run["transcript"], "1");
    // The transcript reached standard output (the console sends plain mode no screen bytes:
    // TranscriptOfTheGame.PlainModeDrawsNoScreen...).
    EXPECT_EQ(read_from(text.read_end, 100), "Vorkell Presents\n");
}

}  // namespace
}  // namespace tipur::platform
