// The terminal platform: raw mode, size, key bytes, output, waits, the clocks
// and the way out.
//
// Everything the program sends to a terminal is listed once, beside the names
// the renderer builds its frames by (src/console/terminal_sequences.hpp); this
// file sends only the restoring and resuming bytes of that list
// (terminal_signals.hpp).
//
// Output processing (OPOST, ONLCR) stays as the user had it, while OCRNL,
// ONOCR, ONLRET and OLCUC are cleared for the run (see make_raw): every move is
// absolute or relative to a known column, so a LF that also returns the
// carriage changes nothing.
//
// What the terminal can do comes from the terminfo database (terminfo.hpp):
// a terminal that cannot address its cursor gets plain mode, decided before
// anything is sent to it or changed in its modes.
//
// Plain mode (TerminalInfo::full_screen false) has no screen: the console
// sends none, the transcript goes to standard output, and a terminal of keys
// gets raw mode but no restoring or resuming bytes. Keys from a pipe or a
// file are read as the game asks for them, one chunk at a time, so a stream
// without end costs no more than a terminal's queue would.
#include "platform/terminal_platform.hpp"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>

#include "platform/sound/silent_tone.hpp"
#include "platform/terminal_signals.hpp"
#include "platform/terminfo.hpp"

namespace tipur::platform {
namespace {

constexpr int kMaxScreenSide = 255;

// How many bytes one read takes at most; a paste bigger than this simply
// arrives in several reads.
constexpr std::size_t kReadChunk = 4096;

// The terminal's size now, with the standard screen's for a dimension it reports as 0 and
// `fallback` when it cannot be asked.
std::pair<int, int> read_size(int fd, std::pair<int, int> fallback) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return fallback;
    return {size.ws_col != 0 ? size.ws_col : kStandardScreen.columns,
            size.ws_row != 0 ? size.ws_row : kStandardScreen.rows};
}

// True when the user's locale encodes characters as UTF-8.
bool locale_is_utf8() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = ::nl_langinfo(CODESET);
    if (codeset == nullptr) return false;
    // "UTF-8", "utf8" and "UTF8" all name it.
    std::string name;
    for (const char* p = codeset; *p != '\0'; ++p) {
        if (*p == '-' || *p == '_') continue;
        name.push_back(static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p));
    }
    return name == "utf8";
}

// How colours may be sent, from the environment and the terminal's entry.
ColourMode colour_mode(const char* term, const TerminfoEntry& entry) {
    const char* no_color = std::getenv("NO_COLOR");
    if (no_color != nullptr && no_color[0] != '\0') return ColourMode::None;
    // Fewer than the eight ANSI colours is as good as none. More than eight
    // changes nothing: the bright half is sent as 90-97 (or bold) either way.
    if (entry.colours < 8) return ColourMode::None;
    if (term != nullptr && std::strcmp(term, "linux") == 0) return ColourMode::LinuxConsole;
    return ColourMode::Ansi;
}

// The terminal's erase character, which the key decoder turns into Backspace.
std::uint8_t erase_byte(const termios& modes) {
    const cc_t erase = modes.c_cc[VERASE];
    return erase == _POSIX_VDISABLE ? 127 : static_cast<std::uint8_t>(erase);
}

