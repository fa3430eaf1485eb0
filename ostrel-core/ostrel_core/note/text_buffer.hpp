// A note's text kept with a gap of free bytes inside it, so that typing at one place moves only the bytes
// between the change and the gap, never the whole rest of the text. Readers get the text whole through
// `str()`, which first closes the gap (one move of the bytes after it); a run of changes reads only
// `head`, the bytes before the gap, and so leaves the gap open between keys.
//
// `str()` may be called from several threads at once on the same buffer (it closes the gap under a lock,
// and each caller sees the text whole); the changing calls, as for a `std::string`, are made by one thread
// while no other reads.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

#include "ostrel_core/note/text_sides.hpp"

namespace ostrel_core::note {

class TextBuffer {
  public:
    TextBuffer() = default;
    explicit TextBuffer(std::string text) : buf_(std::move(text)), size_(buf_.size()) {}
    TextBuffer(const TextBuffer& other) : buf_(other.str()), size_(buf_.size()) {}
    TextBuffer(TextBuffer&& other) noexcept;
    TextBuffer& operator=(const TextBuffer& other);
    TextBuffer& operator=(TextBuffer&& other) noexcept;
    TextBuffer& operator=(std::string text);

    // The whole text, the gap closed first. The reference stays valid until the next change.
    const std::string& str() const;
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The bytes [0, end) in one piece, the gap moved to `end` (at most `size()`), or opened there: it moves
    // only the bytes between the gap and `end`, or once those after `end`.
    std::string_view head(std::size_t end);
    // Replaces the `removed` bytes at `from` with `inserted` (both within the text), moving the gap to
    // just after the replaced bytes when it lies before them; a gap after them stays where it is.
    void replace(std::size_t from, std::size_t removed, std::string_view inserted);
    // The text on both sides of the gap, read where it lies (nothing moves). For the thread that changes
    // the text: a `str()` on another thread may close the gap meanwhile.
    TextPieces pieces() const;
    // Room for `size` bytes of text without growing.
    void reserve(std::size_t size);
    std::size_t capacity() const { return buf_.capacity(); }

  private:
    // Moves the gap to `at` (at most `size()`), with at least `room` free bytes in it.
    void move_gap(std::size_t at, std::size_t room);
    void close() const;

    static constexpr std::size_t kClosed = std::string::npos;

    // The text's bytes before the gap, the gap (`buf_.size() - size_` free bytes at `gap_at_`), then the
    // bytes after it; without a gap (`kClosed`) `buf_` is the text itself. Readers on other threads look
    // only at `gap_at_` until they hold the lock that closing takes.
    mutable std::string buf_;
    std::size_t size_ = 0;
    mutable std::atomic<std::size_t> gap_at_{kClosed};
};

}  // namespace ostrel_core::note
