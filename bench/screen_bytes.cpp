// The bytes a terminal receives for a fixed sequence of screens, side by side
// with ncursesw drawing the very same frames.
//
// The game plays a fixed script of keys through the console on the in-memory
// platform (virtual clock, so the pauses cost nothing), as on a terminal of
// 80 x 25 with TERM=xterm-256color (background colour erase, CSI n X). Every
// frame the console sends is kept; then ncursesw draws the same frames, one
// refresh each, to a pseudo-terminal with TERM=xterm-256color, and its bytes
// are counted. The floor of a step is the UTF-8 bytes of the inked glyphs
// whose look changed: what any program must send at least, erases aside.
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTIPUR_BENCHMARKS=ON -DTIPUR_TESTS=OFF
//   cmake --build build-bench --target screen_bytes && build-bench/screen_bytes [--frames]
//
// --frames also prints each frame's bytes, as tipur and as ncursesw send them
// (for the last step, ncursesw's end only).
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/grid.hpp"
#include "fake_platform.hpp"
#include "printable.hpp"
#include "shell/shell.hpp"

namespace {

using tipur::console::Cell;
using tipur::console::Grid;
using tipur::console::with_foreground;
using tipur::platform::Instant;

// The bytes that end the run: the platform's restoring bytes.
constexpr std::string_view kRestore = "\x1b[0m\x1b[?7h\x1b[?25h";

// One write of the console, with the screen it shows.
struct Frame {
    std::string label;
    std::string bytes;
    std::optional<Grid> grid;  // none for the start sequence
    std::string after;         // what follows the last frame at the end (the failure line)
};

// The in-memory platform, passing everything on, that keeps a copy of the
// grid with every write.
class Recorder final : public tipur::platform::Platform {
public:
    explicit Recorder(tipur::test_support::FakePlatform& fake) : fake_(fake) {}

    const tipur::console::Console* console = nullptr;
    std::vector<Frame> frames;
    std::string pending_label = "start";

    tipur::platform::TerminalInfo terminal_info() override { return fake_.terminal_info(); }
    std::pair<int, int> current_size() override { return fake_.current_size(); }
    void write_terminal(std::string_view bytes) override {
        Frame frame{pending_label, std::string(bytes), std::nullopt, {}};
        if (console != nullptr) frame.grid = console->grid();
        frames.push_back(std::move(frame));
    }
    tipur::platform::Wake read_input(std::string& out, Instant deadline) override {
        const std::size_t before = out.size();
        const auto wake = fake_.read_input(out, deadline);
        if (out.size() > before) pending_label = describe_keys(out.substr(before));
        return wake;
    }
    void discard_input() override { fake_.discard_input(); }
    bool take_break() override { return fake_.take_break(); }
    void set_tone(std::uint16_t divisor) override { fake_.set_tone(divisor); }
    Instant now() override { return fake_.now(); }
    tipur::platform::Wake sleep_until(Instant deadline) override {
        pending_label = "after a pause";
        return fake_.sleep_until(deadline);
    }
    tipur::platform::TimeOfDay time_of_day() override { return fake_.time_of_day(); }
    [[noreturn]] void exit_process(int code, std::string_view stdout_message) override {
        fake_.exit_process(code, stdout_message);
    }

private:
    // A key as the label of the frame it brings.
    static std::string describe_keys(const std::string& keys) {
        if (keys == "\r") return "Enter";
        if (keys.size() > 12) return "paste of " + std::to_string(keys.size()) + " keys";
        return "key '" + keys + "'";
    }

    tipur::test_support::FakePlatform& fake_;
};

// A screen's title for the table: the text of the first row that has any.
std::string screen_title(const Grid& grid) {
    for (int row = 1; row <= grid.rows(); ++row) {
        std::string text;
        for (int column = 1; column <= grid.columns(); ++column) {
            const std::uint8_t ch = grid.at(column, row).ch;
            text += ch >= 32 && ch < 127 ? static_cast<char>(ch) : ' ';
        }
        const auto first = text.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        text = text.substr(first, text.find_last_not_of(' ') - first + 1);
        return text.substr(0, 20) + " @" + std::to_string(row);
    }
    return "(blank)";
}

// What a cell shows: its code point (a blank for the control ones, as the renderer does).
char32_t glyph(std::uint8_t b) {
    const char32_t c = tipur::console::cp437_to_unicode(b);
    if (b == 0 || b == 255 || c < 0x20 || (c >= 0x7F && c < 0xA0)) return U' ';
    return c;
}

// The UTF-8 length of a code point.
int utf8_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : 3; }

