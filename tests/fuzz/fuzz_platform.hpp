// An in-memory platform for the fuzz targets: a virtual clock and a script of
// events (keys, resizes, clock jumps, breaks) taken from the fuzzer's bytes.
// When the script is used up, the keyboard ends, so every run ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.hpp"

namespace tipur::fuzzing {

using platform::Instant;

// Thrown by exit_process: the run ended with `code`.
struct ProcessExit {
    int code;
};

// One thing that happens to the program, at a virtual time.
struct Event {
    enum Kind { Keys, Resize, Break } kind = Keys;
    Instant at{0};
    std::string bytes;  // Keys
    int columns = 0;    // Resize
    int rows = 0;
};

// Reads a script from fuzzer bytes: each event is an opcode byte and its
// operands; time moves on by the jumps the script asks for.
class ScriptReader {
public:
    ScriptReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    // The next byte, 0 past the end.
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Reads events until the input ends.
    std::deque<Event> events();

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

class FuzzPlatform final : public platform::Platform {
public:
    FuzzPlatform(int columns, int rows, std::deque<Event> script);

    // Called after every write with the bytes written.
    std::function<void(std::string_view bytes)> on_write;
    // Called with every piece of transcript text and its lines' languages; the transcript is always wanted.
    std::function<void(std::string_view text, std::span<const platform::LineLanguage> languages)>
        on_transcript;
    // Called when a resize takes effect, before the program hears of it.
    std::function<void(int columns, int rows)> on_resize;

    platform::TerminalInfo info;
    std::pair<int, int> size_now;
    Instant clock{0};
    // A resize came and the program has not yet been told.
    bool resize_due = false;
    // Whether what the program last sent was painted for the terminal's size
    // of now: false from a resize until the repaint it causes.
    bool in_sync() const { return !stale_; }

    platform::TerminalInfo terminal_info() override { return info; }
    std::pair<int, int> current_size() override { return size_now; }
    void write_terminal(std::string_view bytes) override;
    platform::Wake read_input(std::string& out, Instant deadline) override;
    void discard_input() override { pending_.clear(); }
    bool take_break() override;
    void set_tone(std::uint16_t) override {}
    Instant now() override { return clock; }
    platform::Wake sleep_until(Instant deadline) override;
    platform::TimeOfDay time_of_day() override;
    [[noreturn]] void exit_process(int code, std::string_view) override { throw ProcessExit{code}; }
    bool transcript_wanted() override { return true; }
    void write_transcript(std::string_view text, std::span<const platform::LineLanguage> languages) override {
        if (on_transcript) on_transcript(text, languages);
    }

private:
    // Makes every event due by `clock` happen: keys into the queue, resizes, breaks.
    void apply_due();

    std::deque<Event> script_;
    std::string pending_;  // keys typed and not yet read
    bool break_flag_ = false;
    bool stale_ = false;       // resized, and the repaint not yet sent
    bool repainting_ = false;  // the program was told to repaint and has not written since
};

}  // namespace tipur::fuzzing
