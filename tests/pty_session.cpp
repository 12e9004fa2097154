#include "pty_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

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

// An ExitStatus from a waitpid status word.
ExitStatus decode_status(int raw) {
    ExitStatus status;
    if (WIFEXITED(raw)) {
        status.exited = true;
        status.code = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        status.signal = WTERMSIG(raw);
    }
    return status;
}

// The milliseconds left until `deadline`, at least 0, for poll.
int ms_until(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Reaps `pid` if it has ended, waiting until `deadline` at most.
std::optional<ExitStatus> reap(pid_t pid, Clock::time_point deadline) {
    for (;;) {
        int raw = 0;
        const pid_t got = ::waitpid(pid, &raw, WNOHANG);
        if (got == pid) return decode_status(raw);
        if (got < 0 && errno != EINTR) return std::nullopt;
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Pointers into `strings` ending in nullptr, as execve takes them; made before
// fork so that the child allocates nothing.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// The environment of every child: fixed, so that the user's NO_COLOR, LC_ALL
// or TERM cannot change what the tests see, and the terminals' entries come
// from the tests' own database; sound goes nowhere.
std::vector<std::string> base_environment() {
    std::vector<std::string> env = {
        "PATH=/usr/local/bin:/usr/bin:/bin",
        "TERM=xterm-256color",
        "TERMINFO=" TIPUR_TEST_TERMINFO,
        "LANG=C.UTF-8",
        "SDL_AUDIODRIVER=dummy",
    };
    for (auto& setting : sanitizer_environment()) env.push_back(std::move(setting));
    return env;
}

// In the child after fork: signal dispositions and mask as a fresh login
// shell would give them, whatever the test runner set.
void reset_signals_in_child() {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD})
        ::sigaction(sig, &default_action, nullptr);
}

// Set by the job leader's SIGHUP handler.
volatile sig_atomic_t g_leader_hung_up = 0;

// The job leader's SIGHUP handler: the terminal hung up.
void leader_on_hangup(int) { g_leader_hung_up = 1; }

// In the leader, after fork: becomes the session leader and controlling
// process of `slave`, starts the program as the terminal's foreground job,
// reports its pid and, once it has ended, its status word on `report_fd`;
// forwards a hang-up to the job as bash does. Only async-signal-safe calls.
[[noreturn]] void lead_job(int slave, int report_fd, char** argv, char** env) {
    if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0) ::_exit(126);
    struct sigaction hangup {};
    hangup.sa_handler = leader_on_hangup;
    sigemptyset(&hangup.sa_mask);
    ::sigaction(SIGHUP, &hangup, nullptr);
    const pid_t job = ::fork();
    if (job < 0) ::_exit(126);
    if (job == 0) {
        reset_signals_in_child();
        ::setpgid(0, 0);
        // A background group may take the terminal only with SIGTTOU blocked.
        sigset_t ttou;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        ::sigprocmask(SIG_BLOCK, &ttou, nullptr);
        ::tcsetpgrp(slave, ::getpid());
        ::sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(slave, fd);
        if (slave > STDERR_FILENO) ::close(slave);
        ::close(report_fd);
        ::execve(argv[0], argv, env);
        ::_exit(127);
    }
    ::setpgid(job, job);
    // Only the job holds the terminal open, so that the master reports the
    // end of output once the job is gone; the session keeps it as its
    // controlling terminal all the same.
    ::close(slave);
    if (::write(report_fd, &job, sizeof job) != static_cast<ssize_t>(sizeof job)) ::_exit(126);
    for (;;) {
        int raw = 0;
        const pid_t got = ::waitpid(job, &raw, 0);
        if (got == job) {
            [[maybe_unused]] const ssize_t n = ::write(report_fd, &raw, sizeof raw);
            ::_exit(0);
        }
        if (got < 0 && errno != EINTR) ::_exit(125);
        if (g_leader_hung_up != 0) {
            g_leader_hung_up = 0;
            ::kill(-job, SIGHUP);
            ::kill(-job, SIGCONT);
        }
    }
}

