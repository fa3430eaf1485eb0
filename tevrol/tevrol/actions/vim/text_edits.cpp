// The vim actions that change text without a motion: put, replace, case toggle of characters and join.
#include <algorithm>

#include "tevrol/actions/payloads.hpp"
#include "tevrol/actions/vim/count.hpp"
#include "tevrol/actions/vim/region.hpp"
#include "tevrol/actions/vim/rows.hpp"
#include "tevrol/helper/unicode.hpp"
#include "tevrol/state/state.hpp"

namespace tevrol::actions::vim::operators {

using state::EditorMode;
using state::EditorState;

namespace {

// Puts larger than this (count × characters) are refused.
constexpr std::size_t put_limit = 1'048'576;

// Needs at least one row, since size() - 1 would wrap around on none. The column's limit is that
// of the clamped row.
Position edit_clamped(const EditorState& s) {
    const std::size_t r = std::min(s.cursor.row, s.lines.size() - 1);
    return {r, std::min(s.cursor.col, s.lines.last_col(r))};
}

}  // namespace

void Put::execute(EditorState& s) {
    std::u32string text = helper::to_u32(s.clip_get_text());
    if (text.empty()) return;
    // Line feeds become spaces here, so the text can't count as line-wise below. Text made only of
    // carriage returns is empty by now, and text[0] needs a character.
    if (s.view.single_line) {
        std::erase(text, U'\r');
        std::replace(text.begin(), text.end(), U'\n', U' ');
        if (text.empty()) return;
    }
    const std::size_t n = count_of(count);
    // Dividing the limit avoids overflow in size times count. With a count of 3 the quotient is
    // 349525, so 349526 characters are refused. A single put has no limit.
    if (n >= 2 && text.size() > put_limit / n) return;
    const bool line_wise = text[0] == U'\n' && !s.clip->charwise();
    s.capture();
    if (s.lines.empty()) {
        s.lines.push_back({});
        s.cursor.row = 0;
    }
    const auto [r, k] = edit_clamped(s);
    if (!line_wise) {
        std::u32string all;
        all.reserve(text.size() * n);
        for (std::size_t i = 0; i < n; ++i) all += text;
        // An empty row has no character to go after, so p inserts where P would.
        const std::size_t col = !before && s.lines.len(r) > 0 ? k + 1 : k;
        const Position end = insert_text(s.lines, r, col, all);
        // The cursor ends on the last inserted character: ab put twice at column 1 ends at column
        // 5, so the cursor goes to 4. With a line feed it stays at the insertion's start.
        if (all.find(U'\n') == std::u32string::npos)
            s.cursor = {end.row, end.col - 1};
        else
            s.cursor = {r, col};
        return;
    }
    std::vector<Line> rows;
    // Starts at 1 to pass the leading line feed, which only marks the text as line-wise. A lone
    // line feed thus gives one empty row.
    for (std::size_t start = 1;;) {
        const std::size_t nl = text.find(U'\n', start);
        rows.emplace_back(text.substr(start, nl == std::u32string::npos ? std::u32string::npos : nl - start));
        if (nl == std::u32string::npos) break;
        start = nl + 1;
    }
    std::vector<Line> all;
    all.reserve(rows.size() * n);
    for (std::size_t i = 0; i < n; ++i) all.insert(all.end(), rows.begin(), rows.end());
    const std::size_t at = before ? r : r + 1;
    insert_rows(s.lines, at, std::move(all));
    s.cursor = {at, first_non_blank(s.lines, at)};
}

void Replace::execute(EditorState& s) {
    if (ch == no_char || s.lines.empty()) return;
    if (s.mode != EditorMode::Visual) {
        const auto [r, k] = edit_clamped(s);
        const std::size_t n = count_of(count);
        // All or nothing: on a row of 5 characters, 3 replacements from column 3 would need 6, so
        // nothing changes.
        if (s.lines.len(r) < k + n) return;
        s.capture();
        Line& l = s.lines.edit(r);
        std::fill(l.begin() + static_cast<std::ptrdiff_t>(k), l.begin() + static_cast<std::ptrdiff_t>(k + n),
                  ch);
        s.cursor = {r, k + n - 1};
        return;
    }
    if (!s.selection) return;
    const auto sel = *s.selection;
    const std::size_t last = s.lines.size() - 1;
    Position a = std::min(sel.start, sel.end), b = std::max(sel.start, sel.end);
    a.row = std::min(a.row, last);
    b.row = std::min(b.row, last);
    // The selection's end is the last selected character, while the region's end is exclusive,
    // hence the + 1.
    const Region region = sel.line_mode ? Region::lines(std::min(sel.start.row, sel.end.row), b.row)
                                        : Region::chars(a, {b.row, b.col + 1});
    s.capture();
    const char32_t with = ch;
    region_map(s.lines, region, [with](char32_t) { return with; });
    SwitchMode{EditorMode::Normal}.execute(s);
    const std::size_t row = sel.line_mode ? std::min(std::min(sel.start.row, sel.end.row), last) : a.row;
    s.cursor = {row, std::min(sel.line_mode ? 0 : a.col, s.lines.last_col(row))};
}

void ToggleCaseChars::execute(EditorState& s) {
    if (s.lines.empty()) return;
    const auto [r, k] = edit_clamped(s);
    if (s.lines.len(r) == 0) return;
    const std::size_t n = count_of(count);
    s.capture();
    Line& l = s.lines.edit(r);
    // Unlike Replace, a count past the row's end is cut short: from column 3 of 5 characters, a
    // count of 4 changes columns 3 and 4.
    const std::size_t end = std::min(k + n, l.size());
    for (std::size_t i = k; i < end; ++i) l[i] = toggle_case(l[i]);
    s.cursor = {r, std::min(k + n, s.lines.last_col(r))};
}

void Join::execute(EditorState& s) {
    if (s.lines.empty()) return;
    const std::size_t last = s.lines.size() - 1;
    std::size_t row, m;
    if (s.mode == EditorMode::Visual && s.selection) {
        const std::size_t top = std::min(std::min(s.selection->start.row, s.selection->end.row), last);
        const std::size_t bottom = std::min(std::max(s.selection->start.row, s.selection->end.row), last);
        // m counts the rows pulled up into the top one. Rows 2 to 4 give 2, and a selection within
        // one row still joins the next.
        m = bottom - top <= 1 ? 1 : bottom - top;
        row = top;
        SwitchMode{EditorMode::Normal}.execute(s);
    } else {
        if (s.mode == EditorMode::Visual) SwitchMode{EditorMode::Normal}.execute(s);
        row = std::min(s.cursor.row, last);
        // The count names the rows that become one, so 3 means two joins; none, 1 and 2 each mean
        // one.
        m = count ? std::min(std::max<std::size_t>(*count, 2), max_count) - 1 : 1;
    }
    m = std::min(m, last - row);
    if (m == 0) return;
    s.capture();
    const auto removed = remove_rows(s.lines, row + 1, m);
    Line joined = s.lines[row];
    std::size_t at = joined.size();
    for (const Line& next : removed) {
        // Remembers where the latest row was attached, for the cursor.
        at = joined.size();
        if (!spaces) {
            joined += next;
            continue;
        }
        std::size_t lead = 0;
        while (lead < next.size() && helper::is_blank(next[lead])) ++lead;
        // A blank row adds nothing, not even a space.
        if (lead == next.size()) continue;
        if (!joined.empty() && !helper::is_blank(joined.back()) && next[lead] != U')') joined += U' ';
        joined.append(next, lead);
    }
    s.lines.edit(row) = std::move(joined);
    s.cursor = {row, std::min(at, s.lines.last_col(row))};
}

}  // namespace tevrol::actions::vim::operators
