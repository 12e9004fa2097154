/*
 * Runs a program on a pseudo-terminal and lets a test act as the person in front of it. The
 * constructor sets up the terminal and starts the program, either directly or as a job under a
 * leader process that reports through a pipe. From then on output moves only when the test waits:
 * both wait functions pump the master through read_some, which keeps the raw bytes and feeds the
 * same bytes to the emulated screen. The end of output has to be seen before an exit status is
 * asked for, and the destructor kills what still runs.
 */
#include "pty_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace tipur::test_support {
namespace {

using Clock = std::chrono::steady_clock;

// Where Debian puts libfaketime, for the architectures we build on.
constexpr const char* kFaketimeCandidates[] = {
    "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1",
    "/usr/lib/aarch64-linux-gnu/faketime/libfaketimeMT.so.1",
    "/usr/lib/i386-linux-gnu/faketime/libfaketimeMT.so.1",
    "/usr/lib/faketime/libfaketimeMT.so.1",
    "/usr/local/lib/faketime/libfaketimeMT.so.1",
};

// The milliseconds left until `deadline`, at least 0, for poll.
int ms_until(Clock::time_point deadline) {
    // Rounded up, so that 0.4 ms left gives 1 and not 0; rounding down would make the callers'
    // loops spin through the last fraction of a millisecond.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Reads exactly `size` bytes from `fd` before `deadline`; false if they did not come.
bool read_exactly(int fd, void* into, std::size_t size, Clock::time_point deadline) {
    auto* out = static_cast<char*>(into);
    while (size > 0) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, ms_until(deadline));
        // The timeout is worked out anew on each turn, so interruptions by signals do not push the
        // deadline back.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = ::read(fd, out, size);
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 means the writing side has closed, so the missing bytes can no longer come.
        if (n <= 0) return false;
        out += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string faketime_library() {
    // A path set in the environment is final: if it cannot be read the result is empty and the
    // candidates are not tried. A variable set to nothing counts as unset.
    if (const char* chosen = std::getenv("TIPUR_FAKETIME_LIB"); chosen != nullptr && chosen[0] != '\0')
        return ::access(chosen, R_OK) == 0 ? chosen : "";
    for (const char* path : kFaketimeCandidates)
        if (::access(path, R_OK) == 0) return path;
    return "";
}

PtySession::PtySession(const PtyOptions& options) : screen_(options.columns, options.rows) {
    if (options.argv.empty()) throw std::runtime_error("PtySession: no program given");
    std::vector<std::string> extra;
    if (options.clock_speed > 0) {
        const std::string library = faketime_library();
        if (library.empty()) throw std::runtime_error("PtySession: libfaketime is not installed");
        extra.push_back("LD_PRELOAD=" + library);
        extra.push_back("FAKETIME=+0 x" + std::to_string(options.clock_speed));
    }
    extra.insert(extra.end(), options.extra_env.begin(), options.extra_env.end());
    std::vector<std::string> env = test_environment(extra);
    std::vector<std::string> argv = options.argv;
    // The argument and environment arrays are built before the child starts, which leaves the
    // child only the exec.
    std::vector<char*> argv_c = c_strings(argv);
    std::vector<char*> env_c = c_strings(env);

    winsize size{};
    size.ws_col = options.columns;
    size.ws_row = options.rows;
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0)
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    // Cleared before the program starts, so that it finds these modes already off; modes_at_start_
    // is read afterwards and includes the change.
    if (options.local_modes_off != 0) {
        termios modes{};
        ::tcgetattr(slave, &modes);
        modes.c_lflag &= ~options.local_modes_off;
        ::tcsetattr(slave, TCSANOW, &modes);
    }
    ::tcgetattr(master_, &modes_at_start_);

    if (options.as_job) {
        try {
            Pipe report;
            leader_ = start_child({.default_signals = true, .quiet = false}, [&] {
                report.close_read();
                // Only the test may hold the master: its close is the hang-up.
                ::close(master_);
                lead_job({.terminal = slave, .terminal_as_streams = true}, report.write_end,
                         [&] { exec_prepared(argv_c, env_c); });
            });
            report_ = report.take_read_end();
        } catch (...) {
            ::close(slave);
            ::close(master_);
            throw;
        }
        ::close(slave);
        // The pipe carries two messages in a fixed order: first the program's pid, read here, and
        // at its end a JobEnd, which wait_for_exit reads.
        if (!read_exactly(report_, &pid_, sizeof pid_, Clock::now() + std::chrono::seconds(10))) {
            ::kill(leader_, SIGKILL);
            throw std::runtime_error("PtySession: the job did not start");
        }
        return;
    }
    try {
        pid_ = start_child(
            {.session = ChildSession::Terminal, .terminal = slave, .default_signals = true, .quiet = false},
            [&] { exec_prepared(argv_c, env_c); });
    } catch (...) {
        ::close(slave);
        ::close(master_);
        // No destructor runs for an object whose constructor throws, so both ends of the terminal
        // are closed by hand before this.
        throw;
    }
    // Only the program holds the slave side, so that the master reports the
    // end of output once the program is gone.
    ::close(slave);
}

PtySession::~PtySession() {
    if (pid_ > 0) forget_faketime_names(pid_);
    if (leader_ > 0) {
        // Once a status is known the pid may already belong to another process, so it is no longer
        // signalled. Only the leader is waited for, because the job is not this process's own
        // child.
        if (!status_ && pid_ > 0) ::kill(pid_, SIGKILL);
        ::kill(leader_, SIGKILL);
        int raw = 0;
        while (::waitpid(leader_, &raw, 0) < 0 && errno == EINTR) {
        }
        ::close(report_);
        if (master_ >= 0) ::close(master_);
        return;
    }
    // A stored status means the child has been reaped, and neither kill nor waitpid may use its
    // number again.
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        int raw = 0;
        while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
        }
    }
    if (master_ >= 0) ::close(master_);
}

