/*
 * Turns a byte stream into lines and writes bytes out whole. FdLines::next first hands out what
 * Lines already has buffered and reads the descriptor only when no whole line is there; once input
 * ends, it gives the unfinished remainder. Lines takes a line by advancing an offset into one
 * buffer, which add() compacts later.
 */
#include "ostrel_script/proto/lines.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ostrel_script::proto {

void Lines::add(std::string_view bytes) {
    // What was handed out is dropped once it is most of the buffer, so that a long run of short lines
    // moves each byte about once.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        buffer_.erase(0, start_);
        // scanned_ counts from start_, so it stays right after the erase.
        start_ = 0;
    }
    if (cut_) {
        const std::size_t nl = bytes.find('\n');
        if (nl == std::string_view::npos) return;
        // The "\n" itself is kept, so that next() finds where the cut line ends.
        bytes.remove_prefix(nl);
        cut_ = false;
    }
    buffer_.append(bytes);
}

std::optional<std::string> Lines::next() {
    const char* from = buffer_.data() + start_ + scanned_;
    const std::size_t left = buffer_.size() - start_ - scanned_;
    const void* nl = std::memchr(from, '\n', left);
    if (nl == nullptr) {
        scanned_ += left;
        if (scanned_ > longest_) {
            // With longest_ 4, "abcdef" shrinks to "abcd"; if "gh\nxy" follows, add() appends only
            // "\nxy" and next() returns "abcd".
            buffer_.resize(start_ + longest_);
            scanned_ = longest_;
            cut_ = true;
        }
        return std::nullopt;
    }
    const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(nl) - buffer_.data());
    std::size_t stop = end;
    if (stop > start_ && buffer_[stop - 1] == '\r') --stop;
    // A long line whose "\n" is already buffered skips the cut above, so its length is limited
    // here.
    if (stop - start_ > longest_) stop = start_ + longest_;
    std::string line = buffer_.substr(start_, stop - start_);
    start_ = end + 1;
    scanned_ = 0;
    return line;
}

std::optional<std::string> Lines::rest() {
    if (start_ == buffer_.size()) return std::nullopt;
    std::string line = buffer_.substr(start_, longest_);
    start_ = buffer_.size();
    scanned_ = 0;
    return line;
}

std::optional<std::string> FdLines::next() {
    for (;;) {
        if (failed_) return std::nullopt;  // a line cut off by a failed read is no line
        if (auto line = lines_.next()) return line;
        if (ended_) return lines_.rest();
        char chunk[65536];
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            lines_.add(std::string_view(chunk, static_cast<std::size_t>(n)));
        } else if (n == 0) {
            ended_ = true;
        } else if (errno != EINTR) {
            failed_ = true;
            ended_ = true;
        }
    }
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            // The signal came before any byte was written, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace ostrel_script::proto
