// The console services: the text screen, keyboard line input with its editor,
// the run-time failure stop and the program end, pauses, tones and random
// numbers. Everything the screens do goes through one Console.
//
// The console reaches the outside world only through the platform interface,
// so the whole game runs in tests on an in-memory platform.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/grid.hpp"
#include "console/key_decoder.hpp"
#include "console/renderer.hpp"
#include "console/short_text.hpp"
#include "console/source_line.hpp"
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

class Console {
public:
    // Console start-up: the text screen (size and colours from the terminal),
    // the pause time base, the keyboard side with its break hook.
    explicit Console(platform::Platform& platform);

    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // --- Text screen ---
    void clear_screen();
    void goto_xy(std::uint8_t x, std::uint8_t y);
    void set_text_colour(std::uint8_t code);
    void set_background_colour(std::uint8_t code);
    void write_char(std::uint8_t ch);
    void write_text(const ShortText& s);
    void write_number(std::uint16_t v);
    void write_line(const ShortText& s);
    void end_line();

    // --- Keyboard line input, status test and ends ---
    std::int32_t read_number();
    ShortText read_text(std::uint8_t max_length = 255);
    void finish_line();
    void check_console_status(SourceLine where = SourceLine::current());
    [[noreturn]] void run_error_halt(std::uint8_t code, FailureLocation location);
    [[noreturn]] void end_program(std::uint8_t exit_code);

    // --- Pauses, tones and random numbers ---
    void pause_ms(std::uint16_t n);
    void tone_on(std::uint16_t f);
    void tone_off();
    void reseed_from_clock();
    std::uint16_t random_below(std::uint16_t n);

    // --- State, for the screens' tests ---
    const Grid& grid() const { return grid_; }
    const KeyboardLine& keyboard_line() const { return line_; }
    std::uint32_t random_seed() const { return random_seed_; }
    void set_random_seed(std::uint32_t seed) { random_seed_ = seed; }
    std::uint16_t pending_failure_code() const { return pending_failure_code_; }

private:
    void after_write();
    void handle_pending_break();
    void present();
    void repaint();
    void put_text(const ShortText& s);
    Key wait_key();
    void collect_line();
    std::uint8_t look_char();
    void echo(std::uint8_t b);

    platform::Platform& platform_;
    platform::TerminalInfo info_;
    Grid grid_;
    Renderer renderer_;
    KeyDecoder decoder_;
    KeyboardLine line_;
    std::uint16_t pending_failure_code_ = 0;
    std::uint32_t random_seed_ = 0;
};

}  // namespace tipur::console
