// The tracker of fenced code blocks, fed a note's lines one at a time. Readers that must skip code (links,
// headings, folds, blocks) share it so that they agree on where code starts and ends.
#pragma once

#include <cstddef>
#include <string_view>

namespace ostrel_core::md {

// Closed, or open with its marker ("`" or "~") and the length of its opening run.
class Fence {
  public:
    // Feeds one line (without or with its line end): true when the line opens or closes a block or lies
    // inside one. An opening run of backticks followed by another backtick on the line is inline code.
    bool take(std::string_view line);
    bool is_open() const { return marker_ != 0; }

  private:
    char marker_ = 0;
    std::size_t run_ = 0;
};

}  // namespace ostrel_core::md
