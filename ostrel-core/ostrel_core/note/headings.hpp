// The heading lines of a note, packed: their texts side by side in one `TextList` block and the level and
// line of each in one array, instead of an object (and a string of its own for a long text) per heading.
// It reads as a list of `Heading` values (size, indexing, random-access iteration, comparison); the texts
// of the headings are views into the list, valid while it is unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string_view>

#include "ostrel_core/text/index_iterator.hpp"
#include "ostrel_core/text/text_list.hpp"

namespace ostrel_core::note {

// One heading line of a note.
struct Heading {
    std::uint64_t level = 0;
    std::string_view text;
    std::uint64_t line = 0;

    friend bool operator==(const Heading&, const Heading&) = default;
};

class Headings {
  public:
    using value_type = Heading;
    using size_type = std::size_t;

    using const_iterator = text::IndexIterator<Headings, Heading>;
    using iterator = const_iterator;

    Headings() = default;
    // The given headings, in their order (a list of texts past 4 GiB leaves the rest out).
    explicit Headings(std::span<const Heading> headings);
    Headings(const Headings& other);
    Headings(Headings&&) noexcept = default;
    Headings& operator=(const Headings& other);
    Headings& operator=(Headings&&) noexcept = default;
    ~Headings() = default;

    size_type size() const { return texts_.size(); }
    bool empty() const { return texts_.empty(); }
    Heading operator[](size_type i) const {
        return {marks_[i] & kLevelMask, texts_[i], marks_[i] >> kLevelBits};
    }
    // `[i]`, checked: throws `std::out_of_range` past the end.
    Heading at(size_type i) const;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    // The texts alone, in order.
    const text::TextList& texts() const { return texts_; }
    // The index of the first heading on `line` or after it.
    size_type first_from(std::uint64_t line) const;

    // Replaces the headings [lo, hi) with `with` and moves the lines of those after them by `dline`.
    void replace(size_type lo, size_type hi, std::span<const Heading> with, std::ptrdiff_t dline);

    friend bool operator==(const Headings& a, const Headings& b);

  private:
    // Each mark is a heading's line above its level.
    static constexpr unsigned kLevelBits = 3;
    static constexpr std::uint64_t kLevelMask = (std::uint64_t{1} << kLevelBits) - 1;
    static std::uint64_t mark(const Heading& h) { return h.line << kLevelBits | (h.level & kLevelMask); }

    text::TextList texts_;
    std::unique_ptr<std::uint64_t[]> marks_;
};

}  // namespace ostrel_core::note
