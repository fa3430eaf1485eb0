#include "termkit/frame_writer.hpp"

#include <charconv>
#include <cstring>

namespace termkit {
namespace {

void append_number(std::string& out, std::uint32_t n) {
    char buf[12];
    const auto res = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, res.ptr);
}

// SGR sequences built in place. Parameters are packed into sequences of at most 16 numbers, sub-parameters
// counted, the limit of libvterm (which overruns beyond it) and of other terminals that cut or ignore
// longer ones; an attribute with its numbers ("38;2;r;g;b") is never split.
class Sgr {
  public:
    static constexpr int max_params = 16;

    void add(std::uint32_t code) { group(code, {}, false); }
    // An attribute with further numbers; `colon` joins them as sub-parameters. -1 is an empty one.
    void group(std::uint32_t code, std::initializer_list<int> rest, bool colon) {
        const int count = 1 + static_cast<int>(rest.size());
        if (in_sequence_ > 0 && in_sequence_ + count > max_params) {
            put('m');
            in_sequence_ = 0;
        }
        if (in_sequence_ == 0) {
            put('\x1b');
            put('[');
        } else {
            put(';');
        }
        number(code);
        for (const int v : rest) {
            put(colon ? ':' : ';');
            if (v >= 0) number(static_cast<std::uint32_t>(v));
        }
        in_sequence_ += count;
    }
    bool empty() const { return len_ == 0; }
    bool removes = false;  // switches something off or back to the default colour
    std::size_t size() const { return len_ + (in_sequence_ > 0 ? 1 : 0); }
    void append_to(std::string& out) const {
        out.append(buf_, len_);
        if (in_sequence_ > 0) out.push_back('m');
    }

  private:
    void put(char c) {
        if (len_ < sizeof buf_) buf_[len_++] = c;
    }
    void number(std::uint32_t n) {
        char tmp[12];
        const auto res = std::to_chars(tmp, tmp + sizeof tmp, n);
        for (const char* p = tmp; p != res.ptr; ++p) put(*p);
    }

    // Worst case: 9 modifiers, three colours with five numbers, a reset, the separators and three splits.
    char buf_[192];
    std::size_t len_ = 0;
    int in_sequence_ = 0;
};

// fg: base 30 (bright 90, extended 38, default 39); bg: base 40 (100, 48, 49).
void colour(Sgr& sgr, const Color& c, std::uint32_t base, std::uint32_t bright) {
    switch (c.kind) {
        case Color::Kind::Reset:
            sgr.add(base + 9);
            break;
        case Color::Kind::Named:
            sgr.add(c.r < 8 ? base + c.r : bright + (c.r - 8u));
            break;
        case Color::Kind::Indexed:
            sgr.group(base + 8, {5, c.r}, false);
            break;
        case Color::Kind::Rgb:
            sgr.group(base + 8, {2, c.r, c.g, c.b}, false);
            break;
    }
}

// The underline colour takes the colon form (ITU T.416): a terminal that does not know it skips the
// whole parameter instead of reading its parts as other attributes.
void underline_colour(Sgr& sgr, const Color& c) {
    switch (c.kind) {
        case Color::Kind::Reset:
            sgr.add(59);
            break;
        case Color::Kind::Named:
        case Color::Kind::Indexed:
            sgr.group(58, {5, c.r}, true);
            break;
        case Color::Kind::Rgb:
            sgr.group(58, {2, -1, c.r, c.g, c.b}, true);
            break;
    }
}

constexpr struct {
    std::uint16_t flag;
    std::uint8_t on;
} mod_codes[] = {
    {Modifier::Bold, 1},       {Modifier::Dim, 2},       {Modifier::Italic, 3},
    {Modifier::Underlined, 4}, {Modifier::SlowBlink, 5}, {Modifier::RapidBlink, 6},
    {Modifier::Reversed, 7},   {Modifier::Hidden, 8},    {Modifier::CrossedOut, 9},
};

Sgr incremental(const Cell& from, const Cell& to, bool reset_first) {
    Sgr sgr;
    if (reset_first) sgr.add(0);
    const Modifier removed = from.mods & ~to.mods;
    sgr.removes = !removed.empty() || (from.fg != to.fg && to.fg == Color{}) ||
                  (from.bg != to.bg && to.bg == Color{}) ||
                  (from.underline_color != to.underline_color && to.underline_color == Color{});
    Modifier added = to.mods & ~from.mods;
    // 22 ends bold and dim together, 25 both blinks: what stays on is switched on again.
    if (!(removed & Modifier(Modifier::Bold | Modifier::Dim)).empty()) {
        sgr.add(22);
        added = added | (to.mods & Modifier(Modifier::Bold | Modifier::Dim));
    }
    if (removed.has(Modifier::Italic)) sgr.add(23);
    if (removed.has(Modifier::Underlined)) sgr.add(24);
    if (!(removed & Modifier(Modifier::SlowBlink | Modifier::RapidBlink)).empty()) {
        sgr.add(25);
        added = added | (to.mods & Modifier(Modifier::SlowBlink | Modifier::RapidBlink));
    }
    if (removed.has(Modifier::Reversed)) sgr.add(27);
    if (removed.has(Modifier::Hidden)) sgr.add(28);
    if (removed.has(Modifier::CrossedOut)) sgr.add(29);
    for (const auto& m : mod_codes) {
        if (added.has(m.flag)) sgr.add(m.on);
    }
    if (from.fg != to.fg) colour(sgr, to.fg, 30, 90);
    if (from.bg != to.bg) colour(sgr, to.bg, 40, 100);
    if (from.underline_color != to.underline_color) underline_colour(sgr, to.underline_color);
    return sgr;
}

void append_sgr_change(const Cell& from, const Cell& to, std::string& out) {
    const Sgr step = incremental(from, to, false);
    if (!step.removes) {
        // Starting over could only be longer: it sets all that `to` sets, which covers every change.
        step.append_to(out);
        return;
    }
    // Starting over from the default pen is sometimes shorter.
    const Sgr fresh = incremental(Cell{}, to, true);
    (fresh.size() < step.size() ? fresh : step).append_to(out);
}

}  // namespace

