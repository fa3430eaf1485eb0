// Glob matching of vault paths, as scripts' `glob` and the agent's `glob` and `search` pick files: case
// ignored (the Unicode lower-case mapping of every character), part by part between "/" (empty parts
// dropped), "*" any run of characters within a part, "?" one character, "**" as a whole part any number of
// whole parts. No escapes or classes.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_core::paths {

// A pattern read once, for matching many paths.
class GlobPattern {
  public:
    explicit GlobPattern(std::string_view pattern);
    // Its parts view its own characters.
    GlobPattern(const GlobPattern&) = delete;
    GlobPattern& operator=(const GlobPattern&) = delete;
    // Whether the whole path (text with "/" between its parts) matches the whole pattern.
    bool matches(std::string_view path) const;

  private:
    std::u32string chars_;
    std::vector<std::u32string_view> parts_;
    // Reused by `matches`: the path's characters and parts, and a row of the parts table.
    mutable std::string lowered_;
    mutable std::u32string path_chars_;
    mutable std::vector<std::u32string_view> path_parts_;
    mutable std::vector<char> row_, next_;
};

bool glob_match(std::string_view pattern, std::string_view path);

namespace glob {

// The lower-cased characters of a text (into `chars`, through `lowered`) split at "/" into its non-empty
// parts, views into `chars` put into `out`.
void split_lowered(std::string_view text, std::string& lowered, std::u32string& chars,
                   std::vector<std::u32string_view>& out);
// Whether the path parts match the pattern parts. Each pair of positions is decided once, so that patterns
// with many "**" parts take time in proportion to the number of pairs, not to the ways of trying them.
bool parts(std::span<const std::u32string_view> pattern, std::span<const std::u32string_view> path);
// Whether one path part matches one pattern part. After a failed try the search goes on from the last "*"
// only: a try from an earlier "*" can match nothing more, so the failed positions are never tried again.
bool name(std::u32string_view pattern, std::u32string_view part);

}  // namespace glob

}  // namespace ostrel_core::paths
