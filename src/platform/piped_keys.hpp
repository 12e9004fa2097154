// The keys of plain mode as the terminal platform hands them on. Each line
// end (LF, CR or CR LF, a pair split across reads too) becomes the one CR
// that Enter is, and every other byte stays as it came: line-oriented
// clients (Emacs's shell, expect, pexpect) end a line with a LF even on a
// terminal, a person's Enter sends CR, and files have either or both. From a
// pipe or a file besides, the break byte (3) and the end of input: the keys
// before the break are handed on and none after it is read, and the end is
// reported at every wait once it came. (On a terminal the break byte never
// arrives: it raises SIGINT.)
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace tipur::platform {

class PipedKeys {
public:
    // Keys from a pipe or a file (`piped`), or from a terminal.
    explicit PipedKeys(bool piped) : piped_(piped) {}

    // Appends the keys in `bytes`, as one read brought them, to `out`; from
    // a pipe, up to the break byte.
    void take(std::string_view bytes, std::string& out);

    // The keys' source is gone: the end of file, or a hang-up.
    void end() { ended_ = true; }

    // Whether a wait reads on: not past the break byte.
    bool reads_on() const { return !(piped_ && break_read_); }

    // What a wait reports before it reads, from what the keys brought: the
    // break byte's break once the keys before it are played, that is at a
    // wait without a deadline (one with a deadline means the decoder still
    // holds part of a key: that wait runs out first); else the end of input,
    // at every wait once it came; nothing while more keys may come.
    std::optional<Wake> wake(Instant deadline) const;

private:
    bool piped_;
    bool after_cr_ = false;    // the last byte was a CR: a LF right after it belongs to it
    bool break_read_ = false;  // from a pipe: the break byte came
    bool ended_ = false;       // the end of input came
};

}  // namespace tipur::platform
