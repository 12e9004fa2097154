// Fuzz target for the number grammar and the line editor: the console's
// reads on an in-memory platform, fed fuzzed keys (with clock jumps, so that
// escape sequences and lone Escs both occur) and breaks.
//
// Input: one byte for the terminal (character set, erase key), one byte that
// picks the reads (bit i: read_number or read_text then finish_line), then
// the script read by fuzz_platform.cpp. Checked after every read:
//   - the keyboard line is whole: at most 128 bytes, ended by CR LF, only
//     bytes from 32 up before that, and the read position inside it;
//   - read_number gives what a reference reading of the token gives (an
//     optional sign, then decimal up to 2^31 - 1 or "$" and hexadecimal
//     filling at most 32 bits, from the first 32 bytes of the token), and
//     fails (code 106) exactly when the reference does;
//   - read_text gives the line's bytes from the read position up to the CR;
//   - the cursor stays inside the grid;
//   - the run ends only through exit_process, with 255 (end of keys, break).
//
// Built with libFuzzer by the fuzz build (cmake/fuzz.cmake); linked with
// replay_main.cpp instead, it replays the inputs it is given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "console/console.hpp"
#include "fuzz/fuzz_platform.hpp"

namespace {

using tipur::console::Console;
using tipur::console::KeyboardLine;

// Reports a broken property as a crash, which libFuzzer records with its input.
[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "line input property broken: %s\n%s\n", what, detail.c_str());
    std::abort();
}

// The value of a number token, read the long way round; nullopt when the
// token is no number.
std::optional<std::int32_t> reference_number(const std::uint8_t* token, std::size_t length) {
    const std::size_t n = length < 32 ? length : 32;  // the bytes the console stores
    std::size_t i = 0;
    bool negative = false;
    if (i < n && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    if (i == n) return std::nullopt;
    std::uint64_t value = 0;
    if (token[i] == '$') {
        if (++i == n) return std::nullopt;
        for (; i < n; ++i) {
            const std::uint8_t c = token[i];
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            if (digit < 0) return std::nullopt;
            value = value * 16 + static_cast<unsigned>(digit);
            if (value > 0xFFFFFFFFull) return std::nullopt;
        }
    } else {
        for (; i < n; ++i) {
            if (token[i] < '0' || token[i] > '9') return std::nullopt;
            value = value * 10 + (token[i] - '0');
            if (value > 0x7FFFFFFFull) return std::nullopt;
        }
    }
    const auto bits = static_cast<std::uint32_t>(negative ? (0x100000000ull - value) & 0xFFFFFFFFull : value);
    return static_cast<std::int32_t>(bits);
}

// The keyboard line must always be one the editor can have made.
void check_line(const KeyboardLine& line) {
    if (line.line_end == 0) return;  // nothing collected yet
    if (line.line_end < 2 || line.line_end > 128) fail("line length out of range");
    if (line.line_buffer[line.line_end - 2] != 13 || line.line_buffer[line.line_end - 1] != 10)
        fail("a line not ended by CR LF");
    for (int i = 0; i < line.line_end - 2; ++i)
        if (line.line_buffer[i] < 32) fail("a control byte in the line");
    if (line.read_position > line.line_end) fail("the read position beyond the line");
}

// The grid's cursor must lie inside the grid.
void check_cursor(const Console& console) {
    const auto& grid = console.grid();
    if (grid.cursor_column() < 1 || grid.cursor_column() > grid.columns() || grid.cursor_row() < 1 ||
        grid.cursor_row() > grid.rows())
        fail("the cursor left the grid");
}

}  // namespace

// Runs the reads on one script.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t terminal = data[0];
    const std::uint8_t reads = data[1];
    tipur::fuzzing::ScriptReader reader(data + 2, size - 2);
    tipur::fuzzing::FuzzPlatform platform(80, 25, reader.events());
    platform.info.utf8 = (terminal & 1) == 0;
    platform.info.erase_byte = (terminal & 2) != 0 ? 8 : 127;
    try {
        Console console(platform);
        for (int round = 0;; ++round) {
            const KeyboardLine& line = console.keyboard_line();
            if ((reads >> (round % 8)) & 1) {
                const std::int32_t value = console.read_number();
                check_line(line);
                check_cursor(console);
                // The token read is the one just before the read position.
                std::size_t start = line.read_position;
                while (start > 0 && line.line_buffer[start - 1] > 32) --start;
                const auto expected = reference_number(&line.line_buffer[start], line.read_position - start);
                try {
                    console.check_console_status();
                } catch (const tipur::fuzzing::ProcessExit& end) {
                    if (end.code != 106) fail("a failure code other than 106");
                    if (expected.has_value()) fail("a number refused that the grammar allows");
                    return 0;
                }
                if (!expected.has_value()) fail("a number taken that the grammar refuses");
                if (*expected != value)
                    fail("a number read wrong", std::to_string(value) + " != " + std::to_string(*expected));
            } else {
                const tipur::console::ShortText text = console.read_text();
                check_line(line);
                check_cursor(console);
                for (std::size_t i = 0; i < text.size(); ++i) {
                    if (text[i] != line.line_buffer[line.read_position - text.size() + i])
                        fail("read_text gave bytes that are not the line's");
                }
                if (line.line_buffer[line.read_position] != 13) fail("read_text stopped before the CR");
                console.finish_line();
                check_line(line);
            }
        }
    } catch (const tipur::fuzzing::ProcessExit& end) {
        if (end.code != 255) fail("an end other than 255", std::to_string(end.code));
    }
    return 0;
}