std::string sgr_change(const Cell& from, const Cell& to) {
    std::string out;
    append_sgr_change(from, to, out);
    return out;
}

void FrameWriter::invalidate() {
    pos_known_ = false;
    pen_known_ = false;
    shown_ = Shown::Unknown;
}

void FrameWriter::move_to(std::uint16_t x, std::uint16_t y, std::string& out) {
    if (pos_known_ && cy_ == y) {
        if (cx_ == x) return;
        if (x > cx_) {
            out += "\x1b[";
            if (x - cx_ > 1) append_number(out, x - cx_);
            out += 'C';
        } else {
            out += "\x1b[";
            append_number(out, x + 1u);
            out += 'G';
        }
    } else if (pos_known_ && x == 0 && y == cy_ + 1) {
        out += "\r\n";
    } else {
        out += "\x1b[";
        if (x != 0 || y != 0) append_number(out, y + 1u);
        if (x != 0) {
            out += ';';
            append_number(out, x + 1u);
        }
        out += 'H';
    }
    pos_known_ = true;
    cx_ = x;
    cy_ = y;
}

void FrameWriter::set_pen(const Cell& cell, std::string& out) {
    if (pen_known_ && pen_.mods == cell.mods && pen_.fg == cell.fg && pen_.bg == cell.bg &&
        pen_.underline_color == cell.underline_color) {
        return;
    }
    if (pen_known_) {
        append_sgr_change(pen_, cell, out);
    } else {
        incremental(Cell{}, cell, true).append_to(out);
    }
    pen_.fg = cell.fg;
    pen_.bg = cell.bg;
    pen_.underline_color = cell.underline_color;
    pen_.mods = cell.mods;
    pen_known_ = true;
}

void FrameWriter::write(const Buffer& prev, const Buffer& next, std::optional<Position> cursor,
                        std::string& out) {
    const Rect area = next.area();
    const bool same_area = prev.area() == area;
    const std::size_t width = area.width;
    const Cell* next_row = next.cells().data();
    const Cell* prev_row = same_area ? prev.cells().data() : nullptr;
    for (std::uint16_t y = area.y; y < area.bottom();
         ++y, next_row += width, prev_row += same_area ? width : 0) {
        // Most rows of a frame are those of the last one: one comparison of their bytes passes them.
        if (same_area && same_bytes(prev_row, next_row, width)) continue;
        for (std::size_t i = 0; i < width; ++i) {
            const Cell& cell = next_row[i];
            // The right half of a wide cluster is drawn with its left half.
            if (cell.is_continuation()) continue;
            if (same_area && prev_row[i] == cell) continue;
            const auto x = static_cast<std::uint16_t>(area.x + i);
            move_to(static_cast<std::uint16_t>(x - area.x), static_cast<std::uint16_t>(y - area.y), out);
            set_pen(cell, out);
            out.append(cell.symbol.data(), cell.symbol.size());
            const bool wide = i + 1 < width && next_row[i + 1].is_continuation();
            cx_ += wide ? 2 : 1;
            // Past the last column the terminal holds the cursor back (pending wrap); and a cluster of
            // several characters may be measured differently by the terminal: either way, place the
            // cursor afresh next time.
            bool single = true;
            if (cell.symbol.size() > 1) {
                const auto lead = static_cast<unsigned char>(cell.symbol[0]);
                single = cell.symbol.size() == (lead < 0xE0 ? 2u : (lead < 0xF0 ? 3u : 4u));
            }
            if (cx_ >= area.width || !single) pos_known_ = false;
        }
    }
    if (pen_known_ && pen_ != Cell{}) {
        out += "\x1b[0m";
        pen_ = Cell{};
    }
    if (cursor && area.contains(*cursor)) {
        move_to(static_cast<std::uint16_t>(cursor->x - area.x),
                static_cast<std::uint16_t>(cursor->y - area.y), out);
        if (shown_ != Shown::Shown) {
            out += "\x1b[?25h";
            shown_ = Shown::Shown;
        }
    } else if (shown_ != Shown::Hidden) {
        out += "\x1b[?25l";
        shown_ = Shown::Hidden;
    }
}

}  // namespace termkit
