/*
 * Builds the error values of the core, either from an errno value, sorted into a kind that callers
 * branch on, or from a failure of the core itself, which gets code 0.
 */
#include "ostrel_core/errors/error.hpp"

#include <cerrno>
#include <cstring>

namespace ostrel_core::errors {

ErrorKind kind_of(int code) {
    switch (code) {
        case ENOENT:
            return ErrorKind::NotFound;
        case EACCES:
        case EPERM:
            return ErrorKind::PermissionDenied;
        case EEXIST:
            return ErrorKind::AlreadyExists;
        case EXDEV:
            return ErrorKind::CrossesDevices;
        case EINVAL:
            return ErrorKind::InvalidInput;
        default:
            // Codes that end here can still be told apart by the errno value kept in the error.
            return ErrorKind::Other;
    }
}

Error Error::os(int code) {
    char buf[256];
    // GNU strerror_r: returns a pointer to the text, which need not be `buf`.
    const char* text = ::strerror_r(code, buf, sizeof buf);
    // The text is copied into the error's own string before `buf` goes out of scope.
    return Error(kind_of(code), code, text);
}

Error Error::os(int code, std::string text) {
    return Error(kind_of(code), code, std::move(text));
}

Error Error::own(ErrorKind kind, std::string text) {
    return Error(kind, 0, std::move(text));
}

Error Error::own(ErrorKind kind, std::string text, Place place) {
    Error error(kind, 0, std::move(text));
    error.place_ = place;
    return error;
}

}  // namespace ostrel_core::errors
