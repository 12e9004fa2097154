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

std::atomic<bool> g_break{false};
std::atomic<bool> g_repaint{false};
std::atomic<bool> g_end{false};
std::atomic<bool> g_stop{false};
std::atomic<bool> g_continue{false};

// How many SIGCONTs have arrived, and how many had when the last SIGTSTP
// did: they differ when a continue came after the stop was asked for.
std::atomic<unsigned> g_continues{0};
std::atomic<unsigned> g_continues_at_stop{0};

// True while the terminal is (or is about to be) in raw mode, so that exactly
// one of the ways out gives it back.
std::atomic<bool> g_raw{false};

std::atomic<int> g_tty_fd{-1};
std::atomic<int> g_wake_read{-1};
std::atomic<int> g_wake_write{-1};
std::atomic<sound::ToneGenerator*> g_tone{nullptr};

// Written by install before any handler exists, only read afterwards.
termios g_original{};

bool g_installed = false;
bool g_dispositions_taken = false;
std::terminate_handler g_previous_terminate = nullptr;

// The fatal handlers run on their own stack, so that a stack overflow still
// gets the terminal restored.
alignas(16) char g_alternate_stack[64 * 1024];
stack_t g_previous_stack{};
bool g_stack_taken = false;

// Tells a wait that a flag changed: one byte into the wake-up pipe. A full
// pipe is already readable, so a failed write loses nothing.
void wake() noexcept {
    const int fd = g_wake_write.load();
    if (fd < 0) return;
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
}

// The handler of the signals that the main flow acts on at its next wait:
// it only raises the signal's flag and wakes the waits. SIGINT is the keyboard
// break, SIGWINCH a resize, SIGTERM and SIGHUP an end as 255.
template <std::atomic<bool>* Flag>
void raise_flag(int) {
    const int saved_errno = errno;
    Flag->store(true);
    wake();
    errno = saved_errno;
}

// SIGTSTP from another process: a stop, done by the main flow so that no
// frame is cut in half by the restoring bytes. Notes which continues it comes
// after.
void on_stop(int) {
    const int saved_errno = errno;
    g_continues_at_stop.store(g_continues.load());
    g_stop.store(true);
    wake();
    errno = saved_errno;
}

// SIGCONT: a resume (the terminal may have been used by others meanwhile),
// and the end of any stop asked for before it.
void on_continue(int) {
    const int saved_errno = errno;
    g_continues.fetch_add(1);
    g_continue.store(true);
    wake();
    errno = saved_errno;
}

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
    {SIGINT, raise_flag<&g_break>, 0},
    {SIGTERM, raise_flag<&g_end>, 0},
    {SIGHUP, raise_flag<&g_end>, 0},
    {SIGWINCH, raise_flag<&g_repaint>, SA_RESTART},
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

// Gives back the signal dispositions and the terminate handler.
void restore_dispositions() noexcept {
    if (!g_dispositions_taken) return;
    g_dispositions_taken = false;
    std::set_terminate(g_previous_terminate);
    restore_first(std::size(kDispositions));
}

// Milliseconds on the monotonic clock; async-signal-safe.
long long monotonic_ms() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

WriteResult write_fully(int fd, const char* data, std::size_t size, const WriteOptions& options) noexcept {
    // The limit counts from the start, so that signals arriving meanwhile
    // cannot stretch it.
    const long long give_up_at = options.give_up_ms < 0 ? -1 : monotonic_ms() + options.give_up_ms;
    // Set once a write returns without taking everything: the terminal holds
    // the bytes up (or a signal cut the write short).
    bool held_up = false;
    while (size > 0) {
        if (options.stop_on_end && g_end.load()) return WriteResult::EndRequested;
        if (options.stop_on_break && held_up && g_break.load()) return WriteResult::Break;
        const ssize_t n = ::write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            held_up = held_up || size > 0;
            continue;
        }
        held_up = true;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return WriteResult::Gone;
        // The terminal takes no bytes just now (a non-blocking descriptor):
        // wait until it does instead of spinning.
        pollfd p{fd, POLLOUT, 0};
        int timeout_ms = -1;
        if (give_up_at >= 0) {
            const long long left = give_up_at - monotonic_ms();
            if (left <= 0) return WriteResult::Gone;
            timeout_ms = static_cast<int>(left);
        }
        const int ready = ::poll(&p, 1, timeout_ms);
        if (ready == 0) return WriteResult::Gone;
        if (ready < 0 && errno != EINTR) return WriteResult::Gone;
        if (ready > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return WriteResult::Gone;
    }
    return WriteResult::Done;
}

