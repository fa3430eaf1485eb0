/*
 * Matches paths against glob patterns on two levels. `split_lowered` turns pattern and path alike
 * into lower-cased parts, `parts_rows` decides which pattern parts cover which path parts, and
 * `name` compares one part with one part. `GlobPattern` keeps the split pattern and reuses its
 * working buffers from call to call, so one object must not run `matches` on two threads at once.
 */
#include "ostrel_core/paths/glob.hpp"

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::paths {

namespace glob {

void split_lowered(std::string_view text, std::string& lowered, std::u32string& chars,
                   std::vector<std::u32string_view>& out) {
    ostrel_core::text::lower_into(lowered, text);
    chars.clear();
    chars.reserve(lowered.size());
    for (std::size_t i = 0; i < lowered.size();) {
        const auto d = ostrel_core::text::decode_at(lowered, i);
        chars.push_back(d.cp);
        i += d.len;
    }
    out.clear();
    // Splitting starts only once `chars` is complete, as growing it could move the characters the
    // views point to. They stay valid until `chars` changes.
    const std::u32string_view all(chars);
    std::size_t start = 0;
    // The extra step at the end closes the last part: "/a//b/" gives "a" and "b".
    for (std::size_t i = 0; i <= all.size(); ++i) {
        if (i == all.size() || all[i] == U'/') {
            if (i > start) out.push_back(all.substr(start, i - start));
            start = i + 1;
        }
    }
}

bool name(std::u32string_view pattern, std::u32string_view part) {
    std::size_t p = 0, s = 0;
    std::size_t star = std::u32string_view::npos, mark = 0;
    while (s < part.size()) {
        // "*" is ruled out first so that a literal "*" in the path is not paired with it as a
        // plain character.
        if (p < pattern.size() && pattern[p] != U'*' && (pattern[p] == U'?' || pattern[p] == part[s])) {
            ++p;
            ++s;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            star = p++;
            mark = s;
        } else if (star != std::u32string_view::npos) {
            // Let the last "*" take one more character and retry what follows it. For "a*c" on
            // "abcc" the "*" first takes "b", then "bc", and the match ends with the part.
            p = star + 1;
            s = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*') ++p;
    return p == pattern.size();
}

namespace {

bool parts_rows(std::span<const std::u32string_view> pattern, std::span<const std::u32string_view> path,
                std::vector<char>& row, std::vector<char>& next) {
    // next[j]: the pattern parts after the current one match the path parts from j. Built from the last
    // pattern part back to the first.
    const std::size_t n = path.size();
    next.assign(n + 1, 0);
    next[n] = 1;
    for (std::size_t i = pattern.size(); i-- > 0;) {
        row.assign(n + 1, 0);
        if (pattern[i] == U"**") {
            char any = 0;
            // "**" may take no part or more, so a cell is set when any cell of `next` from j to
            // the end is.
            for (std::size_t j = n + 1; j-- > 0;) {
                any = static_cast<char>(any | next[j]);
                row[j] = any;
            }
        } else {
            // The last cell stays 0, since an ordinary pattern part needs a path part to match.
            for (std::size_t j = 0; j < n; ++j) row[j] = next[j + 1] && name(pattern[i], path[j]);
        }
        std::swap(row, next);
    }
    return next[0] != 0;
}

}  // namespace

bool parts(std::span<const std::u32string_view> pattern, std::span<const std::u32string_view> path) {
    std::vector<char> row, next;
    return parts_rows(pattern, path, row, next);
}

}  // namespace glob

GlobPattern::GlobPattern(std::string_view pattern) {
    glob::split_lowered(pattern, lowered_, chars_, parts_);
}

bool GlobPattern::matches(std::string_view path) const {
    glob::split_lowered(path, lowered_, path_chars_, path_parts_);
    return glob::parts_rows(parts_, path_parts_, row_, next_);
}

bool glob_match(std::string_view pattern, std::string_view path) {
    return GlobPattern(pattern).matches(path);
}

}  // namespace ostrel_core::paths
