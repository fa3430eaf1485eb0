// A list of short texts kept side by side in one block of bytes, with the end of each: the link and embed
// targets of a note, tens of thousands of lists in a large vault, cost their bytes and four more each
// instead of a string object apiece, and a list is one pointer to one allocation (none when empty). It reads
// as a list of `std::string_view` (size, indexing, random-access iteration, comparison); a list of strings
// converts to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_core::note {

class TextList {
  public:
    using value_type = std::string_view;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using const_reference = std::string_view;
    using reference = std::string_view;

    class const_iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using reference = std::string_view;
        using pointer = void;

        const_iterator() = default;
        const_iterator(const TextList* list, size_type at) : list_(list), at_(at) {}
        std::string_view operator*() const { return (*list_)[at_]; }
        std::string_view operator[](difference_type d) const { return *(*this + d); }
        const_iterator& operator++() { return ++at_, *this; }
        const_iterator operator++(int) { return {list_, at_++}; }
        const_iterator& operator--() { return --at_, *this; }
        const_iterator operator--(int) { return {list_, at_--}; }
        const_iterator& operator+=(difference_type d) { return at_ = moved(d), *this; }
        const_iterator& operator-=(difference_type d) { return at_ = moved(-d), *this; }
        friend const_iterator operator+(const_iterator i, difference_type d) { return i += d; }
        friend const_iterator operator+(difference_type d, const_iterator i) { return i += d; }
        friend const_iterator operator-(const_iterator i, difference_type d) { return i -= d; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.at_ <=> b.at_; }

      private:
        size_type moved(difference_type d) const {
            return static_cast<size_type>(static_cast<difference_type>(at_) + d);
        }
        const TextList* list_ = nullptr;
        size_type at_ = 0;
    };
    using iterator = const_iterator;

    TextList() = default;
    TextList(std::initializer_list<std::string_view> texts);
    // The same list held as strings.
    TextList(const std::vector<std::string>& texts);  // NOLINT(google-explicit-constructor)
    TextList(const TextList& other);
    TextList(TextList&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    TextList& operator=(const TextList& other);
    TextList& operator=(TextList&& other) noexcept;
    ~TextList();

    size_type size() const { return block_ ? block_->count : 0; }
    bool empty() const { return size() == 0; }
    std::string_view operator[](size_type i) const {
        const std::uint32_t* ends = ends_of();
        const std::uint32_t from = i == 0 ? 0 : ends[i - 1];
        return {bytes_of() + from, ends[i] - from};
    }
    std::string_view front() const { return (*this)[0]; }
    std::string_view back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // Room for `count` more texts of `bytes` bytes together, so that filling a list of known size leaves
    // no spare room behind.
    void reserve(size_type count, size_type bytes);
    // Adds `text` at the end. A list holds at most 4 GiB of text (its ends are 32-bit): a text that would
    // pass that is left out.
    void push_back(std::string_view text);
    // Replaces the entries [lo, hi) with those of `with`.
    void replace(size_type lo, size_type hi, const TextList& with);

    friend bool operator==(const TextList& a, const TextList& b);

  private:
    // The block: this head, then `ends_room` ends, then `bytes_room` bytes.
    struct Head {
        std::uint32_t count;
        std::uint32_t ends_room;
        std::uint32_t bytes;
        std::uint32_t bytes_room;
    };
    const std::uint32_t* ends_of() const { return reinterpret_cast<const std::uint32_t*>(block_ + 1); }
    const char* bytes_of() const { return reinterpret_cast<const char*>(ends_of() + block_->ends_room); }
    std::uint32_t* ends_of() { return reinterpret_cast<std::uint32_t*>(block_ + 1); }
    char* bytes_of() { return reinterpret_cast<char*>(ends_of() + block_->ends_room); }
    // Moves the list into a block with room for `ends` ends and `bytes` bytes (at least what it holds).
    void move_to(std::size_t ends, std::size_t bytes);

    Head* block_ = nullptr;
};

}  // namespace ostrel_core::note