// Whether two cells look the same: the glyph, the background, blink, and the
// foreground where the glyph has ink.
bool same_look(const Cell& a, const Cell& b) {
    if (glyph(a.ch) != glyph(b.ch)) return false;
    if (glyph(a.ch) == U' ') return with_foreground(a.attr, 0) == with_foreground(b.attr, 0);
    return a.attr == b.attr;
}

// The floor of a frame: the UTF-8 bytes of the inked glyphs whose look changed.
std::size_t floor_bytes(const Grid& grid, const Grid* before) {
    std::size_t bytes = 0;
    for (int row = 1; row <= grid.rows(); ++row) {
        for (int column = 1; column <= grid.columns(); ++column) {
            const Cell& cell = grid.at(column, row);
            if (glyph(cell.ch) == U' ') continue;
            if (before == nullptr || !same_look(cell, before->at(column, row)))
                bytes += static_cast<std::size_t>(utf8_length(glyph(cell.ch)));
        }
    }
    return bytes;
}

// ncursesw on a pseudo-terminal, drawing grids and counting what it sends.
class Curses {
public:
    explicit Curses(int rows) {
        winsize size{static_cast<unsigned short>(rows), 80, 0, 0};
        if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
            std::perror("openpty");
            std::exit(1);
        }
        // The pty passes bytes through unchanged, so they are counted as sent.
        termios modes{};
        ::tcgetattr(slave_, &modes);
        ::cfmakeraw(&modes);
        ::tcsetattr(slave_, TCSANOW, &modes);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        out_ = ::fdopen(::dup(slave_), "w");
        in_ = ::fdopen(::dup(slave_), "r");
        screen_ = newterm("xterm-256color", out_, in_);
        if (screen_ == nullptr) {
            std::fprintf(stderr, "newterm failed\n");
            std::exit(1);
        }
        start_color();
        cbreak();
        noecho();
        nonl();
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 16; ++fg)
                init_pair(static_cast<short>(pair(fg, bg)), static_cast<short>(ansi(fg)),
                          static_cast<short>(ansi(bg)));
    }

    ~Curses() {
        delscreen(screen_);
        std::fclose(out_);
        std::fclose(in_);
        ::close(master_);
        ::close(slave_);
    }

    // The bytes written since the last call, kept for `last`.
    std::size_t take_bytes() {
        std::fflush(out_);
        last_.clear();
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            last_.append(buffer, static_cast<std::size_t>(n));
        }
        return last_.size();
    }

    // What the last take_bytes read.
    const std::string& last() const { return last_; }

    // Draws a frame and shows it in one refresh; the bytes it took.
    std::size_t draw(const Grid& grid) {
        for (int row = 1; row <= grid.rows(); ++row) {
            for (int column = 1; column <= grid.columns(); ++column) {
                const Cell& cell = grid.at(column, row);
                wchar_t text[2] = {static_cast<wchar_t>(glyph(cell.ch)), 0};
                cchar_t c{};
                const attr_t attributes = (cell.attr & 0x80) != 0 ? A_BLINK : A_NORMAL;
                setcchar(&c, text, attributes,
                         static_cast<short>(pair(cell.attr & 0x0F, (cell.attr >> 4) & 7)), nullptr);
                mvadd_wch(row - 1, column - 1, &c);
            }
        }
        move(grid.cursor_row() - 1, grid.cursor_column() - 1);
        refresh();
        return take_bytes();
    }

    // Ends curses, as a program does before its last line.
    std::size_t end() {
        endwin();
        return take_bytes();
    }

