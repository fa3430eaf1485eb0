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
    // The open block's marker character and run length (0 and 0 when none is open), and a fence as it
    // stands inside such a block (closed for marker 0).
    char marker() const { return marker_; }
    std::size_t run() const { return run_; }
    static Fence open_as(char marker, std::size_t run) {
        Fence f;
        f.marker_ = marker;
        f.run_ = marker != 0 ? run : 0;
        return f;
    }
    friend bool operator==(const Fence&, const Fence&) = default;

  private:
    char marker_ = 0;
    std::size_t run_ = 0;
};

}  // namespace ostrel_core::md
