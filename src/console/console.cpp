#include "console/console.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace tipur::console {
namespace {

constexpr std::size_t kTokenStore = 32;  // bytes of a number token that are converted
constexpr std::uint16_t kMalformedNumber = 106;

// Converts the stored bytes of a number token: an optional sign, then decimal
// digits up to 2^31 - 1, or "$" and hexadecimal digits filling at most 32 bits.
std::optional<std::int32_t> parse_integer(const std::uint8_t* bytes, std::size_t size) {
    std::size_t i = 0;
    bool negative = false;
    if (i < size && (bytes[i] == '+' || bytes[i] == '-')) {
        negative = bytes[i] == '-';
        ++i;
    }
    if (i == size) return std::nullopt;  // a sign alone
    std::uint32_t value = 0;
    if (bytes[i] == '$') {
        ++i;
        if (i == size) return std::nullopt;  // "$" with no digit
        for (; i < size; ++i) {
            const std::uint8_t c = bytes[i];
            std::uint32_t digit;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10u;
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10u;
            } else {
                return std::nullopt;
            }
            if (value & 0xF0000000u) return std::nullopt;  // a set bit would leave the top
            value = (value << 4) | digit;
        }
    } else {
        for (; i < size; ++i) {
            const std::uint8_t c = bytes[i];
            if (c < '0' || c > '9') return std::nullopt;
            const std::uint32_t digit = c - '0';
            if (value > (0x7FFFFFFFu - digit) / 10u) return std::nullopt;  // beyond 2^31 - 1
            value = value * 10u + digit;
        }
    }
    if (negative) value = 0u - value;  // two's complement
    return static_cast<std::int32_t>(value);
}

}  // namespace

Console::Console(platform::Platform& platform, ConsoleOptions options)
    : platform_(platform),
      options_(options),
      info_(platform.terminal_info()),
      // The terminal's own colours cannot be read back; light grey on black is
      // what a PC text screen starts with.
      grid_(info_.columns, info_.rows, kLightGrey),
      renderer_(RenderOptions{.colour = info_.colour,
                              .utf8 = info_.utf8,
                              .terminal_columns = info_.columns,
                              .terminal_rows = info_.rows,
                              .capabilities = info_.capabilities}),
      transcript_(info_.transcript_echo, info_.utf8),
      log_(platform::TranscriptEcho::WhenEntered, info_.utf8),
      decoder_(DecoderOptions{.erase_byte = info_.erase_byte, .utf8 = info_.utf8}) {
    // In plain mode the screen is never drawn: not a byte of it, here or in
    // show_frame and repaint, the only other places that send it.
    if (!info_.full_screen) return;
    const auto [columns, rows] = platform_.current_size();
    renderer_.invalidate(columns, rows);
    platform_.write_terminal(renderer_.start_sequence());
}

// ---------------------------------------------------------------- output

// Sends what changed since the last frame, in one write.
void Console::show_frame() {
    if (!info_.full_screen) {
        grid_.take_bells();
        return;
    }
    std::string bytes = renderer_.render(grid_);
    // The bell is the terminal's own beep; the game's screens never write one.
    for (int bells = grid_.take_bells(); bells > 0; --bells) bytes.push_back('\a');
    if (!bytes.empty()) platform_.write_terminal(bytes);
}

// Hands the platform the transcript's new text, when it wants the transcript
// (when it starts wanting it, the whole screen comes first), and the log's,
// when it keeps a log. Nothing else runs while it wants neither.
void Console::transcribe(Transcript::Point point) {
    const bool wanted = platform_.transcript_wanted();
    if (wanted && !transcribing_) transcript_.restart();
    transcribing_ = wanted;
    if (wanted) {
        if (const std::string text = transcript_.look(grid_, point); !text.empty())
            platform_.write_transcript(text, transcript_.languages());
    }
    if (platform_.log_wanted()) {
        if (const std::string text = log_.look(grid_, point); !text.empty()) platform_.write_log(text);
    }
}

// Paints the whole frame again, clipped to the terminal's size of now. The
// transcript has nothing new to say, unless the platform has just started
// wanting it: a repaint is a look of the same wait. Plain mode has no frame.
void Console::repaint(Transcript::Point point) {
    transcribe(point);
    if (!info_.full_screen) return;
    const auto [columns, rows] = platform_.current_size();
    renderer_.invalidate(columns, rows);
    show_frame();
}

