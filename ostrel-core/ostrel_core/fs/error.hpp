// Errors of the file-system layer: an operating-system error number with its kind, or one of the layer's
// own failures with its own text. Every fs operation returns `Result<T>`.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace ostrel_core::fs {

// What went wrong, as far as callers branch on it.
enum class ErrorKind : std::uint8_t {
    NotFound,
    PermissionDenied,
    AlreadyExists,
    CrossesDevices,
    InvalidInput,
    InvalidData,  // a file that is not valid UTF-8 text
    Other,
};

// One failure: `code` is the errno value (0 for the layer's own failures); `text` is what the user reads.
class Error {
  public:
    // The error of an errno value, with the system's text for it.
    static Error os(int code);
    // A failure of this layer with its own (already translated) text.
    static Error own(ErrorKind kind, std::string text);

    ErrorKind kind() const { return kind_; }
    int code() const { return code_; }
    const std::string& text() const { return text_; }

  private:
    Error(ErrorKind kind, int code, std::string text) : kind_(kind), code_(code), text_(std::move(text)) {}

    ErrorKind kind_;
    int code_;
    std::string text_;
};

template <class T>
using Result = std::expected<T, Error>;
// Success without a value.
using Status = std::expected<void, Error>;

// The kind of an errno value.
ErrorKind kind_of(int code);

}  // namespace ostrel_core::fs
