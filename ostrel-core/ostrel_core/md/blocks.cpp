/*
 * Reads single constructs out of a note's lines, all through views and without keeping state
 * between calls. The block parser calls display_math when a line starts with a dollar sign, embed
 * when it starts with "!", and table_rows with a run of lines already known to start with "|". A
 * reader that does not recognise its line gives nullopt, so the parser can go on to the next
 * reader.
 */
#include "ostrel_core/md/blocks.hpp"

#include <charconv>

#include "ostrel_core/md/table.hpp"
#include "ostrel_core/md/wiki.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::md {
namespace {

// A decimal floating-point number and nothing else: optional sign, digits with an optional fraction,
// optional exponent. Words such as "inf" or "nan" are no widths.
std::optional<float> decimal(std::string_view s) {
    if (s.empty()) return std::nullopt;
    const auto first = s.front() == '+' || s.front() == '-' ? s.substr(1) : s;
    // Checked after the sign is set aside, so "inf", "-nan" and "+-5" stop here, before from_chars
    // could accept a word or a second sign.
    if (first.empty() || !((first.front() >= '0' && first.front() <= '9') || first.front() == '.')) {
        return std::nullopt;
    }
    // from_chars does not take a leading "+".
    const auto body = s.front() == '+' ? s.substr(1) : s;
    float value = 0;
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    // The number must use up the whole text: "300px" stops at "p" and gives nothing, and so does a
    // value out of float's range.
    if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
    return value;
}

// An empty cell is not a separator, so a row of blank cells stays in the table as data.
bool is_separator_cell(const std::string& cell) {
    if (cell.empty()) return false;
    for (const char c : cell) {
        if (c != '-' && c != ':') return false;
    }
    return true;
}

}  // namespace

std::optional<std::pair<std::string, std::size_t>> display_math(std::span<const std::string_view> lines,
                                                                std::size_t at) {
    if (at >= lines.size()) return std::nullopt;
    const auto opening = text::trim_start(lines[at]);
    if (!opening.starts_with("$$")) return std::nullopt;
    const auto first = opening.substr(2);
    // Opening and closing marks on one line: "$$x$$" leaves "x$$" in `first` and gives "x". A bare
    // "$$" leaves nothing there, so it opens a block of several lines.
    if (const auto one = text::trim_end(first); one.ends_with("$$")) {
        return std::pair{std::string(one.substr(0, one.size() - 2)), at};
    }
    std::string source(first);
    std::size_t last = at;
    for (std::size_t i = at + 1; i < lines.size(); ++i) {
        // Moved on before the closing test, so `last` names the closing line, or the final line
        // when no "$$" follows.
        last = i;
        source += ' ';
        if (const auto line = text::trim_end(lines[i]); line.ends_with("$$")) {
            source += line.substr(0, line.rfind("$$"));
            break;
        }
        source += lines[i];
    }
    return std::pair{std::move(source), last};
}

std::optional<std::pair<std::string, std::optional<float>>> embed(std::string_view line) {
    const auto text = text::trim(line);
    // Five bytes are the marks alone; the size test keeps a shorter text such as "![[]" from
    // making the length below wrap around.
    if (text.size() >= 5 && text.starts_with("![[") && text.ends_with("]]")) {
        const auto [target, alias] = link_split(text.substr(3, text.size() - 5));
        std::optional<float> width;
        if (alias) width = decimal(text::trim(*alias));
        return std::pair{std::string(target), width};
    }
    if (text.starts_with("![") && text.ends_with(")")) {
        const auto mid = text.find("](", 2);
        if (mid == std::string_view::npos || mid + 2 > text.size() - 1) return std::nullopt;
        const auto dest = text.substr(mid + 2, text.size() - 1 - (mid + 2));
        std::string target;
        target.reserve(dest.size());
        for (std::size_t i = 0; i < dest.size(); ++i) {
            // Only "%20" is decoded: "![a](b%20c)" gives "b c", while other escapes stay as
            // written. The loop's own step passes the third byte.
            if (dest.substr(i).starts_with("%20")) {
                target += ' ';
                i += 2;
            } else {
                target += dest[i];
            }
        }
        return std::pair{std::move(target), std::nullopt};
    }
    return std::nullopt;
}

std::vector<std::vector<std::string>> table_rows(std::span<const std::string_view> lines) {
    std::vector<std::vector<std::string>> rows;
    for (const auto line : lines) {
        auto cells = table_cells(line);
        if (cells.empty()) continue;
        bool separator = true;
        // One cell with other text is enough to keep the row: "---" and ":-:" drop it, "---" and
        // "x" do not.
        for (const auto& cell : cells) separator = separator && is_separator_cell(cell);
        if (separator) continue;
        rows.push_back(std::move(cells));
    }
    return rows;
}

}  // namespace ostrel_core::md