// The modes of the run, derived from the user's modes so that everything not
// named here (speed, parity, output processing) stays as it was.
termios make_raw(const termios& original) {
    termios raw = original;
    // Keys arrive one at a time: the line editor is the game's own.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    // The game echoes what it accepts, where and in the colour it wants.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // Ctrl-V and Ctrl-O arrive as keys instead of being taken by the terminal.
    raw.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);
    // Ctrl-C stays the terminal's interrupt: SIGINT is the keyboard break.
    raw.c_lflag |= ISIG;
    // A Ctrl-C must not empty the input queue, which could cut an escape
    // sequence in half; the break empties the queue itself.
    raw.c_lflag |= NOFLSH;
    // Ctrl-S and Ctrl-Q arrive as keys, and output is never held back by them.
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
    // Enter arrives as CR (13), as the line editor expects.
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    // Ctrl-J arrives as LF, a control key the editor ignores, not a second Enter.
    raw.c_iflag &= ~static_cast<tcflag_t>(INLCR);
    // CR is never dropped.
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNCR);
    // UTF-8 bytes keep their eighth bit.
    raw.c_iflag &= ~static_cast<tcflag_t>(ISTRIP);
    // Ctrl-C is the interrupt character, whatever the user mapped it to.
    raw.c_cc[VINTR] = 3;
    // A CR sent to move the cursor stays a CR, is never dropped in column 1,
    // and the escape sequences keep their lower-case letters.
    raw.c_oflag &= ~static_cast<tcflag_t>(OCRNL | ONOCR | ONLRET | OLCUC);
    // Ctrl-\ arrives as a control key instead of SIGQUIT.
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    // Ctrl-Z arrives as a control key instead of suspending the game.
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    // A read returns as soon as one byte is there and never times out by
    // itself: poll does all the waiting.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

// Waits on `fds` until one is ready, a signal arrives or `deadline` is near
// (kNoDeadline: no timeout). Linux lets a poll end up to 0.1% of its timeout
// late (its timer slack, at most 100 ms), so a minute would come out 60 ms
// long: ask for that much less, and the caller's loop waits the short rest.
int poll_until(pollfd* fds, nfds_t count, Instant deadline, Instant now) {
    if (deadline == kNoDeadline) return ::ppoll(fds, count, nullptr, nullptr);
    Instant remaining = deadline > now ? deadline - now : Instant{0};
    remaining -= std::min<Instant>(remaining / 1000, std::chrono::milliseconds(100));
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(remaining);
    timespec timeout{};
    timeout.tv_sec = static_cast<time_t>(seconds.count());
    timeout.tv_nsec = static_cast<long>((remaining - seconds).count());
    return ::ppoll(fds, count, &timeout, nullptr);
}

// A short rest after a poll that failed for want of memory, so that a retry
// cannot spin.
void rest_after_failed_poll() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

// True when a polled output shows that it went away: a pipe whose reader
// closed it (POLLERR), a terminal that hung up. A file never does.
bool output_gone(const pollfd& out) { return (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0; }

// Whether the terminal named by TERM can show the full screen.
bool can_draw_screen(const TerminfoEntry& entry) { return entry.cursor_addressing && !entry.hardcopy; }

// Gives an unopened standard descriptor /dev/null, so that no descriptor the
// platform opens later (the wake-up pipe) can be taken for it.
void fill_if_closed(int fd, int flags) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) return;
    const int null_fd = ::open("/dev/null", flags | O_CLOEXEC);
    if (null_fd < 0) return;
    if (null_fd != fd) {
        ::dup2(null_fd, fd);
        ::close(null_fd);
    } else {
        ::fcntl(fd, F_SETFD, 0);
    }
}

}  // namespace

// Decides between the full screen and plain mode by the standard streams,
// TERM's entry and the request, and opens the platform for it.
TerminalOpening TerminalPlatform::open_for_standard_streams(const TerminalRequest& request) {
    fill_if_closed(STDIN_FILENO, O_RDONLY);
    fill_if_closed(STDOUT_FILENO, O_WRONLY);
    auto tone = request.sound ? nullptr : std::make_unique<sound::SilentTone>();
    const bool keys_are_terminal = ::isatty(STDIN_FILENO) == 1;
    const TerminfoEntry entry = read_terminfo(std::getenv("TERM"));
    if (request.plain || !keys_are_terminal || ::isatty(STDOUT_FILENO) != 1 || !can_draw_screen(entry)) {
        TerminalOpening opening = open_plain({.keys_fd = STDIN_FILENO,
                                              .out_fd = STDOUT_FILENO,
                                              .owns_keys_fd = false,
                                              .keys_are_terminal = keys_are_terminal},
                                             std::move(tone), request.echo);
        if (opening.platform != nullptr)
            opening.platform->keep_log(request);
        else if (request.log_fd >= 0)
            ::close(request.log_fd);
        return opening;
    }
    int fd = -1;
    bool owns = false;
    {
        const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
        if (flags >= 0 && (flags & O_ACCMODE) == O_RDWR) {
            fd = STDIN_FILENO;
        } else {
            // Standard input is the terminal but read-only: open it again to
            // write to it as well.
            char name[256];
            if (::ttyname_r(STDIN_FILENO, name, sizeof name) == 0) {
                fd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
                owns = fd >= 0;
            }
        }
    }
    if (fd < 0) {
        fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        owns = fd >= 0;
    }
    if (fd < 0) {
        if (request.log_fd >= 0) ::close(request.log_fd);
        return {nullptr, "cannot open the terminal for writing (standard input is read-only)"};
    }
    TerminalOpening opening = open_fd(fd, owns, entry, std::move(tone));
    if (opening.platform != nullptr)
        opening.platform->keep_log(request);
    else if (request.log_fd >= 0)
        ::close(request.log_fd);
    return opening;
}

