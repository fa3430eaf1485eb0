/*
 * Writes a file's diff as plain text with a leading sign on each content line, held to a budget of
 * characters. Rows are added until the count passes the budget, then the text is trimmed back, to
 * a line end if one is near, and marked as cut.
 */
#include "ostrel_git/suggest/lines.hpp"

#include <string_view>

#include "ostrel_core/text/unicode.hpp"
#include "utf8kit/utf8.hpp"

namespace ostrel_git::suggest {

namespace lines_cpp {

using ostrel_core::git::DiffLine;
using ostrel_core::git::DiffRow;

// Room kept for "… (cut)\n" (8 characters) and a line end; how far back a cut looks for a line end.
constexpr std::size_t kCutRoom = 9;
constexpr std::size_t kLookBack = 72;

// The byte offset of the character `chars` characters into `text` (its size when it holds fewer).
std::size_t offset_of(std::string_view text, std::size_t chars) {
    std::size_t at = 0;
    for (; chars > 0 && at < text.size(); --chars) at += ostrel_core::text::decode_at(text, at).len;
    return at;
}

std::string cut(std::string_view text, std::size_t budget) {
    // With a budget of 100, 91 characters are kept and the line end and mark fill the other 9. A
    // budget of 9 or less keeps nothing, yet the result still has 9 characters.
    std::string kept(text.substr(0, offset_of(text, budget > kCutRoom ? budget - kCutRoom : 0)));
    std::size_t at = kept.size();
    bool found = false;
    for (std::size_t looked = 0; looked < kLookBack && at > 0; ++looked) {
        const std::size_t start = ostrel_core::text::char_start_before(kept, at);
        if (kept[start] == '\n') {
            // Drops the unfinished last line but keeps its predecessor's line end. Without a line
            // end in reach, a long line is cut in the middle instead.
            kept.resize(start + 1);
            found = true;
            break;
        }
        at = start;
    }
    if (!found) kept += '\n';
    return kept + "… (cut)\n";
}

}  // namespace lines_cpp

std::string lines_of(const ostrel_core::git::FileDiff& diff, std::size_t budget) {
    using namespace lines_cpp;
    if (diff.binary) return "(not text)\n";
    if (diff.large) return "(too large to compare)\n";
    std::string out;
    std::size_t chars = 0;
    for (const DiffRow& row : diff.rows) {
        if (row.kind == DiffRow::Marker) continue;
        const std::size_t start = out.size();
        if (row.kind == DiffRow::Header) {
            out += diff.headers[row.index];
        } else {
            const DiffLine& line = diff.lines[row.index];
            out += line.origin == DiffLine::Added ? '+' : line.origin == DiffLine::Removed ? '-' : ' ';
            out += line.text;
        }
        out += '\n';
        // Counts only the row just added, so earlier text is not counted again.
        chars += utf8kit::count(std::string_view(out).substr(start));
        // Text that exactly fills the budget is not cut.
        if (chars > budget) return cut(out, budget);
    }
    return out;
}

}  // namespace ostrel_git::suggest
