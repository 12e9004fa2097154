// The control sequences (CSI, ESC '[') in terminal bytes, for tests that
// check what a program sent.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace tipur::test_support {

// One CSI sequence: ESC '[', parameter bytes (0x30-0x3F), intermediate bytes
// (0x20-0x2F) and a final byte (0x40-0x7E), at [start, end) of the bytes.
struct CsiSequence {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string_view parameters;  // the parameter and intermediate bytes
    char final_byte = 0;
};

// The CSI sequence that starts at `start`; nullopt when none starts there or
// it is unfinished.
inline std::optional<CsiSequence> csi_at(std::string_view bytes, std::size_t start) {
    if (start + 1 >= bytes.size() || bytes[start] != '\x1b' || bytes[start + 1] != '[') return std::nullopt;
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    std::size_t k = start + 2;
    while (k < bytes.size() && at(k) >= 0x30 && at(k) <= 0x3F) ++k;
    while (k < bytes.size() && at(k) >= 0x20 && at(k) <= 0x2F) ++k;
    if (k >= bytes.size() || at(k) < 0x40 || at(k) > 0x7E) return std::nullopt;
    return CsiSequence{start, k + 1, bytes.substr(start + 2, k - start - 2), bytes[k]};
}

// Every finished CSI sequence in the bytes, in order.
inline std::vector<CsiSequence> csi_sequences(std::string_view bytes) {
    std::vector<CsiSequence> out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (const std::optional<CsiSequence> csi = csi_at(bytes, i)) {
            out.push_back(*csi);
            i = csi->end - 1;
        }
    }
    return out;
}

}  // namespace tipur::test_support