LogOpening TerminalPlatform::open_log(const std::string& path) {
    // No descriptor of the log may take the place of a closed standard stream.
    fill_if_closed(STDIN_FILENO, O_RDONLY);
    fill_if_closed(STDOUT_FILENO, O_WRONLY);
    fill_if_closed(STDERR_FILENO, O_WRONLY);
    if (path.empty()) return {-1, "no file is named"};
    // Not truncated yet: what the name turns out to be is looked at first.
    // Non-blocking, so that a FIFO nobody reads is refused at once instead of
    // holding the start up, and a reader that falls behind never holds the game.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        if (errno == ENXIO) return {-1, "it is a FIFO that nothing reads"};
        return {-1, std::strerror(errno)};
    }
    const auto refuse = [fd](std::string why) {
        ::close(fd);
        return LogOpening{-1, std::move(why)};
    };
    struct stat about {};
    if (::fstat(fd, &about) != 0) return refuse(std::strerror(errno));
    // A terminal would have the log written over a screen (perhaps the
    // game's own); a block device would have it written over a disk.
    if (::isatty(fd) == 1) return refuse("it is a terminal");
    if (S_ISBLK(about.st_mode)) return refuse("it is a block device");
    if (S_ISREG(about.st_mode) && ::ftruncate(fd, 0) != 0) return refuse(std::strerror(errno));
    return {fd, {}};
}

void TerminalPlatform::keep_log(const TerminalRequest& request) {
    log_.fd = request.log_fd;
    log_.name = request.log_name;
}

// Opens the platform on a terminal the caller keeps.
TerminalOpening TerminalPlatform::open_on(int tty_fd, std::unique_ptr<sound::ToneGenerator> tone) {
    return open_fd(tty_fd, false, read_terminfo(std::getenv("TERM")), std::move(tone));
}

// Opens plain mode on descriptors the caller keeps.
TerminalOpening TerminalPlatform::open_plain_on(int keys_fd, int text_fd,
                                                std::unique_ptr<sound::ToneGenerator> tone) {
    return open_plain({.keys_fd = keys_fd,
                       .out_fd = text_fd,
                       .owns_keys_fd = false,
                       .keys_are_terminal = ::isatty(keys_fd) == 1},
                      std::move(tone));
}

