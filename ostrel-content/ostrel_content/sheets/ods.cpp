/*
 * Walks content.xml as a stream of XML events and turns its tables into sheets. Cell content
 * gathers as events arrive; a cell's end adds a used cell to the row's list, the row's end writes
 * that list to the grid for the row and its repeats, and the table's end finishes the grid into
 * the book. Positions advance by repeat counts, so empty stretches store nothing. One flag marks a
 * table unreadable: its remaining events are still walked, but no sheet comes of it.
 */
#include "ostrel_content/sheets/ods.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_content/sheets/cell.hpp"
#include "ostrel_content/sheets/grid.hpp"
#include "ostrel_content/xml/reader.hpp"

namespace ostrel_content::sheets {
namespace {

// Repeat counts can be anything up to 2^64 - 1, so a plain sum could wrap and put later cells back
// at the sheet's start; the position sticks at the maximum instead.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// A repeat count; 1 when missing or unreadable, as a spreadsheet program reads it.
std::uint64_t repeat(const xml::Event& ev, std::string_view name, std::string& scratch) {
    const auto v = local_attr(ev, name, scratch);
    if (!v) return 1;
    std::uint64_t n = 0;
    const auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
    // Trailing characters ("3x"), a number too large for 64 bits and 0 all give 1. A 0 let through
    // would put the next cell on top of this one.
    if (ec != std::errc{} || p != v->data() + v->size() || n == 0) return 1;
    return n;
}

// One used cell of the row being read, possibly repeated across columns.
struct RowCell {
    std::uint64_t col;
    std::uint64_t count;
    std::string text;
};

// Depth counters stand in for an element stack. `cell_depth_` is 0 outside a cell and counts the
// open elements from the cell itself inward, so a table nested in a cell cannot be taken for the
// sheet's own rows and cells.
class OdsWalk {
  public:
    OdsWalk(std::size_t row_cap, Book& book) : cap_(row_cap), book_(book) {}

    void feed(const xml::Event& ev);
    bool is_spreadsheet() const { return spreadsheet_; }
    bool in_table() const { return grid_.has_value(); }
    std::size_t tables() const { return tables_; }

  private:
    void start(const xml::Event& ev);
    void start_in_cell(const xml::Event& ev, std::string_view n);
    void start_cell(const xml::Event& ev);
    void end_cell();
    void end_row();

