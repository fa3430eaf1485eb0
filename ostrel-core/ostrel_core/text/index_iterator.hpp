// A random-access iterator over a packed list read by index: it holds the list and a place, and gives
// `list[place]` by value (a view or a small struct made on the spot), for the lists whose elements are not
// objects of their own.
#pragma once

#include <cstddef>
#include <iterator>

namespace ostrel_core::text {

template <class List, class Value>
class IndexIterator {
  public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using reference = Value;
    using pointer = void;

    IndexIterator() = default;
    IndexIterator(const List* list, std::size_t at) : list_(list), at_(at) {}
    Value operator*() const { return (*list_)[at_]; }
    Value operator[](difference_type d) const { return *(*this + d); }
    IndexIterator& operator++() { return ++at_, *this; }
    IndexIterator operator++(int) { return {list_, at_++}; }
    IndexIterator& operator--() { return --at_, *this; }
    IndexIterator operator--(int) { return {list_, at_--}; }
    IndexIterator& operator+=(difference_type d) { return at_ = moved(d), *this; }
    IndexIterator& operator-=(difference_type d) { return at_ = moved(-d), *this; }
    friend IndexIterator operator+(IndexIterator i, difference_type d) { return i += d; }
    friend IndexIterator operator+(difference_type d, IndexIterator i) { return i += d; }
    friend IndexIterator operator-(IndexIterator i, difference_type d) { return i -= d; }
    friend difference_type operator-(const IndexIterator& a, const IndexIterator& b) {
        return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
    }
    friend bool operator==(const IndexIterator& a, const IndexIterator& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const IndexIterator& a, const IndexIterator& b) { return a.at_ <=> b.at_; }

  private:
    std::size_t moved(difference_type d) const {
        return static_cast<std::size_t>(static_cast<difference_type>(at_) + d);
    }
    const List* list_ = nullptr;
    std::size_t at_ = 0;
};

}  // namespace ostrel_core::text
