// A program run in a pseudo-terminal of its own, for end-to-end tests: the
// test types into the terminal, watches an emulator show what the program
// sends, reads the terminal's modes and collects the exit status.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "child_process.hpp"
#include "vterm_screen.hpp"

namespace tipur::test_support {

// The installed libfaketime that keeps threads apart (the `faketime -m` one),
// or an empty string when the package is missing. TIPUR_FAKETIME_LIB names
// another file to use.
std::string faketime_library();

// What to run and how.
struct PtyOptions {
    std::vector<std::string> argv;       // argv[0] is the program's path
    int clock_speed = 0;                 // > 0: under libfaketime, its clocks this many times as fast
    std::vector<std::string> extra_env;  // NAME=value, replacing a setting of test_environment()
    unsigned short columns = 80;
    unsigned short rows = 25;
    // Local modes cleared on the terminal before the program starts: ECHO, as
    // a line-mode client (Emacs's shell) sets its pty, which shows the typing itself.
    tcflag_t local_modes_off = 0;
    // Run the program as a job, as a shell does: a leader process is the
    // session leader and controlling process; the program runs in a process
    // group of its own, the terminal's foreground group, so that a stop really
    // stops it. When the terminal hangs up, the leader forwards SIGHUP (and
    // SIGCONT) to the job, as bash does.
    bool as_job = false;
};

class PtySession {
public:
    // Opens a pseudo-terminal with the window size of `options`, and starts the
    // program on its slave side as the leader of a new session (or as a job
    // under a leader, see PtyOptions::as_job), with the terminal as its
    // controlling terminal and standard streams. Throws std::runtime_error
    // when the terminal or the process cannot be made.
    explicit PtySession(const PtyOptions& options);

    // Kills the program if it still runs, and closes the terminal.
    ~PtySession();

    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    pid_t pid() const { return pid_; }

    // The emulator that shows everything the program sent so far.
    VtermScreen& screen() { return screen_; }
    // Every byte the program sent so far.
    const std::string& output() const { return output_; }

    // The terminal's modes as they were before the program started.
    const termios& modes_at_start() const { return modes_at_start_; }
    // The terminal's modes now (those of the slave side).
    termios modes_now() const;

    // Types bytes into the terminal, as a user's keys do.
    void type(std::string_view bytes);
    // Sends a signal to the program.
    void send_signal(int signal) const;
    // Changes the window size, as a user's resize does (the kernel sends
    // SIGWINCH to the foreground group); the emulator follows.
    void resize(unsigned short columns, unsigned short rows);
    // Closes the terminal's master side, as a closed terminal window does: the
    // terminal hangs up. Nothing more can be read or typed afterwards.
    void hang_up();

    // Reads what the program sends until `done` holds for the screen or
    // `timeout` of real time passes; true when `done` held.
    bool wait_until(const std::function<bool(const VtermScreen&)>& done, std::chrono::milliseconds timeout);

    // Reads everything the program sends until it ends, and collects its
    // status; nullopt when it has not ended within `timeout` of real time.
    std::optional<ExitStatus> wait_for_exit(std::chrono::milliseconds timeout);

private:
    // Reads once, waiting until `deadline` at most; false when no more output can come.
    bool read_some(std::chrono::steady_clock::time_point deadline);

    int master_ = -1;
    pid_t pid_ = -1;
    pid_t leader_ = -1;  // the job's session leader (as_job), else -1
    int report_ = -1;    // where the leader reports the job's status (as_job)
    bool output_closed_ = false;
    std::optional<ExitStatus> status_;
    termios modes_at_start_{};
    VtermScreen screen_;
    std::string output_;
};

}  // namespace tipur::test_support
