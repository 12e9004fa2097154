// Fuzz target for the key decoder.
//
// Built with libFuzzer by the fuzz build (cmake/fuzz.cmake, Clang):
//   ./fuzz_key_decoder -max_total_time=60 tests/fuzz/corpus/key_decoder
// Linked with replay_main.cpp instead, it replays the inputs it is given, so
// that a crash found once can be run under any build.
//
// Input: one byte of settings (UTF-8 on or off, the erase byte, how reads are
// cut), then the terminal bytes. Checked for every input:
//   - the bytes cut into reads that come within the timeout decode to the same
//     keys as the bytes in one read: read boundaries prove nothing;
//   - no more keys than bytes, and once the timeout has passed after the last
//     read, nothing waits and nothing is left;
//   - reads cut at random gaps, some longer than the timeout, also end with
//     nothing waiting (and, under the sanitizers, touch no memory they should not).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_decoder.hpp"

namespace {

using tipur::console::DecoderOptions;
using tipur::console::KeyDecoder;
using Instant = KeyDecoder::Instant;
using Codes = std::vector<int>;

constexpr Instant kStart = std::chrono::seconds(1000);

// A small deterministic generator for the read cuts.
struct Cuts {
    std::uint32_t state;
    // The next 24 pseudo-random bits.
    std::uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

// Takes every key that is ready at `now`.
void drain(KeyDecoder& d, Instant now, Codes& out) {
    while (auto key = d.next(now)) out.push_back(key->code);
}

// Reports a broken property as a crash, which libFuzzer records with its input.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "key decoder property broken: %s\n", what);
    std::abort();
}

// Decodes `bytes` in reads of at most `max_read` bytes (0: one read) cut by
// `cuts`; `max_gap` bounds the time between reads.
Codes decode(std::string_view bytes, const DecoderOptions& options, Cuts cuts, std::size_t max_read,
             Instant max_gap) {
    KeyDecoder d(options);
    Codes keys;
    Instant t = kStart;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t n = max_read == 0 ? bytes.size() : 1 + cuts.next() % max_read;
        d.feed(bytes.substr(i, n), t);
        i += std::min(n, bytes.size() - i);
        if (cuts.next() % 2 == 0) drain(d, t, keys);
        // A gap from 0 to max_gap: the generator gives 24 bits.
        const auto span = static_cast<std::uint64_t>(max_gap.count()) + 1;
        t += Instant(static_cast<std::int64_t>((std::uint64_t{cuts.next()} * span) >> 24));
    }
    drain(d, t, keys);
    if (keys.size() > bytes.size()) fail("more keys than bytes");
    drain(d, t + options.escape_timeout, keys);
    if (d.deadline().has_value()) fail("something waits after the timeout");
    if (d.next(t + 10 * options.escape_timeout).has_value()) fail("a key is left after the timeout");
    return keys;
}

}  // namespace

// Runs the property checks on one input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t settings = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    DecoderOptions options;
    options.utf8 = (settings & 1) != 0;
    options.erase_byte = (settings & 2) != 0 ? 127 : 8;
    options.escape_timeout = std::chrono::milliseconds(50);

    const Cuts cuts{settings};
    const Codes whole = decode(bytes, options, cuts, 0, Instant(0));
    if (decode(bytes, options, cuts, 1 + settings % 8, options.escape_timeout - Instant(1)) != whole)
        fail("reads within the timeout decode differently from one read");
    (void)decode(bytes, options, cuts, 1 + settings % 8, 3 * options.escape_timeout);
    return 0;
}
