// The key decoder: terminal bytes in, keys out, on a virtual clock.
#include "console/key_decoder.hpp"
#include "printable.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tipur::console {
namespace {

using test_support::printable;

using namespace std::chrono_literals;
using Instant = KeyDecoder::Instant;
using Codes = std::vector<int>;

constexpr Instant kTimeout = 50ms;
constexpr Instant kStart = 1000s;  // any time; not 0, so nothing depends on the clock's origin

// Takes every key that is ready at `now`.
void drain(KeyDecoder& d, Instant now, Codes& out) {
    while (auto key = d.next(now)) out.push_back(key->code);
}

// The keys a byte string gives: those ready as soon as its last byte arrived,
// and all of them once the timeout has passed after that.
struct Decoded {
    Codes at_once;
    Codes all;
};

// Feeds the bytes in one read.
Decoded decode_whole(std::string_view bytes, DecoderOptions options = {}) {
    KeyDecoder d(options);
    Decoded r;
    d.feed(bytes, kStart);
    drain(d, kStart, r.at_once);
    r.all = r.at_once;
    drain(d, kStart + kTimeout, r.all);
    return r;
}

// Feeds the bytes one read per byte, each just inside the timeout after the
// one before, asking for keys after every read.
Decoded decode_bytewise(std::string_view bytes, DecoderOptions options = {}) {
    KeyDecoder d(options);
    Decoded r;
    Instant t = kStart;
    for (char ch : bytes) {
        d.feed(std::string_view(&ch, 1), t);
        drain(d, t, r.at_once);
        t += kTimeout - 1ns;
    }
    r.all = r.at_once;
    drain(d, t + kTimeout, r.all);
    return r;
}

struct Case {
    const char* name;
    std::string bytes;
    Codes keys;
    bool waits = false;  // the last key is only known once the timeout has passed
};

// Checks one case fed whole and fed byte by byte.
void check_case(const Case& c, DecoderOptions options = {}) {
    SCOPED_TRACE(std::string(c.name) + ": " + printable(c.bytes));
    Codes at_once = c.keys;
    if (c.waits) at_once.pop_back();
    const Decoded whole = decode_whole(c.bytes, options);
    EXPECT_EQ(whole.all, c.keys) << "fed whole";
    EXPECT_EQ(whole.at_once, at_once) << "fed whole, before the timeout";
    const Decoded bytewise = decode_bytewise(c.bytes, options);
    EXPECT_EQ(bytewise.all, c.keys) << "fed byte by byte";
    EXPECT_EQ(bytewise.at_once, at_once) << "fed byte by byte, before the timeout";
}

const std::string kEsc = "\x1b";

// Keys of xterm, the Linux console and rxvt that each give one key without a
// character, and Alt combinations.
const std::vector<Case> kSequences = {
    // xterm
    {"xterm Up", kEsc + "[A", {0}},
    {"xterm Down", kEsc + "[B", {0}},
    {"xterm Right", kEsc + "[C", {0}},
    {"xterm Left", kEsc + "[D", {0}},
    {"xterm Ctrl-Right", kEsc + "[1;5C", {0}},
    {"xterm Shift-Up", kEsc + "[1;2A", {0}},
    {"xterm Alt-Up", kEsc + "[1;3A", {0}},
    {"xterm Up, application cursor keys", kEsc + "OA", {0}},
    {"xterm F1", kEsc + "OP", {0}},
    {"xterm F4", kEsc + "OS", {0}},
    {"xterm Shift-F1", kEsc + "[1;2P", {0}},
    {"old xterm Ctrl-F1", kEsc + "O5P", {0}},
    {"xterm F5", kEsc + "[15~", {0}},
    {"xterm Ctrl-F5", kEsc + "[15;5~", {0}},
    {"xterm F12", kEsc + "[24~", {0}},
    {"xterm Home", kEsc + "[H", {0}},
    {"xterm Home, vt220 style", kEsc + "[1~", {0}},
    {"xterm End", kEsc + "[F", {0}},
    {"xterm Insert", kEsc + "[2~", {0}},
    {"xterm Delete", kEsc + "[3~", {0}},
    {"xterm Ctrl-Delete", kEsc + "[3;5~", {0}},
    {"xterm Page Up", kEsc + "[5~", {0}},
    {"xterm Page Down", kEsc + "[6~", {0}},
    {"xterm keypad 5", kEsc + "[E", {0}},
    {"xterm Ctrl-Enter, modifyOtherKeys", kEsc + "[27;5;13~", {0}},
    {"Ctrl-Enter, CSI u", kEsc + "[13;5u", {0}},
    {"CSI with a private parameter", kEsc + "[?1;2c", {0}},
    {"CSI with an intermediate", kEsc + "[1 q", {0}},
    // Linux console
    {"Linux F1", kEsc + "[[A", {0}},
    {"Linux F2", kEsc + "[[B", {0}},
    {"Linux F3", kEsc + "[[C", {0}},
    {"Linux F4", kEsc + "[[D", {0}},
    {"Linux F5", kEsc + "[[E", {0}},
    {"Linux F6", kEsc + "[17~", {0}},
    {"Linux Home", kEsc + "[1~", {0}},
    {"Linux End", kEsc + "[4~", {0}},
    // rxvt
    {"rxvt F1", kEsc + "[11~", {0}},
    {"rxvt Shift-F1", kEsc + "[23$", {0}},
    {"rxvt Shift-F1 (11$)", kEsc + "[11$", {0}},
    {"rxvt Ctrl-F1", kEsc + "[11^", {0}},
    {"rxvt Ctrl-Insert", kEsc + "[2^", {0}},
    {"rxvt Shift-Delete", kEsc + "[3$", {0}},
    {"rxvt Ctrl-Shift-Page Up", kEsc + "[5@", {0}},
    {"rxvt Home", kEsc + "[7~", {0}},
    {"rxvt Shift-End", kEsc + "[8$", {0}},
    {"rxvt Shift-Up", kEsc + "[a", {0}},
    {"rxvt Ctrl-Up", kEsc + "Oa", {0}},
    {"rxvt Ctrl-Down", kEsc + "Ob", {0}},
    {"rxvt Ctrl-Right", kEsc + "Oc", {0}},
    {"rxvt Ctrl-Left", kEsc + "Od", {0}},
    // Alt+key
    {"Alt-x", kEsc + "x", {0}},
    {"Alt-X", kEsc + "X", {0}},
    {"Alt-1", kEsc + "1", {0}},
    {"Alt-Space", kEsc + " ", {0}},
    {"Alt-Enter", kEsc + "\r", {0}},
    {"Alt-Backspace", kEsc + "\x7f", {0}},
    {"Alt-Ctrl-Space", kEsc + std::string(1, '\0'), {0}},
    {"Alt-e acute", kEsc + "\xc3\xa9", {0}},
    {"Alt-euro sign", kEsc + "\xe2\x82\xac", {0}},
    {"Alt with a stray continuation byte", kEsc + "\x80", {0}},
};

TEST(KeyDecoderSequences, EachGivesOneKeyWithoutCharacter) {
    for (const auto& c : kSequences) check_case(c);
}

// A read that ends inside a sequence proves nothing: the rest arriving within
// the timeout completes it, even when the reader asked for a key in between.
// The rest arriving at the timeout or later is too late: the part before the
// gap is decided on its own (ESC alone is Esc, a longer part one key without
// a character), and the rest decodes as if typed by itself.
TEST(KeyDecoderSequences, SplitAcrossTheTimeout) {
    for (const auto& c : kSequences) {
        for (std::size_t k = 1; k < c.bytes.size(); ++k) {
            const std::string head = c.bytes.substr(0, k);
            const std::string tail = c.bytes.substr(k);
            SCOPED_TRACE(std::string(c.name) + ": " + printable(head) + "| " + printable(tail));

            Codes expected_late{head == kEsc ? 27 : 0};
            const Codes tail_alone = decode_whole(tail).all;
            expected_late.insert(expected_late.end(), tail_alone.begin(), tail_alone.end());

            for (bool ask_between : {false, true}) {
                SCOPED_TRACE(ask_between ? "keys asked for between the reads"
                                         : "keys asked for after both reads");
                for (Instant gap : {kTimeout - 1ns, kTimeout, kTimeout + 1s}) {
                    SCOPED_TRACE("gap " + std::to_string(gap.count()) + " ns");
                    KeyDecoder d;
                    Codes got;
                    d.feed(head, kStart);
                    if (ask_between) drain(d, kStart + gap, got);
                    d.feed(tail, kStart + gap);
                    drain(d, kStart + gap + kTimeout, got);
                    EXPECT_EQ(got, gap < kTimeout ? c.keys : expected_late);
                }
            }
        }
    }
}

// Sequences beginning with two ESCs, and streams of several keys in one read.
TEST(KeyDecoderSequences, StreamsOfKeys) {
    const std::vector<Case> cases = {
        {"rxvt Alt-Up", kEsc + kEsc + "[A", {0}},
        {"Alt-F1", kEsc + kEsc + "OP", {0}},
        {"Alt-Esc", kEsc + kEsc, {0}, true},
        {"Alt-Esc then x", kEsc + kEsc + "x", {0, 'x'}},
        {"three ESCs: Alt-Esc, then a lone Esc", kEsc + kEsc + kEsc, {0, 27}, true},
        {"Alt-a then a pending ESC", kEsc + "a" + kEsc, {0, 27}, true},
        {"characters around a sequence", "a" + kEsc + "[Ab", {'a', 0, 'b'}},
        {"two sequences back to back", kEsc + "[A" + kEsc + "[B", {0, 0}},
        {"Linux F1 then a character", kEsc + "[[Ax", {0, 'x'}},
        {"rxvt Shift-Delete then a character", kEsc + "[3$x", {0, 'x'}},
        {"SS3 then a character", kEsc + "OPx", {0, 'x'}},
        {"a pasted line", "hello\r", {'h', 'e', 'l', 'l', 'o', 13}},
        {"CSI cut short by a control byte", kEsc + "[1\r", {0, 13}},
        {"CSI cut short by ESC", kEsc + "[1" + kEsc + "[A", {0, 0}},
        {"CSI cut short by DEL", kEsc + "[1\x7f", {0, 8}},
        {"CSI cut short by a UTF-8 character", kEsc + "[1\xc3\xa9", {0, 130}},
        {"SS3 cut short by a space", kEsc + "O ", {0, ' '}},
        {"Linux-style CSI with a control byte", kEsc + "[[\r", {0, 13}},
        {"incomplete CSI at the end", "a" + kEsc + "[1;5", {'a', 0}, true},
        {"incomplete SS3 at the end", kEsc + "O", {0}, true},
        {"Alt-[ at the end", kEsc + "[", {0}, true},
        {"Alt with an incomplete UTF-8 character", kEsc + "\xc3", {0}, true},
        {"Alt with a broken UTF-8 character", kEsc + "\xc3" + "A", {0, 'A'}},
    };
    for (const auto& c : cases) check_case(c);
}

// Single bytes: control keys, Backspace by the erase byte, printable ASCII.
TEST(KeyDecoderBytes, ControlAndPrintableBytes) {
    struct ByteCase {
        int erase_byte;
        int byte;
        int key;
    };
    const std::vector<ByteCase> cases = {
        {127, 127, 8},
        {127, 8, 8},
        {8, 8, 8},
        {8, 127, 127},
        {0, 127, 127},
        {0, 8, 8},
        {0, 0, 0},
        {127, 0, 0},
        {127, 13, 13},
        {127, 10, 10},
        {127, 1, 1},
        {127, 3, 3},
        {127, 4, 4},
        {127, 6, 6},
        {127, 9, 9},
        {127, 19, 19},
        {127, 26, 26},
        {127, 28, 28},
        {127, 31, 31},
        {127, ' ', ' '},
        {127, 'a', 'a'},
        {127, '~', '~'},
        {127, '0', '0'},
        // An erase byte that cannot be one: ESC keeps its meaning, printables stay printable.
        {27, 127, 127},
        {'#', '#', '#'},
        {200, 127, 127},
        // An unusual but possible erase character.
        {21, 21, 8},
        {21, 127, 127},
    };
    for (const auto& c : cases) {
        const std::string bytes(1, static_cast<char>(c.byte));
        SCOPED_TRACE("erase byte " + std::to_string(c.erase_byte) + ", byte " + std::to_string(c.byte));
        DecoderOptions options;
        options.erase_byte = static_cast<std::uint8_t>(c.erase_byte);
        EXPECT_EQ(decode_whole(bytes, options).at_once, Codes{c.key});
    }
}

TEST(KeyDecoderBytes, EscWithAnEraseByteOfEscIsStillEsc) {
    DecoderOptions options;
    options.erase_byte = 27;
    check_case({"lone Esc", kEsc, {27}, true}, options);
    check_case({"Up", kEsc + "[A", {0}}, options);
}

TEST(KeyDecoderBytes, HighBytesWithoutUtf8HaveNoCharacter) {
    DecoderOptions options;
    options.utf8 = false;
    const std::vector<Case> cases = {
        {"e acute in UTF-8", "\xc3\xa9", {0, 0}},
        {"Latin-1 e acute", "\xe9", {0}},
        {"C1 CSI", "\x9b", {0}},
        {"byte 255", "\xff", {0}},
        {"Alt with a high byte", kEsc + "\xc3\xa9", {0, 0}},
        {"ASCII", "aZ", {'a', 'Z'}},
    };
    for (const auto& c : cases) check_case(c, options);
}

// UTF-8 characters with and without a code page 437 glyph, and invalid UTF-8.
TEST(KeyDecoderUtf8, CharactersAndInvalidInput) {
    const std::vector<Case> cases = {
        {"e acute", "\xc3\xa9", {130}},
        {"a umlaut", "\xc3\xa4", {132}},
        {"u umlaut", "\xc3\xbc", {129}},
        {"C cedilla", "\xc3\x87", {128}},
        {"sharp s", "\xc3\x9f", {225}},
        {"light shade", "\xe2\x96\x91", {176}},
        {"house (byte 127)", "\xe2\x8c\x82", {127}},
        {"no-break space (byte 255)", "\xc2\xa0", {255}},
        {"a word", "p\xc3\xa4t", {'p', 132, 't'}},
        // Glyphs of bytes below 32 would act as control keys.
        {"smiley (byte 1, Ctrl-A)", "\xe2\x98\xba", {0}},
        {"quaver (byte 13, Enter)", "\xe2\x99\xaa", {0}},
        {"inverse circle (byte 10)", "\xe2\x97\x99", {0}},
        // Characters code page 437 cannot show.
        {"euro sign", "\xe2\x82\xac", {0}},
        {"emoji", "\xf0\x9f\x98\x80", {0}},
        {"C1 control U+0080", "\xc2\x80", {0}},
        {"C1 CSI U+009B then A",
         "\xc2\x9b"
         "A",
         {0, 'A'}},
        {"highest code point", "\xf4\x8f\xbf\xbf", {0}},
        // Invalid: one key without a character for each maximal invalid part.
        {"stray continuation", "\x80", {0}},
        {"two stray continuations", "\xbf\xbf", {0, 0}},
        {"overlong 2 bytes", "\xc0\x80", {0, 0}},
        {"overlong C1", "\xc1\xbf", {0, 0}},
        {"overlong 3 bytes", "\xe0\x80\x80", {0, 0, 0}},
        {"overlong 4 bytes", "\xf0\x80\x80\x80", {0, 0, 0, 0}},
        {"surrogate", "\xed\xa0\x80", {0, 0, 0}},
        {"above U+10FFFF", "\xf4\x90\x80\x80", {0, 0, 0, 0}},
        {"lead F5", "\xf5\x80", {0, 0}},
        {"byte FF", "\xff", {0}},
        {"truncated then ASCII",
         "\xc3"
         "a",
         {0, 'a'}},
        {"truncated 3 bytes then ASCII",
         "\xe2\x98"
         "a",
         {0, 'a'}},
        {"truncated 4 bytes then a character", "\xf0\x9f\x98\xc3\xa9", {0, 130}},
        {"truncated then Enter", "\xc3\r", {0, 13}},
        {"truncated then a sequence", "\xe2\x98" + kEsc + "[A", {0, 0}},
        {"truncated then a lead byte", "\xc3\xc3\xa4", {0, 132}},
        {"truncated at the end", "a\xc3", {'a', 0}, true},
        {"truncated 4 bytes at the end", "\xf0\x9f\x98", {0}, true},
    };
    for (const auto& c : cases) check_case(c);
}

// A UTF-8 character split by a gap of the timeout is two broken parts.
TEST(KeyDecoderUtf8, CharacterSplitAcrossTheTimeout) {
    KeyDecoder d;
    Codes got;
    d.feed("\xc3", kStart);
    d.feed("\xa9", kStart + kTimeout);
    drain(d, kStart + kTimeout, got);
    EXPECT_EQ(got, (Codes{0, 0}));
}

TEST(KeyDecoderTiming, LoneEscIsKnownAtTheTimeout) {
    KeyDecoder d;
    d.feed(kEsc, kStart);
    EXPECT_EQ(d.next(kStart), std::nullopt);
    EXPECT_EQ(d.deadline(), kStart + kTimeout);
    EXPECT_EQ(d.next(kStart + kTimeout - 1ns), std::nullopt);
    EXPECT_EQ(d.next(kStart + kTimeout), Key{27});
    EXPECT_EQ(d.deadline(), std::nullopt);
    EXPECT_EQ(d.next(kStart + 10s), std::nullopt);
}

// Each byte of a key may come just inside the timeout after the one before:
// the timeout bounds the gaps, not the whole key.
TEST(KeyDecoderTiming, SlowSequenceWithShortGaps) {
    KeyDecoder d;
    const std::string bytes = kEsc + "[15;5~";
    Instant t = kStart;
    for (std::size_t i = 0; i < bytes.size(); ++i, t += kTimeout - 1ns) {
        SCOPED_TRACE("byte " + std::to_string(i));
        d.feed(bytes.substr(i, 1), t);
        if (i + 1 < bytes.size()) {
            EXPECT_EQ(d.next(t), std::nullopt);
            EXPECT_EQ(d.deadline(), t + kTimeout);
        }
    }
    EXPECT_EQ(d.next(t), Key{0});
    EXPECT_EQ(d.next(t + kTimeout), std::nullopt);
}

TEST(KeyDecoderTiming, DeadlineValues) {
    struct Feed {
        std::string bytes;
        Instant at;
    };
    struct DeadlineCase {
        const char* name;
        std::vector<Feed> feeds;
        std::optional<Instant> deadline;
        bool take_keys = true;  // take the keys ready at the last feed before asking
    };
    const std::vector<DeadlineCase> cases = {
        {"nothing fed", {}, std::nullopt},
        {"a complete sequence", {{kEsc + "[A", kStart}}, std::nullopt},
        {"ESC", {{kEsc, kStart}}, kStart + kTimeout},
        {"ESC after a character", {{"a" + kEsc, kStart}}, kStart + kTimeout},
        {"ESC [ in two reads", {{kEsc, kStart}, {"[", kStart + 10ms}}, kStart + 10ms + kTimeout},
        {"CSI with parameters", {{kEsc + "[1;5", kStart}}, kStart + kTimeout},
        {"ESC ESC", {{kEsc + kEsc, kStart}}, kStart + kTimeout},
        {"UTF-8 lead byte", {{"\xe2\x98", kStart}}, kStart + kTimeout},
        {"a key ready before an ESC", {{"a" + kEsc, kStart}}, std::nullopt, false},
        {"a lone ESC ready, x after the gap", {{kEsc, kStart}, {"x", kStart + 1s}}, std::nullopt, false},
        {"ESC, then ESC [ after a gap", {{kEsc, kStart}, {kEsc + "[", kStart + 1s}}, kStart + 1s + kTimeout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyDecoder d;
        for (const auto& f : c.feeds) d.feed(f.bytes, f.at);
        Codes ignored;
        if (c.take_keys && !c.feeds.empty()) drain(d, c.feeds.back().at, ignored);
        EXPECT_EQ(d.deadline(), c.deadline);
    }
}

// Bytes handed in with an earlier time than the bytes before them count as
// arriving together with those: the clock never makes a key wait less.
TEST(KeyDecoderTiming, EarlierTimeCountsAsTheLastArrival) {
    KeyDecoder d;
    d.feed(kEsc, kStart);
    d.feed("[", kStart - 1s);
    EXPECT_EQ(d.next(kStart + kTimeout - 1ns), std::nullopt);
    EXPECT_EQ(d.deadline(), kStart + kTimeout);
    d.feed("A", kStart + 1ms);
    EXPECT_EQ(d.next(kStart + 1ms), Key{0});
}

// A sequence longer than the cap is one key; the rest of it up to its final
// byte gives nothing, and decoding goes on after it.
TEST(KeyDecoderRunaway, LongSequences) {
    const std::string csi = kEsc + "[";
    const std::vector<Case> cases = {
        {"40-byte CSI", csi + std::string(37, '1') + "A", {0}},
        {"40-byte CSI then characters", csi + std::string(37, '1') + "Axy", {0, 'x', 'y'}},
        {"40-byte CSI of parameters then Enter", csi + std::string(38, ';') + "\r", {0, 13}},
        {"runaway CSI then a sequence", csi + std::string(40, '1') + kEsc + "[B", {0, 0}},
        {"runaway SS3", kEsc + "O" + std::string(40, '1') + "Pz", {0, 'z'}},
        {"an unfinished CSI of 31 bytes waits", csi + std::string(29, '1'), {0}, true},
        {"an unfinished CSI of 32 bytes is cut", csi + std::string(30, '1'), {0}},
        {"runaway CSI without an end", csi + std::string(300, '1'), {0}},
    };
    for (const auto& c : cases) check_case(c);
}

// The skip ends at a gap: what comes after it is typed anew, however the
// reader's questions fall between the reads.
TEST(KeyDecoderRunaway, GapEndsTheSkip) {
    enum class Ask { BeforeTheGap, OneKeyAfterTheGap, OnlyAtTheEnd };
    for (Ask ask : {Ask::BeforeTheGap, Ask::OneKeyAfterTheGap, Ask::OnlyAtTheEnd}) {
        SCOPED_TRACE("schedule " + std::to_string(static_cast<int>(ask)));
        KeyDecoder d;
        Codes got;
        d.feed(kEsc + "[" + std::string(40, '1'), kStart);
        if (ask == Ask::BeforeTheGap) drain(d, kStart, got);
        d.feed("12", kStart + kTimeout);
        if (ask == Ask::OneKeyAfterTheGap) {
            const auto key = d.next(kStart + kTimeout);
            ASSERT_TRUE(key.has_value());
            got.push_back(key->code);
        }
        d.feed("34", kStart + kTimeout + 1ms);
        drain(d, kStart + kTimeout + 1ms, got);
        EXPECT_EQ(got, (Codes{0, '1', '2', '3', '4'}));
    }
}

// A long paste moves the decoder's buffer; a gap inside what is left must
// still split the keys at the same byte.
TEST(KeyDecoderTiming, GapAfterALongPaste) {
    const std::string paste(5000, 'a');
    KeyDecoder d;
    d.feed(paste + kEsc, kStart);
    d.feed("[A", kStart + kTimeout);
    Codes got;
    drain(d, kStart + kTimeout, got);
    Codes expected(paste.size(), 'a');
    expected.insert(expected.end(), {27, '[', 'A'});
    EXPECT_EQ(got, expected);
}

TEST(KeyDecoderClear, ForgetsEverythingBuffered) {
    struct ClearCase {
        const char* name;
        std::string before;  // fed, then one key taken if ready, then clear()
        std::string after;   // fed within the timeout after clear()
        Codes keys;          // every key after clear()
    };
    const std::vector<ClearCase> cases = {
        {"typed characters", "abc", "d", {'d'}},
        {"a pending ESC", kEsc, "[A", {'[', 'A'}},
        {"half a UTF-8 character", "\xc3", "a", {'a'}},
        {"a skipped runaway CSI", kEsc + "[" + std::string(40, '1'), "12", {'1', '2'}},
        {"nothing after", "abc" + kEsc, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + printable(c.before) + "| " + printable(c.after));
        KeyDecoder d;
        d.feed(c.before, kStart);
        (void)d.next(kStart);
        d.clear();
        EXPECT_EQ(d.deadline(), std::nullopt);
        Codes got;
        d.feed(c.after, kStart + 1ms);
        drain(d, kStart + 1ms + kTimeout, got);
        EXPECT_EQ(got, c.keys);
    }
}

}  // namespace
}  // namespace tipur::console
