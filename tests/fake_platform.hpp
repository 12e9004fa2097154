// An in-memory platform with a virtual clock and scripted keys, so that every
// screen runs in tests without a terminal and a three-minute pause costs nothing.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.hpp"
#include "platform/platform.hpp"
#include "screen_spans.hpp"
#include "shell/shell.hpp"

namespace tipur::test_support {

using platform::Instant;
using namespace std::chrono_literals;

// Thrown by exit_process: the program ended.
struct ProcessExit {
    int code;
    std::string message;
};

// Thrown when the program waits for a key and the script has none left.
struct WaitingForInput {};

class FakePlatform final : public platform::Platform {
public:
    explicit FakePlatform(int columns = 80, int rows = 25);

    // --- The script ---
    // Bytes that arrive at the virtual time `at` (default: now).
    void type(std::string_view bytes) { type_at(clock, bytes); }
    void type_at(Instant at, std::string_view bytes);
    // A keyboard break at the virtual time `at` (default: now).
    void press_break() { press_break_at(clock); }
    void press_break_at(Instant at);
    // A wake that asks the console for something (Resized, Resumed,
    // TranscriptSwitched, ReadAgain) at `at`: the wait then in progress
    // reports it, and goes on.
    void request_at(platform::Wake wake, Instant at) { requests_.push_back({at, wake}); }
    // A resize at `at` (to the size in size_now).
    void request_resize_at(Instant at) { request_at(platform::Wake::Resized, at); }
    // Stopped and continued at `at`.
    void request_resume_at(Instant at) { request_at(platform::Wake::Resumed, at); }
    // After the script: the keyboard ends (instead of WaitingForInput).
    bool end_of_input_after_script = false;
    // Called at the start of every sleep, to look at the screen during a pause.
    std::function<void(Instant deadline)> on_sleep;
    // Called whenever the console looks for a break: at the end of every write
    // operation and after every key, so a test can see screens that no wait shows.
    std::function<void()> on_break_check;
    // Called when the console waits for keys and none is due: the game reads
    // a key now, and a test may answer it (type at the clock) or look.
    std::function<void()> on_read;
    // Whether the console is asked for the transcript (it may change at any time).
    bool transcript_on = false;
    // Whether the console keeps a log.
    bool log_on = false;

    // --- What the program did ---
    Instant clock{0};
    platform::TimeOfDay time{12, 34, 56, 78};
    platform::TerminalInfo info;
    std::pair<int, int> size_now;
    std::string output;                                    // every byte sent to the terminal
    std::vector<std::size_t> write_sizes;                  // one entry a write
    std::vector<std::pair<Instant, std::uint16_t>> tones;  // (time, divisor) of every set_tone
    std::vector<Instant> sleeps;                           // deadline of every sleep_until
    std::string transcript;                                // every byte of transcript text
    // The transcript's lines, as the page's log makes them of its text: a
    // part that goes on with the line the text before left open joins it.
    struct TranscriptLine {
        std::string text;
        platform::LineLanguage language;
    };
    std::vector<TranscriptLine> transcript_lines;
    std::vector<std::size_t> transcript_at_sleep;  // transcript's length at every sleep_until
    std::vector<std::size_t> transcript_at_read;   // its length whenever the game waits for a key
    std::string log;                               // every byte of the log
    int discards = 0;

    // --- Platform ---
    platform::TerminalInfo terminal_info() override { return info; }
    std::pair<int, int> current_size() override { return size_now; }
    void write_terminal(std::string_view bytes) override;
    platform::Wake read_input(std::string& out, Instant deadline) override;
    void discard_input() override;
    bool take_break() override;
    void set_tone(std::uint16_t divisor) override { tones.emplace_back(clock, divisor); }
    Instant now() override { return clock; }
    platform::Wake sleep_until(Instant deadline) override;
    platform::TimeOfDay time_of_day() override { return time; }
    [[noreturn]] void exit_process(int code, std::string_view stdout_message) override;
    bool transcript_wanted() override { return transcript_on; }
    void write_transcript(std::string_view text, std::span<const platform::LineLanguage> languages) override;
    bool log_wanted() override { return log_on; }
    void write_log(std::string_view text) override { log.append(text); }

private:
    struct Arrival {
        Instant at;
        std::string bytes;
    };
    std::deque<Arrival> arrivals_;  // in time order
    struct Request {
        Instant at;
        platform::Wake wake;
    };
    std::vector<Instant> breaks_;
    std::vector<Request> requests_;  // in the order they were asked for
    bool break_flag_ = false;
    bool line_open_ = false;  // the transcript's last text left its line open

    void raise_due_breaks();
    // The first request due by `by`, taken from the list, the clock moved to it.
    std::optional<platform::Wake> take_request(Instant by);
};

// How a run of program code ended.
struct Outcome {
    enum Kind { Returned, Waiting, Exited } kind = Returned;
    int exit_code = -1;
    std::string message{};
};

// A console on a fake platform, with the program state the screens share.
struct Harness {
    explicit Harness(int columns = 80, int rows = 25) : platform(columns, rows) {}

    FakePlatform platform;
    // The console's language and pause speed; set before first use.
    console::ConsoleOptions options{};
    // Built on first use, so that a test can set up the platform first.
    console::Console& console();
    Program& program();

    // Runs `body` until it returns, waits for a key the script lacks, or ends the process.
    Outcome run(const std::function<void(Program&)>& body);

    // The characters of a row, trailing blanks removed.
    std::string row(int r);
    // The foreground colour at a cell.
    int colour(int column, int r);
    // The cursor as (column, row).
    std::pair<int, int> cursor();

private:
    std::unique_ptr<console::Console> console_;
    std::unique_ptr<Program> program_;
};

// Checks the grid against spans; every cell outside them must be blank.
void expect_screen(const console::Grid& grid, const std::vector<Span>& spans);

}  // namespace tipur::test_support
