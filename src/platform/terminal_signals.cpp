// Signal handlers of the terminal platform and the state they share with the
// main flow. See terminal_signals.hpp for the division of work.
#include "platform/terminal_signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iterator>

#include "platform/sound/tone_generator.hpp"

namespace tipur::platform::signals {
namespace {

// A handler may only touch lock-free atomics: anything else could be caught
// half-written by the signal.
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<unsigned>::is_always_lock_free);
static_assert(std::atomic<sound::ToneGenerator*>::is_always_lock_free);

// The pending events (Event's bits), and one bit of state beside them that
// the stop/continue protocol keeps: a continue has come after the last stop.
constexpr unsigned kContinuedAfterStop = 1U << 8;
static_assert(kContinuedAfterStop > static_cast<unsigned>(Event::Continue));
std::atomic<unsigned> g_pending{0};

// True while the terminal is (or is about to be) in raw mode, so that exactly
// one of the ways out gives it back.
std::atomic<bool> g_raw{false};

// False in plain mode: the terminal was sent no screen to undo.
std::atomic<bool> g_restore_bytes{true};

std::atomic<int> g_tty_fd{-1};
std::atomic<int> g_wake_read{-1};
std::atomic<int> g_wake_write{-1};
std::atomic<sound::ToneGenerator*> g_tone{nullptr};

// Written by install before any handler exists, only read afterwards.
termios g_original{};

bool g_installed = false;
std::terminate_handler g_previous_terminate = nullptr;

// The fatal handlers run on their own stack, so that a stack overflow still
// gets the terminal restored.
alignas(16) char g_alternate_stack[64 * 1024];
stack_t g_previous_stack{};
bool g_stack_taken = false;

// Tells a wait that an event was posted: one byte into the wake-up pipe. A full
// pipe is already readable, so a failed write loses nothing.
void wake() noexcept {
    const int fd = g_wake_write.load();
    if (fd < 0) return;
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
}

// Posts the events of `set` and clears the bits of `clear`, as one change
// of the pending set, then wakes the waits. Async-signal-safe.
void change_pending(unsigned set, unsigned clear) noexcept {
    unsigned now = g_pending.load();
    while (!g_pending.compare_exchange_weak(now, (now & ~clear) | set)) {
    }
    wake();
}

// The handler of the signals that only post their event: SIGINT is the
// keyboard break, SIGWINCH a resize, SIGTERM and SIGHUP an end as 255.
template <Event Posted>
void post_event(int) {
    const int saved_errno = errno;
    change_pending(static_cast<unsigned>(Posted), 0);
    errno = saved_errno;
}

// The stop/continue protocol.
//
// A SIGTSTP from another process is a stop the main flow makes, at its next
// wait or write, so that no frame is cut in half by the restoring bytes; a
// SIGCONT takes the terminal again, and cancels a stop asked for before it,
// however late the main flow gets to that stop: the process must never stop
// after its continue.
//
// The handlers: on_stop posts Stop and clears kContinuedAfterStop; on_continue
// posts Continue and sets it. Each blocks the other while it runs (see
// install), so they run in the order the signals were sent; the kernel does
// its part by discarding a pending stop when a continue is sent, and a pending
// continue when a stop is. The main flow (take_stop_or_continue) stops only
// for a stop that kContinuedAfterStop does not cancel, and stops by raising
// SIGTSTP while it is blocked (stop_unless_continued): a continue sent after
// the raise discards that pending stop, and one sent between the look at the
// bit and the raise shows in the bit afterwards, so the stop is taken back.
//
// The gap no handler can close is the kernel's own: SIGSTOP cannot be caught,
// so a process stopped by it leaves the terminal raw (and a tone sounding)
// until it is continued; the continue then takes the terminal again as after
// any stop. (A runtime that holds asynchronous signals back and hands them on
// in the order of their numbers, as ThreadSanitizer's does, can also give the
// handlers a continue before the stop sent earlier: the process then stays
// stopped until the next continue.)
void on_stop(int) {
    const int saved_errno = errno;
    change_pending(static_cast<unsigned>(Event::Stop), kContinuedAfterStop);
    errno = saved_errno;
}

void on_continue(int) {
    const int saved_errno = errno;
    change_pending(static_cast<unsigned>(Event::Continue) | kContinuedAfterStop, 0);
    errno = saved_errno;
}

bool continued_after_stop() noexcept { return (g_pending.load() & kContinuedAfterStop) != 0; }

// Silences the tone with the generator's async-signal-safe path.
void silence_in_emergency() noexcept {
    if (sound::ToneGenerator* tone = g_tone.load()) tone->emergency_silence();
}

// SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT: give the terminal back,
// then die of the same signal. SA_RESETHAND has already put the default action
// back; the raised signal stays blocked until this handler returns.
void on_fatal(int signal_number) {
    const int saved_errno = errno;
    restore_terminal();
    silence_in_emergency();
    ::raise(signal_number);
    errno = saved_errno;
}

// An uncaught C++ exception: give the terminal back, then let the previous
// handler say what was thrown (to standard error) and abort.
[[noreturn]] void on_terminate() {
    restore_terminal();
    silence_in_emergency();
    if (g_previous_terminate != nullptr) g_previous_terminate();
    std::abort();
}

// One signal we take over: its handler and the flags it is installed with.
struct Disposition {
    int signal_number;
    void (*handler)(int);
    unsigned flags;  // SA_RESETHAND is the sign bit of sa_flags
};

// Without SA_RESTART for SIGINT, SIGTERM and SIGHUP, a write blocked on a
// stalled terminal returns, so the break and the end are seen at once. Waits
// use poll, which a signal always interrupts, and the wake-up pipe besides.
const Disposition kDispositions[] = {
    {SIGINT, post_event<Event::Break>, 0},
    {SIGTERM, post_event<Event::End>, 0},
    {SIGHUP, post_event<Event::End>, 0},
    {SIGWINCH, post_event<Event::Resize>, SA_RESTART},
    {SIGTSTP, on_stop, SA_RESTART},
    {SIGCONT, on_continue, SA_RESTART},
    // A vanished reader shows up as EPIPE from write instead of killing us
    // with the terminal still raw.
    {SIGPIPE, SIG_IGN, 0},
    {SIGQUIT, on_fatal, SA_RESETHAND | SA_ONSTACK},
    {SIGSEGV, on_fatal, SA_RESETHAND | SA_ONSTACK},
    {SIGBUS, on_fatal, SA_RESETHAND | SA_ONSTACK},
    {SIGFPE, on_fatal, SA_RESETHAND | SA_ONSTACK},
    {SIGILL, on_fatal, SA_RESETHAND | SA_ONSTACK},
    {SIGABRT, on_fatal, SA_RESETHAND | SA_ONSTACK},
};

struct sigaction g_previous[std::size(kDispositions)];

// Puts back the dispositions of kDispositions[0 .. count).
void restore_first(std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i)
        ::sigaction(kDispositions[i].signal_number, &g_previous[i], nullptr);
}

