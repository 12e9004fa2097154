// The narrow interface between the console services and the operating system.
//
// Everything the game needs from the outside world passes through here: the
// terminal (its size, output bytes, input bytes), the keyboard-break flag, the
// tone generator, the clocks, the end of the process, and the transcript and
// the log beside the screen. The terminal platform (terminal_platform.hpp)
// implements it on the machine's terminal or standard streams, the browser
// edition's (web/web_platform.hpp) on the page, and the tests' in memory with
// a virtual clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace tipur::platform {

// Monotonic time, counted from an arbitrary origin.
using Instant = std::chrono::nanoseconds;

// The PC timer's input clock: a tone divisor d sounds 1193181 / d Hz.
inline constexpr std::uint32_t kTimerClockHz = 1193181;

// A deadline that never passes.
inline constexpr Instant kNoDeadline{-1};

// The local time of day, to hundredths of a second.
struct TimeOfDay {
    int hour = 0;        // 0-23
    int minute = 0;      // 0-59
    int second = 0;      // 0-59
    int hundredths = 0;  // 0-99
};

// How colours are sent to the terminal.
enum class ColourMode {
    Ansi,          // SGR 30-37 / 90-97 foregrounds, 40-47 backgrounds
    LinuxConsole,  // bright foregrounds as 1;30-37, which every kernel shows
    None,          // NO_COLOR: no colour at all
};

// What the terminal understands beyond the cursor moves and colours every
// terminal the program draws on has: read from the terminfo entry, passed
// unchanged to the renderer. The defaults are those of a terminal the
// database does not know: cursor hiding, nothing else.
struct TerminalCapabilities {
    bool background_erase = false;  // bce: erases (CSI K, J, X) blank in the current background colour
    bool erase_characters = false;  // ech: CSI n X (erase n characters) is understood
    bool cursor_hiding = true;      // civis and cnorm: CSI ? 25 l / h (hide / show the cursor) are understood
    bool delete_lines = false;      // dl: CSI n M (delete n lines) is understood
};

// The screen the game is drawn for: the size taken where a terminal tells
// none, and the browser edition's fixed grid.
struct ScreenSize {
    int columns = 0;
    int rows = 0;
};
inline constexpr ScreenSize kStandardScreen{80, 25};

// How typed keys appear in the transcript.
enum class TranscriptEcho {
    AsTyped,      // each key as it is typed; an erase as backspace, space, backspace (keys from a person at a
                  // terminal)
    WhenEntered,  // the answer once, as it stands when its line ends (keys from a pipe or file; the page)
    None,         // never: the client shows the typing itself (a line-mode client's pty, whose echo was off)
};

// What the console needs to know about the terminal it draws on.
struct TerminalInfo {
    int columns = kStandardScreen.columns;  // the screen size for the whole run
    int rows = kStandardScreen.rows;
    bool utf8 = true;  // false: glyphs the locale cannot show become ASCII stand-ins
    ColourMode colour = ColourMode::Ansi;
    std::uint8_t erase_byte = 127;  // the terminal's erase character, decoded as Backspace
    TerminalCapabilities capabilities{};
    // false: plain mode, chosen by the platform when it opens: the console sends no screen bytes at all (no
    // start sequence, no frames; write_terminal is never called), only the transcript, and the platform
    // none of its own (no restoring or resuming bytes).
    bool full_screen = true;
    TranscriptEcho transcript_echo = TranscriptEcho::AsTyped;
    bool end_ends_line = false;  // keys from a pipe or a file: their end ends a last line that has no line
                                 // end, as an Enter after every key before it
};

