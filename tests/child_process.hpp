// The one way the tests run something in a child process: a piece of a test
// (whose subject ends the process, takes over its signals or loads libraries
// that must not stay in the test runner) or a program, in the runner's
// session, in a new session without a terminal or on a pseudo-terminal of
// its own; with a time limit, and what it printed and reported collected.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tipur::test_support {

// How a child process ended.
struct ExitStatus {
    bool exited = false;  // ended by exit (code is valid), else killed by `signal`
    int code = -1;
    int signal = 0;
    bool hung = false;  // still running at the time limit, and killed for it

    bool operator==(const ExitStatus&) const = default;
    // "exit code N", "killed by signal N (NAME)" or "still running at the
    // time limit", for failure messages.
    std::string describe() const;
};

ExitStatus exit_code(int code);
ExitStatus killed_by(int signal);
// An ExitStatus from a waitpid status word.
ExitStatus exit_status_of(int raw);
std::ostream& operator<<(std::ostream& os, const ExitStatus& status);

// How long a child may take to end. Every child of the tests ends in a few
// seconds, also on a machine loaded with sanitized test runs; a child past
// this limit hangs.
inline constexpr std::chrono::seconds kChildLimit{20};

// Waits for `pid` to end; one that has not ended after `limit` is killed and
// reported as hung, so that a hang fails the test instead of stopping it.
ExitStatus wait_for_child(pid_t pid, std::chrono::milliseconds limit = kChildLimit);

// Reaps `pid` if it ends before `deadline`, else leaves it running: nullopt.
std::optional<ExitStatus> reap(pid_t pid, std::chrono::steady_clock::time_point deadline);

// The names libfaketime gives the semaphore and shared memory a preloaded
// process makes for itself (in /dev/shm): it removes them at a normal exit,
// but the game ends by _exit, and a killed child never removes them.
std::string faketime_shm_name(pid_t pid);
std::string faketime_semaphore_name(pid_t pid);

// Removes the names libfaketime made for `pid`, a child that has ended (or
// is about to be killed: the names go, what it has open stays), so that runs
// of the tests leave nothing in /dev/shm. Harmless for any other child.
// wait_for_child, reap and the pty sessions call it for their children.
void forget_faketime_names(pid_t pid);

// The environment a program under test gets: fixed, so that the user's
// NO_COLOR, LC_ALL, TIPUR_SOUND or TERM cannot change what the tests see,
// the terminals' entries come from the tests' own database and sound goes
// nowhere; a run under AddressSanitizer tolerates a preloaded libfaketime.
// `extra` settings (NAME=value) replace the fixed ones of the same name.
std::vector<std::string> test_environment(const std::vector<std::string>& extra = {});

// A pipe, close-on-exec (a program a child runs keeps only what the child
// dups onto its standard streams), whose ends are closed with the object,
// each at most once: the one pipe of the tests, between a test and its
// children and for a subject to read or write.
struct Pipe {
    int read_end = -1;
    int write_end = -1;

    // `flags` besides O_CLOEXEC (O_NONBLOCK); throws when no pipe can be made.
    explicit Pipe(int flags = 0);
    ~Pipe();
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    void close_read();
    void close_write();
    // The read end, which the caller closes from now on.
    int take_read_end();
    // Writes all of `bytes` at once; false when the pipe took fewer.
    bool write(std::string_view bytes) const;
};

// A temporary file, removed when the object goes.
class TempFile {
public:
    TempFile();
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return path_; }
    std::string contents() const;

private:
    std::string path_;
};

// What a child reports to the test: key=value pairs.
using ChildReport = std::map<std::string, std::string>;

// Where a child runs.
enum class ChildSession {
    // The test runner's session, terminal and standard streams.
    Inherited,
    // A new session without a controlling terminal; standard input, and
    // standard output unless captured, on /dev/null.
    Detached,
    // A new session whose controlling terminal and standard streams are
    // ChildOptions::terminal.
    Terminal,
};

