#include "ostrel_content/sheets/xlsx.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "ostrel_content/sheets/cell.hpp"
#include "ostrel_content/sheets/grid.hpp"
#include "ostrel_content/sheets/strings.hpp"
#include "ostrel_content/sheets/workbook.hpp"

namespace ostrel_content::sheets {
namespace {

constexpr std::uint64_t kSheetCols = 16'384;

enum class Type : std::uint8_t { Number, Shared, Inline, Str, Bool, Error, Iso };

Type cell_type(std::optional<std::string_view> t) {
    if (!t || *t == "n") return Type::Number;
    if (*t == "s") return Type::Shared;
    if (*t == "inlineStr") return Type::Inline;
    if (*t == "b") return Type::Bool;
    if (*t == "e") return Type::Error;
    if (*t == "d") return Type::Iso;
    return Type::Str;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

std::optional<std::uint64_t> to_u64(std::string_view s) {
    std::uint64_t v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// A row number ("1" is the first row) as a 0-based index; none past the sheet's last row.
std::optional<std::uint64_t> row_number(std::string_view s) {
    const auto n = to_u64(s);
    if (!n || *n == 0 || *n > kMaxRows) return std::nullopt;
    return *n - 1;
}

// "B7" gives column 1 and row 6; the row may be left out (`row` then stays as it was). False for anything
// else or past the sheet's edges. Written to its caller's places, not returned: a cell's reference is read
// for nearly every cell.
bool cell_ref(std::string_view s, std::uint64_t& col, std::uint64_t& row) {
    std::size_t i = 0;
    std::uint64_t c = 0;
    while (i < s.size() && i < 4 && ((s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= 'a' && s[i] <= 'z'))) {
        c = c * 26 + static_cast<std::uint64_t>((s[i] | 0x20) - 'a' + 1);
        ++i;
    }
    if (i == 0 || c > kSheetCols) return false;
    col = c - 1;
    if (i == s.size()) return true;
    std::uint64_t r = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        r = r * 10 + static_cast<std::uint64_t>(s[i] - '0');
        if (r > kMaxRows) return false;
    }
    if (r == 0) return false;
    row = r - 1;
    return true;
}

// A cell of a row read from its text: its attributes and value as written, or the text of its inline string.
// A part left out has no data (an empty one written points into the text).
struct PlainCell {
    std::string_view r, t, s, value, inline_text;
};

std::optional<std::string_view> given(std::string_view part) {
    if (!part.data()) return std::nullopt;
    return part;
}

// The reading of one worksheet: the events of its "sheetData", one cell at a time.
class SheetWalk {
  public:
    SheetWalk(const SheetContext& context, std::size_t row_cap) : ctx_(context), grid_(row_cap) {}

    // False when the sheet cannot be read; `done` once its data has ended.
    bool feed(const xml::Event& ev);
    bool done() const { return done_; }
    Sheet finish(std::string name) && { return std::move(grid_).finish(std::move(name)); }

    // After a row's start tag: when every cell of the row is written plainly (`<c>` with `<v>`, `<f>` or an
    // inline string, attributes in double quotes, no reference), the cells are read from the text itself,
    // and so are the rows after it written so, the reader moved to the last one's end tag; a row written
    // otherwise is left to the events. False when the sheet cannot be read, as `feed`.
    bool reading_row() const { return reading_row_; }
    bool read_row(xml::Reader& reader);

  private:
    bool start(const xml::Event& ev);
    // A row starts: at its number as written, or after the row before.
    bool start_row(std::optional<std::string_view> number);
    bool end_cell();
    // The value of a cell that has one (not an inline string), as written.
    bool put_value(std::string_view value);
    // A cell read from its text, as its events would give it.
    bool put_plain(const PlainCell& cell);
    // How a run of rows read from their text ended: at the end of the text given, at something written
    // otherwise, or at a cell that makes the sheet unreadable.
    enum class Run : std::uint8_t { Cut, Other, Failed };
    // The rows of `t`, which starts inside a row whose start tag has been read and whose cells have not:
    // `done` becomes the length of the text read, up to the end tag of the last row taken.
    Run read_rows(std::string_view t, std::size_t& done);
    // A cell's place from its reference (or the next column), false when it falls outside the sheet.
    bool place_cell(std::optional<std::string_view> ref_text);
    static std::uint32_t style_of(std::optional<std::string_view> s);
    std::optional<std::string> text(std::string_view value);

    const SheetContext& ctx_;
    Grid grid_;
    std::string scratch_;
    bool in_data_ = false;
    bool done_ = false;
    std::uint64_t row_ = 0, next_row_ = 0, col_ = 0, next_col_ = 0;
    // The cell being read.
    std::size_t cell_depth_ = 0;  // elements open inside it, itself included; 0 outside cells
    Type type_ = Type::Number;
    std::uint32_t style_ = 0;
    bool has_value_ = false;
    bool in_v_ = false;
    std::size_t is_depth_ = 0;
    std::string value_;
    StringItem item_;
    // The row being read from its text.
    bool reading_row_ = false;
    std::vector<PlainCell> plain_;  // the first `plain_count_` are the row's
    std::size_t plain_count_ = 0;
};

bool SheetWalk::feed(const xml::Event& ev) {
    switch (ev.type) {
        case xml::Event::Start:
        case xml::Event::Empty:
            return start(ev);
        case xml::Event::End:
            if (cell_depth_ > 0) {
                if (--cell_depth_ == 0) return end_cell();
                if (is_depth_ > 0) {
                    if (--is_depth_ == 0) break;
                    item_.feed(ev);
                } else if (in_v_) {
                    in_v_ = false;
                }
            } else if (in_data_ && local(ev.name) == "sheetData") {
                done_ = true;
            }
            break;
        case xml::Event::Text:
        case xml::Event::Cdata:
            if (in_v_) {
                value_.append(ev.text);
            } else if (is_depth_ > 0) {
                item_.feed(ev);
            }
            break;
        default:
            break;
    }
    return true;
}

bool SheetWalk::start(const xml::Event& ev) {
    const std::string_view n = local(ev.name);
    const bool empty = ev.type == xml::Event::Empty;
    if (cell_depth_ > 0) {
        if (is_depth_ > 0) {
            if (!empty) ++is_depth_;
            item_.feed(ev);
        } else if (n == "v") {
            if (!empty) {
                in_v_ = true;
                has_value_ = true;
            }
        } else if (n == "is") {
            has_value_ = true;
            type_ = Type::Inline;
            if (!empty) is_depth_ = 1;
        }
        if (!empty) ++cell_depth_;
        return true;
    }
    if (!in_data_) {
        if (n == "sheetData") {
            in_data_ = !empty;
            done_ = empty;
        }
        return true;
    }
    if (n == "row") {
        if (!start_row(local_attr(ev, "r", scratch_))) return false;
        reading_row_ = !empty && ev.name == "row";
        return true;
    }
    if (n != "c") return true;
    // The cell's three attributes in one pass, each the first of its local name.
    const xml::Attr* attr_r = nullptr;
    const xml::Attr* attr_t = nullptr;
    const xml::Attr* attr_s = nullptr;
    for (const xml::Attr& a : ev.attrs) {
        const std::string_view name = local(a.name);
        if (name.size() != 1) continue;
        if (name[0] == 'r' && !attr_r) attr_r = &a;
        if (name[0] == 't' && !attr_t) attr_t = &a;
        if (name[0] == 's' && !attr_s) attr_s = &a;
    }
    const auto value_of = [this](const xml::Attr* a) -> std::optional<std::string_view> {
        if (!a) return std::nullopt;
        return xml::value(a->raw, scratch_);
    };
    // One attribute at a time: each value may be decoded into the same scratch text.
    if (!place_cell(value_of(attr_r))) return false;
    type_ = cell_type(value_of(attr_t));
    style_ = style_of(value_of(attr_s));
    has_value_ = false;
    in_v_ = false;
    is_depth_ = 0;
    value_.clear();
    if (!empty) cell_depth_ = 1;
    return true;
}

bool SheetWalk::start_row(std::optional<std::string_view> number) {
    if (number) {
        const auto row = row_number(trim(*number));
        if (!row) return false;
        row_ = *row;
    } else {
        if (next_row_ >= kMaxRows) return false;
        row_ = next_row_;
    }
    next_row_ = row_ + 1;
    next_col_ = 0;
    return true;
}

bool SheetWalk::place_cell(std::optional<std::string_view> ref_text) {
    col_ = next_col_;
    if (ref_text) {
        if (!cell_ref(trim(*ref_text), col_, row_)) return false;
    } else if (col_ >= kSheetCols) {
        return false;
    }
    next_col_ = col_ + 1;
    return true;
}

std::uint32_t SheetWalk::style_of(std::optional<std::string_view> s) {
    if (!s) return 0;
    const auto v = to_u64(trim(*s));
    return v && *v < UINT32_MAX ? static_cast<std::uint32_t>(*v) : UINT32_MAX;
}

bool SheetWalk::end_cell() {
    in_v_ = false;
    is_depth_ = 0;
    if (!has_value_) return true;
    if (type_ == Type::Inline) {
        // The item is collected even when not kept, so the next cell starts clean.
        std::string t = item_.take();
        grid_.use(row_, col_);
        if (!grid_.keeps(row_, col_)) return true;
        if (!pack::is_utf8(t)) return false;
        return grid_.put(row_, col_, std::move(t));
    }
    return put_value(value_);
}

bool SheetWalk::put_value(std::string_view value) {
    // A number, flag or string index without digits is no value.
    if (value.empty() && (type_ == Type::Number || type_ == Type::Bool || type_ == Type::Shared)) return true;
    grid_.use(row_, col_);
    if (!grid_.keeps(row_, col_)) return true;
    if (type_ == Type::Shared && !ctx_.strings) return false;
    auto t = text(value);
    if (!t) return false;
    return grid_.put(row_, col_, std::move(*t));
}

bool SheetWalk::put_plain(const PlainCell& cell) {
    if (!place_cell(given(cell.r))) return false;
    if (!cell.value.data() && !cell.inline_text.data()) return true;
    type_ = cell_type(given(cell.t));
    if (cell.inline_text.data() || type_ == Type::Inline) {
        // An inline string's text, empty when the cell has a value instead; decoded only when kept, as the
        // events' text is only collected then.
        grid_.use(row_, col_);
        if (!grid_.keeps(row_, col_)) return true;
        std::string t;
        unescape_into(xml::text(cell.inline_text, scratch_), t);
        if (!pack::is_utf8(t)) return false;
        return grid_.put(row_, col_, std::move(t));
    }
    style_ = style_of(given(cell.s));
    return put_value(cell.value);
}

// The kept cell's text; none when it is not UTF-8.
std::optional<std::string> SheetWalk::text(std::string_view value) {
    switch (type_) {
        case Type::Number: {
            const std::string_view v = trim(value);
            const Shown shown =
                ctx_.styles && style_ < ctx_.styles->size() ? (*ctx_.styles)[style_] : Shown::Number;
            // Most stored numbers are already in the form shown, or rounded from their digits.
            if (shown == Shown::Number) {
                if (is_number_text(v)) return std::string(v);
                if (auto rounded = rounded_number_text(v)) return rounded;
            }
            double d = 0;
            const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
            if (ec != std::errc{} || p != v.data() + v.size()) break;
            if (shown == Shown::Number) return number_text(d);
            return date_text(DateTime{d, shown == Shown::Duration, ctx_.base1904});
        }
        case Type::Shared: {
            const auto i = to_u64(trim(value));
            if (!i || *i >= ctx_.strings->size()) return std::string();
            return (*ctx_.strings)[static_cast<std::size_t>(*i)];
        }
        case Type::Bool: {
            const std::string_view v = trim(value);
            if (v == "1" || v == "true") return std::string("TRUE");
            if (v == "0" || v == "false") return std::string("FALSE");
            break;
        }
        case Type::Str: {
            std::string out;
            unescape_into(value, out);
            if (!pack::is_utf8(out)) return std::nullopt;
            return out;
        }
        default:
            break;
    }
    // Errors, ISO dates and values that do not parse as their type: as written.
    if (!pack::is_utf8(value)) return std::nullopt;
    return std::string(value);
}

// Whether `lit` is written at t[p…] (p at most the size): compared in place, as a few word compares.
template <std::size_t N>
bool has_at(std::string_view t, std::size_t p, const char (&lit)[N]) {
    return t.size() - p >= N - 1 && std::memcmp(t.data() + p, lit, N - 1) == 0;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// What ends a run of bytes read from a plain row, one look-up per byte: an attribute's value (its quote, or
// what would need decoding: a reference, "<" and the blanks other than the space) and a cell's value (its
// end tag, or what would need decoding).
enum : std::uint8_t { kEndsAttr = 1, kEndsValue = 2 };

constexpr std::array<std::uint8_t, 256> kPlainStop = [] {
    std::array<std::uint8_t, 256> t{};
    for (const unsigned char c : std::string_view("\"&<\t\n\r")) t[c] |= kEndsAttr;
    for (const unsigned char c : std::string_view("<&\r")) t[c] |= kEndsValue;
    return t;
}();

// The first byte from t[p] on that the kind ends at, or the size.
std::size_t run_end(std::string_view t, std::size_t p, std::uint8_t kind) {
    while (p < t.size() && !(kPlainStop[static_cast<unsigned char>(t[p])] & kind)) ++p;
    return p;
}

// Whether a tag's name ends at t[p]: a blank, "/" or ">" follows it.
bool name_ends(std::string_view t, std::size_t p) {
    return p < t.size() && (is_blank(t[p]) || t[p] == '>' || t[p] == '/');
}

// The first "<" from t[p] on, or the size.
std::size_t next_lt(std::string_view t, std::size_t p) {
    // Mostly a few bytes away (a value, a blank): looked for in place before the library's search.
    const std::size_t n = t.size();
    for (const std::size_t near = std::min(n, p + 16); p < near; ++p) {
        if (t[p] == '<') return p;
    }
    if (p >= n) return n;
    const void* lt = std::memchr(t.data() + p, '<', n - p);
    return lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - t.data()) : n;
}

// The attributes of a start tag written plainly (`name="value"`, no reference, no line break in a value; no
// prefix either, unless `Prefixed`, for a tag whose attributes are not read), up to and past its ">" or
// "/>": `on(name, value)` for each. False for anything else.
template <bool Prefixed = false, class On>
bool plain_attrs(std::string_view t, std::size_t& p, bool& open, On&& on) {
    const std::size_t n = t.size();
    for (;;) {
        const std::size_t before = p;
        while (p < n && is_blank(t[p])) ++p;
        if (p >= n) return false;
        if (t[p] == '>') {
            open = true;
            ++p;
            return true;
        }
        if (t[p] == '/') {
            if (p + 1 >= n || t[p + 1] != '>') return false;
            open = false;
            p += 2;
            return true;
        }
        // An attribute starts after a blank, with a letter.
        if (p == before || !((t[p] >= 'a' && t[p] <= 'z') || (t[p] >= 'A' && t[p] <= 'Z'))) return false;
        const std::size_t a = p;
        while (p < n && ((t[p] >= 'a' && t[p] <= 'z') || (t[p] >= 'A' && t[p] <= 'Z') ||
                         (t[p] >= '0' && t[p] <= '9') || t[p] == '_' || t[p] == '-' || t[p] == '.' ||
                         (Prefixed && t[p] == ':'))) {
            ++p;
        }
        if (p + 1 >= n || t[p] != '=' || t[p + 1] != '"') return false;
        const std::string_view name = t.substr(a, p - a);
        p += 2;
        const std::size_t v = p;
        p = run_end(t, p, kEndsAttr);
        if (p >= n || t[p] != '"') return false;
        on(name, t.substr(v, p - v));
        ++p;
    }
}

// One cell written plainly, from t[p] == '<' of its start tag "<c" through its end: its attributes and
// value as written. Inside: `<v>` with a value that needs no decoding, `<v/>`, a formula (`<f>` with its
// text, passed over) and an inline string of one `<t>` (`<is><t>…</t></is>`), and text between them.
// False for anything else, which the events read.
bool plain_cell(std::string_view t, std::size_t& p, PlainCell& cell) {
    const std::size_t n = t.size();
    p += 2;
    bool open = false;
    const bool plain = plain_attrs(t, p, open, [&cell](std::string_view name, std::string_view value) {
        if (name.size() != 1) return;
        if (name[0] == 'r' && !cell.r.data()) cell.r = value;
        if (name[0] == 't' && !cell.t.data()) cell.t = value;
        if (name[0] == 's' && !cell.s.data()) cell.s = value;
    });
    if (!plain) return false;
    while (open) {
        // Text between the cell's elements is passed over, as its events are.
        p = next_lt(t, p);
        if (p == n || p + 1 == n) return false;
        const char c = t[p + 1];
        if (c == '/') {
            if (!has_at(t, p, "</c>")) return false;
            p += 4;
            return true;
        }
        if (c == 'v') {
            if (has_at(t, p, "<v/>")) {
                p += 4;
                continue;
            }
            if (has_at(t, p, "<v />")) {
                p += 5;
                continue;
            }
            if (!has_at(t, p, "<v>") || cell.value.data() || cell.inline_text.data()) return false;
            p += 3;
            const std::size_t v = p;
            // A reference or a carriage return would be decoded: such a value goes the usual way.
            p = run_end(t, p, kEndsValue);
            if (!has_at(t, p, "</v>")) return false;
            cell.value = t.substr(v, p - v);
            p += 4;
        } else if (c == 'f' && name_ends(t, p + 2)) {
            p += 2;
            bool f_open = false;
            if (!plain_attrs<true>(t, p, f_open, [](std::string_view, std::string_view) {})) return false;
            if (f_open) {
                // The formula's text is not read: only its end is looked for.
                p = next_lt(t, p);
                if (!has_at(t, p, "</f>")) return false;
                p += 4;
            }
        } else if (c == 'i' && has_at(t, p, "<is><t") && name_ends(t, p + 6)) {
            if (cell.value.data() || cell.inline_text.data()) return false;
            p += 6;
            bool t_open = false;
            // Its attributes (xml:space) change nothing of the text read.
            if (!plain_attrs<true>(t, p, t_open, [](std::string_view, std::string_view) {}) || !t_open)
                return false;
            const std::size_t v = p;
            p = next_lt(t, p);
            if (!has_at(t, p, "</t></is>")) return false;
            cell.inline_text = t.substr(v, p - v);
            p += 9;
        } else {
            return false;
        }
    }
    return true;
}

SheetWalk::Run SheetWalk::read_rows(std::string_view t, std::size_t& done) {
    const std::size_t n = t.size();
    std::size_t p = 0;
    // The number of the row being read as written, when its start tag was read here rather than by the
    // reader and is not yet taken.
    bool placed = true;
    std::optional<std::string_view> number;
    for (;;) {
        // First every cell of the row is found; if one is written otherwise than plainly, the row is left to
        // the events.
        plain_count_ = 0;
        for (;;) {
            // Text between cells is passed over, as the events of it are.
            p = next_lt(t, p);
            if (p == n) return Run::Other;
            if (!has_at(t, p, "<c") || !name_ends(t, p + 2)) {
                if (has_at(t, p, "</row>")) break;
                return Run::Other;
            }
            if (plain_count_ == plain_.size()) plain_.emplace_back();
            PlainCell& cell = plain_[plain_count_++];
            cell = PlainCell{};
            if (!plain_cell(t, p, cell)) return Run::Other;
        }
        // Then the row and each cell as their events would give them.
        if (!placed && !start_row(number)) return Run::Failed;
        for (std::size_t i = 0; i < plain_count_; ++i) {
            if (!put_plain(plain_[i])) return Run::Failed;
        }
        done = p;
        // The next row's start tag, after blanks only.
        p += 6;
        while (p < n && is_blank(t[p])) ++p;
        if (p == n) return Run::Cut;
        if (!has_at(t, p, "<row") || !name_ends(t, p + 4)) return Run::Other;
        p += 4;
        number.reset();
        bool open = false;
        if (!plain_attrs(t, p, open,
                         [&number](std::string_view name, std::string_view value) {
                             if (name == "r" && !number) number = value;
                         }) ||
            !open) {
            return Run::Other;
        }
        placed = false;
    }
}

bool SheetWalk::read_row(xml::Reader& reader) {
    reading_row_ = false;
    // Read ahead this far at first; more when a row is longer, up to `most` (a row of 16,384 cells written
    // plainly takes well under that), past which the row is read the usual way.
    constexpr std::size_t kFirst = std::size_t{64} << 10;
    constexpr std::size_t kMost = std::size_t{8} << 20;
    std::size_t least = kFirst;
    for (;;) {
        const auto view = reader.ahead(least);
        if (!view) return true;  // the events report the failure
        // Rows are read up to the last row end tag read ahead: each row is then read whole or not at all,
        // and one that runs into that end is written otherwise than plainly.
        const std::size_t last = view->rfind("</row>");
        std::size_t done = 0;
        const Run run =
            last == std::string_view::npos ? Run::Cut : read_rows(view->substr(0, last + 6), done);
        reader.skip(done);
        if (run == Run::Failed) return false;
        if (run == Run::Cut && last != std::string_view::npos) {
            // What follows the last row read: another row, cut, or the end of the rows, left to the events.
            std::size_t q = last + 6;
            while (q < view->size() && is_blank((*view)[q])) ++q;
            const std::string_view after = view->substr(q);
            if (!after.starts_with("<row") && !std::string_view("<row").starts_with(after)) return true;
        }
        // Cut by the end of what was read ahead: more of the text, unless it has ended or the row is long.
        if (run == Run::Other || view->size() < least || view->size() - done >= kMost) return true;
        least = std::max(kFirst, 2 * (view->size() - done));
    }
}

}  // namespace

std::optional<Sheet> worksheet(xml::Reader& reader, const SheetContext& context, std::string name,
                               std::size_t row_cap) {
    SheetWalk walk(context, row_cap);
    while (!walk.done()) {
        const auto ev = reader.next();
        if (!ev) return std::nullopt;
        if (ev->type == xml::Event::Eof) break;
        if (!walk.feed(*ev)) return std::nullopt;
        if (walk.reading_row() && !walk.read_row(reader)) return std::nullopt;
    }
    return std::move(walk).finish(std::move(name));
}

std::optional<Book> open_xlsx(const pack::Pack& pack, std::size_t row_cap, Budget& budget) {
    const auto wb = workbook(pack, budget);
    if (!wb) return std::nullopt;
    std::vector<Shown> styles;
    if (!wb->styles_part.empty()) {
        if (const auto text = small_part(pack, wb->styles_part, budget)) styles = cell_styles(*text);
    }
    std::optional<std::vector<std::string>> strings;
    if (!wb->strings_part.empty()) {
        if (auto entry = pack.entry(wb->strings_part)) {
            AheadSource source(std::move(*entry), budget);
            xml::Reader reader(source);
            strings = shared_strings(reader);
        }
    } else {
        strings.emplace();
    }
    const SheetContext context{strings ? &*strings : nullptr, &styles, wb->base1904};
    Book book;
    for (const SheetRef& ref : wb->sheets) {
        if (ref.part.empty()) continue;
        auto entry = pack.entry(ref.part);
        if (!entry) continue;
        AheadSource source(std::move(*entry), budget);
        xml::Reader reader(source);
        if (auto sheet = worksheet(reader, context, ref.name, row_cap))
            book.sheets.push_back(std::move(*sheet));
    }
    if (!wb->sheets.empty() && book.sheets.empty()) return std::nullopt;
    return book;
}

}  // namespace ostrel_content::sheets