// Closes both ends of the wake-up pipe.
void close_wake_pipe() noexcept {
    for (std::atomic<int>* end : {&g_wake_write, &g_wake_read}) {
        const int fd = end->exchange(-1);
        if (fd >= 0) ::close(fd);
    }
}

// Gives back what install took: the first `dispositions` of kDispositions,
// the alternate stack, the wake-up pipe and the terminal.
void give_back(std::size_t dispositions) noexcept {
    restore_first(dispositions);
    if (g_stack_taken) ::sigaltstack(&g_previous_stack, nullptr);
    g_stack_taken = false;
    close_wake_pipe();
    g_tone.store(nullptr);
    g_raw.store(false);
    g_tty_fd.store(-1);
}

// Milliseconds on the monotonic clock; async-signal-safe.
long long monotonic_ms() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

bool write_fully(int fd, const char* data, std::size_t size, const WriteOptions& options) noexcept {
    // The limit counts from the start, so that signals arriving meanwhile
    // cannot stretch it.
    const long long give_up_at = options.give_up_ms < 0 ? -1 : monotonic_ms() + options.give_up_ms;
    // Set once a write returns without taking everything: the terminal holds
    // the bytes up (or a signal cut the write short).
    bool held_up = false;
    while (size > 0) {
        const Events events = pending();
        if (options.stop_on_end && events.has(Event::End)) return false;
        if (options.stop_on_break && held_up && events.has(Event::Break)) return false;
        const ssize_t n = ::write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            held_up = held_up || size > 0;
            continue;
        }
        held_up = true;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        // The terminal takes no bytes just now (a non-blocking descriptor):
        // wait until it does instead of spinning.
        pollfd p{fd, POLLOUT, 0};
        int timeout_ms = -1;
        if (give_up_at >= 0) {
            const long long left = give_up_at - monotonic_ms();
            if (left <= 0) return false;
            timeout_ms = static_cast<int>(left);
        }
        const int ready = ::poll(&p, 1, timeout_ms);
        if (ready == 0) return false;
        if (ready < 0 && errno != EINTR) return false;
        if (ready > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    }
    return true;
}

int install(int tty_fd, const termios& original) {
    if (g_installed) return EBUSY;
    g_original = original;
    g_tty_fd.store(tty_fd);
    g_pending.store(0);
    g_raw.store(false);
    g_restore_bytes.store(true);

    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) return errno;
    g_wake_read.store(pipe_fds[0]);
    g_wake_write.store(pipe_fds[1]);

    stack_t stack{};
    stack.ss_sp = g_alternate_stack;
    stack.ss_size = sizeof g_alternate_stack;
    g_stack_taken = ::sigaltstack(&stack, &g_previous_stack) == 0;

    for (std::size_t i = 0; i < std::size(kDispositions); ++i) {
        struct sigaction action {};
        action.sa_handler = kDispositions[i].handler;
        action.sa_flags = static_cast<int>(kDispositions[i].flags);
        // Nothing else may run in the middle of a fatal handler's restoring.
        if ((kDispositions[i].flags & SA_RESETHAND) != 0) {
            sigfillset(&action.sa_mask);
        } else {
            sigemptyset(&action.sa_mask);
        }
        // A stop and a continue sent close together must reach their handlers
        // in the order they were sent (the stop/continue protocol above): the
        // kernel would otherwise run the continue's handler on top of the
        // stop's before the stop's first instruction, and the stop would look
        // newer than the continue.
        if (kDispositions[i].signal_number == SIGTSTP || kDispositions[i].signal_number == SIGCONT) {
            sigaddset(&action.sa_mask, SIGTSTP);
            sigaddset(&action.sa_mask, SIGCONT);
        }
        if (::sigaction(kDispositions[i].signal_number, &action, &g_previous[i]) != 0) {
            const int error = errno;
            give_back(i);
            return error;
        }
    }
    g_previous_terminate = std::set_terminate(on_terminate);
    g_installed = true;
    return 0;
}

