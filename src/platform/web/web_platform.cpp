// The browser edition's platform: every call goes to the page through the
// functions of library_tipur.js; the two waits suspend the program there.
#include "platform/web/web_platform.hpp"

#include <emscripten/emscripten.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/terminal_bytes.hpp"

// The JavaScript half (library_tipur.js).
extern "C" {
// Passes bytes to the terminal's parser.
void tipur_web_write(const char* bytes, std::size_t size);
// Moves up to `capacity` queued input bytes into `buffer`; gives their number.
int tipur_web_read(char* buffer, int capacity);
// 1 while the break flag is set.
int tipur_web_break_pending();
// Gives the break flag (1 or 0) and clears it.
int tipur_web_take_break();
// Empties the input queue.
void tipur_web_discard_input();
// Suspends the program until the deadline (milliseconds on the page's clock;
// negative: none) or, when `for_input` is 1, until input or the break arrives.
void tipur_web_wait(double deadline_ms, int for_input);
// Sets the tone's timer divisor (0: off).
void tipur_web_set_tone(int divisor);
// The page's monotonic clock, in milliseconds.
double tipur_web_now_ms();
// Fills hour, minute, second and hundredths of the browser's local time.
void tipur_web_time_of_day(int* fields);
// Silences the tone, releases the keyboard and tells the page the exit code.
void tipur_web_end(int code);
// 1 while the page wants the transcript (its "Screen reader" switch is on).
int tipur_web_transcript_wanted();
// Hands transcript text (UTF-8) to the page's log, with the language of each
// of its lines (`count` of them: 0 the game's, 1 English).
void tipur_web_transcript(const char* text, std::size_t size, const std::uint8_t* languages,
                          std::size_t count);
// Gives what the page asked of the program during a wait, and clears it: 1
// its screen reader switch flipped, 2 "Read the screen" was pressed, 0
// nothing. A switch comes before a reading asked at the same time.
int tipur_web_take_request();
}

namespace tipur::platform {
namespace {

// How many bytes one read takes at most; more simply arrive in several reads.
constexpr int kReadChunk = 4096;

// A deadline as milliseconds on the page's clock (negative: none).
double deadline_ms(Instant deadline) {
    if (deadline == kNoDeadline) return -1.0;
    return static_cast<double>(deadline.count()) / 1e6;
}

// The wake for what the page asked during a wait, if it asked anything.
std::optional<Wake> page_request() {
    switch (tipur_web_take_request()) {
        case 1:
            return Wake::TranscriptSwitched;
        case 2:
            return Wake::ReadAgain;
        default:
            return std::nullopt;
    }
}

}  // namespace

// A fixed grid of UTF-8 cells in the 16 ANSI colours; xterm.js sends
// DEL for Backspace.
TerminalInfo WebPlatform::terminal_info() {
    TerminalInfo info;
    info.columns = kColumns;
    info.rows = kRows;
    info.utf8 = true;
    info.colour = ColourMode::Ansi;
    info.erase_byte = 127;  // xterm.js sends DEL for Backspace
    // xterm.js erases in the background colour, erases characters and deletes lines.
    info.capabilities = {
        .background_erase = true, .erase_characters = true, .cursor_hiding = true, .delete_lines = true};
    // A screen reader echoes the keys itself: the transcript gives an answer once, when it is entered.
    info.transcript_echo = TranscriptEcho::WhenEntered;
    return info;
}

// The page never resizes the grid: a new window size changes the font instead.
std::pair<int, int> WebPlatform::current_size() { return {kColumns, kRows}; }

void WebPlatform::write_terminal(std::string_view bytes) { tipur_web_write(bytes.data(), bytes.size()); }

// The break flag first, then queued bytes, then the deadline, as the terminal
// edition looks at them; what the page asked comes after the break.
Wake WebPlatform::read_input(std::string& out, Instant deadline) {
    for (;;) {
        if (tipur_web_break_pending() != 0) return Wake::Break;
        if (const auto request = page_request()) return *request;
        char buffer[kReadChunk];
        const int n = tipur_web_read(buffer, kReadChunk);
        if (n > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
            return Wake::Input;
        }
        if (deadline != kNoDeadline && now() >= deadline) return Wake::Deadline;
        tipur_web_wait(deadline_ms(deadline), 1);
    }
}

void WebPlatform::discard_input() { tipur_web_discard_input(); }

bool WebPlatform::take_break() { return tipur_web_take_break() != 0; }

void WebPlatform::set_tone(std::uint16_t divisor) { tipur_web_set_tone(divisor); }

// performance.now(), whose resolution the browser may coarsen; pauses loop
// until it has passed the deadline, so a coarse or early timer never cuts one short.
Instant WebPlatform::now() { return Instant{std::llround(tipur_web_now_ms() * 1e6)}; }

// Keys and the break only queue up meanwhile; the deadline ends the sleep, and
// what the page asked interrupts it (the caller sleeps on).
Wake WebPlatform::sleep_until(Instant deadline) {
    for (;;) {
        if (deadline != kNoDeadline && now() >= deadline) return Wake::Deadline;
        if (const auto request = page_request()) return *request;
        tipur_web_wait(deadline_ms(deadline), 0);
    }
}

TimeOfDay WebPlatform::time_of_day() {
    int fields[4] = {0, 0, 0, 0};
    tipur_web_time_of_day(fields);
    return TimeOfDay{fields[0], fields[1], fields[2], fields[3]};
}

bool WebPlatform::transcript_wanted() { return tipur_web_transcript_wanted() != 0; }

void WebPlatform::write_transcript(std::string_view text, std::span<const LineLanguage> languages) {
    static_assert(static_cast<int>(LineLanguage::Game) == 0 && static_cast<int>(LineLanguage::English) == 1,
                  "library_tipur.js reads the languages as these bytes");
    tipur_web_transcript(text.data(), text.size(), reinterpret_cast<const std::uint8_t*>(languages.data()),
                         languages.size());
}

// Leaves the last screen visible: the terminal gets its plain modes back, the
// standard-output message appears at the cursor as on a real terminal, and
// the page shows the exit code. The run's stack is then unwound for good.
void WebPlatform::exit_process(int code, std::string_view stdout_message) {
    if (!ending_) {
        ending_ = true;
        tipur_web_set_tone(0);
        std::string bytes(kRestoreBytes);
        bytes.append(stdout_message);
        tipur_web_write(bytes.data(), bytes.size());
        tipur_web_end(code & 0xFF);
    }
    emscripten_force_exit(code & 0xFF);
    __builtin_unreachable();
}

}  // namespace tipur::platform
