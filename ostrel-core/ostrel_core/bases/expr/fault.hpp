// The failure of a formula: the core's one error type (errors/error.hpp) holding the line of English a base
// shows for a formula that does not parse or evaluate.
#pragma once

#include <expected>
#include <string>
#include <utility>

#include "ostrel_core/errors/error.hpp"

namespace ostrel_core::bases::expr {

// A formula fault with the text `text`.
inline std::unexpected<errors::Error> fault(std::string text) {
    return std::unexpected(errors::Error::own(errors::ErrorKind::InvalidData, std::move(text)));
}
// A fault met further in, passed on as it is.
inline std::unexpected<errors::Error> fault(errors::Error error) {
    return std::unexpected(std::move(error));
}

}  // namespace ostrel_core::bases::expr
