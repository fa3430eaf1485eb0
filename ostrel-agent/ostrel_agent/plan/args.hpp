// How the planned changes read a tool call's arguments and the vault paths the model gives: each reader
// gives the value or the error text for the model (English, never translated). The arguments are the JSON
// object of the call; a missing member and a null one are alike.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_agent::plan {

using ostrel_core::paths::Path;
using Args = nlohmann::json;
template <class T>
using Answer = std::expected<T, std::string>;

// `before`, “`value`”, `after`: the error texts name an argument or a path so.
std::string quoted(std::string_view before, std::string_view value, std::string_view after);

// The member, or none when it is missing or null (or the arguments are no object).
const Args* member(const Args& args, std::string_view name);

// A text member as given: "The argument “{}” is missing." or "… must be a text.".
Answer<std::string> text_arg(const Args& args, std::string_view name);
// A text member that may be left out (empty then).
Answer<std::string> opt_text(const Args& args, std::string_view name);
// A whole number of 0 or more that fits 64 bits, as a JSON number or a decimal text; none when not given.
Answer<std::optional<std::uint64_t>> opt_count(const Args& args, std::string_view name);

// A vault path from the model's text: trimmed, "\" as "/", empty and "." parts dropped; a part that starts
// with "." or a path that is not inside the vault is refused.
Answer<Path> rel_arg(std::string_view text);
// The same for the git tools, which refuse beforehand an absolute path, one whose second character is ":"
// and any control character.
Answer<Path> git_rel_arg(std::string_view text);

}  // namespace ostrel_agent::plan
