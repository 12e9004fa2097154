// The sequences of terminal_sequences.hpp that carry numbers, each in its
// shortest form: the pen's SGR, the counts and the cursor position.
#include "console/terminal_sequences.hpp"

#include <array>
#include <charconv>
#include <cstddef>

#include "console/grid.hpp"

namespace tipur::console {
namespace {

using platform::ColourMode;

// ANSI colour number of each PC colour 0-7: the PC keeps blue in bit 0 and red
// in bit 2, ANSI the other way round.
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

// The digit of a PC colour 0-7 in an SGR parameter (3x, 4x, 9x).
char ansi_digit(int colour) {
    return static_cast<char>('0' + kAnsiColour[static_cast<std::size_t>(colour & 7)]);
}

// Appends the SGR parameters of one foreground colour (0-15) for the colour mode.
void append_foreground(std::string& out, int colour, ColourMode mode) {
    if (colour < 8) {
        out += '3';
    } else if (mode == ColourMode::LinuxConsole) {
        // The Linux console shows 90-97 only on recent kernels; bold has
        // always meant the bright half of the palette there.
        out += "1;3";
    } else {
        out += '9';
    }
    out += ansi_digit(colour);
}

// The SGR that sets the whole pen to `key`.
std::string full_sgr(std::uint8_t key, ColourMode mode) {
    std::string out(csi::introducer);
    out += '0';
    if (mode != ColourMode::None) {
        out += ';';
        append_foreground(out, foreground_of(key), mode);
        out += ";4";
        out += ansi_digit(background_of(key));
    }
    if (blinks(key)) out += ";5";
    out += 'm';
    return out;
}

// The SGR that changes the pen from `from` to `to` by what differs only.
std::string delta_sgr(std::uint8_t from, std::uint8_t to, ColourMode mode) {
    std::string parameters;
    const auto next = [&] {
        if (!parameters.empty()) parameters += ';';
    };
    const int fg_from = foreground_of(from);
    const int fg_to = foreground_of(to);
    if (mode != ColourMode::None && fg_from != fg_to) {
        next();
        if (mode == ColourMode::LinuxConsole && (fg_from >= 8) != (fg_to >= 8)) {
            // Bold on or off is the brightness. The colour follows even when it
            // is the same: some terminals brighten a colour as it is set.
            parameters += fg_to >= 8 ? "1;3" : "22;3";
            parameters += ansi_digit(fg_to);
        } else if (mode == ColourMode::LinuxConsole) {
            parameters += '3';
            parameters += ansi_digit(fg_to);
        } else {
            append_foreground(parameters, fg_to, mode);
        }
    }
    if (mode != ColourMode::None && background_of(from) != background_of(to)) {
        next();
        parameters += '4';
        parameters += ansi_digit(background_of(to));
    }
    if (blinks(from) != blinks(to)) {
        // Terminals without colour may predate SGR 25: they get the whole pen.
        if (!blinks(to) && mode == ColourMode::None) return full_sgr(to, mode);
        next();
        parameters += blinks(to) ? "5" : "25";
    }
    return std::string(csi::introducer) + parameters + "m";
}

// Where a builder appends: a string, or a count of the bytes it would take,
// so that a sequence's length is its builder's own.
struct ByteCount {
    int bytes = 0;
    void operator+=(std::string_view s) { bytes += static_cast<int>(s.size()); }
    void operator+=(char) { ++bytes; }
};

// A number's decimal digits (n >= 0), or for a count, how many they are.
template <typename Out>
void put_number(Out& out, int n) {
    std::array<char, 12> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), n);
    out += std::string_view(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
}

void put_number(ByteCount& out, int n) {
    int digits = 1;
    for (; n >= 10; n /= 10) ++digits;
    out.bytes += digits;
}

template <typename Out>
void put_csi_count(Out& out, int n, char final_byte) {
    out += csi::introducer;
    if (n != 1) put_number(out, n);
    out += final_byte;
}

template <typename Out>
void put_cursor_position(Out& out, int column, int row) {
    out += csi::introducer;
    if (row != 1 || column != 1) put_number(out, row);
    if (column != 1) {
        out += ';';
        put_number(out, column);
    }
    out += 'H';
}

}  // namespace

std::string pen_sgr(std::optional<std::uint8_t> from, std::uint8_t key, ColourMode mode) {
    std::string full = full_sgr(key, mode);
    if (!from) return full;
    std::string delta = delta_sgr(*from, key, mode);
    return delta.size() < full.size() ? delta : full;
}

void append_csi_count(std::string& out, int n, char final_byte) { put_csi_count(out, n, final_byte); }

int csi_count_length(int n) {
    ByteCount count;
    put_csi_count(count, n, csi::cursor_up);
    return count.bytes;
}

void append_cursor_position(std::string& out, int column, int row) { put_cursor_position(out, column, row); }

int cursor_position_length(int column, int row) {
    ByteCount count;
    put_cursor_position(count, column, row);
    return count.bytes;
}

}  // namespace tipur::console
