// The process-wide side of the terminal platform: the signal handlers, the
// events they post, the wake-up pipe that lets a wait notice them, the
// stop/continue protocol, and the restoration of the terminal that must also
// work from inside a handler.
//
// Handlers only post events into one lock-free set and write one byte to the
// wake-up pipe; the main flow takes them at its next wait or write. The
// fatal-signal and terminate handlers are the exception: they give the
// terminal back its modes themselves, with async-signal-safe calls only,
// before the process dies.
#pragma once

#include <signal.h>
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

// The signals that a thread's own fault raises in that thread, and SIGABRT,
// which abort() raises in its caller: never blocked in any thread, since a
// blocked one would kill the process without its handler (the C library
// unblocks SIGABRT in abort() itself, but the list does not rely on it).
inline constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};

// How long the way out waits for a terminal (or standard output) that takes
// nothing, before it counts as gone: an end must never hang on it.
inline constexpr int kEndWriteLimitMs = 1000;

// What may cut a write of all bytes short.
struct WriteOptions {
    // >= 0: a terminal that has not taken every byte this many milliseconds
    // after the start counts as gone. -1: no limit.
    int give_up_ms = -1;
    // A pending end (Event::End) ends the write, before or between attempts.
    bool stop_on_end = false;
    // A pending break (Event::Break) ends a write that the terminal holds up
    // (one that was interrupted or cut short); a write that goes through at
    // once is left whole.
    bool stop_on_break = false;
};

// Writes all `size` bytes to `fd`, retrying on EINTR and short counts and
// waiting for POLLOUT on EAGAIN, as `options` allow. True when every byte was
// written; false when the terminal is gone (hang-up, closed), refuses the
// bytes or took too long, or an event of `options` cut the write short.
// Async-signal-safe.
bool write_fully(int fd, const char* data, std::size_t size, const WriteOptions& options) noexcept;

// write_fully with the descriptor switched to non-blocking meanwhile, so that
// a terminal that has stopped reading cannot hold the write past `give_up_ms`.
// Async-signal-safe.
bool write_within(int fd, const char* data, std::size_t size, int give_up_ms) noexcept;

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

// Registers the tone generator that the fatal handlers silence before the
// process dies (nullptr: none). Playing tones is Platform::set_tone's work.
void register_emergency_tone(sound::ToneGenerator* tone) noexcept;

// Puts the terminal into `raw` modes and remembers that it needs restoring.
// Returns 0 or the errno of tcsetattr.
int enter_raw_mode(const termios& raw) noexcept;

// Gives the terminal back its start-up modes after writing kRestoreBytes,
// once per raw period (a second call does nothing). The modes are set at once
// (TCSANOW): the kernel has processed the bytes already written, and a stalled
// terminal would never drain them. Async-signal-safe.
void restore_terminal() noexcept;

// From now until `uninstall`, restore_terminal gives back the modes alone,
// without kRestoreBytes: for a terminal that is sent no screen (plain mode).
void restore_modes_only() noexcept;

// The descriptor a wait polls: readable after any handled signal.
int wake_fd() noexcept;

// Empties the wake-up pipe after a wait saw it readable.
void drain_wake() noexcept;

// What the handlers tell the main flow: one set of pending events, each
// posted by a handler and taken by the main flow at its next wait or write.
enum class Event : unsigned {
    Break = 1U << 0,     // SIGINT: the keyboard break
    Resize = 1U << 1,    // SIGWINCH: the terminal changed its size
    End = 1U << 2,       // SIGTERM or SIGHUP: the process must end as with exit code 255
    Stop = 1U << 3,      // SIGTSTP: give the terminal back and stop (see take_stop_or_continue)
    Continue = 1U << 4,  // SIGCONT: take the terminal again
};

// A set of events.
class Events {
public:
    constexpr Events() = default;
    constexpr Events(Event event)
        : bits_(static_cast<unsigned>(event)) {}  // implicit: one event is a set of one
    static constexpr Events from_bits(unsigned bits) { return Events(bits); }

    constexpr bool has(Event event) const { return (bits_ & static_cast<unsigned>(event)) != 0; }
    constexpr explicit operator bool() const { return bits_ != 0; }  // not empty
    constexpr unsigned bits() const { return bits_; }
    friend constexpr Events operator|(Events a, Events b) { return Events(a.bits_ | b.bits_); }

private:
    explicit constexpr Events(unsigned bits) : bits_(bits) {}
    unsigned bits_ = 0;
};

constexpr Events operator|(Event a, Event b) { return Events(a) | Events(b); }

// The pending events, left pending.
Events pending() noexcept;

// Takes (reads and clears) the events of `wanted` that are pending, and
// returns them.
Events take(Events wanted) noexcept;

// Posts `event` from the main flow, as a handler would (without a wake-up:
// the caller's next wait sees it first).
void post(Event event) noexcept;

// What the main flow must do about a stop or a continue.
enum class StopOrContinue {
    None,    // neither is pending
    Stop,    // a stop no continue has cancelled: silence, then stop_unless_continued
    Resume,  // a continue alone, or a stop a later continue cancelled: take the terminal again
};

// Takes a pending stop and continue and says what they call for.
StopOrContinue take_stop_or_continue() noexcept;

// Gives the terminal back (restore_terminal) and stops the process by
// SIGTSTP's default action, so that a shell sees the job stopped as by Ctrl-Z
// (and the kernel ignores the stop in an orphaned process group); returns
// once it is continued, with that continue taken. A continue that arrives
// after the stop was asked for, before or while this runs, cancels it: the
// process then does not stop at all. Needs SIGTSTP blocked in every other
// thread. The caller takes the terminal again afterwards.
void stop_unless_continued() noexcept;

}  // namespace tipur::platform::signals
