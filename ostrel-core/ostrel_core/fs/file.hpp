// An owned open file descriptor of the file-system layer; closed through the layer's call table.
#pragma once

#include "ostrel_core/fs/error.hpp"

namespace ostrel_core::fs {

// One open file; moves, never copies; closes on destruction (errors of that close are lost: call
// `close()` where they matter, as after writing).
class File {
  public:
    File() = default;
    explicit File(int fd) : fd_(fd) {}
    File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    int fd() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }
    // Closes now and reports the close's error (after writing it can be the first sign of a lost write).
    Status close();

  private:
    int fd_ = -1;
};

}  // namespace ostrel_core::fs
