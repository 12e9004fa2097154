#include "child_process.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

namespace tipur::test_support {

Ending exit_code(int code) { return Ending{true, code, 0}; }
Ending killed_by(int signal_number) { return Ending{false, -1, signal_number}; }

std::ostream& operator<<(std::ostream& os, const Ending& e) {
    if (e.hung) return os << "still running at the time limit";
    if (e.exited) return os << "exit code " << e.code;
    return os << "killed by signal " << e.signal_number << " (" << strsignal(e.signal_number) << ")";
}

Ending wait_for_child(pid_t pid) {
    const auto give_up = std::chrono::steady_clock::now() + kChildLimit;
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) break;
        if (ended < 0 && errno != EINTR) return Ending{};
        if (std::chrono::steady_clock::now() >= give_up) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            Ending hung;
            hung.hung = true;
            return hung;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status)) return exit_code(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return killed_by(WTERMSIG(status));
    return Ending{};
}

void become_quiet_child() {
    rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

TempFile::TempFile() {
    char name[] = "/tmp/tipur-test-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd >= 0) ::close(fd);
    path_ = name;
}

TempFile::~TempFile() { std::remove(path_.c_str()); }

std::string TempFile::contents() const {
    std::string bytes;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    char chunk[65536];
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

ChildRun run_in_child(const ChildSetup& setup, const std::function<void(ChildReport&)>& body) {
    ChildRun run;
    TempFile output;
    TempFile report;
    // Nothing buffered before the fork may be written twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        become_quiet_child();
        if (setup.capture_output) {
            const int out = ::open(output.path().c_str(), O_WRONLY | O_TRUNC);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        for (const auto& [name, value] : setup.environment) {
            if (value.empty()) {
                ::unsetenv(name.c_str());
            } else {
                ::setenv(name.c_str(), value.c_str(), 1);
            }
        }
        ChildReport lines;
        body(lines);
        std::string text;
        for (const auto& [key, value] : lines) text += key + "=" + value + "\n";
        const int fd = ::open(report.path().c_str(), O_WRONLY | O_TRUNC);
        if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(3);
        ::_exit(setup.code_when_body_returns);
    }
    run.ending = wait_for_child(pid);
    std::istringstream lines(report.contents());
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) run.report[line.substr(0, eq)] = line.substr(eq + 1);
    }
    run.printed = output.contents();
    return run;
}

}  // namespace tipur::test_support
