// A list of short texts kept side by side in one block of bytes, with the end of each: the link and embed
// targets of a note, tens of thousands of lists in a large vault, cost their bytes and four more each
// instead of a string object apiece, and a list is one pointer to one allocation (none when empty). It reads
// as a list of `std::string_view` (size, indexing, random-access iteration, comparison); a list of strings
// converts to it.
//
// Copies share the block, which counts its holders itself (no separate count block per list): a change
// to a list whose block another holder shares first moves it into a block of its own, so what the others
// read never changes. The count is atomic, so that copies may be read, copied and dropped on any thread;
// one list object is still changed by one thread at a time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/text/index_iterator.hpp"
#include "ostrel_core/text/shared.hpp"

namespace ostrel_core::text {

class TextList {
  public:
    using value_type = std::string_view;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using const_reference = std::string_view;
    using reference = std::string_view;

    using const_iterator = IndexIterator<TextList, std::string_view>;
    using iterator = const_iterator;

    TextList() = default;
    TextList(std::initializer_list<std::string_view> texts);
    // The same list held as strings.
    TextList(const std::vector<std::string>& texts);  // NOLINT(google-explicit-constructor)
    TextList(const TextList& other);
    TextList(TextList&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    // Copies share the block: no bytes are copied until one of them changes.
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

    // Whether both read the very same block (then they are equal without comparing).
    bool same(const TextList& other) const { return block_ == other.block_; }

    friend bool operator==(const TextList& a, const TextList& b);

  private:
    // The block: this head, then `ends_room` ends, then `bytes_room` bytes.
    struct Head {
        std::uint32_t count;
        std::uint32_t ends_room;
        std::uint32_t bytes;
        std::uint32_t bytes_room;
        // The lists that read this block.
        std::atomic<std::uint32_t> holders;
    };
    bool shared() const { return block_ && block_->holders.load(std::memory_order_acquire) > 1; }
    // Drops this list's hold on its block, freeing it when no other list holds it.
    void release() noexcept;
    const std::uint32_t* ends_of() const { return reinterpret_cast<const std::uint32_t*>(block_ + 1); }
    const char* bytes_of() const { return reinterpret_cast<const char*>(ends_of() + block_->ends_room); }
    std::uint32_t* ends_of() { return reinterpret_cast<std::uint32_t*>(block_ + 1); }
    char* bytes_of() { return reinterpret_cast<char*>(ends_of() + block_->ends_room); }
    // Moves the list into a block with room for `ends` ends and `bytes` bytes (at least what it holds).
    void move_to(std::size_t ends, std::size_t bytes);

    Head* block_ = nullptr;
};

// The lists share their blocks themselves: the shared holder is the list.
template <>
class Shared<TextList> {
  public:
    using value_type = TextList::value_type;
    using size_type = TextList::size_type;
    using const_iterator = TextList::const_iterator;
    using iterator = const_iterator;
    using const_reference = TextList::const_reference;
    using reference = const_reference;

    Shared() = default;
    explicit Shared(TextList list) : list_(std::move(list)) {}
    Shared& operator=(TextList list) {
        list_ = list.empty() ? TextList() : std::move(list);
        return *this;
    }

    const TextList& get() const { return list_; }
    operator const TextList&() const { return list_; }  // NOLINT(google-explicit-constructor)

    const_iterator begin() const { return list_.begin(); }
    const_iterator end() const { return list_.end(); }
    size_type size() const { return list_.size(); }
    bool empty() const { return list_.empty(); }
    const_reference operator[](size_type i) const { return list_[i]; }
    const_reference front() const { return list_.front(); }
    const_reference back() const { return list_.back(); }

    // The list to change; it moves to a block of its own at the first change while another holder
    // shares its block.
    TextList& edit() { return list_; }
    bool same(const Shared& other) const { return list_.same(other.list_); }

    friend bool operator==(const Shared& a, const Shared& b) { return a.same(b) || a.list_ == b.list_; }
    friend bool operator==(const Shared& a, const TextList& b) { return a.list_ == b; }

  private:
    TextList list_;
};

}  // namespace ostrel_core::text