termios PtySession::modes_now() const {
    // On a Linux pseudo-terminal the master reports the slave's modes, which
    // stay as the program left them while the master is open.
    termios modes{};
    ::tcgetattr(master_, &modes);
    return modes;
}

void PtySession::type(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("write to the terminal: ") + std::strerror(errno));
        }
        // The terminal may take only part of the bytes: if 4 of 10 are accepted, the next turn
        // writes the other 6.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void PtySession::send_signal(int signal) const { ::kill(pid_, signal); }

// The kernel tells the foreground program of the new size with SIGWINCH; the emulated screen
// changes along with it so that the redraw lands on a grid of the same size.
void PtySession::resize(unsigned short columns, unsigned short rows) {
    if (master_ < 0) return;
    winsize size{};
    size.ws_col = columns;
    size.ws_row = rows;
    ::ioctl(master_, TIOCSWINSZ, &size);
    screen_.resize(columns, rows);
}

// Closing the master is what the program sees as a hang-up. Output not yet read is lost, and
// marking it closed lets wait_for_exit go straight to the status.
void PtySession::hang_up() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    output_closed_ = true;
}

// True means that waiting further makes sense, even if nothing came before the deadline; callers
// therefore check the time themselves.
bool PtySession::read_some(Clock::time_point deadline) {
    if (output_closed_) return false;
    pollfd p{master_, POLLIN, 0};
    const int ready = ::poll(&p, 1, ms_until(deadline));
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return true;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
        const std::string_view got(buffer, static_cast<std::size_t>(n));
        output_.append(got);
        screen_.feed(got);
        return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    // EIO: every slave descriptor is closed, so the program has ended.
    output_closed_ = true;
    return false;
}

bool PtySession::wait_until(const std::function<bool(const VtermScreen&)>& done,
                            std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Tested before any read, so a screen that already fits succeeds at once, even with a
        // timeout of 0.
        if (done(screen_)) return true;
        if (Clock::now() >= deadline) return false;
        if (!read_some(deadline)) return done(screen_);
    }
}

std::optional<ExitStatus> PtySession::wait_for_exit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // Output is drained during the wait, since a program blocked on a full terminal buffer could
    // never exit.
    while (Clock::now() < deadline && read_some(deadline)) {
    }
    if (!output_closed_) return std::nullopt;
    // The status can be collected only once, so later calls answer from the stored one.
    if (status_) return status_;
    if (leader_ > 0) {
        JobEnd end;
        if (!read_exactly(report_, &end, sizeof end, deadline)) return std::nullopt;
        status_ = exit_status_of(end.status_word);
        return status_;
    }
    status_ = reap(pid_, deadline);
    return status_;
}

}  // namespace tipur::test_support
