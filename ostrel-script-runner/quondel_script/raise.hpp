// The exceptions the app raises in a script by name: a `raise` answer's `kind` is one of the 57 names below
// (module exceptions with their module's name in front), compared byte for byte; any other gives
// RuntimeError.
#pragma once

#include <span>
#include <string_view>

namespace quondel_script {

// The names, in their order.
std::span<const std::string_view> raise_kinds();

// Sets the interpreter's error to the exception of that kind with `msg` as its message (its only argument).
void raise_answer(std::string_view kind, std::string_view msg);

}  // namespace quondel_script
