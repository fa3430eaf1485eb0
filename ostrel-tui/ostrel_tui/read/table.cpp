// Tables as rows: cells wrapped to their columns' widths side by side, with their links and searchable
// texts moved to where they are drawn, and file tables cut to what a page can show.
#include "ostrel_tui/read/table.hpp"

#include <algorithm>
#include <numeric>
#include <utility>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/read/builder.hpp"
#include "ostrel_tui/read/glyphs.hpp"
#include "ostrel_tui/read/wrap.hpp"
#include "termkit/unicode.hpp"

namespace ostrel_tui::read {

namespace table {

termkit::Style dim_look() {
    termkit::Style s;
    s.add = termkit::Modifier::Dim;
    return s;
}

// A cell of a file as one line: its first line (a CR before the break dropped), cut after `kCellChars`
// characters with " …", or followed by "…" when more than white space follows it.
std::string cell_line(std::string_view cell) {
    // Without a line feed `nl` is npos, and the substr below then takes the whole cell.
    const std::size_t nl = cell.find('\n');
    std::string_view first = cell.substr(0, nl);
    // A CR at the end of a cell without a line feed is kept, as it belongs to no line break.
    if (nl != std::string_view::npos && first.ends_with('\r')) first.remove_suffix(1);
    std::size_t pos = 0;
    std::size_t chars = 0;
    while (pos < first.size() && chars < kCellChars) {
        // Moves `pos` past one whole character, so the cut below never falls inside a UTF-8
        // sequence.
        termkit::decode_utf8(first, pos);
        ++chars;
    }
    // Bytes are left only when the limit stopped the loop; a line of exactly 200 characters is not
    // marked as cut.
    if (pos < first.size()) return std::string(first.substr(0, pos)) + " …";
    std::string out(first);
    if (nl != std::string_view::npos &&
        cell.substr(nl).find_first_not_of(" \t\r\n\f\v") != std::string_view::npos) {
        out += "…";
    }
    return out;
}

}  // namespace table

// Example: widths 10, 4, 7 for a room of 15. The 10 drops by 3 to tie with the 7 (total 18), both
// lose 1 (6, 4, 6, total 16), then the rightmost loses the last one: 6, 4, 5.
std::vector<std::size_t> column_widths(std::vector<std::size_t> natural, std::size_t room) {
    std::size_t total = std::accumulate(natural.begin(), natural.end(), std::size_t{0});
    std::vector<std::size_t> tied;
    while (total > room && !natural.empty()) {
        const std::size_t widest = *std::ranges::max_element(natural);
        if (widest < 4) break;
        tied.clear();
        // Starting at 3 keeps the batched steps from taking a column below 3; narrower columns are
        // left as they are. As `widest` is at least 4 here, widest - second is at least 1.
        std::size_t second = 3;
        for (std::size_t i = 0; i < natural.size(); ++i) {
            if (natural[i] == widest) {
                tied.push_back(i);
            } else {
                second = std::max(second, natural[i]);
            }
        }
        // One at a time, right to left, the widest columns lose one each: whole rounds of that at once,
        // so that a cell of a megabyte costs no million rounds.
        const std::size_t rounds = std::min(widest - second, (total - room) / tied.size());
        if (rounds > 0) {
            for (const std::size_t i : tied) natural[i] -= rounds;
            total -= rounds * tied.size();
        } else {
            // Reached when fewer columns are still to be lost than there are tied ones, so single
            // steps from the right finish the job.
            --natural[tied.back()];
            --total;
        }
    }
    return natural;
}

// Measures each column over all rows, narrows the widths to the page, then wraps each row's cells
// and draws them line by line. Links and searchable texts come out of the wrap with positions
// relative to their cell and are moved to page positions once the row is placed. Cells past
// `columns` are ignored.
void Builder::table_of(const std::vector<std::vector<std::vector<Piece>>>& cells, std::size_t columns,
                       bool header) {
    if (columns == 0) return;
    const termkit::Style dim = table::dim_look();
    // A column with nothing in it still gets a width of 1.
    std::vector<std::size_t> natural(columns, 1);
    for (std::size_t r = 0; r < cells.size(); ++r) {
        for (std::size_t c = 0; c < columns && c < cells[r].size(); ++c) {
            std::size_t w = 0;
            if (r == 0) {
                w = pieces_width(cells[r][c]);
            } else {
                std::string joined;
                for (const Piece& p : cells[r][c]) joined += p.text;
                w = cols(joined);
            }
            natural[c] = std::max(natural[c], w);
        }
    }
    const std::size_t pw = prefix_width();
    const std::size_t seps = 3 * (columns - 1);
    // Separators take 3 columns each: width 40 without prefix and 3 columns leaves 34. The floor
    // of 3 per column matches where narrowing stops, so on a very narrow page the table runs wider
    // than the page.
    const std::size_t room = std::max(width_ > pw + seps ? width_ - pw - seps : 0, 3 * columns);
    const std::vector<std::size_t> widths = column_widths(std::move(natural), room);
    const std::string sep = " │ ";

    for (std::size_t r = 0; r < cells.size(); ++r) {
        std::vector<Wrapped> wrapped;
        wrapped.reserve(columns);
        // Starting at 1 gives a row of empty cells a line of its own.
        std::size_t height = 1;
        for (std::size_t c = 0; c < columns; ++c) {
            // A row shorter than the table wraps an empty cell here, which is later padded so that
            // the separators stay aligned.
            const std::span<const Piece> pieces =
                c < cells[r].size() ? std::span<const Piece>(cells[r][c]) : std::span<const Piece>();
            wrapped.push_back(wrap(pieces, widths[c], {}, {}));
            height = std::max(height, wrapped.back().lines.size());
        }
        // Taken before the row's lines are added; cell row 0 is this page row.
        const std::size_t top = page_.rows.size();
        // Where each cell's line starts on its row, and how many of its bytes were kept.
        std::vector<std::vector<std::pair<std::size_t, std::size_t>>> placed(
            columns, std::vector<std::pair<std::size_t, std::size_t>>(height, {0, 0}));
        for (std::size_t y = 0; y < height; ++y) {
            std::vector<termkit::Span> runs;
            // Counts bytes, not columns: the separator adds 3 columns but 5 bytes. Link spots and
            // text segments use the same byte offsets.
            std::size_t at = prefix_bytes();
            for (std::size_t c = 0; c < columns; ++c) {
                if (c > 0) {
                    runs.emplace_back(sep, dim);
                    at += sep.size();
                }
                std::vector<termkit::Span> line;
                if (y < wrapped[c].lines.size()) line = std::move(wrapped[c].lines[y].spans);
                Kept kept = fit_kept(std::move(line), widths[c]);
                placed[c][y] = {at, kept.kept};
                for (termkit::Span& s : kept.runs) {
                    at += s.text.size();
                    runs.push_back(std::move(s));
                }
            }
            row(std::move(runs));
        }
        for (std::size_t c = 0; c < columns; ++c) {
            Wrapped& w = wrapped[c];
            for (const WrapFirst& f : w.firsts) {
                // The wrap gave the row within the cell; the link needs the row on the page.
                if (f.link < page_.links.size()) page_.links[f.link].row = top + f.row;
            }
            for (const WrapSpot& s : w.spots) {
                if (s.link >= page_.links.size() || s.row >= height) continue;
                const auto [at, kept] = placed[c][s.row];
                // Clips the spot to the bytes drawn: in a cell placed at byte 12 with 7 kept, a
                // spot from 3 to 9 becomes 15 to 19. A spot wholly past the cut is dropped.
                const std::size_t end = std::min(s.end, kept);
                if (s.start >= end) continue;
                page_.links[s.link].spots.push_back({top + s.row, at + s.start, at + end});
            }
            // The text is stored whole, while its segments cover only the drawn bytes. With no
            // segment left the text is not stored.
            Text text{std::move(w.text), {}};
            for (const Seg& g : w.segs) {
                if (g.row >= height) continue;
                const auto [at, kept] = placed[c][g.row];
                if (g.col >= kept) continue;
                const std::size_t len = std::min(g.len, kept - g.col);
                text.segs.push_back({g.start, len, top + g.row, at + g.col});
            }
            if (!text.segs.empty()) page_.texts.push_back(std::move(text));
        }
        if (header && r == 0) {
            std::string rule;
            for (std::size_t c = 0; c < columns; ++c) {
                // As wide as the " │ " of the rows, so each crossing sits under its bar.
                if (c > 0) rule += "─┼─";
                for (std::size_t i = 0; i < widths[c]; ++i) rule += "─";
            }
            raw({termkit::Span(std::move(rule), dim)});
        }
    }
}

void Builder::file_table(std::span<const std::vector<std::string>> rows, std::size_t columns,
                         std::size_t limit, std::string_view more, bool read_part, std::uint64_t beyond) {
    using ostrel_core::i18n::fill;
    using ostrel_core::i18n::tr;
    const std::size_t pw = prefix_width();
    // A page with 80 columns of room shows at most 80 / 9 = 8 columns, and one too narrow for that
    // still shows one.
    const std::size_t shown_cols =
        std::min(columns, std::max<std::size_t>((width_ > pw ? width_ - pw : 0) / kColumnRoom, 1));
    // Row 0 is the header and is outside the limit: 101 rows with a limit of 20 leave out 80 and
    // show 21. The test for no rows comes first because size() - 1 would wrap around.
    const std::size_t left_out = rows.empty() || rows.size() - 1 <= limit ? 0 : rows.size() - 1 - limit;
    const std::size_t shown_rows = rows.size() - left_out;
    termkit::Style bold;
    bold.add = termkit::Modifier::Bold;
    std::vector<std::vector<std::vector<Piece>>> cells(shown_rows);
    for (std::size_t r = 0; r < shown_rows; ++r) {
        cells[r].resize(shown_cols);
        for (std::size_t c = 0; c < shown_cols; ++c) {
            const std::string text = c < rows[r].size() ? table::cell_line(rows[r][c]) : std::string();
            cells[r][c].push_back(piece(text, r == 0 ? bold : termkit::Style{}));
        }
    }
    // The rule under the header is drawn only when a row follows it.
    table_of(cells, shown_cols, shown_rows > 1);
    const termkit::Style dim = table::dim_look();
    // Rows cut here and the caller's `beyond` are told as one sum.
    if (const std::uint64_t untold = left_out + beyond; untold > 0) {
        std::string told = read_part
                               ? ostrel_core::i18n::counted(untold, "{} more row read is not shown here.",
                                                            "{} more rows read are not shown here.")
                               : ostrel_core::i18n::counted(untold, "{} more row is not shown here.",
                                                            "{} more rows are not shown here.");
        if (!more.empty()) told = fill("{} {}", {told, more});
        const Piece note = piece(told, dim);
        emit({&note, 1}, {}, {});
    }
    if (shown_cols < columns) {
        const Piece note = piece(ostrel_core::i18n::counted(shown_cols, "Only the first column is shown.",
                                                            "Only the first {} columns are shown."),
                                 dim);
        emit({&note, 1}, {}, {});
    }
}

}  // namespace ostrel_tui::read