int install(int tty_fd, const termios& original) {
    if (g_installed) return EBUSY;
    g_original = original;
    g_tty_fd.store(tty_fd);
    for (std::atomic<bool>* flag : {&g_break, &g_repaint, &g_end, &g_stop, &g_continue, &g_raw})
        flag->store(false);
    g_continues_at_stop.store(g_continues.load());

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
        // in the order they were sent: the kernel would otherwise run the
        // continue's handler on top of the stop's before the stop's first
        // instruction, and the stop would look newer than the continue.
        if (kDispositions[i].signal_number == SIGTSTP || kDispositions[i].signal_number == SIGCONT) {
            sigaddset(&action.sa_mask, SIGTSTP);
            sigaddset(&action.sa_mask, SIGCONT);
        }
        if (::sigaction(kDispositions[i].signal_number, &action, &g_previous[i]) != 0) {
            const int error = errno;
            restore_first(i);
            if (g_stack_taken) ::sigaltstack(&g_previous_stack, nullptr);
            g_stack_taken = false;
            close_wake_pipe();
            g_tty_fd.store(-1);
            return error;
        }
    }
    g_previous_terminate = std::set_terminate(on_terminate);
    g_dispositions_taken = true;
    g_installed = true;
    return 0;
}

void block_for_exit() noexcept {
    sigset_t outside;
    sigfillset(&outside);
    // Faults are delivered to the thread that caused them, and a blocked one
    // would kill the process without its handler.
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) sigdelset(&outside, fault);
    ::pthread_sigmask(SIG_BLOCK, &outside, nullptr);
}

void uninstall() noexcept {
    if (!g_installed) return;
    restore_dispositions();
    if (g_stack_taken) ::sigaltstack(&g_previous_stack, nullptr);
    g_stack_taken = false;
    close_wake_pipe();
    g_tone.store(nullptr);
    g_raw.store(false);
    g_tty_fd.store(-1);
    g_installed = false;
}

void set_tone(sound::ToneGenerator* tone) noexcept { g_tone.store(tone); }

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

WriteResult write_within(int fd, const char* data, std::size_t size, int give_up_ms) noexcept {
    // On a blocking descriptor a terminal that has stopped reading (a frozen
    // window, a full pty nobody reads) would hold write() forever, and the
    // time limit only counts while the descriptor says "not now".
    const int flags = ::fcntl(fd, F_GETFL);
    const bool switched =
        flags >= 0 && (flags & O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
    const WriteResult result = write_fully(fd, data, size, WriteOptions{.give_up_ms = give_up_ms});
    // The open file is shared with the shell: give it back as it was.
    if (switched) ::fcntl(fd, F_SETFL, flags);
    return result;
}

void restore_terminal() noexcept {
    if (!g_raw.load()) return;
    const int fd = g_tty_fd.load();
    if (fd < 0) return;
    // A terminal that takes nothing for a while will not take these either;
    // then its stuck output is dropped, so that what follows (a failure
    // message) can get through.
    if (write_within(fd, kRestoreBytes.data(), kRestoreBytes.size(), kEndWriteLimitMs) != WriteResult::Done)
        ::tcflush(fd, TCOFLUSH);
    while (::tcsetattr(fd, TCSANOW, &g_original) != 0 && errno == EINTR) {
    }
    // Cleared only now, so that a fatal signal in the middle restores again
    // rather than leaving the terminal raw.
    g_raw.store(false);
}

int wake_fd() noexcept { return g_wake_read.load(); }

void drain_wake() noexcept {
    const int fd = g_wake_read.load();
    if (fd < 0) return;
    char buffer[64];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

bool break_pending() noexcept { return g_break.load(); }
bool take_break() noexcept { return g_break.exchange(false); }
bool take_repaint() noexcept { return g_repaint.exchange(false); }
void request_repaint() noexcept { g_repaint.store(true); }
bool end_requested() noexcept { return g_end.load(); }
bool take_stop() noexcept { return g_stop.exchange(false); }
bool continued_since_stop() noexcept { return g_continues.load() != g_continues_at_stop.load(); }

void stop_unless_continued() noexcept {
    // The stop is raised while blocked, so that it waits in this thread's
    // pending set: the kernel discards a pending stop when a SIGCONT is sent,
    // which closes the gap between looking at the flags and stopping.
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
    if (continued_since_stop()) {
        const timespec no_wait{};
        ::sigtimedwait(&stop_set, nullptr, &no_wait);
    }
    // A stop still pending takes effect here; the process goes on once continued.
    ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
    ::sigaction(SIGTSTP, &ours, nullptr);
}
bool take_continue() noexcept { return g_continue.exchange(false); }

}  // namespace tipur::platform::signals
