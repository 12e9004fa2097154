// Turns terminal input bytes into key presses.
//
// Decoding goes by grammar, never by read boundaries. A lone Esc is only known
// to be lone once its timeout has passed, so the decoder takes the time from
// its caller.
#pragma once

#include <chrono>
#include <cstdint>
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

struct DecoderOptions {
    std::uint8_t erase_byte = 127;  // decoded as Backspace (8)
    bool utf8 = true;               // input bytes above 127 are UTF-8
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
    // decide it. Empty when nothing waits for time.
    std::optional<Instant> deadline() const;

    // Forgets every buffered byte (the keyboard queue is emptied).
    void clear();

private:
    DecoderOptions options_;
    std::string buffer_;
    Instant last_arrival_{0};
};

}  // namespace tipur::console