private:
    // ANSI colour of a PC colour (bright ones 8-15).
    static int ansi(int pc) {
        static constexpr std::array<int, 8> kAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
        return kAnsi[static_cast<std::size_t>(pc & 7)] + (pc & 8);
    }
    static int pair(int fg, int bg) { return 1 + fg + 16 * bg; }

    int master_ = -1;
    int slave_ = -1;
    FILE* out_ = nullptr;
    FILE* in_ = nullptr;
    SCREEN* screen_ = nullptr;
    std::string last_;
};

// Adds the keys of a typed line: a short answer key by key, each echo a frame
// of its own; a long text as one paste, echoed in one frame; then Enter.
void type_line(std::vector<std::string>& keys, std::string_view typed) {
    if (typed.size() > 8) {
        keys.emplace_back(typed);
    } else {
        for (const char c : typed) keys.emplace_back(1, c);
    }
    keys.emplace_back("\r");
}

// Names as long as a typed line can be (126 characters).
const std::string kLongName = [] {
    std::string name =
        "Vorkell the Patient, Keeper of the Secret Numbers and Guesser of All of Them, Twice Over";
    name += ", and Once More for the Scrolling";
    name.resize(126, '!');
    return name;
}();

// The main sequence, on 80 x 25: every screen, one game of each mode through
// its verdict, and the failure 106 at the end.
std::vector<std::string> main_script() {
    std::vector<std::string> keys;
    for (const std::string_view typed : {
             "2",    // the options screen
             "NMC",  // its dialogue
             "50",   // a new largest number; the options screen again
             "NA1",  // a long name for the first player
         })
        type_line(keys, typed);
    type_line(keys, kLongName);
    for (const std::string_view typed : {
             "0",                        // the main menu
             "3",                        // the credits
             "",                         // the main menu
             "1",                        // the "New Game Style" menu
             "1",                        // against the computer
             "25",                       // the guess; the computer's, the verdict
             "n",                        // the main menu
             "1", "2", "30", "40", "n",  // two players
             "1", "3", "25", "n",        // training
             "abc",                      // a malformed choice: the failure line
         })
        type_line(keys, typed);
    return keys;
}

// A screen that scrolls: on a terminal of 20 rows, a two-player game with
// long names and guesses typed after long runs of blanks runs past the
// bottom row, and its verdict scrolls the screen.
std::vector<std::string> scrolling_script() {
    std::vector<std::string> keys;
    type_line(keys, "2");
    type_line(keys, "NA1");
    type_line(keys, kLongName);
    type_line(keys, "NA2");
    type_line(keys, kLongName.substr(0, 119) + " Junior");
    type_line(keys, "0");
    type_line(keys, "1");
    type_line(keys, "2");
    type_line(keys, std::string(124, ' ') + "30");
    type_line(keys, std::string(124, ' ') + "40");
    type_line(keys, "n");
    type_line(keys, "4");  // quit
    return keys;
}

// The frames the console sent for a script on a terminal of 80 x `rows`, and
// how the run ended.
struct Sequence {
    std::vector<Frame> frames;
    int exit_code = -1;
    std::string message;  // the line written to standard output at the end
};

// Plays a script through the console on the in-memory platform.
Sequence play(int rows, const std::vector<std::string>& keys) {
    tipur::test_support::FakePlatform fake(80, rows);
    // What terminfo says of xterm-256color.
    fake.info.capabilities = {
        .background_erase = true, .erase_characters = true, .cursor_hiding = true, .delete_lines = true};
    for (const std::string& key : keys) fake.type(key);
    Recorder recorder(fake);
    Sequence sequence;
    try {
        tipur::console::Console console(recorder);
        recorder.console = &console;
        tipur::Program program{console};
        tipur::shell::run_program(program);
    } catch (const tipur::test_support::ProcessExit& end) {
        sequence.exit_code = end.code;
        sequence.message = end.message;
    } catch (const tipur::test_support::WaitingForInput&) {
        std::fprintf(stderr, "the script ran out before the end\n");
        std::exit(1);
    }
    sequence.frames = std::move(recorder.frames);
    return sequence;
}

