#include "console/key_decoder.hpp"

#include "console/cp437.hpp"
#include "console/utf8.hpp"

#include <optional>

namespace tipur::console {
namespace {

using keys::kBackspace;
using keys::kEsc;                         // the key a lone ESC byte gives, and that byte
constexpr std::size_t kMaxSequence = 32;  // longer sequences end as one key, their rest skipped
constexpr std::size_t kCompactAt = 4096;  // decoded bytes kept before the buffer is shifted

// Byte `i` of `s` as an unsigned value, since char may be signed.
std::uint8_t byte_at(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

// Whether `b` lies in the closed range lo..hi.
bool in_range(std::uint8_t b, std::uint8_t lo, std::uint8_t hi) { return b >= lo && b <= hi; }

// Byte classes of a control sequence.
bool is_parameter_or_intermediate(std::uint8_t b) { return in_range(b, 0x20, 0x3F); }
bool is_final(std::uint8_t b) { return in_range(b, 0x40, 0x7E); }
bool is_digit(std::uint8_t b) { return in_range(b, '0', '9'); }

// The key a typed character gives: its code page 437 byte, when that is a
// character the line editor stores (32 or above); otherwise no character.
Key character_key(std::optional<char32_t> cp) {
    if (!cp) return Key{0};
    const auto b = cp437_from_unicode(*cp);
    return Key{b && *b >= 32 ? *b : std::uint8_t{0}};
}

}  // namespace

// Appends bytes that arrived at `now`, first marking a gap of the timeout or
// more after what was already waiting, since no key spans such a gap.
void KeyDecoder::feed(std::string_view bytes, Instant now) {
    if (bytes.empty()) return;
    if (now < last_arrival_) now = last_arrival_;  // arrivals keep their order
    if (now - last_arrival_ >= options_.escape_timeout) {
        skipping_ = false;
        if (head_ < buffer_.size()) gaps_.push_back(buffer_.size());
    }
    buffer_.append(bytes);
    last_arrival_ = now;
    if (skipping_) skip_runaway();
}

// Decodes the key at the front of the buffer, deciding an incomplete one when
// a gap or the timeout has closed it.
std::optional<Key> KeyDecoder::next(Instant now) {
    const std::string_view span = pending_span();
    if (span.empty()) return std::nullopt;
    Scan s = scan(span);
    if (!s.complete) {
        const bool closed = !gaps_.empty() || now - last_arrival_ >= options_.escape_timeout;
        if (!closed) return std::nullopt;
        // Everything before the gap belongs to the unfinished key.
        s.length = span.size();
        s.key = Key{span.size() == 1 && byte_at(span, 0) == kEsc ? kEsc : std::uint8_t{0}};
    }
    skipping_ = s.runaway;  // before consume, which ends the skip at a gap
    consume(s.length);
    if (skipping_) skip_runaway();
    return s.key;
}

// The time at which the unfinished key at the end of the input is decided.
std::optional<KeyDecoder::Instant> KeyDecoder::deadline() const {
    const std::string_view span = pending_span();
    if (span.empty() || !gaps_.empty() || scan(span).complete) return std::nullopt;
    return last_arrival_ + options_.escape_timeout;
}

// Empties the decoder's part of the keyboard queue.
void KeyDecoder::clear() {
    buffer_.clear();
    head_ = 0;
    gaps_.clear();
    skipping_ = false;
}

// The bytes not yet decoded, up to the first gap: the only ones that can
// belong to the next key.
std::string_view KeyDecoder::pending_span() const {
    const std::size_t end = gaps_.empty() ? buffer_.size() : gaps_.front();
    return std::string_view(buffer_).substr(head_, end - head_);
}

// Drops `n` decoded bytes from the front, and the gap mark they reach; no
// sequence goes on across a gap, so the skip of a runaway one ends there.
void KeyDecoder::consume(std::size_t n) {
    head_ += n;
    if (!gaps_.empty() && gaps_.front() == head_) {
        gaps_.pop_front();
        skipping_ = false;
    }
    if (head_ == buffer_.size()) {
        buffer_.clear();
        head_ = 0;
    } else if (head_ >= kCompactAt && head_ * 2 >= buffer_.size()) {
        buffer_.erase(0, head_);
        for (auto& g : gaps_) g -= head_;
        head_ = 0;
    }
}

// Skips the rest of a sequence cut at the cap: parameter and intermediate
// bytes, then its final byte. Any other byte, or a gap, ends the skip and is
// decoded as usual. Skipping needs no lookahead, so it never waits.
void KeyDecoder::skip_runaway() {
    const std::string_view span = pending_span();
    std::size_t n = 0;
    while (n < span.size() && is_parameter_or_intermediate(byte_at(span, n))) ++n;
    if (n < span.size()) {
        if (is_final(byte_at(span, n))) ++n;
        skipping_ = false;
    }
    consume(n);
}

// The key that a single byte gives outside escape sequences and UTF-8.
Key KeyDecoder::byte_key(std::uint8_t b) const {
    const std::uint8_t erase = options_.erase_byte;
    const bool erase_honoured = erase != 0 && (erase < 32 || erase == 127);  // ESC never gets here
    if (b == kBackspace || (erase_honoured && b == erase)) return Key{kBackspace};
    if (b >= 128) return Key{0};  // a charset we cannot know
    return Key{b};                // 0 is the key without a character
}

// What the grammar makes of the bytes at the front of `bytes` (not empty).
KeyDecoder::Scan KeyDecoder::scan(std::string_view bytes) const {
    const std::uint8_t b = byte_at(bytes, 0);
    if (b == kEsc) return scan_escape(bytes);
    if (b < 128 || !options_.utf8) return {true, 1, byte_key(b), false};
    const Utf8Scan u = scan_utf8(bytes);
    return {u.complete, u.length, character_key(u.code_point), false};
}

// Escape sequences and Alt combinations, all keys without a character:
//   ESC [ [ x                        the Linux console's F1-F5
//   ESC [ params/intermediates final CSI; '$' right after a digit is final too (rxvt)
//   ESC O digits/';' final           SS3
//   ESC ESC [ ... , ESC ESC O ...    the same with Alt
//   ESC ESC                          Alt+Esc
//   ESC byte, ESC UTF-8 character    Alt+key
// A byte that does not fit a sequence ends it and is decoded by itself.
KeyDecoder::Scan KeyDecoder::scan_escape(std::string_view bytes) const {
    const Scan more{};
    auto key = [](std::size_t length) { return Scan{true, length, Key{0}, false}; };

    std::size_t i = 1;
    if (i >= bytes.size()) return more;
    if (byte_at(bytes, i) == kEsc) {
        ++i;
        if (i >= bytes.size()) return more;
        const std::uint8_t c = byte_at(bytes, i);
        if (c != '[' && c != 'O') return key(2);  // Alt+Esc; the next byte is a key of its own
    }
    const std::uint8_t intro = byte_at(bytes, i++);

    if (intro == '[') {
        if (i < bytes.size() && byte_at(bytes, i) == '[') {
            ++i;
            if (i >= bytes.size()) return more;
            return key(in_range(byte_at(bytes, i), 0x20, 0x7E) ? i + 1 : i);
        }
        const std::size_t params = i;
        for (;; ++i) {
            if (i >= kMaxSequence) return Scan{true, i, Key{0}, true};
            if (i >= bytes.size()) return more;
            const std::uint8_t c = byte_at(bytes, i);
            if (is_final(c)) return key(i + 1);
            if (c == '$' && i > params && is_digit(byte_at(bytes, i - 1))) return key(i + 1);
            if (!is_parameter_or_intermediate(c)) return key(i);
        }
    }
    if (intro == 'O') {
        for (;; ++i) {
            if (i >= kMaxSequence) return Scan{true, i, Key{0}, true};
            if (i >= bytes.size()) return more;
            const std::uint8_t c = byte_at(bytes, i);
            if (is_final(c)) return key(i + 1);
            if (!is_digit(c) && c != ';') return key(i);
        }
    }
    // Alt+key: the byte after ESC, or the whole UTF-8 character (or its
    // invalid part) that starts there.
    if (intro < 128 || !options_.utf8) return key(2);
    const Utf8Scan u = scan_utf8(bytes.substr(1));
    if (!u.complete) return more;
    return key(1 + u.length);
}

}  // namespace tipur::console
