// The cell buffer a frame is drawn into: one grapheme cluster per cell with its colours and modifiers.
// A cluster two columns wide takes its cell and the next one, which then holds the empty symbol; writing
// into either half of such a pair blanks the other half. Control characters are drawn as spaces, and a
// cluster of width 0 on its own is not drawn, so the buffer never holds a byte that moves the cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "termkit/rect.hpp"
#include "termkit/style.hpp"
#include "termkit/text.hpp"

namespace termkit {

// The grapheme cluster of a cell, held in the cell itself up to 15 bytes (every cluster of up to three
// characters, and most longer ones) and on the heap beyond. The unused inline bytes stay zero, so two
// inline symbols are equal exactly when their 16 bytes are: frames compare and blank cells by words.
class Symbol {
  public:
    Symbol() noexcept { set_byte(' '); }
    explicit Symbol(std::string_view s) { assign(s); }
    Symbol(const Symbol& o) : long_(o.long_ ? std::make_unique<std::string>(*o.long_) : nullptr) {
        std::memcpy(bytes_, o.bytes_, sizeof bytes_);
    }
    Symbol(Symbol&& o) noexcept : long_(std::move(o.long_)) {
        std::memcpy(bytes_, o.bytes_, sizeof bytes_);
        o.set_byte(' ');
    }
    Symbol& operator=(const Symbol& o) {
        if (this != &o) {
            if (o.long_) {
                assign(*o.long_);
            } else {
                long_.reset();
                std::memcpy(bytes_, o.bytes_, sizeof bytes_);
            }
        }
        return *this;
    }
    Symbol& operator=(Symbol&& o) noexcept {
        if (this != &o) {
            long_ = std::move(o.long_);
            std::memcpy(bytes_, o.bytes_, sizeof bytes_);
            o.set_byte(' ');
        }
        return *this;
    }
    Symbol& operator=(std::string_view s) {
        assign(s);
        return *this;
    }
    Symbol& operator=(const char* s) { return *this = std::string_view(s); }

    void assign(std::string_view s) {
        if (s.size() < sizeof bytes_) {
            long_.reset();
            std::memset(bytes_, 0, sizeof bytes_);
            std::memcpy(bytes_, s.data(), s.size());
            bytes_[kLen] = static_cast<char>(s.size());
        } else {
            std::memset(bytes_, 0, sizeof bytes_);
            bytes_[kLen] = kLong;
            if (long_) {
                long_->assign(s);
            } else {
                long_ = std::make_unique<std::string>(s);
            }
        }
    }
    // One byte (an ASCII character) as the whole symbol.
    void set_byte(char c) {
        if (long_) long_.reset();
        std::memset(bytes_, 0, sizeof bytes_);
        bytes_[0] = c;
        bytes_[kLen] = 1;
    }
    void clear() {
        if (long_) long_.reset();
        std::memset(bytes_, 0, sizeof bytes_);
    }

    bool is_long() const { return bytes_[kLen] == kLong; }
    std::size_t size() const {
        return is_long() ? long_->size() : static_cast<std::size_t>(static_cast<unsigned char>(bytes_[kLen]));
    }
    bool empty() const { return bytes_[kLen] == 0; }
    const char* data() const { return is_long() ? long_->data() : bytes_; }
    char operator[](std::size_t i) const { return data()[i]; }
    std::string_view view() const { return {data(), size()}; }
    operator std::string_view() const { return view(); }  // NOLINT: read as text

    friend bool operator==(const Symbol& a, const Symbol& b) {
        if (a.long_ || b.long_) return a.view() == b.view();
        std::uint64_t x[2], y[2];
        std::memcpy(x, a.bytes_, sizeof x);
        std::memcpy(y, b.bytes_, sizeof y);
        return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
    }
    friend bool operator==(const Symbol& a, std::string_view b) { return a.view() == b; }

  private:
    static constexpr std::size_t kLen = 15;
    static constexpr char kLong = static_cast<char>(0xFF);
    alignas(8) char bytes_[16];  // the inline bytes, then the length (kLong: the text is in `long_`)
    std::unique_ptr<std::string> long_;
};

// One cell. `symbol` is one grapheme cluster of valid UTF-8, or empty for the right half of a wide one.
struct Cell {
    Symbol symbol;
    Color fg;
    Color bg;
    Color underline_color;
    Modifier mods;
    // Never used: it fills what would be padding, so that every byte of a cell is set and rows of cells
    // can be compared as bytes (`same_bytes`).
    std::uint16_t spare = 0;