void block_for_exit() noexcept {
    sigset_t outside;
    sigfillset(&outside);
    for (int fault : kFaultSignals) sigdelset(&outside, fault);
    ::pthread_sigmask(SIG_BLOCK, &outside, nullptr);
}

void uninstall() noexcept {
    if (!g_installed) return;
    std::set_terminate(g_previous_terminate);
    give_back(std::size(kDispositions));
    g_installed = false;
}

void register_emergency_tone(sound::ToneGenerator* tone) noexcept { g_tone.store(tone); }

int enter_raw_mode(const termios& raw) noexcept {
    // Marked first: a fatal signal between the two lines restores modes that
    // were never changed, which is harmless; the other order could leave the
    // terminal raw.
    g_raw.store(true);
    // TCSANOW: the kernel has processed what was written already, and a
    // terminal that does not drain its output must not hold the game up.
    while (::tcsetattr(g_tty_fd.load(), TCSANOW, &raw) != 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        g_raw.store(false);
        return error;
    }
    return 0;
}

bool write_within(int fd, const char* data, std::size_t size, int give_up_ms) noexcept {
    // On a blocking descriptor a terminal that has stopped reading (a frozen
    // window, a full pty nobody reads) would hold write() forever, and the
    // time limit only counts while the descriptor says "not now".
    const int flags = ::fcntl(fd, F_GETFL);
    const bool switched =
        flags >= 0 && (flags & O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
    const bool written = write_fully(fd, data, size, WriteOptions{.give_up_ms = give_up_ms});
    // The open file is shared with the shell: give it back as it was.
    if (switched) ::fcntl(fd, F_SETFL, flags);
    return written;
}

void restore_terminal() noexcept {
    if (!g_raw.load()) return;
    const int fd = g_tty_fd.load();
    if (fd < 0) return;
    // A terminal that takes nothing for a while will not take these either;
    // then its stuck output is dropped, so that what follows (a failure
    // message) can get through.
    if (g_restore_bytes.load() &&
        !write_within(fd, kRestoreBytes.data(), kRestoreBytes.size(), kEndWriteLimitMs))
        ::tcflush(fd, TCOFLUSH);
    while (::tcsetattr(fd, TCSANOW, &g_original) != 0 && errno == EINTR) {
    }
    // Cleared only now, so that a fatal signal in the middle restores again
    // rather than leaving the terminal raw.
    g_raw.store(false);
}

void restore_modes_only() noexcept { g_restore_bytes.store(false); }

int wake_fd() noexcept { return g_wake_read.load(); }

void drain_wake() noexcept {
    const int fd = g_wake_read.load();
    if (fd < 0) return;
    char buffer[64];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

Events pending() noexcept { return Events::from_bits(g_pending.load() & ~kContinuedAfterStop); }

Events take(Events wanted) noexcept {
    return Events::from_bits(g_pending.fetch_and(~wanted.bits()) & wanted.bits());
}

void post(Event event) noexcept { g_pending.fetch_or(static_cast<unsigned>(event)); }

StopOrContinue take_stop_or_continue() noexcept {
    const Events taken = take(Event::Stop | Event::Continue);
    if (taken.has(Event::Stop) && !continued_after_stop()) return StopOrContinue::Stop;
    return taken ? StopOrContinue::Resume : StopOrContinue::None;
}

void stop_unless_continued() noexcept {
    restore_terminal();
    // The stop is raised while blocked, so that it waits in this thread's
    // pending set, where a continue sent from now on discards it.
    sigset_t stop_set;
    sigemptyset(&stop_set);
    sigaddset(&stop_set, SIGTSTP);
    sigset_t previous_mask;
    ::pthread_sigmask(SIG_BLOCK, &stop_set, &previous_mask);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    struct sigaction ours {};
    ::sigaction(SIGTSTP, &default_action, &ours);
    ::raise(SIGTSTP);
    // A continue that came before the stop was raised cannot discard it:
    // take it back.
    if (continued_after_stop()) {
        const timespec no_wait{};
        ::sigtimedwait(&stop_set, nullptr, &no_wait);
    }
    // A stop still pending takes effect here; the process goes on once continued.
    ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
    ::sigaction(SIGTSTP, &ours, nullptr);
    // Continued (or never stopped): the continue this brought is answered by
    // the caller's taking the terminal again.
    take(Event::Continue);
}

}  // namespace tipur::platform::signals
