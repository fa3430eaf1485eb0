#include "termkit/frame_writer.hpp"

#include <charconv>

namespace termkit {
namespace {

void append_number(std::string& out, std::uint32_t n) {
    char buf[12];
    const auto res = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, res.ptr);
}

// SGR parameters collected as groups (one attribute each, "38;2;r;g;b" being one group of five numbers),
// so that they can be packed into sequences that stay within the parameter limit of terminals: libvterm
// takes 16 and overruns beyond, others cut or ignore longer ones.
struct Sgr {
    static constexpr int max_params = 16;
    std::string groups[12];
    int counts[12] = {};
    int n = 0;

    void add(std::uint32_t code) {
        groups[n].clear();
        append_number(groups[n], code);
        counts[n++] = 1;
    }
    // A group with further numbers; `colon` joins them as sub-parameters (which parsers count as
    // parameters all the same).
    void add(std::uint32_t code, std::initializer_list<int> rest, bool colon) {
        std::string& g = groups[n];
        g.clear();
        append_number(g, code);
        int count = 1;
        for (const int v : rest) {
            g.push_back(colon ? ':' : ';');
            if (v >= 0) append_number(g, static_cast<std::uint32_t>(v));  // -1: an empty sub-parameter
            ++count;
        }
        counts[n++] = count;
    }
    std::size_t length() const {
        std::size_t len = 0;
        for (int i = 0; i < n; ++i) len += groups[i].size() + 1;
        return len;
    }
    void emit(std::string& out) const {
        int in_sequence = 0;
        for (int i = 0; i < n; ++i) {
            if (in_sequence > 0 && in_sequence + counts[i] > max_params) {
                out += 'm';
                in_sequence = 0;
            }
            out += in_sequence == 0 ? "\x1b[" : ";";
            out += groups[i];
            in_sequence += counts[i];
        }
        if (in_sequence > 0) out += 'm';
    }
};

// fg: base 30 (bright 90, extended 38, default 39); bg: base 40 (100, 48, 49).
void colour(Sgr& sgr, const Color& c, std::uint32_t base, std::uint32_t bright) {
    switch (c.kind) {
        case Color::Kind::Reset: sgr.add(base + 9); break;
        case Color::Kind::Named: sgr.add(c.r < 8 ? base + c.r : bright + (c.r - 8u)); break;
        case Color::Kind::Indexed: sgr.add(base + 8, {5, c.r}, false); break;
        case Color::Kind::Rgb: sgr.add(base + 8, {2, c.r, c.g, c.b}, false); break;
    }
}

// The underline colour takes the colon form (ITU T.416): a terminal that does not know it skips the
// whole parameter instead of reading its parts as other attributes.
void underline_colour(Sgr& sgr, const Color& c) {
    switch (c.kind) {
        case Color::Kind::Reset: sgr.add(59); break;
        case Color::Kind::Named:
        case Color::Kind::Indexed: sgr.add(58, {5, c.r}, true); break;
        case Color::Kind::Rgb: sgr.add(58, {2, -1, c.r, c.g, c.b}, true); break;
    }
}

constexpr struct {
    std::uint16_t flag;
    std::uint8_t on;
} mod_codes[] = {
    {Modifier::Bold, 1},       {Modifier::Dim, 2},      {Modifier::Italic, 3},
    {Modifier::Underlined, 4}, {Modifier::SlowBlink, 5}, {Modifier::RapidBlink, 6},
    {Modifier::Reversed, 7},   {Modifier::Hidden, 8},    {Modifier::CrossedOut, 9},
};

Sgr incremental(const Cell& from, const Cell& to, bool reset_first) {
    Sgr sgr;
    if (reset_first) sgr.add(0);
    const Modifier removed = from.mods & ~to.mods;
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

}  // namespace

std::string sgr_change(const Cell& from, const Cell& to) {
    const Sgr step = incremental(from, to, false);
    std::string out;
    if (step.n == 0) return out;
    // Starting over from the default pen is sometimes shorter.
    const Sgr fresh = incremental(Cell{}, to, true);
    (fresh.length() < step.length() ? fresh : step).emit(out);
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
    if (pen_known_) {
        out += sgr_change(pen_, cell);
    } else {
        incremental(Cell{}, cell, true).emit(out);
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
    bool hidden_for_drawing = false;
    for (std::uint16_t y = area.y; y < area.bottom(); ++y) {
        for (std::uint16_t x = area.x; x < area.right(); ++x) {
            const Cell& cell = next.at(x, y);
            // The right half of a wide cluster is drawn with its left half.
            if (cell.is_continuation()) continue;
            if (same_area) {
                const Cell& old = prev.at(x, y);
                if (old == cell) continue;
            }
            if (!hidden_for_drawing && shown_ != Shown::Hidden) {
                // The cursor would flicker across the screen while the cells are drawn.
                out += "\x1b[?25l";
                shown_ = Shown::Hidden;
            }
            hidden_for_drawing = true;
            move_to(static_cast<std::uint16_t>(x - area.x), static_cast<std::uint16_t>(y - area.y), out);
            set_pen(cell, out);
            out += cell.symbol;
            const bool wide = x + 1u < area.right() && next.at(static_cast<std::uint16_t>(x + 1), y).is_continuation();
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
        move_to(static_cast<std::uint16_t>(cursor->x - area.x), static_cast<std::uint16_t>(cursor->y - area.y), out);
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