// After a stop and a continue: the transcript says again where the game
// stands, and the frame is painted in full, as a look of the same wait. The
// log, which nobody watched stop, says nothing more.
void Console::resumed(Transcript::Point point) {
    transcript_.say_again();
    repaint(point);
}

// The listener asked for the screen again: the transcript starts afresh, as
// a look of the same wait, with the whole screen of now but the keys typed
// so far, which come with the answer when it is entered. The log, which
// nobody asked, says nothing more.
void Console::read_again(Transcript::Point point) {
    transcript_.restart();
    transcribe(point);
}

// Answers a wake that neither brings a key nor ends a wait, as a look of the
// wait under way; false for the ones that do.
bool Console::answer_request(platform::Wake wake, Transcript::Point point) {
    switch (wake) {
        case platform::Wake::Resized:
            repaint(point);
            return true;
        case platform::Wake::Resumed:
            resumed(point);
            return true;
        case platform::Wake::TranscriptSwitched:
            // Whether the transcript is wanted is asked at every look: turned
            // on, it gives the whole screen of now.
            transcribe(point);
            return true;
        case platform::Wake::ReadAgain:
            read_again(point);
            return true;
        case platform::Wake::Input:
        case platform::Wake::Deadline:
        case platform::Wake::Break:
        case platform::Wake::EndOfInput:
            return false;
    }
    return false;
}

void Console::clear_screen() {
    grid_.clear();
    game_wrote_ = true;
}

void Console::goto_xy(std::uint8_t x, std::uint8_t y) {
    grid_.goto_xy(x, y);
    game_wrote_ = true;
}

void Console::set_text_colour(std::uint8_t code) { grid_.set_text_colour(code); }

void Console::set_background_colour(std::uint8_t code) { grid_.set_background_colour(code); }

void Console::put_text(std::string_view bytes, CellSource source) {
    for (const char b : bytes) grid_.put_char(static_cast<std::uint8_t>(b), source);
}

// Every write operation ends here: a keyboard break pressed meanwhile is acted on.
void Console::after_write() {
    game_wrote_ = true;
    handle_pending_break();
}

void Console::write_char(std::uint8_t ch) {
    grid_.put_char(ch);
    after_write();
}

void Console::write_text(const ShortText& s) {
    put_text(s.view());
    after_write();
}

// A game's text as the run's catalogue has it (the source itself without one).
std::string_view Console::in_language(GameText text) const {
    return options_.catalogue == nullptr ? text.source() : options_.catalogue->translate(text);
}

void Console::write_text(GameText text) {
    put_text(in_language(text));
    after_write();
}

void Console::write_number(std::uint16_t v) {
    char digits[6];
    const int n = std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(v));
    for (int i = 0; i < n; ++i) grid_.put_char(static_cast<std::uint8_t>(digits[i]));
    after_write();
}

void Console::end_line() {
    grid_.put_char(13);
    grid_.put_char(10);
    after_write();
}

void Console::write_line(const ShortText& s) {
    put_text(s.view());
    end_line();
}

void Console::write_line(GameText text) {
    put_text(in_language(text));
    end_line();
}

void Console::write_kept_text(GameText text) {
    put_text(text.source(), CellSource::KeptText);
    after_write();
}

void Console::write_kept_line(GameText text) {
    put_text(text.source(), CellSource::KeptText);
    end_line();
}

// ---------------------------------------------------------------- keyboard

// Acts on a pending keyboard break: empties the keyboard queue, shows "^C" and
// a line end at the cursor, ends the program with exit code 255.
void Console::handle_pending_break() {
    if (!platform_.take_break()) return;
    platform_.discard_input();
    decoder_.clear();
    for (std::uint8_t b : {'^', 'C', '\r', '\n'}) grid_.put_char(b);
    end_program(255);
}

