// Wire lines over pipes: splitting what a pipe gives into lines, reading them from a file descriptor, and
// writing a line whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel_script::proto {

// Bytes in, whole lines out: split at "\n", a "\r" right before it dropped. A line longer than `longest`
// bytes keeps its first `longest`; the rest of it is dropped as it comes, so a line end that never comes
// holds no more than that.
class Lines {
  public:
    explicit Lines(std::size_t longest = std::string::npos) : longest_(longest) {}
    void add(std::string_view bytes);
    // The next whole line, without its end; none until more bytes come.
    std::optional<std::string> next();
    // Once the input has ended and every whole line was taken: the last line, which had no "\n"; none
    // when nothing is left.
    std::optional<std::string> rest();

  private:
    std::string buffer_;
    std::size_t start_ = 0;    // where the next line begins
    std::size_t scanned_ = 0;  // bytes after start_ known to hold no "\n"
    std::size_t longest_;
    bool cut_ = false;  // the line being read was cut: bytes up to its end are dropped
};

// Lines read from a file descriptor, blocking; the descriptor stays the caller's.
class FdLines {
  public:
    explicit FdLines(int fd, std::size_t longest = std::string::npos) : fd_(fd), lines_(longest) {}
    // The next line (a last one without "\n" included); none once the input has ended or a read failed.
    std::optional<std::string> next();
    bool failed() const { return failed_; }

  private:
    int fd_;
    bool ended_ = false;
    bool failed_ = false;
    Lines lines_;
};

// Writes all of `bytes`, going on after interruptions and partial writes; false when the descriptor takes
// no more (the reader is gone).
[[nodiscard]] bool write_all(int fd, std::string_view bytes);

}  // namespace ostrel_script::proto
