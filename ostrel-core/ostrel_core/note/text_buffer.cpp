/*
 * Holds editable text in one string with a movable gap of spare bytes, so that edits near each
 * other shift few bytes. While `gap_at_` is not `kClosed`, the string is the text before the gap,
 * then `buf_.size() - size_` spare bytes, then the rest; when closed, `buf_.size()` equals
 * `size_`. `replace` and `head` open or move the gap through `move_gap`, and `str` closes it to
 * give one plain string. `pieces` instead leaves the gap alone and gives the two stretches around
 * it, which `TextPieces` searches and cuts as one text with offsets that ignore the gap.
 */
#include "ostrel_core/note/text_buffer.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <mutex>
#include <utility>

namespace ostrel_core::note {

namespace {

// Closing is rare (once after a run of typing) and quick beside what the readers then do with the text:
// one lock for every buffer costs no room in each.
std::mutex& closing_lock() {
    static std::mutex lock;
    return lock;
}

// The free bytes a gap gets when it opens or fills: a long stretch of typing before the bytes after it
// move again.
constexpr std::size_t kGapRoom = 64 * 1024;

}  // namespace

TextBuffer::TextBuffer(TextBuffer&& other) noexcept
    : buf_(std::move(other.buf_)),
      size_(std::exchange(other.size_, 0)),
      gap_at_(other.gap_at_.exchange(kClosed, std::memory_order_relaxed)) {
    // A moved-from string has unspecified contents, so it is emptied to agree with the size of 0
    // and the closed gap left in `other`.
    other.buf_.clear();
}

TextBuffer& TextBuffer::operator=(const TextBuffer& other) {
    // `other.str()` closes the gap in the source, so only text is copied and never the spare
    // bytes.
    if (this != &other) *this = std::string(other.str());
    return *this;
}

TextBuffer& TextBuffer::operator=(TextBuffer&& other) noexcept {
    if (this != &other) {
        buf_ = std::move(other.buf_);
        other.buf_.clear();
        size_ = std::exchange(other.size_, 0);
        gap_at_.store(other.gap_at_.exchange(kClosed, std::memory_order_relaxed), std::memory_order_relaxed);
    }
    return *this;
}

TextBuffer& TextBuffer::operator=(std::string text) {
    buf_ = std::move(text);
    size_ = buf_.size();
    gap_at_.store(kClosed, std::memory_order_relaxed);
    return *this;
}

// Changes the buffer although const. The acquire load pairs with the release store in `close`, so
// a caller that sees `kClosed` also sees the joined bytes; the second check under the lock keeps
// two callers from closing twice. A later edit shows through the returned reference.
const std::string& TextBuffer::str() const {
    if (gap_at_.load(std::memory_order_acquire) != kClosed) {
        std::lock_guard lock(closing_lock());
        if (gap_at_.load(std::memory_order_relaxed) != kClosed) close();
    }
    return buf_;
}

void TextBuffer::close() const {
    const std::size_t at = gap_at_.load(std::memory_order_relaxed);
    const std::size_t len = buf_.size() - size_;
    std::memmove(buf_.data() + at, buf_.data() + at + len, size_ - at);
    buf_.resize(size_);
    // Stored last: a `str` call that skips the lock must not see `kClosed` before the bytes are in
    // place.
    gap_at_.store(kClosed, std::memory_order_release);
}

// Puts the gap at text offset `at` with at least `room` spare bytes. Resizing may reallocate, so
// earlier views into the buffer do not survive it.
void TextBuffer::move_gap(std::size_t at, std::size_t room) {
    assert(at <= size_);
    std::size_t gap = gap_at_.load(std::memory_order_relaxed);
    if (gap == kClosed) {
        // Opening: the bytes after `at` go to the end, behind the room.
        const std::size_t len = std::max(room, kGapRoom);
        buf_.resize(size_ + len);
        std::memmove(buf_.data() + at + len, buf_.data() + at, size_ - at);
        gap_at_.store(at, std::memory_order_relaxed);
        return;
    }
    std::size_t len = buf_.size() - size_;
    if (len < room) {
        // Growing: the bytes after the gap move to the new end.
        const std::size_t grown = std::max(room, kGapRoom);
        const std::size_t after = size_ - gap;
        buf_.resize(size_ + grown);
        std::memmove(buf_.data() + gap + grown, buf_.data() + gap + len, after);
        len = grown;
    }
    char* data = buf_.data();
    if (at < gap) {
        // The gap keeps its length: only the bytes between its old and new place cross to its
        // other side.
        std::memmove(data + at + len, data + at, gap - at);
    } else if (at > gap) {
        std::memmove(data + gap, data + gap + len, at - gap);
    }
    gap_at_.store(at, std::memory_order_relaxed);
}

std::string_view TextBuffer::head(std::size_t end) {
    end = std::min(end, size_);
    const std::size_t gap = gap_at_.load(std::memory_order_relaxed);
    // A closed buffer is already contiguous up to `size_`, so asking for the whole text opens no
    // gap.
    if (gap != end && !(gap == kClosed && end == size_)) move_gap(end, 0);
    return std::string_view(buf_.data(), end);
}

// With an open gap, `inserted` must not view this buffer, whose bytes may move before they are
// copied.
void TextBuffer::replace(std::size_t from, std::size_t removed, std::string_view inserted) {
    assert(from + removed <= size_);
    std::size_t gap = gap_at_.load(std::memory_order_relaxed);
    if (gap == kClosed) {
        // Without a gap this is a string's replace (a change at the end moves nothing).
        buf_.replace(from, removed, inserted);
        size_ = buf_.size();
        return;
    }
    const std::size_t end = from + removed;
    const std::size_t len = buf_.size() - size_;
    // The gap must start at or after `end` and be able to take the growth.
    if (gap < end || (inserted.size() > removed && len < inserted.size() - removed)) {
        move_gap(std::max(gap, end), inserted.size() > removed ? inserted.size() - removed : 0);
        gap = gap_at_.load(std::memory_order_relaxed);
    }
    // The bytes between the replaced ones and the gap shift by the change of size, into or out of the gap.
    char* data = buf_.data();
    // Must precede the copy, which could overwrite these bytes. With the gap at 8, replacing 3
    // bytes at 2 by 5 moves bytes 5 to 7 up to 7, and the gap then starts at 10.
    std::memmove(data + from + inserted.size(), data + end, gap - end);
    std::memcpy(data + from, inserted.data(), inserted.size());
    const std::size_t new_gap = gap - removed + inserted.size();
    size_ = size_ - removed + inserted.size();
    gap_at_.store(new_gap, std::memory_order_relaxed);
}

TextPieces TextBuffer::pieces() const {
    const std::size_t gap = gap_at_.load(std::memory_order_relaxed);
    if (gap == kClosed) return TextPieces(std::string_view(buf_));
    const std::size_t len = buf_.size() - size_;
    return TextPieces(std::string_view(buf_.data(), gap),
                      std::string_view(buf_.data() + gap + len, size_ - gap));
}

void TextBuffer::reserve(std::size_t size) {
    // The gap's bytes are added so that `size` counts text alone.
    buf_.reserve(size + (buf_.size() - size_));
}

std::size_t TextPieces::find(char c, std::size_t from) const {
    if (from < before.size()) {
        if (const std::size_t at = before.find(c, from); at != std::string_view::npos) return at;
        from = before.size();
    }
    const std::size_t at = after.find(c, from - before.size());
    return at == std::string_view::npos ? at : before.size() + at;
}

std::size_t TextPieces::rfind(char c, std::size_t from) const {
    // Keeps `size() - 1` from wrapping round.
    if (size() == 0) return std::string_view::npos;
    from = std::min(from, size() - 1);
    if (from >= before.size()) {
        const std::size_t at = after.rfind(c, from - before.size());
        if (at != std::string_view::npos) return before.size() + at;
        if (before.empty()) return std::string_view::npos;
        from = before.size() - 1;
    }
    return before.rfind(c, from);
}

// `joined` is written only when the range spans both pieces: with "abc" and "def", 3 bytes from 2
// give "c" plus "de". The view may point into it, so it must outlive the result.
std::string_view TextPieces::substr(std::size_t from, std::size_t count, std::string& joined) const {
    from = std::min(from, size());
    count = std::min(count, size() - from);
    if (from + count <= before.size()) return before.substr(from, count);
    if (from >= before.size()) return after.substr(from - before.size(), count);
    joined.assign(before.substr(from));
    joined.append(after.substr(0, from + count - before.size()));
    return joined;
}

bool TextPieces::holds(std::size_t from, std::size_t count, std::string_view with) const {
    if (from > size()) return false;
    // A count past the end is cut first: at 4 of 6 bytes, a count of 5 becomes 2 and can match a
    // two-byte `with`.
    count = std::min(count, size() - from);
    if (count != with.size()) return false;
    std::string joined;
    return substr(from, count, joined) == with;
}

}  // namespace ostrel_core::note
