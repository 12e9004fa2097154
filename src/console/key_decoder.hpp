// Turns terminal input bytes into key presses.
//
// Decoding goes by grammar, never by read boundaries. A lone Esc is only known
// to be lone once its timeout has passed, so the decoder takes the time from
// its caller.
//
// What each input gives:
//   CR 13 is Enter (13); LF 10 stays 10 (Ctrl-J, a control key: in raw mode
//     Enter sends CR, and LF is not turned into Enter).
//   The erase byte (the terminal's erase character) and 8 give Backspace (8);
//     127, when it is not the erase byte, is the printable character 127.
//   0 (Ctrl-Space) gives a key without a character; 1-31 give their codes.
//   ESC alone, with no byte within the timeout after it: 27.
//   ESC [ ... (CSI), ESC O ... (SS3), ESC ESC [ ... and ESC ESC O ... (the
//     same keys with Alt), ESC ESC (Alt+Esc) and ESC with any other byte or
//     UTF-8 character (Alt+key): one key without a character.
//   A UTF-8 character with a code page 437 glyph of 32 or above: that byte.
//     Glyph bytes below 32 (U+263A is byte 1) would act as control keys in the
//     line editor (1 erases the line), so those characters, like every
//     character without a glyph, give a key without a character.
//   Invalid UTF-8 gives one key without a character for each maximal invalid
//     part (the parts a UTF-8 decoder replaces with U+FFFD), never raw bytes.
//   Without UTF-8, bytes 128-255 give keys without a character: their
//     character set is unknown.
//
// Timing: the bytes of one key (an escape sequence or a UTF-8 character) must
// follow each other with gaps shorter than the timeout. A gap of the timeout
// or more ends what was incomplete before it: ESC alone becomes 27, any other
// incomplete part becomes one key without a character, and the later bytes
// start afresh. A sequence is capped at 32 bytes; the rest of a longer one is
// skipped up to its final byte.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace tipur::console {

// One key press: a character code 1-255, or code 0 for a key without a
// character (cursor keys, function keys, Alt combinations, characters that
// code page 437 cannot show).
struct Key {
    std::uint8_t code = 0;
    friend bool operator==(const Key&, const Key&) = default;
};

// The codes of the keys the line editor acts on (Console::collect_line).
namespace keys {
inline constexpr std::uint8_t kCtrlA = 1;      // erases the line, as Esc does
inline constexpr std::uint8_t kCtrlD = 4;      // takes over one character of the line before
inline constexpr std::uint8_t kCtrlF = 6;      // takes over the rest of the line before
inline constexpr std::uint8_t kBackspace = 8;  // Backspace and Ctrl-H: erases one character
inline constexpr std::uint8_t kEnter = 13;     // Enter and Ctrl-M: ends the line
inline constexpr std::uint8_t kCtrlS = 19;     // erases one character, as Backspace does
inline constexpr std::uint8_t kEsc = 27;       // erases the line
}  // namespace keys

struct DecoderOptions {
    // Decoded as Backspace (8). Honoured when it is 1-31 or 127 (ESC always
    // starts a sequence); 0 means the terminal has no erase character.
    std::uint8_t erase_byte = 127;
    bool utf8 = true;  // input bytes above 127 are UTF-8
    std::chrono::nanoseconds escape_timeout = std::chrono::milliseconds(50);
};

class KeyDecoder {
public:
    using Instant = std::chrono::nanoseconds;

    explicit KeyDecoder(DecoderOptions options = {}) : options_(options) {}

    // Appends bytes read at time `now`.
    void feed(std::string_view bytes, Instant now);

    // The next complete key, if any. An Esc with nothing after it becomes a
    // lone Esc (27) once `now` is at least its arrival plus the timeout.
    std::optional<Key> next(Instant now);

    // When an incomplete sequence is waiting: the time at which `next` will
    // decide it. Empty when nothing waits for time. Meant to be asked after
    // `next` gave nothing: while a key is ready, nothing waits either.
    std::optional<Instant> deadline() const;

    // Forgets every buffered byte (the keyboard queue is emptied).
    void clear();

private:
    // What the grammar makes of the bytes at the front of the buffer.
    struct Scan {
        bool complete = false;   // false: the bytes seen so far need more
        std::size_t length = 0;  // bytes the key takes, when complete
        Key key{};
        bool runaway = false;  // a sequence cut at the cap; skip its rest
    };

    Scan scan(std::string_view bytes) const;
    Scan scan_escape(std::string_view bytes) const;
    Key byte_key(std::uint8_t b) const;
    std::string_view pending_span() const;
    void consume(std::size_t n);
    void skip_runaway();

    DecoderOptions options_;
    std::string buffer_;  // bytes not yet decoded start at head_
    std::size_t head_ = 0;
    std::deque<std::size_t> gaps_;  // buffer offsets where a gap of the timeout or more lies
    bool skipping_ = false;         // inside the rest of a sequence cut at the cap
    Instant last_arrival_{0};
};

}  // namespace tipur::console