// The sums of a table.
struct Totals {
    std::size_t tipur = 0;
    std::size_t curses = 0;
    std::size_t floor = 0;
    std::size_t steps = 0;
    std::size_t above = 0;  // steps where tipur sent more than ncursesw
    std::size_t one_byte_echoes = 0;
    std::size_t first_tipur = 0;  // the first frames (start sequence included), apart
    std::size_t first_curses = 0;
};

// Prints a sequence's steps beside ncursesw's bytes for the same frames.
void compare(const Sequence& sequence, int rows, bool print_frames, std::size_t& step, Totals& totals) {
    Curses curses(rows);
    const Grid* before = nullptr;
    for (std::size_t i = 1; i < sequence.frames.size(); ++i) {
        const Frame& frame = sequence.frames[i];
        const Grid& grid = *frame.grid;
        std::size_t ours = frame.bytes.size();
        std::size_t theirs = curses.draw(grid);
        std::size_t floor = floor_bytes(grid, before);
        std::string title = screen_title(grid);
        const bool first = i == 1;
        const bool last = i + 1 == sequence.frames.size();
        // The first frame carries the start: tipur's start sequence, ncursesw's start-up.
        if (first) ours += sequence.frames.front().bytes.size();
        if (last) {
            // The end: the last frame, the terminal given back, the closing line.
            ours += kRestore.size() + sequence.message.size();
            theirs += curses.end() + sequence.message.size();
            floor += sequence.message.size();
            if (sequence.exit_code == 106) title = "failure line 106";
        }
        std::printf("%-4zu %-18s %-26s %7zu %8zu %6zu%s\n", step++, frame.label.c_str(), title.c_str(), ours,
                    theirs, floor, ours > theirs ? "  <- above ncursesw" : "");
        if (print_frames) {
            std::printf("     tipur:    %s\n", tipur::test_support::printable(frame.bytes).c_str());
            std::printf("     ncursesw: %s\n", tipur::test_support::printable(curses.last()).c_str());
        }
        if (ours > theirs) ++totals.above;
        if (frame.label.starts_with("key") && ours == 1) ++totals.one_byte_echoes;
        if (first) {
            totals.first_tipur += ours;
            totals.first_curses += theirs;
        } else {
            totals.tipur += ours;
            totals.curses += theirs;
            totals.floor += floor;
            ++totals.steps;
        }
        before = &grid;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool print_frames = argc > 1 && std::strcmp(argv[1], "--frames") == 0;
    std::setlocale(LC_ALL, "C.UTF-8");

    const Sequence main_sequence = play(25, main_script());
    const Sequence scrolling = play(20, scrolling_script());
    if (main_sequence.exit_code != 106 || scrolling.exit_code != 0) {
        std::fprintf(stderr, "the sequences ended with %d and %d, not 106 and 0\n", main_sequence.exit_code,
                     scrolling.exit_code);
        return 1;
    }

    std::printf("%-4s %-18s %-26s %7s %8s %6s\n", "step", "brought by", "screen (its first row)", "tipur",
                "ncursesw", "floor");
    std::size_t step = 1;
    Totals totals;
    std::printf("-- 80 x 25, TERM=xterm-256color\n");
    compare(main_sequence, 25, print_frames, step, totals);
    std::printf("-- 80 x 20, TERM=xterm-256color: a screen that scrolls\n");
    compare(scrolling, 20, print_frames, step, totals);

    std::printf("\nfirst frames (start-up and splash, twice): tipur %zu bytes, ncursesw %zu bytes\n",
                totals.first_tipur, totals.first_curses);
    std::printf("the %zu steps after them: tipur %zu bytes, ncursesw %zu bytes, floor %zu bytes\n",
                totals.steps, totals.tipur, totals.curses, totals.floor);
    std::printf("tipur / ncursesw = %.3f; steps above ncursesw: %zu\n",
                static_cast<double>(totals.tipur) / static_cast<double>(totals.curses), totals.above);
    std::printf("echoes of one key sent as 1 byte: %zu\n", totals.one_byte_echoes);
}
