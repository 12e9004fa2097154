// The process-wide side of the terminal platform: the signal handlers, the
// flags they raise, the wake-up pipe that lets a wait notice them, and the
// restoration of the terminal that must also work from inside a handler.
//
// Handlers only store atomic flags (and count continues, so that a stop can
// tell whether a continue came after it) and write one byte to the wake-up
// pipe; the main flow acts on the flags at its next wait or write. The fatal-signal and
// terminate handlers are the exception: they give the terminal back its
// modes themselves, with async-signal-safe calls only, before the process dies.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string_view>

#include "platform/terminal_bytes.hpp"

namespace tipur::platform::sound {
class ToneGenerator;
}

namespace tipur::platform::signals {

using platform::kRestoreBytes;
using platform::kResumeBytes;

// How long the way out waits for a terminal (or standard output) that takes
// nothing, before it counts as gone: an end must never hang on it.
inline constexpr int kEndWriteLimitMs = 1000;

// How a write of all bytes ended.
enum class WriteResult {
    Done,          // every byte was written
    Gone,          // the terminal is gone (hang-up, closed), refuses the bytes or took too long
    EndRequested,  // SIGTERM or SIGHUP arrived (WriteOptions::stop_on_end)
    Break,         // the keyboard break arrived while the write was held up (WriteOptions::stop_on_break)
};

// What may cut a write of all bytes short.
struct WriteOptions {
    // >= 0: a terminal that has not taken every byte this many milliseconds
    // after the start counts as gone. -1: no limit.
    int give_up_ms = -1;
    // A pending SIGTERM or SIGHUP ends the write, before or between attempts.
    bool stop_on_end = false;
    // A keyboard break ends a write that the terminal holds up (one that was
    // interrupted or cut short); a write that goes through at once is left whole.
    bool stop_on_break = false;
};

// Writes all `size` bytes to `fd`, retrying on EINTR and short counts and
// waiting for POLLOUT on EAGAIN, as `options` allow. Async-signal-safe.
WriteResult write_fully(int fd, const char* data, std::size_t size, const WriteOptions& options) noexcept;

// write_fully with the descriptor switched to non-blocking meanwhile, so that
// a terminal that has stopped reading cannot hold the write past `give_up_ms`.
// Async-signal-safe.
WriteResult write_within(int fd, const char* data, std::size_t size, int give_up_ms) noexcept;

// Takes over the signals for a terminal on `tty_fd` whose start-up modes are
// `original`. Returns 0, or the errno of the call that failed (nothing is
// left installed then).
int install(int tty_fd, const termios& original);

// Gives every signal disposition, the terminate handler and the alternate
// signal stack back as they were before `install`, and closes the wake-up
// pipe. Safe to call twice.
void uninstall() noexcept;

// Blocks, in the calling thread, every signal that arrives from outside, so
// that nothing arriving from now on (a SIGHUP that a session leader forwards
// after a hang-up, a second SIGTERM, a Ctrl-C, a stop) can change how the
// process ends. Faults stay deliverable. The platform's other threads block
// these signals from their start.
void block_for_exit() noexcept;

// Lets the handlers silence `tone` in an emergency (nullptr: none).
void set_tone(sound::ToneGenerator* tone) noexcept;

// Puts the terminal into `raw` modes and remembers that it needs restoring.
// Returns 0 or the errno of tcsetattr.
int enter_raw_mode(const termios& raw) noexcept;

// Gives the terminal back its start-up modes after writing kRestoreBytes,
// once per raw period (a second call does nothing). The modes are set at once
// (TCSANOW): the kernel has processed the bytes already written, and a stalled
// terminal would never drain them. Async-signal-safe.
void restore_terminal() noexcept;

// The descriptor a wait polls: readable after any handled signal.
int wake_fd() noexcept;

// Empties the wake-up pipe after a wait saw it readable.
void drain_wake() noexcept;

// The keyboard-break flag (SIGINT): seen, and taken (read and cleared).
bool break_pending() noexcept;
bool take_break() noexcept;

// A full repaint is due (SIGWINCH, SIGCONT): taken, and requested.
bool take_repaint() noexcept;
void request_repaint() noexcept;

// SIGTERM or SIGHUP arrived: the process must end as with exit code 255.
bool end_requested() noexcept;

// SIGTSTP arrived: the main flow must give the terminal back and stop.
bool take_stop() noexcept;

// A SIGCONT arrived after the last SIGTSTP: that stop is cancelled.
bool continued_since_stop() noexcept;

// Stops the process by SIGTSTP's default action, so that a shell sees the job
// stopped as by Ctrl-Z (and the kernel ignores the stop in an orphaned process
// group), and returns once it is continued. A SIGCONT that arrives after the
// last SIGTSTP, before or while this runs, cancels the stop: the process then
// does not stop at all. Needs SIGTSTP blocked in every other thread.
void stop_unless_continued() noexcept;

// SIGCONT arrived: the main flow must put the terminal into raw mode again.
bool take_continue() noexcept;

}  // namespace tipur::platform::signals