// How a child is set up.
struct ChildOptions {
    ChildSession session = ChildSession::Inherited;
    int terminal = -1;  // with ChildSession::Terminal: a pseudo-terminal's slave side
    // Set in the child before the body runs; an empty value unsets the variable.
    std::map<std::string, std::string> environment{};
    // Standard output and standard error go to ChildRun::out and ::err
    // (run_in_child, run_program) instead of where the session puts them.
    bool capture_output = false;
    // Signal dispositions and mask as a fresh login shell gives them, whatever
    // the test runner set.
    bool default_signals = false;
    // No core files from the deaths the tests cause.
    bool quiet = true;
    // The exit code of a child whose body returns.
    int code_when_body_returns = 0;
    // A child still running after this is killed (ExitStatus::hung).
    std::chrono::milliseconds time_limit = kChildLimit;
};

// How a child ended, what it printed (with capture_output) and what it reported.
struct ChildRun {
    ExitStatus status;
    std::string out;
    std::string err;
    ChildReport report;

    // A reported value, or "(missing)".
    std::string operator[](const std::string& key) const;
};

// Starts `body` in a child process set up as `options` says (its time limit
// and capture aside) and gives its pid; the caller waits for it. When the
// body returns, the child ends without running exit handlers (as the game's
// own ends do) with options.code_when_body_returns.
pid_t start_child(const ChildOptions& options, const std::function<void()>& body);

// Runs `body` in a child process and waits for it (options.time_limit). The
// body fills the report, which the child writes when the body returns.
ChildRun run_in_child(const ChildOptions& options, const std::function<void(ChildReport&)>& body);

// Runs the program `argv` (argv[0] its path) with `env` as its whole
// environment in a child process (always with default signals) and waits for it.
ChildRun run_program(ChildOptions options, std::vector<std::string> argv, std::vector<std::string> env);

// The program `argv` (argv[0] its path) started in a child with `env` as its
// whole environment, default signals and a session of its own, its standard
// input and output two pipes: the test writes the keys to in.write_end and
// reads the output from out.read_end, and waits for pid().
class PipedProgram {
public:
    PipedProgram(std::vector<std::string> argv, std::vector<std::string> env);
    PipedProgram(const PipedProgram&) = delete;
    PipedProgram& operator=(const PipedProgram&) = delete;

    pid_t pid() const { return pid_; }

    Pipe in;
    Pipe out;

private:
    pid_t pid_ = -1;
};

// A job under a shell-like session leader, for lead_job.
struct JobOptions {
    int terminal = -1;  // a pseudo-terminal's slave side: the session's controlling terminal
    // The terminal is the job's standard streams, and only the job holds it
    // open, so that the master reports the end of output once the job is gone.
    bool terminal_as_streams = false;
    // The leader continues every stop of the job after a short while, as
    // `fg` would; else a stop stays until someone else continues it.
    bool continue_stops = false;
};

// What the leader reports on its descriptor: first the job's pid, then, once
// the job has ended, the job's waitpid status word and how many times it stopped.
struct JobEnd {
    int status_word = 0;
    int stops = 0;
};

// Run as the body of a child (start_child): the child becomes the leader of a
// new session and the controlling process of options.terminal, and runs `job`
// in a process group of its own, the terminal's foreground group, as a shell
// runs a job, so that a stop really stops it; when the terminal hangs up, it
// forwards SIGHUP (and SIGCONT) to the job, as bash does. A job that returns
// ends with exit code 99. Reports on `report_fd` (see JobEnd), then ends with 0.
[[noreturn]] void lead_job(const JobOptions& options, int report_fd, const std::function<void()>& job);

// Replaces the calling child with `argv`, whose strings (and `env`'s) were
// made ready before the fork: the child allocates nothing. Never returns
// (127 when the program cannot start).
[[noreturn]] void exec_prepared(std::vector<char*>& argv, std::vector<char*>& env);

// Pointers into `strings` ending in nullptr, as execve takes them.
std::vector<char*> c_strings(std::vector<std::string>& strings);

}  // namespace tipur::test_support