// Plain mode: the grid the game was made for, whatever the window's size,
// the characters the locale can show, and the modes of a terminal of keys
// read before anything changes them.
TerminalOpening TerminalPlatform::open_plain(Streams streams, std::unique_ptr<sound::ToneGenerator> tone,
                                             std::optional<TranscriptEcho> echo) {
    termios original{};
    if (streams.keys_are_terminal && ::tcgetattr(streams.keys_fd, &original) != 0) {
        const int error = errno;
        if (streams.owns_keys_fd) ::close(streams.keys_fd);
        return {nullptr, std::string("cannot read the terminal's modes: ") + std::strerror(error)};
    }
    TerminalInfo info;
    info.columns = kStandardScreen.columns;
    info.rows = kStandardScreen.rows;
    info.utf8 = locale_is_utf8();
    info.colour = ColourMode::None;
    info.erase_byte = streams.keys_are_terminal ? erase_byte(original) : std::uint8_t{127};
    info.full_screen = false;
    // A terminal in line mode without echo (Emacs's shell, other line-mode
    // clients) shows the typing itself; one with echo on shows the game's.
    const bool client_echoes =
        streams.keys_are_terminal && (original.c_lflag & ECHO) == 0 && (original.c_lflag & ICANON) != 0;
    info.transcript_echo = echo                         ? *echo
                           : !streams.keys_are_terminal ? TranscriptEcho::WhenEntered
                           : client_echoes              ? TranscriptEcho::None
                                                        : TranscriptEcho::AsTyped;
    info.end_ends_line = !streams.keys_are_terminal;
    ::tzset();
    return take_over(streams, original, info, std::move(tone));
}

// Reads what the console needs to know (TERM's `entry` read by the caller),
// takes over the signals, switches to raw mode and opens the tone; on any
// failure leaves everything as it was.
TerminalOpening TerminalPlatform::open_fd(int tty_fd, bool owns_fd, const TerminfoEntry& entry,
                                          std::unique_ptr<sound::ToneGenerator> tone) {
    const auto fail = [&](std::string error) {
        if (owns_fd) ::close(tty_fd);
        return TerminalOpening{nullptr, std::move(error)};
    };
    if (::isatty(tty_fd) != 1)
        return fail("needs a terminal to run (descriptor " + std::to_string(tty_fd) + " is not a terminal)");
    termios original{};
    if (::tcgetattr(tty_fd, &original) != 0) {
        return fail(std::string("cannot read the terminal's modes: ") + std::strerror(errno));
    }

    const char* term = std::getenv("TERM");
    if (!can_draw_screen(entry)) {
        return fail(std::string("needs a terminal that can move its cursor (TERM=") + term + " cannot)");
    }

    TerminalInfo info;
    std::tie(info.columns, info.rows) = read_size(tty_fd, {kStandardScreen.columns, kStandardScreen.rows});
    // Positions are 8-bit: a screen beyond 255 cells either way could not be
    // addressed, and a bogus huge size must not make a grid of gigabytes.
    info.columns = std::min(info.columns, kMaxScreenSide);
    info.rows = std::min(info.rows, kMaxScreenSide);
    info.utf8 = locale_is_utf8();
    info.colour = colour_mode(term, entry);
    info.capabilities = entry.capabilities;
    info.erase_byte = erase_byte(original);
    // localtime_r need not read the time zone itself.
    ::tzset();
    return take_over(
        {.keys_fd = tty_fd, .out_fd = tty_fd, .owns_keys_fd = owns_fd, .keys_are_terminal = true}, original,
        info, std::move(tone));
}

// Signals, raw mode and tone, in that order; on a failure everything goes back.
TerminalOpening TerminalPlatform::take_over(Streams streams, const termios& original,
                                            const TerminalInfo& info,
                                            std::unique_ptr<sound::ToneGenerator> tone) {
    const auto fail = [&](std::string error) {
        if (streams.owns_keys_fd) ::close(streams.keys_fd);
        return TerminalOpening{nullptr, std::move(error)};
    };
    // Keys from a pipe leave every terminal alone: the signals have none to restore.
    const int terminal = streams.keys_are_terminal ? streams.keys_fd : -1;
    if (const int error = signals::install(terminal, original); error != 0) {
        return fail(error == EBUSY ? std::string("the terminal is already in use by this process")
                                   : std::string("cannot take over the signals: ") + std::strerror(error));
    }
    if (!info.full_screen) signals::restore_modes_only();
    std::unique_ptr<TerminalPlatform> platform(new TerminalPlatform(streams, original, info));
    if (streams.keys_are_terminal) {
        if (const int error = signals::enter_raw_mode(platform->raw_); error != 0) {
            platform->streams_.owns_keys_fd = false;
            platform.reset();
            return fail(std::string("cannot switch the terminal to raw mode: ") + std::strerror(error));
        }
    }
    platform->tone_ = tone != nullptr ? std::move(tone) : sound::open_tone_generator(terminal);
    signals::register_emergency_tone(platform->tone_.get());
    return {std::move(platform), {}};
}