// Waits for one key. A keyboard break also ends the wait (with a key that the
// editor ignores), so that the break is acted on at once. Every key read is a
// wait of the transcript's, even when the key is already there.
Key Console::wait_key() {
    using Point = Transcript::Point;
    const Point point = game_wrote_ ? Point::Prompt : after_enter_ ? Point::Entered : Point::Typing;
    game_wrote_ = false;
    after_enter_ = false;
    transcribe(point);
    for (;;) {
        if (auto key = decoder_.next(platform_.now())) return *key;
        if (input_ended_) {
            // What the keyboard sent before it went is played out first: a
            // sequence still waiting for its timeout is decided as the timeout would.
            if (const auto deadline = decoder_.deadline()) {
                if (auto key = decoder_.next(*deadline)) return *key;
                if (decoder_.deadline() != deadline)
                    continue;  // bytes passed over; what follows them is next
            }
            // Keys from a pipe or a file: the end of input ends their last line.
            if (info_.end_ends_line && line_unended_) {
                line_unended_ = false;
                return Key{keys::kEnter};
            }
            // Nobody can ever answer, so end as a break does.
            end_program(255);
        }
        show_frame();
        std::string bytes;
        const auto deadline = decoder_.deadline().value_or(platform::kNoDeadline);
        switch (const platform::Wake wake = platform_.read_input(bytes, deadline)) {
            case platform::Wake::Input:
                if (!bytes.empty()) line_unended_ = bytes.back() != '\r';
                decoder_.feed(bytes, platform_.now());
                break;
            case platform::Wake::Deadline:
                break;
            case platform::Wake::Break:
                return Key{0};
            case platform::Wake::EndOfInput:
                input_ended_ = true;
                break;
            case platform::Wake::Resized:
            case platform::Wake::Resumed:
            case platform::Wake::TranscriptSwitched:
            case platform::Wake::ReadAgain:
                answer_request(wake, point);
                break;
        }
    }
}

void Console::echo(std::uint8_t b) { grid_.put_char(b, CellSource::Echo); }

// The line editor: collects one line from single keys, with echo and the
// editing keys, into the keyboard line.
void Console::collect_line() {
    auto& buffer = line_.line_buffer;
    std::uint16_t pos = 0;
    std::uint16_t recall_limit = line_.line_end;

    const auto erase_one = [&] {
        --pos;
        echo(8);
        echo(32);
        echo(8);
    };
    // Takes over the byte that an earlier line left at pos, if there is one.
    const auto recall_one = [&] {
        if (pos >= recall_limit || pos >= kLineCapacity || buffer[pos] < 32) return false;
        echo(buffer[pos]);
        ++pos;
        return true;
    };

    for (;;) {
        const Key key = wait_key();
        handle_pending_break();
        const std::uint8_t code = key.code;
        if (code >= 32) {
            if (pos < kLineCapacity) {
                buffer[pos++] = code;
                if (pos > recall_limit) recall_limit = pos;
                echo(code);
            }
        } else if (code == keys::kBackspace || code == keys::kCtrlS) {
            if (pos > 0) erase_one();
        } else if (code == keys::kEsc || code == keys::kCtrlA) {
            while (pos > 0) erase_one();
        } else if (code == keys::kCtrlD) {
            recall_one();
        } else if (code == keys::kCtrlF) {
            while (recall_one()) {
            }
        } else if (code == keys::kEnter) {
            buffer[pos] = 13;
            buffer[pos + 1] = 10;
            line_.line_end = static_cast<std::uint16_t>(pos + 2);
            line_.read_position = 0;
            echo(13);
            echo(10);
            after_enter_ = true;
            return;
        }
        // Keys without a character and the other control keys are ignored.
    }
}

// The byte a read looks at; collects a new line when the current one is used up.
std::uint8_t Console::look_char() {
    if (line_.read_position >= line_.line_end) collect_line();
    return line_.line_buffer[line_.read_position];
}

std::int32_t Console::read_number() {
    if (pending_failure_code_ != 0) return 0;
    // Blanks and line ends before the number are passed over, across lines.
    while (look_char() <= 32) ++line_.read_position;
    std::uint8_t token[kTokenStore];
    std::size_t stored = 0;
    for (std::uint8_t b = look_char(); b > 32; b = look_char()) {
        if (stored < kTokenStore) token[stored++] = b;
        ++line_.read_position;
    }
    if (const auto value = parse_integer(token, stored)) return *value;
    pending_failure_code_ = kMalformedNumber;
    return 0;
}