// Reads exactly `size` bytes from `fd` before `deadline`; false if they did not come.
bool read_exactly(int fd, void* into, std::size_t size, Clock::time_point deadline) {
    auto* out = static_cast<char*>(into);
    while (size > 0) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, ms_until(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = ::read(fd, out, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string ExitStatus::describe() const {
    if (exited) return "exit code " + std::to_string(code);
    const char* name = ::sigabbrev_np(signal);
    return "killed by signal " + std::to_string(signal) + " (" + (name != nullptr ? name : "?") + ")";
}

std::string faketime_library() {
    if (const char* chosen = std::getenv("TIPUR_FAKETIME_LIB"); chosen != nullptr && chosen[0] != '\0')
        return ::access(chosen, R_OK) == 0 ? chosen : "";
    for (const char* path : kFaketimeCandidates)
        if (::access(path, R_OK) == 0) return path;
    return "";
}

std::vector<std::string> sanitizer_environment() {
    // A preloaded library comes before the sanitizer runtime, which ASan
    // refuses by default; the program ends by _exit, so leak checking would
    // only report what the process never got to free.
    std::string asan = "verify_asan_link_order=0:detect_leaks=0";
    if (const char* outer = std::getenv("ASAN_OPTIONS"); outer != nullptr && outer[0] != '\0')
        asan = std::string(outer) + ":" + asan;
    std::vector<std::string> env = {"ASAN_OPTIONS=" + asan};
    if (const char* ubsan = std::getenv("UBSAN_OPTIONS"); ubsan != nullptr)
        env.push_back(std::string("UBSAN_OPTIONS=") + ubsan);
    return env;
}

PtySession::PtySession(const PtyOptions& options) : screen_(options.columns, options.rows) {
    if (options.argv.empty()) throw std::runtime_error("PtySession: no program given");
    std::vector<std::string> env = base_environment();
    if (options.clock_speed > 0) {
        const std::string library = faketime_library();
        if (library.empty()) throw std::runtime_error("PtySession: libfaketime is not installed");
        env.push_back("LD_PRELOAD=" + library);
        env.push_back("FAKETIME=+0 x" + std::to_string(options.clock_speed));
    }
    for (const auto& setting : options.extra_env) {
        // A setting of the test replaces the fixed one of the same name: getenv finds the first.
        const std::string name = setting.substr(0, setting.find('=') + 1);
        std::erase_if(env, [&](const std::string& fixed) { return fixed.starts_with(name); });
        env.push_back(setting);
    }
    std::vector<std::string> argv = options.argv;
    std::vector<char*> argv_c = c_strings(argv);
    std::vector<char*> env_c = c_strings(env);

    winsize size{};
    size.ws_col = options.columns;
    size.ws_row = options.rows;
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0)
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::tcgetattr(master_, &modes_at_start_);

    if (options.as_job) {
        int report_fds[2];
        if (::pipe2(report_fds, O_CLOEXEC) != 0) {
            const int error = errno;
            ::close(slave);
            ::close(master_);
            throw std::runtime_error(std::string("pipe: ") + std::strerror(error));
        }
        leader_ = ::fork();
        if (leader_ == 0) {
            reset_signals_in_child();
            ::close(report_fds[0]);
            // Only the test may hold the master: its close is the hang-up.
            ::close(master_);
            lead_job(slave, report_fds[1], argv_c.data(), env_c.data());
        }
        ::close(report_fds[1]);
        ::close(slave);
        report_ = report_fds[0];
        if (leader_ < 0 ||
            !read_exactly(report_, &pid_, sizeof pid_, Clock::now() + std::chrono::seconds(10))) {
            if (leader_ > 0) ::kill(leader_, SIGKILL);
            throw std::runtime_error("PtySession: the job did not start");
        }
        return;
    }
    pid_ = ::fork();
    if (pid_ < 0) {
        const int error = errno;
        ::close(slave);
        ::close(master_);
        throw std::runtime_error(std::string("fork: ") + std::strerror(error));
    }
    if (pid_ == 0) {
        reset_signals_in_child();
        if (::login_tty(slave) != 0) ::_exit(126);
        ::execve(argv_c[0], argv_c.data(), env_c.data());
        ::_exit(127);
    }
    // Only the program holds the slave side, so that the master reports the
    // end of output once the program is gone.
    ::close(slave);
}

PtySession::~PtySession() {
    if (leader_ > 0) {
        if (!status_ && pid_ > 0) ::kill(pid_, SIGKILL);
        ::kill(leader_, SIGKILL);
        int raw = 0;
        while (::waitpid(leader_, &raw, 0) < 0 && errno == EINTR) {
        }
        ::close(report_);
        if (master_ >= 0) ::close(master_);
        return;
    }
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
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void PtySession::send_signal(int signal) const { ::kill(pid_, signal); }

void PtySession::resize(unsigned short columns, unsigned short rows) {
    if (master_ < 0) return;
    winsize size{};
    size.ws_col = columns;
    size.ws_row = rows;
    ::ioctl(master_, TIOCSWINSZ, &size);
    screen_.resize(columns, rows);
}

void PtySession::hang_up() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    output_closed_ = true;
}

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
        if (done(screen_)) return true;
        if (Clock::now() >= deadline) return false;
        if (!read_some(deadline)) return done(screen_);
    }
}

std::optional<ExitStatus> PtySession::wait_for_exit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline && read_some(deadline)) {
    }
    if (!output_closed_) return std::nullopt;
    if (status_) return status_;
    if (leader_ > 0) {
        int raw = 0;
        if (!read_exactly(report_, &raw, sizeof raw, deadline)) return std::nullopt;
        status_ = decode_status(raw);
        return status_;
    }
    status_ = reap(pid_, deadline);
    return status_;
}

std::optional<DetachedRun> run_without_terminal(const std::vector<std::string>& argv,
                                                std::chrono::milliseconds timeout) {
    if (argv.empty()) throw std::runtime_error("run_without_terminal: no program given");
    std::vector<std::string> env = base_environment();
    std::vector<std::string> args = argv;
    std::vector<char*> argv_c = c_strings(args);
    std::vector<char*> env_c = c_strings(env);

    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        reset_signals_in_child();
        // A new session has no controlling terminal, so /dev/tty cannot be opened either.
        if (::setsid() < 0) ::_exit(126);
        const int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd < 0) ::_exit(126);
        ::dup2(null_fd, STDIN_FILENO);
        ::dup2(null_fd, STDOUT_FILENO);
        ::dup2(pipe_fds[1], STDERR_FILENO);
        ::execve(argv_c[0], argv_c.data(), env_c.data());
        ::_exit(127);
    }
    ::close(pipe_fds[1]);

    const auto deadline = Clock::now() + timeout;
    DetachedRun run;
    bool ended = false;
    while (!ended && Clock::now() < deadline) {
        pollfd p{pipe_fds[0], POLLIN, 0};
        if (::poll(&p, 1, ms_until(deadline)) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (n > 0) {
            run.standard_error.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            ended = true;
        }
    }
    ::close(pipe_fds[0]);
    std::optional<ExitStatus> status = ended ? reap(pid, deadline) : std::nullopt;
    if (!status) {
        ::kill(pid, SIGKILL);
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        return std::nullopt;
    }
    run.status = *status;
    return run;
}

}  // namespace tipur::test_support
