// The error of a failed terminal operation: the system's error number and its text.
#pragma once

#include <string>
#include <system_error>

namespace termkit {

struct Error {
    int code = 0;         // errno, or 0 for an error that is not the system's
    std::string message;  // the system's error text, or our own

    static Error from_errno(int e) { return Error{e, std::generic_category().message(e)}; }
    friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace termkit