    std::size_t cap_;
    Book& book_;
    std::string scratch_;
    bool spreadsheet_ = false;
    std::size_t tables_ = 0;
    // The table being read.
    std::optional<Grid> grid_;
    std::string name_;
    // Set by a name or text that is not UTF-8 or by a grid that refuses a row, and kept until the
    // next table starts.
    bool unreadable_ = false;
    std::uint64_t row_ = 0;
    std::uint64_t copies_left_ = kMaxCopies;  // cells the table may still make by repeating
    bool in_row_ = false;
    std::uint64_t row_repeat_ = 1;
    std::uint64_t col_ = 0;
    std::vector<RowCell> cells_;
    // The cell being read.
    std::size_t cell_depth_ = 0;
    std::uint64_t col_repeat_ = 1;
    std::string type_;
    std::optional<std::string> value_;  // the attribute that holds the value of its type
    std::string text_;
    std::size_t paragraphs_ = 0;
    // Text is collected while this is above 0 and `note_depth_` is 0, which leaves out the white
    // space between a cell's elements and the comments attached to it.
    std::size_t p_depth_ = 0;
    std::size_t note_depth_ = 0;
};

void OdsWalk::feed(const xml::Event& ev) {
    switch (ev.type) {
        case xml::Event::Start:
        case xml::Event::Empty:
            start(ev);
            break;
        case xml::Event::End: {
            const std::string_view n = local(ev.name);
            if (cell_depth_ > 0) {
                // The cell's own end takes the depth from 1 to 0; ends of inner elements leave it
                // at 1 or more.
                if (--cell_depth_ == 0) {
                    end_cell();
                } else if (note_depth_ > 0) {
                    // Paragraphs inside a note were not counted in `p_depth_` when they started,
                    // so their ends must not lower it.
                    if (n == "annotation") --note_depth_;
                } else if ((n == "p" || n == "h") && p_depth_ > 0) {
                    --p_depth_;
                }
            } else if (n == "table-row" && in_row_) {
                end_row();
            } else if (n == "table" && grid_) {
                // A table with text that is not UTF-8, or more text than a sheet holds, is left out.
                if (!unreadable_) book_.sheets.push_back(std::move(*grid_).finish(std::move(name_)));
                grid_.reset();
            }
            break;
        }
        case xml::Event::Text:
        case xml::Event::Cdata:
            if (cell_depth_ > 0 && p_depth_ > 0 && note_depth_ == 0) text_.append(ev.text);
            break;
        default:
            break;
    }
}

void OdsWalk::start(const xml::Event& ev) {
    const std::string_view n = local(ev.name);
    if (cell_depth_ > 0) {
        start_in_cell(ev, n);
        return;
    }
    if (!spreadsheet_) {
        spreadsheet_ = n == "spreadsheet" && ev.type == xml::Event::Start;
        return;
    }
    if (n == "table" && !grid_) {
        ++tables_;
        name_ = local_attr(ev, "name", scratch_).value_or("");
        unreadable_ = !pack::is_utf8(name_);
        row_ = 0;
        copies_left_ = kMaxCopies;
        // An empty element has no end event to finish the sheet, so that happens here.
        if (ev.type == xml::Event::Empty) {
            if (!unreadable_) book_.sheets.push_back(Grid(cap_).finish(std::move(name_)));
        } else {
            grid_.emplace(cap_);
        }
        return;
    }
    if (!grid_) return;
    // Elements that wrap rows, such as header rows and row groups, match nothing here, so their
    // rows are read in sequence with the others.
    if (n == "table-row") {
        in_row_ = true;
        row_repeat_ = repeat(ev, "number-rows-repeated", scratch_);
        col_ = 0;
        cells_.clear();
        if (ev.type == xml::Event::Empty) end_row();
    } else if (in_row_ && (n == "table-cell" || n == "covered-table-cell")) {
        start_cell(ev);
    }
}

void OdsWalk::start_cell(const xml::Event& ev) {
    col_repeat_ = repeat(ev, "number-columns-repeated", scratch_);
    type_ = local_attr(ev, "value-type", scratch_).value_or("");
    const char* attr = nullptr;
    if (type_ == "float" || type_ == "percentage" || type_ == "currency") {
        attr = "value";
    } else if (type_ == "date") {
        attr = "date-value";
    } else if (type_ == "time") {
        attr = "time-value";
    } else if (type_ == "boolean") {
        attr = "boolean-value";
    } else if (type_ == "string") {
        attr = "string-value";
    }
    // A type outside this list leaves `value_` unset, and `end_cell` falls back to the paragraphs.
    value_.reset();
    if (attr) {
        if (const auto v = local_attr(ev, attr, scratch_)) value_.emplace(*v);
    }
    text_.clear();
    paragraphs_ = 0;
    p_depth_ = 0;
    note_depth_ = 0;
    cell_depth_ = 1;
    if (ev.type == xml::Event::Empty) {
        cell_depth_ = 0;
        end_cell();
    }
}

void OdsWalk::start_in_cell(const xml::Event& ev, std::string_view n) {
    if (ev.type == xml::Event::Start) ++cell_depth_;
    // This comes after the depth is counted, so the elements skipped inside a note still balance
    // their ends.
    if (note_depth_ > 0 || n == "annotation") {
        if (n == "annotation" && ev.type == xml::Event::Start) ++note_depth_;
        return;
    }
    if (n == "p" || n == "h") {
        // Paragraphs of a cell are joined with line feeds.
        if (paragraphs_++ > 0) text_ += '\n';
        if (ev.type == xml::Event::Start) ++p_depth_;
        return;
    }
    if (p_depth_ == 0) return;
    if (n == "s") {
        const std::uint64_t c = repeat(ev, "c", scratch_);
        text_.append(static_cast<std::size_t>(c < kMaxBlanks ? c : kMaxBlanks), ' ');
    } else if (n == "tab") {
        text_ += '\t';
    } else if (n == "line-break") {
        text_ += '\n';
    }
}

void OdsWalk::end_cell() {
    std::string text;
    bool used = true;
    // The stored number wins over the text shown, which formatting may have rounded; the
    // paragraphs serve when the attribute is missing, empty or not wholly a number.
    if (type_ == "float" || type_ == "percentage" || type_ == "currency") {
        double d = 0;
        const bool ok = value_ && std::from_chars(value_->data(), value_->data() + value_->size(), d).ptr ==
                                      value_->data() + value_->size();
        text = ok && !value_->empty() ? number_text(d) : std::move(text_);
    } else if (type_ == "boolean" && value_ && (*value_ == "true" || *value_ == "false")) {
        text = *value_ == "true" ? "TRUE" : "FALSE";
    } else if (value_) {
        text = std::move(*value_);  // ISO dates and durations, string values
    } else {
        text = std::move(text_);
        // A cell with neither type nor text moves `col_` but is not used, so a styled filler
        // repeated to the sheet's edge does not widen the range.
        used = !type_.empty() || !text.empty();
    }
    const std::uint64_t col = col_;
    col_ = saturating_add(col_, col_repeat_);
    if (!used) return;
    if (!pack::is_utf8(text)) unreadable_ = true;
    cells_.push_back(RowCell{col, col_repeat_, std::move(text)});
}

void OdsWalk::end_row() {
    in_row_ = false;
    const std::uint64_t row = row_;
    row_ = saturating_add(row_, row_repeat_);
    if (cells_.empty() || unreadable_) return;
    Grid& g = *grid_;
    // The whole repeated block is reported before the grid is asked what it keeps, because using
    // cells can move the window's left edge.
    for (const RowCell& c : cells_) g.use(row, c.col, row_repeat_, c.count);
    // One copy of the row as the grid keeps it (every used cell lies in or right of the window), and how
    // many of its cells the file wrote out: the other cells held, gaps included, are made by repeating.
    std::vector<std::string> copy;
    std::uint64_t base = 0, written = 0;
    for (const RowCell& c : cells_) {
        const std::uint64_t n = g.kept_cols(c.col, c.count);
        if (n == 0) continue;
        if (copy.empty()) base = c.col;
        // With "a" at column 2 and "b" three times from column 5, all kept, `base` is 2 and the
        // row becomes "a", two empty cells and three "b": `held` is 6 and `written` 2.
        copy.resize(static_cast<std::size_t>(c.col + n - base));
        std::fill_n(copy.end() - static_cast<std::ptrdiff_t>(n), n, c.text);
        ++written;
    }
    cells_.clear();
    const std::uint64_t held = copy.size();
    // `r - row` is compared because `row + row_repeat_` could overflow. The loop also stops where
    // the window does, however large the repeat.
    for (std::uint64_t r = row; held > 0 && r - row < row_repeat_ && g.keeps_row(r); ++r) {
        // In the example above the first row costs 4 and each further one 6. A row without gaps or
        // repeated cells costs nothing the first time.
        const std::uint64_t made = r == row ? held - written : held;
        if (made > copies_left_) {
            g.end_rows_at(r);
            return;
        }
        copies_left_ -= made;
        // The last row written takes `copy` itself, sparing one set of strings; `copy` is moved
        // from afterwards, so the loop must return there.
        const bool last = r - row + 1 == row_repeat_ || !g.keeps_row(r + 1);
        const bool put = last ? g.put_row(r, base, std::move(copy)) : g.put_row(r, base, copy);
        if (!put) {
            unreadable_ = true;
            return;
        }
        if (last) return;
    }
}

}  // namespace

std::optional<Book> open_ods(const pack::Pack& pack, std::size_t row_cap, Budget& budget) {
    auto entry = pack.entry("content.xml");
    if (!entry) return std::nullopt;
    PartSource source(std::move(*entry), budget);
    xml::Reader reader(source);
    Book book;
    OdsWalk walk(row_cap, book);
    for (;;) {
        const auto ev = reader.next();
        // The table open at a failure has not reached its end event, so it is not in the book;
        // those finished earlier stay.
        if (!ev) break;
        if (ev->type == xml::Event::Eof) break;
        walk.feed(*ev);
    }
    if (!walk.is_spreadsheet()) return std::nullopt;
    if (walk.tables() > 0 && book.sheets.empty()) return std::nullopt;
    return book;
}

}  // namespace ostrel_content::sheets
