/*
 * Turns a Markdown note into the styled lines of its PDF form in one forward pass. The source
 * lines are first trimmed and marked for whether they continue a paragraph, since a code span may
 * close on a later line. During the pass `state` carries the length of a backtick run left open
 * from line to line, and `ParagraphRuns` tells whether the rest of the paragraph closes it. The
 * fence sees each line first; what it does not take goes through the block checks, whose order
 * decides the form.
 */
#include "ostrel_core/export/layout.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>

#include "ostrel_core/export/plain.hpp"
#include "ostrel_core/md/fence.hpp"
#include "ostrel_core/md/task.hpp"
#include "ostrel_core/props/read.hpp"
#include "ostrel_core/text/lines.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::export_ {

namespace layout_lines {

constexpr std::array<float, 6> kHeadingSizes = {18, 15.5F, 13.5F, 12, 11, 11};
constexpr std::string_view kEmDash = "\xE2\x80\x94";

// The level of a heading line ("#" to "######" and a space), 0 for any other line.
std::size_t heading_level(std::string_view t) {
    std::size_t h = 0;
    while (h < t.size() && t[h] == '#') ++h;
    // "##" without a following space, "#tag" and a run of seven "#" all give 0.
    return h >= 1 && h <= 6 && h < t.size() && t[h] == ' ' ? h : 0;
}

bool is_bullet(std::string_view t) {
    return t.starts_with("- ") || t.starts_with("* ") || t.starts_with("+ ");
}

bool is_ordered_item(std::string_view t) {
    if (t.empty() || t.front() < '0' || t.front() > '9') return false;
    const std::size_t p = t.find_first_of(".)");
    // "12. x" passes with p = 2; "1.5 m" fails because no space follows the dot.
    if (p == 0 || p == std::string_view::npos || p + 1 >= t.size() || t[p + 1] != ' ') return false;
    // Refuses text before the mark that merely starts with a digit, as in "3 a. b".
    return std::all_of(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(p),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// A code line: the whole line, tabs expanded to the next multiple of four characters.
std::string code_text(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    std::size_t col = 0;
    for (std::size_t i = 0; i < line.size();) {
        const auto d = text::decode_at(line, i);
        if (line[i] == '\t') {
            // `col` counts characters, not bytes: a tab at column 5 gives three spaces, one at
            // column 4 gives four.
            const std::size_t to = (col / 4 + 1) * 4;
            out.append(to - col, ' ');
            col = to;
        } else {
            out.append(line.substr(i, d.len));
            ++col;
        }
        i += d.len;
    }
    return out;
}

// The lengths of the backtick runs in the lines of one paragraph, each with the last line that holds one:
// whether a code span left open on a line closes further down is then one look-up.
class ParagraphRuns {
  public:
    void reset(std::span<const std::string_view> lines, std::size_t first, std::size_t end) {
        last_.clear();
        for (std::size_t j = first; j < end; ++j) {
            const std::string_view l = lines[j];
            for (std::size_t i = 0; i < l.size();) {
                if (l[i] != '`') {
                    ++i;
                    continue;
                }
                std::size_t e = i;
                while (e < l.size() && l[e] == '`') ++e;
                // Lines are read in rising order, so the last one holding a run of this length
                // wins. A run of three is filed under 3 only and cannot close a span of one.
                last_[e - i] = j;
                i = e;
            }
        }
    }
    // Whether a line after `line` holds a run of exactly `n`.
    bool after(std::size_t line, std::size_t n) const {
        const auto it = last_.find(n);
        return it != last_.end() && it->second > line;
    }

  private:
    std::unordered_map<std::size_t, std::size_t> last_;
};

float indent_for(std::size_t lead, float extra) {
    // Four points for each byte of leading white space: a bullet with lead 2 and extra 8 sits at
    // 16.
    return 4.0F * static_cast<float>(lead) + extra;
}

}  // namespace layout_lines

bool goes_on(std::string_view t) {
    using namespace layout_lines;
    // The empty test must come first, as `front()` needs a character.
    if (t.empty() || t.front() == '>' || t.front() == '|') return false;
    if (md::Fence fresh; fresh.take(t)) return false;
    if (t == "---" || t == "***") return false;
    if (is_ordered_item(t) || heading_level(t) > 0) return false;
    if (md::task(t)) return false;
    return !is_bullet(t);
}

std::vector<Line> layout(std::string_view name, std::string_view note) {
    using namespace layout_lines;
    std::vector<Line> out;
    out.push_back(Line{std::string(name), 22, 0, Face::Bold, 0});

    std::vector<std::string_view> lines = text::split_lines(note);
    if (const auto front = props::parse(note)) {
        // The cap keeps the erase within the lines there are.
        lines.erase(lines.begin(),
                    lines.begin() + static_cast<std::ptrdiff_t>(std::min(front->body, lines.size())));
    }
    std::vector<std::string_view> trimmed(lines.size());
    std::vector<char> on(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Must precede the trimming and `goes_on`: "---\r" would not compare equal to "---".
        if (lines[i].ends_with('\r')) lines[i].remove_suffix(1);
        trimmed[i] = text::trim_start(lines[i]);
        on[i] = goes_on(trimmed[i]) ? 1 : 0;
    }
    out.reserve(lines.size() + 1);

    md::Fence fence;
    // Length of the backtick run still open from an earlier line, 0 when none is.
    std::size_t state = 0;
    // One past the last line of the current paragraph.
    std::size_t group_end = 0;
    ParagraphRuns runs;
    std::size_t at = 0;
    // Captures `at` by reference, so this one function serves every line as long as `at` is set
    // before the text is flattened.
    const std::function<bool(std::size_t)> later = [&](std::size_t n) { return runs.after(at, n); };

    for (std::size_t i = 0; i < lines.size(); ++i) {
        at = i;
        const std::string_view line = lines[i];
        const std::string_view t = trimmed[i];
        const std::size_t lead = line.size() - t.size();
        // A line that starts a block of its own does not inherit an open code span.
        if (!on[i]) state = 0;
        if (i >= group_end) {
            group_end = i + 1;
            while (group_end < lines.size() && on[group_end]) ++group_end;
            runs.reset(lines, i + 1, group_end);
        }

        const bool was_open = fence.is_open();
        if (fence.take(line)) {
            // Open both before and after means a line inside the code. An opening fence was closed
            // before and a closing one is closed after, so neither is laid out.
            if (was_open && fence.is_open()) out.push_back(Line{code_text(line), 9.5F, 12, Face::Mono, 0});
            continue;
        }

        if (const std::size_t h = heading_level(t)) {
            // A heading gets its own state and no following lines, so a backtick left open in it
            // stays as text and does not reach the next line.
            std::size_t fresh = 0;
            out.push_back(
                Line{plain(text::trim(t.substr(h)), {}, fresh), kHeadingSizes[h - 1], 0, Face::Bold, 10});
        } else if (const auto task = md::task(t)) {
            std::string shown = task->done ? "[x] " : "[  ] ";
            shown += plain_with(text::trim_start(task->text), later, state);
            out.push_back(Line{std::move(shown), 11, indent_for(lead, 8), Face::Regular, 2});
        } else if (t.empty()) {
            out.push_back(Line{std::string(), 6, 0, Face::Regular, 0});
        } else if (t.front() == '>') {
            std::string_view rest = text::trim_start(t.substr(1));
            if (rest.starts_with("[!")) rest.remove_prefix(2);
            out.push_back(Line{plain_with(rest, later, state), 11, 16, Face::Regular, 2});
        } else if (is_bullet(t)) {
            out.push_back(Line{"\xE2\x80\xA2  " + plain_with(t.substr(2), later, state), 11,
                               indent_for(lead, 8), Face::Regular, 2});
        } else if (t == "---" || t == "***") {
            // Only exactly three characters make a rule; "----" is laid out as a paragraph.
            std::string rule;
            for (int k = 0; k < 20; ++k) rule += kEmDash;
            out.push_back(Line{std::move(rule), 11, 0, Face::Regular, 6});
        } else {
            // Ordered items and table rows have no branch of their own and land here, their number
            // or pipes still in the text.
            out.push_back(Line{plain_with(t, later, state), 11, indent_for(lead, 0), Face::Regular, 2});
        }
    }
    return out;
}

}  // namespace ostrel_core::export_
