/*
 * Turns input bytes into keys and remembers what wake must report: a break byte seen by take
 * outranks the end of input.
 */
#include "platform/piped_keys.hpp"

namespace tipur::platform {

void PipedKeys::take(std::string_view bytes, std::string& out) {
    if (!reads_on()) return;
    for (const char byte : bytes) {
        if (piped_ && byte == '\x03') {
            break_read_ = true;
            return;
        }
        if (byte == '\n') {
            if (!after_cr_) out.push_back('\r');
            // Cleared so that CR LF LF gives two CRs: only the first LF belongs to the CR.
            after_cr_ = false;
            continue;
        }
        after_cr_ = byte == '\r';
        out.push_back(byte);
    }
}

std::optional<Wake> PipedKeys::wake(Instant deadline) const {
    if (!piped_) return std::nullopt;
    if (break_read_) {
        if (deadline == kNoDeadline) return Wake::Break;
        return std::nullopt;
    }
    if (ended_) return Wake::EndOfInput;
    return std::nullopt;
}

}  // namespace tipur::platform
