// The one failure value of the core: every operation that can fail returns `Result<T>` (`std::expected`
// with this `Error`), whether it touches the disk, reads a text or asks a service. An error carries what
// callers branch on (its kind, the errno value) and the text the user reads.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace ostrel_core::errors {

// What went wrong, as far as callers branch on it.
enum class ErrorKind : std::uint8_t {
    NotFound,
    PermissionDenied,
    AlreadyExists,
    CrossesDevices,
    InvalidInput,
    InvalidData,  // a text that is not what it must be: not valid UTF-8, not JSON, not a setting's form
    Other,
};

// One failure: `code` is the errno value (0 for the core's own failures); `text` is what the user reads.
class Error {
  public:
    // The error of an errno value, with the system's text for it.
    static Error os(int code);
    // The error of an errno value told with a text of the caller's own (a limit the user can raise).
    static Error os(int code, std::string text);
    // A failure of the core with its own (already translated) text.
    static Error own(ErrorKind kind, std::string text);

    ErrorKind kind() const { return kind_; }
    int code() const { return code_; }
    const std::string& text() const { return text_; }

    // An error reads as `text` when its text is exactly that: results compare with the texts users read.
    friend bool operator==(const Error& error, std::string_view text) { return error.text_ == text; }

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

}  // namespace ostrel_core::errors