ShortText Console::read_text(std::uint8_t max_length) {
    ShortText text;
    if (pending_failure_code_ != 0) return text;
    while (text.size() < max_length) {
        const std::uint8_t b = look_char();
        if (b == 13) break;
        text.push_back(b);
        ++line_.read_position;
    }
    return text;
}

void Console::finish_line(SourceLine where) {
    // A failed read consumes nothing more: its status test ends the program here.
    check_console_status(where);
    // Up to and including the CR; called with the line used up, this waits for a new one.
    for (;;) {
        const std::uint8_t b = look_char();
        ++line_.read_position;
        if (b == 13) break;
    }
    if (line_.read_position < line_.line_end && line_.line_buffer[line_.read_position] == 10) {
        ++line_.read_position;
    }
}

void Console::check_console_status(SourceLine where) {
    if (pending_failure_code_ == 0) return;
    run_error_halt(static_cast<std::uint8_t>(pending_failure_code_),
                   FailureLocation{0x0000, static_cast<std::uint16_t>(where.line)});
}

void Console::run_error_halt(std::uint8_t code, FailureLocation location) {
    char line[40];
    std::snprintf(line, sizeof line, "Runtime error %03u at %04X:%04X.", static_cast<unsigned>(code),
                  static_cast<unsigned>(location.group), static_cast<unsigned>(location.line));
    end_process(code, line);
}

void Console::end_program(std::uint8_t exit_code) { end_process(exit_code, {}); }

// Every end: the last text and frame out, then the process ends through the
// platform. A failure line (the run-time's own, English in every language of
// the game) is the last line of each way the game is shown, ended as that
// way ends its lines: the transcript's and the log's as theirs; the full
// screen's, which standard output shows below the last frame once the
// terminal has its modes back, by CR LF, as the run-time always ended it.
// Plain mode, whose screen is the transcript, has it there alone.
void Console::end_process(std::uint8_t exit_code, std::string_view failure_line) {
    transcribe(Transcript::Point::End);
    show_frame();
    std::string screen_line;
    if (!failure_line.empty()) {
        constexpr auto kRuntime = platform::LineLanguage::English;
        if (transcribing_) {
            const std::string text = transcript_.last_line(failure_line, kRuntime);
            platform_.write_transcript(text, transcript_.languages());
        }
        if (platform_.log_wanted()) platform_.write_log(log_.last_line(failure_line, kRuntime));
        if (info_.full_screen) screen_line = std::string(failure_line) + "\r\n";
    }
    platform_.exit_process(exit_code, screen_line);
    // Never reached: GCC does not carry [[noreturn]] through a virtual call, so this says it.
    std::abort();
}

// ---------------------------------------------------------------- pauses, tones, random numbers

void Console::pause_ms(std::uint16_t n) {
    if (n == 0) return;
    transcribe(Transcript::Point::Pause);
    show_frame();
    // n ms divided by the divisor, to the nearest nanosecond.
    const std::int64_t divisor = options_.pause_divisor == 0 ? 1 : options_.pause_divisor;
    const auto length = platform::Instant((std::int64_t{n} * 1'000'000 + divisor / 2) / divisor);
    const auto deadline = platform_.now() + length;
    while (answer_request(platform_.sleep_until(deadline), Transcript::Point::Pause)) {
    }
}

void Console::tone_on(std::uint16_t f) {
    // 1193181 / f does not fit the timer's 16-bit divisor for f of 18 or less.
    if (f <= 18) return;
    platform_.set_tone(static_cast<std::uint16_t>(platform::kTimerClockHz / f));
}

void Console::tone_off() { platform_.set_tone(0); }

void Console::reseed_from_clock() {
    const auto t = platform_.time_of_day();
    random_seed_ = (static_cast<std::uint32_t>(t.second) << 24) |
                   (static_cast<std::uint32_t>(t.hundredths) << 16) |
                   (static_cast<std::uint32_t>(t.hour) << 8) | static_cast<std::uint32_t>(t.minute);
}

std::uint16_t Console::random_below(std::uint16_t n) {
    random_seed_ = random_seed_ * 134775813u + 1u;
    if (n == 0) return 0;
    return static_cast<std::uint16_t>((random_seed_ >> 16) % n);
}

}  // namespace tipur::console
