#include "ostrel_core/note/headings.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace ostrel_core::note {

Headings::Headings(std::span<const Heading> headings) {
    std::size_t bytes = 0;
    for (const Heading& h : headings) bytes += h.text.size();
    texts_.reserve(headings.size(), bytes);
    if (headings.empty()) return;
    marks_ = std::make_unique_for_overwrite<std::uint64_t[]>(headings.size());
    for (const Heading& h : headings) {
        const size_type at = texts_.size();
        texts_.push_back(h.text);
        // A list that did not grow has refused the text; stopping here keeps each stored text
        // paired with its mark.
        if (texts_.size() == at) break;
        marks_[at] = mark(h);
    }
}

Headings::Headings(const Headings& other) : texts_(other.texts_) {
    if (other.empty()) return;
    marks_ = std::make_unique_for_overwrite<std::uint64_t[]>(other.size());
    std::memcpy(marks_.get(), other.marks_.get(), other.size() * sizeof(std::uint64_t));
}

Headings& Headings::operator=(const Headings& other) {
    // The copy is made in full first, so a failed allocation leaves this list as it was.
    if (this != &other) *this = Headings(other);
    return *this;
}

Heading Headings::at(size_type i) const {
    if (i >= size()) throw std::out_of_range("heading index out of range");
    return (*this)[i];
}

Headings::size_type Headings::first_from(std::uint64_t line) const {
    const std::uint64_t* marks = marks_.get();
    return static_cast<size_type>(
        std::lower_bound(marks, marks + size(), line,
                         [](std::uint64_t m, std::uint64_t l) { return (m >> kLevelBits) < l; }) -
        marks);
}

// Needs lo <= hi <= `size()`. The lines in `with` are stored as given, so they must already be the
// new ones; `dline` may be negative.
void Headings::replace(size_type lo, size_type hi, std::span<const Heading> with, std::ptrdiff_t dline) {
    auto moved = [dline](std::uint64_t line) {
        return static_cast<std::uint64_t>(static_cast<std::ptrdiff_t>(line) + dline);
    };
    // The same texts in their places (typing that adds or changes no heading): the marks change in place.
    if (with.size() == hi - lo &&
        std::equal(with.begin(), with.end(), texts_.begin() + static_cast<std::ptrdiff_t>(lo),
                   [](const Heading& h, std::string_view t) { return h.text == t; })) {
        for (size_type i = 0; i < with.size(); ++i) marks_[lo + i] = mark(with[i]);
        if (dline != 0) {
            for (size_type i = hi; i < size(); ++i) {
                // The text stays empty because `mark` reads level and line only.
                marks_[i] = mark({marks_[i] & kLevelMask, {}, moved(marks_[i] >> kLevelBits)});
            }
        }
        return;
    }
    std::vector<Heading> all;
    all.reserve(size() - (hi - lo) + with.size());
    for (size_type i = 0; i < lo; ++i) all.push_back((*this)[i]);
    all.insert(all.end(), with.begin(), with.end());
    for (size_type i = hi; i < size(); ++i) {
        Heading h = (*this)[i];
        h.line = moved(h.line);
        all.push_back(h);
    }
    // The texts of `all` are views into this list: the new one is made before this one is dropped.
    Headings made(all);
    *this = std::move(made);
}

bool operator==(const Headings& a, const Headings& b) {
    return a.texts_ == b.texts_ &&
           std::equal(a.marks_.get(), a.marks_.get() + a.size(), b.marks_.get(), b.marks_.get() + b.size());
}

}  // namespace ostrel_core::note
