/*
 * Fills, shares and compares lists that each live in one counted block. Texts are added through
 * `push_back`, which calls `move_to` for a new block when room runs out or another list holds the
 * present one. Copying a list that has texts only raises the holder count, and `release` lowers
 * it, freeing the block at the last holder. A null `block_` is an empty list, so the code checks
 * for it before reading the head.
 */
#include "ostrel_core/text/text_list.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace ostrel_core::text {

namespace {

// Counts and ends are 32-bit, so this bounds both the number of texts and their bytes together.
constexpr std::size_t kMost = std::numeric_limits<std::uint32_t>::max();

}  // namespace

TextList::TextList(std::initializer_list<std::string_view> texts) {
    // Summing the bytes first lets one allocation take all the texts.
    std::size_t bytes = 0;
    for (std::string_view t : texts) bytes += t.size();
    reserve(texts.size(), bytes);
    for (std::string_view t : texts) push_back(t);
}

TextList::TextList(const std::vector<std::string>& texts) {
    std::size_t bytes = 0;
    for (const std::string& t : texts) bytes += t.size();
    reserve(texts.size(), bytes);
    for (const std::string& t : texts) push_back(t);
}

TextList::TextList(const TextList& other) {
    // A list emptied of texts but with reserved room is not shared; the copy starts without a
    // block.
    if (other.empty()) return;
    block_ = other.block_;
    // Relaxed is enough, since `other` keeps its own hold and the count cannot reach zero
    // meanwhile.
    block_->holders.fetch_add(1, std::memory_order_relaxed);
}

TextList& TextList::operator=(const TextList& other) {
    if (block_ != other.block_) *this = TextList(other);
    return *this;
}

TextList& TextList::operator=(TextList&& other) noexcept {
    // The old block passes to `other`, which lets go of it later; moving a list onto itself
    // changes nothing.
    std::swap(block_, other.block_);
    return *this;
}

TextList::~TextList() {
    release();
}

void TextList::release() noexcept {
    // `fetch_sub` gives the count before the drop, so 1 means this was the last holder. The
    // acquire-release order makes the other holders' accesses finish before the block is freed.
    if (block_ && block_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block_->~Head();
        ::operator delete(block_);
    }
    block_ = nullptr;
}

void TextList::move_to(std::size_t ends, std::size_t bytes) {
    const std::size_t count = size();
    const std::size_t held = block_ ? block_->bytes : 0;
    ends = std::min(std::max(ends, count), kMost);
    bytes = std::min(std::max(bytes, held), kMost);
    void* room = ::operator new(sizeof(Head) + ends * sizeof(std::uint32_t) + bytes);
    auto* block = new (room) Head{static_cast<std::uint32_t>(count),
                                  static_cast<std::uint32_t>(ends),
                                  static_cast<std::uint32_t>(held),
                                  static_cast<std::uint32_t>(bytes),
                                  {1}};
    auto* new_ends = reinterpret_cast<std::uint32_t*>(block + 1);
    // Ends are offsets from the first text byte, so they copy unchanged although the bytes now
    // start after a different number of ends. The old block is released only after both copies, as
    // it may be freed there.
    if (block_) {
        std::memcpy(new_ends, ends_of(), count * sizeof(std::uint32_t));
        std::memcpy(reinterpret_cast<char*>(new_ends + ends), bytes_of(), held);
        release();
    }
    block_ = block;
}

void TextList::reserve(size_type count, size_type bytes) {
    const std::size_t want_ends = size() + count;
    const std::size_t want_bytes = (block_ ? block_->bytes : 0) + bytes;
    if (want_ends == 0 && want_bytes == 0) return;
    if (block_ && !shared() && want_ends <= block_->ends_room && want_bytes <= block_->bytes_room) return;
    move_to(want_ends, want_bytes);
}

void TextList::push_back(std::string_view text) {
    const std::size_t held = block_ ? block_->bytes : 0;
    // Subtracting from `kMost` keeps the test from overflowing.
    if (text.size() > kMost - held || size() == kMost) return;
    const std::size_t ends = block_ ? block_->ends_room : 0;
    const std::size_t room = block_ ? block_->bytes_room : 0;
    const bool ends_full = size() == ends;
    const bool bytes_full = text.size() > room - held;
    // Only the room that ran out grows: with 8 of 10 bytes used, a text of 5 gives max(20, 13) =
    // 20. Without a block, size and room are both 0, so `ends_full` makes the first one, with 4
    // ends.
    if (ends_full || bytes_full || shared()) {
        move_to(ends_full ? std::max<std::size_t>(ends * 2, 4) : ends,
                bytes_full ? std::max(room * 2, held + text.size()) : room);
    }
    std::memcpy(bytes_of() + held, text.data(), text.size());
    block_->bytes = static_cast<std::uint32_t>(held + text.size());
    ends_of()[block_->count] = block_->bytes;
    block_->count += 1;
}

void TextList::replace(size_type lo, size_type hi, const TextList& with) {
    // Needs lo <= hi <= size. For "ab", "c", "def" the ends are 2, 3, 6, so replacing [1, 2) drops
    // bytes 2 to 3. The result is built apart, so `with` may be this very list.
    const std::uint32_t from = lo == 0 ? 0 : ends_of()[lo - 1];
    const std::uint32_t to = hi == 0 ? 0 : ends_of()[hi - 1];
    const std::size_t held = block_ ? block_->bytes : 0;
    const std::size_t with_bytes = with.block_ ? with.block_->bytes : 0;
    TextList out;
    out.reserve(size() - (hi - lo) + with.size(), held - (to - from) + with_bytes);
    for (size_type i = 0; i < lo; ++i) out.push_back((*this)[i]);
    for (std::string_view t : with) out.push_back(t);
    for (size_type i = hi; i < size(); ++i) out.push_back((*this)[i]);
    *this = std::move(out);
}

bool operator==(const TextList& a, const TextList& b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    if (n == 0) return true;
    // The ends must match too: "ab", "c" and "a", "bc" have the same bytes but ends 2, 3 and 1, 3.
    return a.block_->bytes == b.block_->bytes &&
           std::memcmp(a.ends_of(), b.ends_of(), n * sizeof(std::uint32_t)) == 0 &&
           std::memcmp(a.bytes_of(), b.bytes_of(), a.block_->bytes) == 0;
}

}  // namespace ostrel_core::text