// Why a wait returned. Resized, Resumed, TranscriptSwitched and ReadAgain ask
// the console for something, and the wait goes on: each is a look of the wait
// under way.
enum class Wake {
    Input,       // bytes were appended (read_input only)
    Deadline,    // the deadline passed
    Break,       // the keyboard-break flag is set (read_input only)
    Resized,     // the terminal changed its size: the frame is painted again in full, clipped to the new one
    EndOfInput,  // the keyboard is gone (hang-up, end of file); read_input only
    Resumed,     // stopped and continued: the frame is painted again in full (others may have used the
                 // terminal meanwhile), and the transcript says again where the game stands
    TranscriptSwitched,  // transcript_wanted may have changed (the page's screen reader switch): turned on,
                         // the transcript gives the whole screen at once
    ReadAgain,           // the listener asked to hear the screen again (the page's "Read the screen"): the
                         // transcript starts afresh with the whole screen, but for the keys typed so far
};

// The language of a line of the transcript.
enum class LineLanguage : std::uint8_t {
    Game,     // the language the game is played in
    English,  // English in every language of the game: a row made wholly of the texts the screens keep the
              // same in every language (the titles, the menus' items, "Vorkell Presents")
};

class Platform {
public:
    virtual ~Platform() = default;

    // The terminal as it was at start-up. Called once.
    virtual TerminalInfo terminal_info() = 0;

    // The size the terminal shows now (columns, rows); output is clipped to it.
    virtual std::pair<int, int> current_size() = 0;

    // Sends bytes to the terminal in one write (retried on EINTR and short counts).
    virtual void write_terminal(std::string_view bytes) = 0;

    // Waits until input bytes arrive, the deadline passes (kNoDeadline: never), the break flag is set, the
    // console is asked for something (a resize, ...) or the keyboard ends. Bytes read are appended to `out`.
    virtual Wake read_input(std::string& out, Instant deadline) = 0;

    // Empties the terminal's input queue.
    virtual void discard_input() = 0;

    // Returns true and clears the flag when the keyboard break was pressed.
    virtual bool take_break() = 0;

    // Starts, re-pitches (divisor > 0) or silences (divisor == 0) the tone of
    // 1193181 / divisor Hz. Returns at once.
    virtual void set_tone(std::uint16_t divisor) = 0;

    // The monotonic clock.
    virtual Instant now() = 0;

    // Sleeps until the deadline on the monotonic clock; a signal does not
    // shorten it. Returns Deadline, or early one of the wakes that ask the
    // console for something (Resized, Resumed, TranscriptSwitched, ReadAgain:
    // the caller answers it and sleeps again).
    virtual Wake sleep_until(Instant deadline) = 0;

    // The local time of day.
    virtual TimeOfDay time_of_day() = 0;

    // Ends the process: silences the tone, gives the terminal back its modes,
    // writes `stdout_message` (if any) to standard output, exits with `code`.
    // The message is the full screen's failure line, ended as a terminal's
    // lines are (CR LF); the transcript and the log have it from the console.
    [[noreturn]] virtual void exit_process(int code, std::string_view stdout_message) = 0;

    // Whether the console makes the transcript now. Asked at every wait (a platform that changes its answer
    // during a wait wakes it with TranscriptSwitched); when it turns from false to true the transcript starts
    // afresh: the whole current screen, as after a clear. Default: never.
    virtual bool transcript_wanted() { return false; }

    // Carries transcript text: printable text in UTF-8 (or ASCII stand-ins, as the renderer maps glyphs for
    // the locale), line feeds, and backspace-space-backspace for an erase in AsTyped mode. `languages` has
    // one entry for each line of the text: each part that a line feed ends, and the part after the last line
    // feed when there is one; a part that goes on with the line the text before left open is in that
    // line's language. Default: drops both.
    virtual void write_transcript(std::string_view text, std::span<const LineLanguage> languages) {
        (void)text;
        (void)languages;
    }

    // Whether a log of the game is kept: a transcript of its own, each answer once as entered, whatever the
    // screen is. Default: none.
    virtual bool log_wanted() { return false; }

    // Carries the log's text, as write_transcript does the transcript's. Default: drops it.
    virtual void write_log(std::string_view text) { (void)text; }
};

}  // namespace tipur::platform
