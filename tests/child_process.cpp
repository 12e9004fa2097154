/*
 * Forks children for the tests, prepares each one's signals, session, streams and environment
 * before its work runs, and turns the raw wait result into an ExitStatus. The calls that wait
 * capture output in temporary files, which are read back only after the child has ended, so a
 * child may print more than a pipe holds while nobody reads. The calls that return at once hand
 * over a pid, and the caller must reap it. Argument and environment pointers are built before the
 * fork, and the strings behind them must live until then. The session leader forks its own job and
 * reports on it through a descriptor.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace tipur::test_support {
namespace {

using Clock = std::chrono::steady_clock;

// In the child after fork: signal dispositions and mask as a fresh login
// shell would give them, whatever the test runner set.
void reset_signals() {
    // The signal mask and ignored signals survive execve, so without this a program would inherit
    // whatever the runner blocks or ignores. Only the signals listed below get their default
    // action back.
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

// In the child after fork: its session, standard streams and environment as
// `options` say; the output into the files `out` and `err` when captured.
void set_up_child(const ChildOptions& options, const std::string& out, const std::string& err) {
    if (options.quiet) {
        rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
    }
    if (options.default_signals) reset_signals();
    // Setup failures end with 126 and a failed exec with 127, so a test can tell them apart.
    if (options.session == ChildSession::Detached) {
        // A new session has no controlling terminal, so /dev/tty cannot be opened either.
        if (::setsid() < 0) ::_exit(126);
        const int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd < 0) ::_exit(126);
        ::dup2(null_fd, STDIN_FILENO);
        // Standard error is not redirected here: unless captured, a detached child's messages
        // still reach the runner's standard error.
        if (!options.capture_output) ::dup2(null_fd, STDOUT_FILENO);
    } else if (options.session == ChildSession::Terminal) {
        if (::login_tty(options.terminal) != 0) ::_exit(126);
    }
    // This comes after the session's own redirections so that capture wins over /dev/null or the
    // terminal. TempFile has already created the files, hence no O_CREAT.
    if (options.capture_output) {
        ::dup2(::open(out.c_str(), O_WRONLY | O_TRUNC), STDOUT_FILENO);
        ::dup2(::open(err.c_str(), O_WRONLY | O_TRUNC), STDERR_FILENO);
    }
    // These settings change the child's own environment, which its body sees. A program started
    // through exec_prepared gets the separate list passed to execve instead.
    for (const auto& [name, value] : options.environment) {
        if (value.empty()) {
            ::unsetenv(name.c_str());
        } else {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
}

pid_t start(const ChildOptions& options, const std::string& out, const std::string& err,
            const std::function<void()>& body) {
    // Nothing buffered before the fork may be written twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    // The child never returns from this block. Since _exit flushes no stdio buffers, a body that
    // prints with stdio must flush for its text to be kept.
    if (pid == 0) {
        set_up_child(options, out, err);
        body();
        ::_exit(options.code_when_body_returns);
    }
    return pid;
}

// Waits for the child, then collects what it printed.
ChildRun finish(pid_t pid, const ChildOptions& options, const TempFile& out, const TempFile& err) {
    ChildRun run;
    // The wait comes first so that the files hold all the child wrote. A child killed at the limit
    // still yields what it had printed by then.
    run.status = wait_for_child(pid, options.time_limit);
    run.out = out.contents();
    run.err = err.contents();
    return run;
}

}  // namespace

// Equality compares all the fields, so the ones that do not apply keep their defaults. A child
// killed at the time limit therefore never equals killed_by(SIGKILL).
ExitStatus exit_code(int code) { return ExitStatus{.exited = true, .code = code}; }
ExitStatus killed_by(int signal) { return ExitStatus{.signal = signal}; }

// On Linux, a raw word of 768 (3 times 256) gives exit code 3, and a raw word of 9 gives killed by
// signal 9. A word for a stopped child gives the default status.
ExitStatus exit_status_of(int raw) {
    if (WIFEXITED(raw)) return exit_code(WEXITSTATUS(raw));
    if (WIFSIGNALED(raw)) return killed_by(WTERMSIG(raw));
    return ExitStatus{};
}

std::string ExitStatus::describe() const {
    // Tested first because a hung status has neither an exit code nor a signal and would otherwise
    // read as killed by signal 0.
    if (hung) return "still running at the time limit";
    if (exited) return "exit code " + std::to_string(code);
    const char* name = ::sigabbrev_np(signal);
    return "killed by signal " + std::to_string(signal) + " (" + (name != nullptr ? name : "?") + ")";
}

std::ostream& operator<<(std::ostream& os, const ExitStatus& status) { return os << status.describe(); }

std::string faketime_shm_name(pid_t pid) { return "/faketime_shm_" + std::to_string(pid); }
std::string faketime_semaphore_name(pid_t pid) { return "/faketime_sem_" + std::to_string(pid); }

void forget_faketime_names(pid_t pid) {
    ::shm_unlink(faketime_shm_name(pid).c_str());
    ::sem_unlink(faketime_semaphore_name(pid).c_str());
}

// Polls every 2 ms without blocking. The deadline is checked after the attempt, so one already
// past still gets a single try. A failed waitpid, as for a child already reaped, also gives
// nullopt.
std::optional<ExitStatus> reap(pid_t pid, Clock::time_point deadline) {
    for (;;) {
        int raw = 0;
        const pid_t got = ::waitpid(pid, &raw, WNOHANG);
        if (got == pid) {
            forget_faketime_names(pid);
            return exit_status_of(raw);
        }
        if (got < 0 && errno != EINTR) return std::nullopt;
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

ExitStatus wait_for_child(pid_t pid, std::chrono::milliseconds limit) {
    if (const std::optional<ExitStatus> status = reap(pid, Clock::now() + limit)) return *status;
    ::kill(pid, SIGKILL);
    int raw = 0;
    // SIGKILL cannot be caught, so this blocking wait ends soon and leaves no zombie. The status
    // word is dropped: the result says hung even if the child ended just before the signal.
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    forget_faketime_names(pid);
    ExitStatus hung;
    hung.hung = true;
    return hung;
}

std::vector<std::string> test_environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env = {
        "PATH=/usr/local/bin:/usr/bin:/bin",
        "TERM=xterm-256color",
        "TERMINFO=" TIPUR_TEST_TERMINFO,
        "LANG=C.UTF-8",
        "SDL_AUDIODRIVER=dummy",
    };
    // A preloaded library comes before the sanitizer runtime, which ASan
    // refuses by default; the program ends by _exit, so leak checking would
    // only report what the process never got to free.
    std::string asan = "verify_asan_link_order=0:detect_leaks=0";
    // The outer options go in front because the sanitizer lets a later setting win: an outer
    // detect_leaks=1 is overridden by the detect_leaks=0 that follows it.
    if (const char* outer = std::getenv("ASAN_OPTIONS"); outer != nullptr && outer[0] != '\0')
        asan = std::string(outer) + ":" + asan;
    env.push_back("ASAN_OPTIONS=" + asan);
    if (const char* ubsan = std::getenv("UBSAN_OPTIONS"); ubsan != nullptr)
        env.push_back(std::string("UBSAN_OPTIONS=") + ubsan);
    for (const auto& setting : extra) {
        // A setting of the test replaces the fixed one of the same name: getenv finds the first.
        const std::string name = setting.substr(0, setting.find('=') + 1);
        // The name keeps its '=', so TERM=dumb replaces TERM but leaves TERMINFO alone. Settings
        // already added are erased as well, so the last of two equal names wins.
        std::erase_if(env, [&](const std::string& fixed) { return fixed.starts_with(name); });
        env.push_back(setting);
    }
    return env;
}

Pipe::Pipe(int flags) {
    int fds[2];
    // The flags apply to both ends: with O_NONBLOCK, neither reading nor writing waits.
    if (::pipe2(fds, O_CLOEXEC | flags) != 0)
        throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
    read_end = fds[0];
    write_end = fds[1];
}

Pipe::~Pipe() {
    close_read();
    close_write();
}

void Pipe::close_read() {
    if (read_end >= 0) ::close(read_end);
    // The -1 marks the end as closed, so a later call or the destructor cannot close a descriptor
    // that has since been given the same number.
    read_end = -1;
}

void Pipe::close_write() {
    if (write_end >= 0) ::close(write_end);
    write_end = -1;
}

int Pipe::take_read_end() { return std::exchange(read_end, -1); }

bool Pipe::write(std::string_view bytes) const {
    // A single write call, never continued after a short count. An error returns -1 and so also
    // gives false.
    return ::write(write_end, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

TempFile::TempFile() {
    char name[] = "/tmp/tipur-test-XXXXXX";
    // mkstemp creates the file and replaces the X's in place, so name must be a writable array.
    // Only the path is kept, and users open the file themselves.
    const int fd = ::mkstemp(name);
    if (fd >= 0) ::close(fd);
    path_ = name;
}

TempFile::~TempFile() { std::remove(path_.c_str()); }

std::string TempFile::contents() const {
    std::string bytes;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    char chunk[65536];
    // Opened afresh on each call, so reading starts at the beginning and includes what children
    // wrote through their own descriptors. A file that cannot be opened gives an empty string.
    for (ssize_t n; fd >= 0 && (n = ::read(fd, chunk, sizeof chunk)) > 0;) {
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    if (fd >= 0) ::close(fd);
    return bytes;
}

std::string ChildRun::operator[](const std::string& key) const {
    const auto it = report.find(key);
    return it == report.end() ? std::string("(missing)") : it->second;
}

pid_t start_child(const ChildOptions& options, const std::function<void()>& body) {
    // With capture_output set, the child's output is thus discarded.
    return start(options, "/dev/null", "/dev/null", body);
}

ChildRun run_in_child(const ChildOptions& options, const std::function<void(ChildReport&)>& body) {
    TempFile out;
    TempFile err;
    TempFile report;
    // The body fills a map in the child's copy of memory, which the test cannot see, so the file
    // carries it back. A body that ends the process itself leaves the report empty.
    const pid_t pid = start(options, out.path(), err.path(), [&] {
        ChildReport lines;
        body(lines);
        std::string text;
        for (const auto& [key, value] : lines) text += key + "=" + value + "\n";
        const int fd = ::open(report.path().c_str(), O_WRONLY | O_TRUNC);
        if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(3);
    });
    ChildRun run = finish(pid, options, out, err);
    std::istringstream lines(report.contents());
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first '=', so the line a=b=c gives the key a and the value b=c. A key may
        // hold no '=', and neither part a newline.
        const auto eq = line.find('=');
        if (eq != std::string::npos) run.report[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return run;
}

PipedProgram::PipedProgram(std::vector<std::string> argv, std::vector<std::string> env) {
    if (argv.empty()) throw std::runtime_error("PipedProgram: no program given");
    std::vector<char*> argv_c = c_strings(argv);
    std::vector<char*> env_c = c_strings(env);
    // The pipes' ends are close-on-exec: only the standard streams stay the program's.
    pid_ = start_child({.session = ChildSession::Detached, .default_signals = true}, [&] {
        ::dup2(in.read_end, STDIN_FILENO);
        ::dup2(out.write_end, STDOUT_FILENO);
        exec_prepared(argv_c, env_c);
    });
    // The test must drop its copies of the program's ends: while it held out.write_end, reading
    // the output would never reach its end.
    in.close_read();
    out.close_write();
}

ChildRun run_program(ChildOptions options, std::vector<std::string> argv, std::vector<std::string> env) {
    if (argv.empty()) throw std::runtime_error("run_program: no program given");
    options.default_signals = true;
    std::vector<char*> argv_c = c_strings(argv);
    std::vector<char*> env_c = c_strings(env);
    TempFile out;
    TempFile err;
    const pid_t pid = start(options, out.path(), err.path(), [&] { exec_prepared(argv_c, env_c); });
    return finish(pid, options, out, err);
}

// Only async-signal-safe calls, but for what `job` does.
void lead_job(const JobOptions& options, int report_fd, const std::function<void()>& job) {
    const int terminal = options.terminal;
    // Order matters: only a session leader without a controlling terminal can acquire one.
    if (::setsid() < 0 || ::ioctl(terminal, TIOCSCTTY, 0) != 0) ::_exit(126);
    // No SA_RESTART is set, so a hangup interrupts the waitpid below with EINTR and the loop gets
    // to forward it.
    struct sigaction hangup {};
    hangup.sa_handler = leader_on_hangup;
    sigemptyset(&hangup.sa_mask);
    ::sigaction(SIGHUP, &hangup, nullptr);
    const pid_t job_pid = ::fork();
    if (job_pid < 0) ::_exit(126);
    // Job and leader both call setpgid, so the group exists whichever runs first, before anything
    // is sent to it.
    if (job_pid == 0) {
        ::signal(SIGHUP, SIG_DFL);
        ::setpgid(0, 0);
        // A background group may take the terminal only with SIGTTOU blocked.
        sigset_t ttou;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        ::sigprocmask(SIG_BLOCK, &ttou, nullptr);
        ::tcsetpgrp(terminal, ::getpid());
        ::sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
        if (options.terminal_as_streams) {
            for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(terminal, fd);
            // A terminal numbered 0 to 2 is itself one of the streams and must stay open.
            if (terminal > STDERR_FILENO) ::close(terminal);
        }
        ::close(report_fd);
        job();
        ::_exit(99);
    }
    ::setpgid(job_pid, job_pid);
    // The session keeps the terminal as its controlling terminal all the same.
    if (options.terminal_as_streams) ::close(terminal);
    // Sent before the wait so that the test can signal the job while it runs.
    if (::write(report_fd, &job_pid, sizeof job_pid) != static_cast<ssize_t>(sizeof job_pid)) ::_exit(126);
    JobEnd end;
    for (;;) {
        const pid_t got = ::waitpid(job_pid, &end.status_word, options.continue_stops ? WUNTRACED : 0);
        if (got == job_pid && WIFSTOPPED(end.status_word)) {
            ++end.stops;
            // Each stop lasts a tenth of a second, then the whole group is continued. The next
            // waitpid overwrites the status word, so only the count remembers the stop.
            const timespec pause{0, 100'000'000};
            ::nanosleep(&pause, nullptr);
            ::kill(-job_pid, SIGCONT);
            continue;
        }
        if (got == job_pid) break;
        if (got < 0 && errno != EINTR) ::_exit(125);
        // SIGCONT follows SIGHUP because a stopped job would not act on the hangup until
        // continued.
        if (g_leader_hung_up != 0) {
            g_leader_hung_up = 0;
            ::kill(-job_pid, SIGHUP);
            ::kill(-job_pid, SIGCONT);
        }
    }
    // The leader reaps the job itself, so whoever waits for the leader clears only the leader's
    // names.
    forget_faketime_names(job_pid);
    [[maybe_unused]] const ssize_t n = ::write(report_fd, &end, sizeof end);
    ::_exit(0);
}

void exec_prepared(std::vector<char*>& argv, std::vector<char*>& env) {
    ::execve(argv[0], argv.data(), env.data());
    ::_exit(127);
}

// The pointers stay valid only while the strings are neither changed nor destroyed. Two strings
// give three entries, the last one null.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace tipur::test_support
