// A substring search that remembers its last answer. The inline scanners look for closing marks from
// positions that only move forward; reusing the last hit (or the knowledge that there is none) keeps a
// line full of unclosed openers linear instead of quadratic.
#pragma once

#include <cstddef>
#include <string_view>

namespace ostrel_core::md {

class Finder {
  public:
    explicit constexpr Finder(std::string_view pattern) : pattern_(pattern) {}

    // The first occurrence of the pattern in `text` at or after `from` (npos when none). Calls on one
    // text must not go back before the `from` of an earlier call that searched.
    std::size_t find(std::string_view text, std::size_t from) {
        if (searched_ && from >= from_ && (hit_ == std::string_view::npos || from <= hit_)) return hit_;
        searched_ = true;
        from_ = from;
        hit_ = text.find(pattern_, from);
        return hit_;
    }

  private:
    std::string_view pattern_;
    bool searched_ = false;
    std::size_t from_ = 0;
    std::size_t hit_ = std::string_view::npos;
};

}  // namespace ostrel_core::md