// Keeps what the opening found; the raw modes are derived once from the user's.
TerminalPlatform::TerminalPlatform(Streams streams, const termios& original, TerminalInfo info)
    : streams_(streams), keys_(!streams.keys_are_terminal), raw_(make_raw(original)), info_(info) {}

// Gives back the tone, the terminal and the signals, for the tests that
// open and close platforms within one process.
TerminalPlatform::~TerminalPlatform() {
    signals::register_emergency_tone(nullptr);
    if (tone_ != nullptr) tone_->set_divisor(0);
    signals::restore_terminal();
    signals::uninstall();
    // The generator may use the terminal for the console speaker: it goes first.
    tone_.reset();
    if (streams_.owns_keys_fd) ::close(streams_.keys_fd);
    if (log_.fd >= 0) ::close(log_.fd);
}

// What the opening (open_fd, open_plain) found at start-up.
TerminalInfo TerminalPlatform::terminal_info() { return info_; }

// The size now, for clipping a repaint after a resize.
std::pair<int, int> TerminalPlatform::current_size() {
    return read_size(streams_.keys_fd, {info_.columns, info_.rows});
}

// Sends a frame, after acting on a stop or an end that came meanwhile.
void TerminalPlatform::write_terminal(std::string_view bytes) {
    handle_signals();
    send(bytes);
}

// Plain mode is the transcript and nothing else.
bool TerminalPlatform::transcript_wanted() { return !info_.full_screen; }

// The transcript goes out as frames do, with the same way out for an output
// that went away. A terminal shows text alone: the lines' languages stay here.
void TerminalPlatform::write_transcript(std::string_view text, std::span<const LineLanguage>) {
    handle_signals();
    send(text);
}

bool TerminalPlatform::log_wanted() { return log_.fd >= 0; }

// The log never holds the game up: a write it does not take at once (a
// full disk, a FIFO whose reader fell behind or went) leaves it incomplete,
// and nothing more is written to it.
void TerminalPlatform::write_log(std::string_view text) {
    if (log_.fd < 0 || !log_.error.empty() || text.empty()) return;
    errno = 0;
    if (!signals::write_fully(log_.fd, text.data(), text.size(), {.give_up_ms = 0}))
        log_.error = errno == 0 || errno == EAGAIN ? "its reader fell behind" : std::strerror(errno);
}

// Writes every byte, or ends the process as 255: when the terminal is gone,
// an end is requested, or the break comes while the terminal holds the bytes
// up (its "^C" could not get through either).
void TerminalPlatform::send(std::string_view bytes) {
    // Once the break is there, the run is ending: its last frames may not
    // wait for a terminal that takes nothing, any more than the restoring
    // bytes may.
    const int fd = streams_.out_fd;
    const bool written =
        breaking() ? signals::write_within(fd, bytes.data(), bytes.size(), signals::kEndWriteLimitMs)
                   : signals::write_fully(fd, bytes.data(), bytes.size(),
                                          {.stop_on_end = true, .stop_on_break = true});
    if (!written) exit_process(255, {});
}

// The keyboard break's one path. SIGINT posts Event::Break; every wait
// reports it (Wake::Break), before any byte, until the console takes it
// (take_break) and ends the run; from the moment it is posted, writes are
// limited as the way out's are (send).
bool TerminalPlatform::breaking() const {
    return break_taken_ || signals::pending().has(signals::Event::Break);
}

bool TerminalPlatform::take_break() {
    if (!signals::take(signals::Event::Break)) return false;
    break_taken_ = true;
    return true;
}

