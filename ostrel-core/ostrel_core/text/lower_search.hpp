// Finding a query in the full lower-case form of texts (`lower`), as searches over whole notes do, mostly
// without making that form. For a query of ASCII letters, digits and punctuation the lower-case form of a
// text matches exactly where the text's bytes match with ASCII letters folded: every ASCII character lowers
// to one ASCII character and every other character to non-ASCII bytes only, except U+0130 (to "i" and a
// combining dot) and U+212A KELVIN SIGN (to "k"). A text holding one of those two, when the query holds that
// letter, and every other query take the plain way through the lower-case form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel_core::text {

class LowerSearch {
  public:
    explicit LowerSearch(std::string_view query);

    // Whether the lower-case form of `s` contains the query.
    bool in(std::string_view s);

    // The lines of `s` (split at "\n", numbered from 0) whose lower-case form contains the query, in order:
    // how many there are, and the first `keep` of them (their numbers and the lines as they are in `s`)
    // appended to `out`. Past the lines kept, counting the others costs no line numbers.
    std::size_t lines(std::string_view s, std::vector<std::pair<std::uint64_t, std::string_view>>& out,
                      std::size_t keep = static_cast<std::size_t>(-1));

  private:
    // Whether the byte path gives the answer for `s`.
    bool folds(std::string_view s) const;
    // The first position from `from` where the query matches `s` with ASCII letters folded, or npos.
    std::size_t find_folded(std::string_view s, std::size_t from) const;

    std::string query_;
    bool ascii_ = false;
    bool watch_dotted_i_ = false;
    bool watch_kelvin_ = false;
    // The lower-case form of the text at hand on the plain way; kept so it is not allocated per text (one
    // search object per thread).
    std::string lowered_;
};

}  // namespace ostrel_core::text
