#include "ostrel_tui/editor/scan_memo.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "ostrel_core/md/heading.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "tevrol/helper/unicode.hpp"

namespace ostrel_tui::editor {

namespace scan_memo_cpp {

constexpr std::size_t step = 16;

void step_over(RowState& s, const std::string& line, std::size_t index) {
    (void)s.marks.take(line, index);
    (void)s.smart_fence.take(line);
    if (index > 0 && line.starts_with("---")) s.smart_front = false;
}

// A long row whose first character after ASCII blanks is a printable ASCII one other than "`", "~" and
// "-" opens or closes no fence or front matter and starts with no "---": it leaves the state as any such
// short row does, and is not encoded for it (typing on a 1 MB row would encode it at every key).
bool plain_long_row(const tevrol::Line& row) {
    if (row.size() < ScanMemo::long_row) return false;
    std::size_t k = 0;
    while (k < row.size() && (row[k] == U' ' || row[k] == U'\t')) ++k;
    if (k == row.size()) return false;
    const char32_t c = row[k];
    return c > U' ' && c < 0x7F && c != U'`' && c != U'~' && c != U'-';
}

void step_over(RowState& s, const tevrol::Line& row, std::size_t index) {
    step_over(s, plain_long_row(row) ? std::string("x") : tevrol::helper::to_utf8(row), index);
}

}  // namespace scan_memo_cpp

RowState ScanMemo::at(const tevrol::Lines& lines, std::size_t row) {
    using namespace scan_memo_cpp;
    row = std::min(row, lines.size());
    // A kept state at row k depends on rows [0, k) only, and the one at row 0 on row 0 (front matter).
    const std::size_t same = kept_.empty() ? 0 : lines.changed_from(seen_).value_or(0);
    const std::size_t valid = same == 0 ? 0 : std::min(kept_.size(), same / step + 1);
    kept_.resize(valid);
    seen_ = lines.version();
    if (kept_.empty()) {
        // Only whether the first row is "---" counts: a long first row is not encoded for it.
        const bool dashes = !lines.empty() && lines.len(0) == 3 && lines[0] == U"---";
        RowState s;
        s.marks = ostrel_core::md::MarkState::start(dashes ? "---" : "");
        s.smart_front = dashes;
        kept_.push_back(s);
    }
    std::size_t at = std::min((kept_.size() - 1) * step, row - row % step);
    RowState s = kept_[at / step];
    for (std::size_t r = at; r < row; ++r) {
        step_over(s, lines[r], r);
        if ((r + 1) % step == 0 && (r + 1) / step == kept_.size()) kept_.push_back(s);
    }
    return s;
}

const std::vector<ostrel_core::md::SourceMark>& ScanMemo::long_row_marks(
    const tevrol::Lines& lines, std::size_t row, std::size_t reach, const ostrel_core::md::MarkState& state) {
    namespace md = ostrel_core::md;
    constexpr std::size_t all = static_cast<std::size_t>(-1);
    LongRow& m = long_;
    const tevrol::Line& line = lines[row];
    const std::size_t n = std::min(line.size(), reach);
    // The leading characters as they were when the row was last read.
    std::size_t same = 0;
    const bool same_state = m.state.front_matter == state.front_matter &&
                            m.state.in_front == state.in_front && m.state.fence == state.fence;
    if (m.row == row && m.ascii && same_state) {
        if (lines.version() == m.version) {
            same = all;
        } else if (const std::optional<tevrol::Lines::Kept> kept = lines.kept_since(m.version, row)) {
            same = kept->head;
        }
    }
    same = std::min({same, m.text.size(), n});
    m.row = row;
    m.version = lines.version();
    m.state = state;
    m.text.resize(same);
    m.ascii = true;
    for (std::size_t i = same; i < n; ++i) {
        if (line[i] < 0x80) {
            m.text += static_cast<char>(line[i]);
        } else {
            m.ascii = false;
            tevrol::helper::append_utf8(m.text, line[i]);
        }
    }
    if (!m.ascii) same = 0;

    md::MarkState s = state;
    std::optional<md::Mark> whole;
    if (s.take(m.text, row)) {
        whole = md::Mark{md::Mark::Kind::Code};
    } else if (const int level = md::heading_level(m.text)) {
        whole = md::Mark{md::Mark::Kind::Heading, static_cast<std::uint8_t>(level)};
    }
    if (whole) {
        m.marks.assign(
            1,
            md::SourceMark{row, 0, m.ascii ? m.text.size() : ostrel_core::text::char_count(m.text), *whole});
        m.whole = true;
        if (m.text.empty()) m.marks.clear();
        return m.marks;
    }
    if (m.whole) same = 0;
    m.whole = false;
    // Again from three bytes before the change, and no later than the first opener left open (the change
    // may close it); a mark over that place is read again whole.
    std::size_t safe = std::min(same, m.open);
    safe = safe > 3 ? safe - 3 : 0;
    std::size_t keep = 0;
    while (keep < m.marks.size() && m.marks[keep].end <= safe) ++keep;
    std::size_t from = safe;
    if (keep < m.marks.size() && m.marks[keep].start < safe) from = m.marks[keep].start;
    m.marks.resize(keep);
    m.open = md::inline_marks_from(m.text, row, from, from, m.marks);
    return m.marks;
}

}  // namespace ostrel_tui::editor
