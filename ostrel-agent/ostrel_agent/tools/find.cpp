/*
 * Answers two questions about an open vault. `glob` gathers the matching note and file paths,
 * sorts them and gives the first 500. `search` takes the vault's hits for the lower-cased query,
 * passes over notes outside the filter or behind a link, and writes lines until the limit is
 * reached; from there on it counts. The vault may keep fewer lines of a note than it counted, and
 * `search` then looks through the rest of that note's text itself. Both add the number left over,
 * if there is one, and pass the answer through `bounded`.
 */
#include "ostrel_agent/tools/find.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "ostrel_agent/tools/bounded.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/glob.hpp"
#include "ostrel_core/text/lower_search.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/vault/within.hpp"

namespace ostrel_agent::tools {

namespace {

using ostrel_core::paths::rel_str;
using ostrel_core::vault::LineHits;

constexpr std::size_t kMostPaths = 500;
constexpr std::uint64_t kMostLines = 500;

// The search's folder filter: trimmed of whitespace, "\" read as "/", trimmed of "/" at both ends and
// lower-cased; none when nothing is left.
std::optional<std::string> folder_filter(std::string_view path) {
    std::string slashed(ostrel_core::text::trim(path));
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    const std::size_t from = slashed.find_first_not_of('/');
    // An empty path or one of slashes alone is no filter, so the search covers the whole vault;
    // "/Work\Plans/" becomes "work/plans".
    if (from == std::string::npos) return std::nullopt;
    const std::size_t to = slashed.find_last_not_of('/');
    return ostrel_core::text::lower(std::string_view(slashed).substr(from, to - from + 1));
}

// Whether a note's path passes the filter: under the folder, or matching the pattern.
bool passes(const std::optional<std::string>& filter, const ostrel_core::paths::GlobPattern* pattern,
            std::string_view path) {
    if (!filter) return true;
    if (pattern != nullptr) return pattern->matches(path);
    const std::string lowered = ostrel_core::text::lower(path);
    // The "/" after the prefix keeps the filter "work" from taking in "workshop/a.md" while
    // "work/a.md" passes.
    return lowered == *filter || (lowered.starts_with(*filter) && lowered[filter->size()] == '/');
}

}  // namespace

Answer glob(const ostrel_core::vault::Vault& vault, std::string_view pattern) {
    const ostrel_core::paths::GlobPattern matcher(pattern);
    // The names a script's lists give: none inside a folder a link leads out to.
    ostrel_core::vault::Listed listed(vault);
    std::vector<std::string> found;
    const auto take = [&](const ostrel_core::paths::Path& p) {
        if (std::string path = rel_str(p); matcher.matches(path) && listed(p))
            found.push_back(std::move(path));
    };
    for (const auto& note : vault.notes) take(note.path);
    for (const auto& file : vault.files) take(file);
    if (found.empty()) return Answer::result("Nothing matches " + in_quotes(pattern) + ".\n");
    // Sorted before the cut, so the 500 given are the first in byte order of notes and files
    // together; 620 matches end with "[120 more".
    std::sort(found.begin(), found.end());
    std::string out;
    for (std::size_t i = 0; i < std::min(found.size(), kMostPaths); ++i) {
        out += found[i];
        out += '\n';
    }
    if (found.size() > kMostPaths)
        out += "[" + std::to_string(found.size() - kMostPaths) + " more: use a narrower pattern.]\n";
    return Answer::result(bounded(std::move(out)));
}

Answer search(const ostrel_core::vault::Vault& vault, std::string_view query,
              std::optional<std::string_view> path, std::optional<std::uint64_t> limit) {
    if (ostrel_core::text::trim(query).empty()) return Answer::failure("The query is empty.");
    // No limit gives 50, 0 gives 1 and 9000 gives 500. With at least 1, the first hit that passes
    // is always given.
    const std::uint64_t most = std::clamp<std::uint64_t>(limit.value_or(50), 1, kMostLines);
    const std::optional<std::string> filter = path ? folder_filter(*path) : std::nullopt;
    std::optional<ostrel_core::paths::GlobPattern> pattern;
    // A "*" or "?" turns the path into a pattern for the whole note path; without one it names a
    // folder.
    if (filter && filter->find_first_of("*?") != std::string::npos) pattern.emplace(*filter);

    const std::string lowered = ostrel_core::text::lower(query);
    const auto hits = vault.search_lines(lowered);
    std::string out;
    std::uint64_t given = 0;
    std::uint64_t left = 0;
    // The lines of a note past those the search kept are found again in its text, only while they are given.
    ostrel_core::text::LowerSearch again(lowered);
    std::vector<std::pair<std::uint64_t, std::string_view>> more;
    const auto add = [&](std::string_view note_path, std::uint64_t number, std::string_view text) {
        out += note_path;
        out += ':';
        // Line numbers count from 0 inside the search and from 1 in the answer.
        out += std::to_string(number + 1);
        out += ": ";
        out += text;
        out += '\n';
        ++given;
    };
    // A note that is a link out of the vault is not searched (not even counted); nor is one reached through
    // a link whose file no longer holds the text the vault read from it.
    const ostrel_core::vault::Within within(vault);
    const auto searched = [&](const ostrel_core::note::Note& note) {
        const auto text = within.note(note);
        // True only when there is neither a refusal nor a replacement text: the hits' positions
        // belong to the text in memory and would not fit another one.
        return text && !*text;
    };
    for (const LineHits::Found& f : hits->found) {
        const ostrel_core::note::Note& note = vault.notes[f.note];
        if (given == most && !filter) {
            // Only counted: the path is not needed.
            if (searched(note)) left += std::max<std::uint64_t>(f.total, 1);
            continue;
        }
        const std::string note_path = rel_str(note.path);
        if (!passes(filter, pattern ? &*pattern : nullptr, note_path) || !searched(note)) continue;
        // No line holds the query here, so the hit is by name: the path stands alone and takes one
        // place of the limit, or adds one to `left`.
        if (f.total == 0) {
            if (given < most) {
                out += note_path;
                out += '\n';
                ++given;
            } else {
                ++left;
            }
            continue;
        }
        const std::string_view text = note.text();
        std::uint64_t shown = 0;
        std::size_t rest = 0;
        std::uint64_t rest_number = 0;
        for (const LineHits::Line& line : hits->lines_of(f)) {
            if (given == most) break;
            add(note_path, line.number, LineHits::line_text(text, line));
            ++shown;
            const std::size_t at = std::min(line.at, text.size());
            // `rest` moves to the start of the line after the one just given, never past the end:
            // in "ab\ncd" it is 3 after the first line and 5 after the last.
            rest = std::min(std::min(text.find('\n', at), text.size()) + 1, text.size());
            rest_number = line.number + 1;
        }
        // Looks further only when every kept line was given, the note has more of them and there
        // is still room. The scan starts at `rest`, so no line is given twice.
        if (shown == f.count && f.total > f.count && given < most) {
            more.clear();
            const std::string_view tail = text.substr(rest);
            again.lines(tail, more, most - given);
            for (const auto& [number, line] : more) {
                const LineHits::Line found{rest_number + number,
                                           rest + static_cast<std::size_t>(line.data() - tail.data())};
                add(note_path, found.number, LineHits::line_text(text, found));
                ++shown;
            }
        }
        // Of 30 matching lines with 12 shown, 18 are added; a filtered note met after the limit
        // adds all of its lines.
        left += f.total - shown;
    }
    if (given == 0) return Answer::result("Nothing contains " + in_quotes(query) + ".\n");
    if (left > 0)
        out += "[" + std::to_string(left) + " more lines: raise `limit`, or stay in a folder with `path`.]\n";
    return Answer::result(bounded(std::move(out)));
}

}  // namespace ostrel_agent::tools
