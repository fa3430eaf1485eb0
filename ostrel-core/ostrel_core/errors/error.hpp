// The one failure value of the core: every operation that can fail returns `Result<T>` (`std::expected`
// with this `Error`), whether it touches the disk, reads a text or asks a service. An error carries what
// callers branch on (its kind, the errno value) and the text the user reads; a failure met in reading a text
// also carries its place there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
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
    Unavailable,  // a service that is not there at all (no password store on this system)
    Changed,      // a place of the vault is no longer what the vault's last scan saw there
    Other,
};

// Where in a text a failure was met, counted from 0: the line and column, and the characters before it.
struct Place {
    std::size_t line = 0;
    std::size_t column = 0;
    std::size_t index = 0;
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
    // A failure of the core met at `place` in the text being read.
    static Error own(ErrorKind kind, std::string text, Place place);

    ErrorKind kind() const { return kind_; }
    int code() const { return code_; }
    const std::string& text() const { return text_; }
    // Where in the text being read it failed; none for a failure that is not about a place in a text.
    const std::optional<Place>& place() const { return place_; }

    // An error reads as `text` when its text is exactly that: results compare with the texts users read.
    friend bool operator==(const Error& error, std::string_view text) { return error.text_ == text; }

  private:
    Error(ErrorKind kind, int code, std::string text) : kind_(kind), code_(code), text_(std::move(text)) {}

    ErrorKind kind_;
    int code_;
    std::string text_;
    std::optional<Place> place_;
};

template <class T>
using Result = std::expected<T, Error>;
// Success without a value.
using Status = std::expected<void, Error>;

// The kind of an errno value.
ErrorKind kind_of(int code);

}  // namespace ostrel_core::errors