// Waits on the keys and the wake-up pipe at once, so that a signal cuts the
// wait short; the events are looked at before any byte. In plain mode the
// output is watched too: one that goes away ends the game at once, and the
// keys go through PipedKeys (their break byte and their end from a pipe).
Wake TerminalPlatform::read_input(std::string& out, Instant deadline) {
    start_tone_after_first_frame();
    const bool watch_output = streams_.out_fd != streams_.keys_fd;
    for (;;) {
        handle_signals();
        if (signals::pending().has(signals::Event::Break)) return Wake::Break;
        if (const auto request = take_request()) return *request;
        if (const auto wake = keys_.wake(deadline)) {
            // The break byte's break goes the keyboard break's one way.
            if (*wake == Wake::Break) signals::post(signals::Event::Break);
            return *wake;
        }

        // A negative descriptor is passed over by poll: no keys are read past the break byte.
        pollfd fds[3] = {{keys_.reads_on() ? streams_.keys_fd : -1, POLLIN, 0},
                         {signals::wake_fd(), POLLIN, 0},
                         {streams_.out_fd, 0, 0}};
        const int ready = poll_until(fds, watch_output ? 3 : 2, deadline, now());
        if (ready < 0) {
            if (errno != EINTR) rest_after_failed_poll();
            continue;
        }
        if (ready == 0) {
            if (deadline != kNoDeadline && now() >= deadline) return Wake::Deadline;
            continue;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            // A signal arrived: its event is looked at first, before any byte.
            signals::drain_wake();
            continue;
        }
        if (watch_output && output_gone(fds[2])) exit_process(255, {});
        if ((fds[0].revents & POLLIN) != 0) {
            char buffer[kReadChunk];
            const ssize_t n = ::read(streams_.keys_fd, buffer, sizeof buffer);
            if (n > 0) {
                const std::size_t before = out.size();
                if (!info_.full_screen) {
                    keys_.take(std::string_view(buffer, static_cast<std::size_t>(n)), out);
                } else {
                    out.append(buffer, static_cast<std::size_t>(n));
                }
                if (out.size() > before) return Wake::Input;
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            // End of file; EIO after a hang-up, or anything else that no retry can mend.
            keys_.end();
            return Wake::EndOfInput;
        }
        if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            keys_.end();
            return Wake::EndOfInput;
        }
    }
}

// Throws away what was typed and not yet read (the break does this).
// Piped keys past the break are never read at all.
void TerminalPlatform::discard_input() {
    if (streams_.keys_are_terminal) ::tcflush(streams_.keys_fd, TCIFLUSH);
}

// Remembers the divisor (to sound it again after a stop) and hands it on.
void TerminalPlatform::set_tone(std::uint16_t divisor) {
    divisor_ = divisor;
    tone_->set_divisor(divisor);
}

// The monotonic clock (CLOCK_MONOTONIC behind steady_clock).
Instant TerminalPlatform::now() {
    return std::chrono::duration_cast<Instant>(std::chrono::steady_clock::now().time_since_epoch());
}

// Sleeps in poll, with the timeout worked out again from the monotonic
// clock on every round, so that a signal or a rounding never ends it early.
Wake TerminalPlatform::sleep_until(Instant deadline) {
    start_tone_after_first_frame();
    for (;;) {
        handle_signals();
        if (const auto request = take_request()) return *request;
        const Instant t = now();
        if (deadline != kNoDeadline && t >= deadline) return Wake::Deadline;
        // Keys typed meanwhile wait in the terminal's queue: the terminal is
        // watched only for a hang-up (which poll reports whatever is asked
        // for), the wake-up pipe for the signals. Any other signal just sends
        // us round again. Piped keys are not watched at all (their end comes
        // when the game next needs a key), the output in plain mode for
        // going away.
        pollfd fds[3] = {{signals::wake_fd(), POLLIN, 0},
                         {streams_.keys_are_terminal ? streams_.keys_fd : -1, 0, 0},
                         {streams_.out_fd != streams_.keys_fd ? streams_.out_fd : -1, 0, 0}};
        const int ready = poll_until(fds, 3, deadline, t);
        if (ready < 0 && errno != EINTR) rest_after_failed_poll();
        if (ready <= 0) continue;
        if ((fds[0].revents & POLLIN) != 0) signals::drain_wake();
        // A terminal closed during a pause may bring no SIGHUP (its session
        // leader ignores it); nobody can see or answer the game any more.
        if (output_gone(fds[1]) || output_gone(fds[2])) exit_process(255, {});
    }
}