    void reset() {
        symbol.set_byte(' ');
        fg = bg = underline_color = Color{};
        mods = Modifier{};
    }
    // Patches the style onto the cell: colours it sets replace the cell's, modifiers are removed and added.
    void set_style(const Style& s) {
        if (s.fg) fg = *s.fg;
        if (s.bg) bg = *s.bg;
        if (s.underline_color) underline_color = *s.underline_color;
        mods = (mods & ~s.sub) | s.add;
    }
    Style style() const { return Style{fg, bg, underline_color, mods, {}}; }
    bool is_continuation() const { return symbol.empty(); }
    friend bool operator==(const Cell& a, const Cell& b) {
        // The three colours lie side by side (four bytes each): compared as one block.
        return std::memcmp(&a.fg, &b.fg, 3 * sizeof(Color)) == 0 && a.mods == b.mods && a.symbol == b.symbol;
    }
};
static_assert(sizeof(Color) == 4 && offsetof(Cell, bg) == offsetof(Cell, fg) + 4 &&
              offsetof(Cell, underline_color) == offsetof(Cell, fg) + 8);
static_assert(sizeof(Modifier) == 2 && offsetof(Cell, spare) == offsetof(Cell, mods) + 2 &&
              sizeof(Cell) == offsetof(Cell, spare) + 2);

// True when the `n` cells at `a` and at `b` are the same bytes, which makes them equal cells: a symbol on
// the heap is owned by one cell only, so two cells hold the same pointer only when both hold none. False
// says nothing (equal cells may differ in a colour's unused bytes); compare them cell by cell then.
inline bool same_bytes(const Cell* a, const Cell* b, std::size_t n) {
    // No cells may come as null pointers (the rows of an area without columns), which memcmp may not take.
    return n == 0 ||
           std::memcmp(static_cast<const void*>(a), static_cast<const void*>(b), n * sizeof(Cell)) == 0;
}

class Buffer {
  public:
    Buffer() = default;
    explicit Buffer(Rect area);  // filled with blank cells without style

    Rect area() const { return area_; }
    // Makes the buffer cover `area`, every cell blank.
    void resize(Rect area);

    // The cell at absolute coordinates; nullptr outside the buffer.
    Cell* cell(Position p);
    const Cell* cell(Position p) const;
    // Unchecked access for coordinates known to lie inside.
    Cell& at(std::uint16_t x, std::uint16_t y) { return cells_[index(x, y)]; }
    const Cell& at(std::uint16_t x, std::uint16_t y) const { return cells_[index(x, y)]; }
    const std::vector<Cell>& cells() const { return cells_; }

    // Every cell (of the area, clipped to the buffer) back to a blank without style.
    void reset();
    void reset(Rect area);
    // Every cell of the area becomes a blank with the style patched onto its colours.
    void fill(Rect area, const Style& style);
    // The style patched onto every cell of the area; symbols stay.
    void set_style(Rect area, const Style& style);
    // The cells of the area (clipped to both buffers) as `from` holds them at the same coordinates. A wide
    // pair cut by the area's edge, in this buffer or in `from`, leaves a blank on this side of the edge.
    void copy(const Buffer& from, Rect area);

    // Draws a text from (x, y) rightwards, at most `max_width` columns and never past the buffer's right
    // edge; a wide cluster that would straddle that limit is not drawn and ends the text. The style is
    // patched onto the cells written. Returns the position after the last cell written.
    Position put(std::uint16_t x, std::uint16_t y, std::string_view text, const Style& style,
                 std::uint16_t max_width = 0xFFFF);
    Position put_span(std::uint16_t x, std::uint16_t y, const Span& span, std::uint16_t max_width = 0xFFFF);
    // The line's spans with the line's style under theirs, left-aligned; the alignment is the caller's.
    Position put_line(std::uint16_t x, std::uint16_t y, const Line& line, std::uint16_t max_width = 0xFFFF);
    // The line inside a one-row area: the row takes the line's style, the spans stand by its alignment
    // and are cut at the area's edges.
    void render_line(Rect area, const Line& line);

    // Writes one cluster of the given width (1 or 2) at (x, y), keeping wide pairs whole. The caller
    // measured the cluster and made it valid UTF-8 without control characters; a cluster that does not
    // fit inside the buffer is not written.
    void set_symbol(std::uint16_t x, std::uint16_t y, std::string_view cluster, int width,
                    const Style& style);

    // True when every cell holds one cluster of width 1 or 2 in valid UTF-8 without control characters,
    // every width-2 cluster is followed by its empty right half and every empty cell follows one.
    bool check_invariant() const;

    // The rows as text, a wide cluster once (its empty right half left out). For tests and debugging.
    std::vector<std::string> rows() const;

  private:
    std::size_t index(std::uint16_t x, std::uint16_t y) const {
        return std::size_t{static_cast<std::uint16_t>(y - area_.y)} * area_.width + (x - area_.x);
    }
    Position put_text(std::uint16_t x, std::uint16_t y, std::string_view text, const Style& style,
                      std::uint16_t max_width, bool& cut);
    // Cells [x, x + width) of row y are about to be overwritten: a wide cluster with one half inside that
    // range and the other outside is broken, and the outside half becomes a blank.
    void break_pairs(std::uint16_t x, std::uint16_t y, std::uint32_t width) {
        if (width == 0) return;
        const std::uint32_t after = std::uint32_t{x} + width;
        if (at(x, y).is_continuation() ||
            (after < area_.right() && at(static_cast<std::uint16_t>(after), y).is_continuation())) {
            break_wide_pairs(x, y, after);
        }
    }
    void break_wide_pairs(std::uint16_t x, std::uint16_t y, std::uint32_t after);

    Rect area_;
    std::vector<Cell> cells_;
};

}  // namespace termkit
