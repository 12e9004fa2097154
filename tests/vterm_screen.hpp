// A terminal emulator in memory (libvterm) for tests: feed it the bytes a
// program sends and read back what a user would see, cell by cell, in PC
// colour numbers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace tipur::test_support {

// One cell as the emulator shows it.
struct VtCell {
    char32_t ch = 0;  // the character; 0 for a cell nothing was written to since it was erased
    int fg = -1;      // PC colour 0-15; -1 the terminal's default, -2 not a 16-colour index
    int bg = -1;      // PC colour 0-7 (0-15 if the program sent a bright one); -1, -2 as for fg
    bool blink = false;
    bool bold = false;
    bool reverse = false;
    bool underline = false;
    int width = 1;  // 2 for a double-width character
};

class VtermScreen {
public:
    // An emulator of the given size, in UTF-8 mode or in an 8-bit one.
    VtermScreen(int columns, int rows, bool utf8 = true);
    ~VtermScreen();
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    // Bytes as the terminal receives them; UTF-8 sequences may be split across calls.
    void feed(std::string_view bytes);

    // Changes the size, as a user's resize does (the content is reflowed by libvterm's rules).
    void resize(int columns, int rows);

    // Makes bold show the bright half of the palette (SGR 1;31 as colour 12), as
    // the Linux console does; cell().fg then reports the bright colour.
    void set_bold_is_bright(bool on);

    int columns() const { return columns_; }
    int rows() const { return rows_; }

    // The cell at a 1-based position.
    VtCell cell(int column, int row) const;
    // A row's characters in UTF-8; cells never written to count as blanks.
    std::string row_text(int row) const;
    // The whole screen, rows joined with '\n'.
    std::string text() const;

    // The cursor, 1-based.
    int cursor_column() const;
    int cursor_row() const;
    bool cursor_visible() const { return cursor_visible_; }

    // The rows that scrolled off the top into the scrollback, oldest first, in UTF-8.
    const std::vector<std::string>& scrollback() const { return scrollback_; }
    // BEL characters received.
    int bells() const { return bells_; }

private:
    // libvterm's callbacks, which record into the fields below.
    friend struct VtermHooks;

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int columns_;
    int rows_;
    bool cursor_visible_ = true;
    int bells_ = 0;
    std::vector<std::string> scrollback_;
};

// Appends a code point in UTF-8.
void append_utf8(std::string& out, char32_t c);

}  // namespace tipur::test_support
