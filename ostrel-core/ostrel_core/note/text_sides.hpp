// A text read as two pieces that follow each other, such as a note's text on both sides of the room kept
// for typing in it (`TextBuffer::pieces`): it answers what a `std::string_view` would, without joining
// them. A plain view converts to one (its second piece empty).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrel_core::note {

struct TextPieces {
    std::string_view before;
    std::string_view after;

    TextPieces() = default;
    // A whole text converts, as it does to a view.
    TextPieces(std::string_view whole) : before(whole) {}
    TextPieces(const std::string& whole) : before(whole) {}
    TextPieces(std::string_view first, std::string_view second) : before(first), after(second) {}

    std::size_t size() const { return before.size() + after.size(); }
    char operator[](std::size_t at) const {
        return at < before.size() ? before[at] : after[at - before.size()];
    }
    // The first `c` at or after `from`, or npos.
    std::size_t find(char c, std::size_t from = 0) const;
    // The last `c` at or before `from`, or npos.
    std::size_t rfind(char c, std::size_t from = std::string_view::npos) const;
    // The bytes [from, from + count) (clamped to the text): a view of one piece when they lie in one,
    // else joined into `joined`.
    std::string_view substr(std::size_t from, std::size_t count, std::string& joined) const;
    // Whether the bytes [from, from + count) are `with`.
    bool holds(std::size_t from, std::size_t count, std::string_view with) const;
};

}  // namespace ostrel_core::note
