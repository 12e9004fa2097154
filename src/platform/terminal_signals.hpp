// The process-wide side of the terminal platform: the signal handlers, the
// flags they raise, the wake-up pipe that lets a wait notice them, and the
// restoration of the terminal that must also work from inside a handler.
//
// Handlers only store atomic flags and write one byte to the wake-up pipe;
// the main flow acts on the flags at its next wait. The fatal-signal and
// terminate handlers are the exception: they give the terminal back its
// modes themselves, with async-signal-safe calls only, before the process dies.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string_view>

namespace tipur::platform::sound {
class ToneGenerator;
}

namespace tipur::platform::signals {

// What a terminal needs to look as it did before the run: colours reset,
// autowrap on, cursor shown. Prepared as a constant so that a handler can
// write it; the same bytes as the renderer's end sequence.
inline constexpr std::string_view kRestoreBytes = "\x1b[0m\x1b[?7h\x1b[?25h";

// What a terminal needs again when the run resumes after a stop: autowrap off,
// so that painting the bottom-right cell cannot scroll.
inline constexpr std::string_view kResumeBytes = "\x1b[?7l";

// How a write of all bytes ended.
enum class WriteResult {
    Done,          // every byte was written
    Gone,          // the terminal is gone (hang-up, closed) or refuses the bytes
    EndRequested,  // SIGTERM or SIGHUP arrived while the write was blocked
};

// Writes all `size` bytes to `fd`, retrying on EINTR and short counts and
// waiting for POLLOUT on EAGAIN. With `give_up_ms` >= 0, a terminal that
// takes no byte for that long counts as gone. With `stop_on_end`, a blocked
// write gives up when an end was requested. Async-signal-safe.
WriteResult write_fully(int fd, const char* data, std::size_t size, int give_up_ms,
                        bool stop_on_end) noexcept;

// write_fully with the descriptor switched to non-blocking meanwhile, so that
// a terminal that has stopped reading cannot hold the write past the limit.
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

// Gives back only the signal dispositions and the terminate handler, so that
// the rest of the way out behaves as it would have without us. Safe to call twice.
void restore_dispositions() noexcept;

// Lets the handlers silence `tone` in an emergency (nullptr: none).
void set_tone(sound::ToneGenerator* tone) noexcept;

// Puts the terminal into `raw` modes and remembers that it needs restoring.
// Returns 0 or the errno of tcsetattr.
int enter_raw_mode(const termios& raw) noexcept;

// Gives the terminal back its start-up modes after writing kRestoreBytes,
// once per raw period (a second call does nothing). `when` is TCSANOW or
// TCSADRAIN; the platform passes TCSANOW, since the kernel has processed the
// bytes already written and a stalled terminal would never drain them.
// Async-signal-safe.
void restore_terminal(int when) noexcept;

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

// SIGCONT arrived: the main flow must put the terminal into raw mode again.
bool take_continue() noexcept;

}  // namespace tipur::platform::signals
