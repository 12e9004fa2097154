// Runs a piece of a test in a child process of its own (fork, run, collect
// how it ended, what it printed and what it reported), for the tests whose
// subject ends the process, takes over its signals or loads libraries that
// must not stay in the test runner.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <ostream>
#include <string>

namespace tipur::test_support {

// How a child process ended.
struct Ending {
    bool exited = false;
    int code = -1;
    int signal_number = 0;
    bool hung = false;  // still running at the time limit, and killed for it

    bool operator==(const Ending&) const = default;
};

Ending exit_code(int code);
Ending killed_by(int signal_number);
std::ostream& operator<<(std::ostream& os, const Ending& e);

// How long a child may take to end. Every child of the tests ends in a few
// seconds, also on a machine loaded with sanitized test runs; a child past
// this limit hangs.
inline constexpr std::chrono::seconds kChildLimit{20};

// Waits for `pid` to end; one that has not ended after kChildLimit is killed
// and reported as hung, so that a hang fails the test instead of stopping it.
Ending wait_for_child(pid_t pid);

// Prepares a freshly forked child: no core files from the deaths the tests cause.
void become_quiet_child();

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

// How a child is set up.
struct ChildSetup {
    // Set in the child before the body runs; an empty value unsets the variable.
    std::map<std::string, std::string> environment;
    // Standard output and standard error go to ChildRun::printed instead of
    // the test runner's.
    bool capture_output = false;
    // The exit code of a child whose body returns.
    int code_when_body_returns = 0;
};

// How a child ended, what it printed (with capture_output) and what it reported.
struct ChildRun {
    Ending ending;
    std::string printed;
    ChildReport report;

    // A reported value, or "(missing)".
    std::string operator[](const std::string& key) const;
};

// Runs `body` in a child process set up as `setup` says, a quiet one (see
// become_quiet_child). The body fills the report; when it
// returns, the child writes the report and ends without running exit
// handlers (as the game's own ends do) with setup.code_when_body_returns.
ChildRun run_in_child(const ChildSetup& setup, const std::function<void(ChildReport&)>& body);

}  // namespace tipur::test_support
