// The console services: the text screen, keyboard line input with its editor,
// the run-time failure stop and the program end, pauses, tones and random
// numbers. The screen goes out as the renderer's frames or, in plain mode,
// as the transcript's lines alone (transcript.hpp), which also feeds the log
// and the page's Screen reader log. Everything the screens do goes through
// one Console.
//
// The console reaches the outside world only through the platform interface,
// so the whole game runs in tests on an in-memory platform.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/catalogue.hpp"
#include "console/game_text.hpp"
#include "console/grid.hpp"
#include "console/key_decoder.hpp"
#include "console/renderer.hpp"
#include "console/short_text.hpp"
#include "console/source_line.hpp"
#include "console/text_colour.hpp"
#include "console/transcript.hpp"
#include "platform/platform.hpp"

namespace tipur::console {

// The one keyboard line: the last line collected and how far reads took it.
struct KeyboardLine {
    std::array<std::uint8_t, 128> line_buffer{};
    std::uint16_t line_end = 0;
    std::uint16_t read_position = 0;
};

// The place of a failing status test, shown as two groups of hex digits.
struct FailureLocation {
    std::uint16_t group = 0;
    std::uint16_t line = 0;
};

// The most keys a typed line holds: its 128 bytes less the CR LF.
inline constexpr std::uint16_t kLineCapacity = 126;

// Quick play: every pause lasts a thirtieth of its length.
inline constexpr std::uint16_t kQuickPauseDivisor = 30;

// How a run shows the game: its language and how fast its pauses pass. The
// defaults are the game as it is: the Slovak texts and pauses of real length.
struct ConsoleOptions {
    const Catalogue* catalogue = nullptr;  // nullptr: the game's own (Slovak) texts
    std::uint16_t pause_divisor = 1;       // every pause lasts n ms / pause_divisor
};

class Console {
public:
    // Console start-up: the text screen (size and colours from the terminal),
    // the pause time base, the keyboard side with its break hook.
    explicit Console(platform::Platform& platform, ConsoleOptions options = {});

    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // --- Text screen ---
    // Every write ends by acting on a keyboard break pressed meanwhile.

    // Blanks every cell in the current colours and puts the cursor at (1,1).
    void clear_screen();
    // Moves the cursor to column x, row y (1-based); a position off the screen is ignored.
    void goto_xy(std::uint8_t x, std::uint8_t y);
    // Sets the colour of what is written next (a `TextColour`; codes from 16 on add blink).
    void set_text_colour(std::uint8_t code);
    // Sets the background of what is written and cleared next (the low three bits).
    void set_background_colour(std::uint8_t code);
    // Writes one byte through the character output rules.
    void write_char(std::uint8_t ch);
    // Writes a text as it stands, from the cursor.
    void write_text(const ShortText& s);
    // Writes one of the game's texts in the run's language, from the cursor.
    void write_text(GameText text);
    // Writes a number in decimal, in as many digits as it takes.
    void write_number(std::uint16_t v);
    // Writes a text and then a line end.
    void write_line(const ShortText& s);
    // Writes one of the game's texts in the run's language and then a line end.
    void write_line(GameText text);
    // Writes one of the game's texts that are the same in every language (a
    // title, a menu's item, a code: English), as it stands, from the cursor;
    // its cells say so to the transcript.
    void write_kept_text(GameText text);
    // Writes a kept text and then a line end.
    void write_kept_line(GameText text);
    // Moves to column 1 of the next row, scrolling on the bottom row.
    void end_line();

    // --- Keyboard line input, status test and ends ---
    // Reads one whole number from the keyboard line, across empty lines; a
    // malformed number gives 0 and leaves failure 106 pending.
    std::int32_t read_number();
    // Gives the rest of the keyboard line without its line end, at most max_length bytes.
    ShortText read_text(std::uint8_t max_length = 255);
    // Discards the rest of the keyboard line with its line end (alone: waits
    // for a line and discards it). It closes every read, so it runs the status
    // test: a failure the read left pending ends the program here, at the
    // caller's line.
    void finish_line(SourceLine where = SourceLine::current());
    // The status test: ends the program through run_error_halt when a read
    // left a failure pending, naming the caller's line; otherwise does nothing.
    void check_console_status(SourceLine where = SourceLine::current());
    // Ends the program with the run-time error message for code and location, and exit code code.
    [[noreturn]] void run_error_halt(std::uint8_t code, FailureLocation location);
    // Ends the program with exit_code and no message.
    [[noreturn]] void end_program(std::uint8_t exit_code);

    // --- Pauses, tones and random numbers ---
    // Shows the screen and waits n milliseconds (divided by the pause divisor,
    // the one place quick play acts); keys typed meanwhile wait in the queue.
    void pause_ms(std::uint16_t n);
    // Sounds a square wave of f Hz until tone_off or the next tone_on (none at 18 Hz or below).
    void tone_on(std::uint16_t f);
    // Silences the tone.
    void tone_off();
    // Seeds the random generator from the time of day.
    void reseed_from_clock();
    // The next random number from 0 to n - 1 (0 when n is 0).
    std::uint16_t random_below(std::uint16_t n);

    // --- State, for the screens' tests ---
    // The text screen as it stands.
    const Grid& grid() const { return grid_; }
    // The last line collected and how far the reads took it.
    const KeyboardLine& keyboard_line() const { return line_; }
    // The random generator's state.
    std::uint32_t random_seed() const { return random_seed_; }

private:
    [[noreturn]] void end_process(std::uint8_t exit_code, std::string_view failure_line);
    void after_write();
    void handle_pending_break();
    void show_frame();
    void transcribe(Transcript::Point point);
    bool answer_request(platform::Wake wake, Transcript::Point point);
    void repaint(Transcript::Point point);
    void resumed(Transcript::Point point);
    void read_again(Transcript::Point point);
    void put_text(std::string_view bytes, CellSource source = CellSource::Game);
    std::string_view in_language(GameText text) const;
    Key wait_key();
    void collect_line();
    std::uint8_t look_char();
    void echo(std::uint8_t b);

    platform::Platform& platform_;
    ConsoleOptions options_;
    platform::TerminalInfo info_;
    Grid grid_;
    Renderer renderer_;
    Transcript transcript_;
    bool transcribing_ = false;  // the platform wanted the transcript at the last wait
    Transcript log_;             // the log's transcript: each answer once, as entered
    bool game_wrote_ = true;     // the screen changed by more than typed keys since the last key read
    bool after_enter_ = false;   // the last key the editor took was Enter
    KeyDecoder decoder_;
    bool input_ended_ = false;   // the keyboard is gone; the keys it sent before are played out
    bool line_unended_ = false;  // bytes came after the last line end the keyboard sent
    KeyboardLine line_;
    std::uint16_t pending_failure_code_ = 0;
    std::uint32_t random_seed_ = 0;
};

}  // namespace tipur::console