// The local wall-clock time, to hundredths of a second.
TimeOfDay TerminalPlatform::time_of_day() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    ::localtime_r(&ts.tv_sec, &local);
    return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ts.tv_nsec / 10'000'000)};
}

// The one way out of the process for every end but a fatal signal.
void TerminalPlatform::exit_process(int code, std::string_view stdout_message) {
    // A second call can only come from inside the first (a failing write on
    // the way out): the first has done, or is doing, all there is to do.
    if (ending_) ::_exit(exit_code_);
    ending_ = true;
    exit_code_ = code & 0xFF;
    // The end is chosen: a signal arriving from now on (a SIGHUP that the
    // session leader forwards after a hang-up, above all) waits blocked and
    // dies with the process. The handlers stay installed, since a default
    // action restored here would kill the process with that signal instead.
    signals::block_for_exit();
    signals::register_emergency_tone(nullptr);
    if (tone_ != nullptr) tone_->set_divisor(0);
    signals::restore_terminal();
    signals::write_within(STDOUT_FILENO, stdout_message.data(), stdout_message.size(),
                          signals::kEndWriteLimitMs);
    if (!log_.error.empty()) {
        const std::string note = "tipur: the log " + log_.name + " is incomplete: " + log_.error + "\n";
        signals::write_within(STDERR_FILENO, note.data(), note.size(), signals::kEndWriteLimitMs);
    }
    // A tone that was sounding fades out instead of ending in a click; the
    // device is left for the process end to close, so a sound server that
    // does not answer cannot hold the end up.
    if (tone_ != nullptr) tone_->fade_out_for_exit();
    // No static destructors and atexit handlers: a thread still opening the
    // sound device may be running, and nothing buffered is left to flush.
    ::_exit(exit_code_);
}

// Lets the tone generator load and open the sound device at the first wait:
// every frame is sent before a wait, so the first one is on the screen.
void TerminalPlatform::start_tone_after_first_frame() {
    if (tone_started_) return;
    tone_started_ = true;
    tone_->start();
}

// Acts, in the main flow, on what the handlers could only post: an end, a
// stop, a continue (the protocol is terminal_signals.cpp's). A break, a
// resize and a resume are left to the waits, which report them.
void TerminalPlatform::handle_signals() {
    if (signals::pending().has(signals::Event::End)) exit_process(255, {});
    switch (signals::take_stop_or_continue()) {
        case signals::StopOrContinue::None:
            break;
        case signals::StopOrContinue::Stop:
            tone_->set_divisor(0);
            signals::stop_unless_continued();
            resume();
            break;
        case signals::StopOrContinue::Resume:
            resume();
            break;
    }
}

// After a stop or a SIGCONT: raw mode, autowrap off and the tone again, and
// the next wait says so (Wake::Resumed: a full repaint, since others may have
// used the terminal meanwhile).
void TerminalPlatform::resume() {
    // In the background, tcsetattr stops us by SIGTTOU until the job is
    // brought to the foreground, which is just what should happen.
    if (streams_.keys_are_terminal) signals::enter_raw_mode(raw_);
    if (info_.full_screen) send(signals::kResumeBytes);
    if (divisor_ != 0) tone_->set_divisor(divisor_);
    resumed_ = true;
}

// What a wait reports that asks the console for something, taken once: a
// resume before a resize, whose full repaint it makes too.
std::optional<Wake> TerminalPlatform::take_request() {
    const bool resized = signals::take(signals::Event::Resize).has(signals::Event::Resize);
    if (std::exchange(resumed_, false)) return Wake::Resumed;
    if (resized) return Wake::Resized;
    return std::nullopt;
}

}  // namespace tipur::platform
