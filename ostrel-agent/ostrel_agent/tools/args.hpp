// The readers of a tool call's arguments and of the vault paths the model gives. The schemas are the
// model's contract only: every argument is checked again here, and a wrong one gives an error text for the
// model that names the argument or the path. A little more is taken than the schemas promise (a count
// written as a text of digits).
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_agent::tools {

using ostrel_core::paths::Path;

// The member `name` of the arguments, or null when it is absent or null (or the arguments are no object).
const nlohmann::json* member(const nlohmann::json& args, std::string_view name);

// The member's text exactly as given (not trimmed). Errors: "The argument “{}” is missing." (absent or
// null), "The argument “{}” must be a text." (any other type).
std::expected<std::string, std::string> text_arg(const nlohmann::json& args, std::string_view name);

// An optional text member: none when absent or null; the text error of `text_arg` for another type.
std::expected<std::optional<std::string>, std::string> opt_text(const nlohmann::json& args,
                                                                std::string_view name);

// An optional count: none when absent or null; a whole JSON number of 0 or more that fits 64 bits (no
// fraction or exponent, so 5.0 fails); or a text that, trimmed, is an optional "+" and decimal digits
// without overflow. Anything else: "The argument “{}” must be a whole number, 0 or more.".
std::expected<std::optional<std::uint64_t>, std::string> opt_count(const nlohmann::json& args,
                                                                   std::string_view name);

// A vault path as the model wrote it, made vault-relative: trimmed, "\" read as "/", empty and "." parts
// dropped. A part starting with "." (hidden folders and files, "..", ".git") or a path that is not plainly
// inside the vault is refused, with the text as given.
std::expected<Path, std::string> rel_arg(std::string_view text);

// `rel_arg`'s refusal of `text`: "“{}” is no path of the vault: paths are relative to the vault, and folders
// that start with a dot are not read.".
std::string not_a_vault_path(std::string_view text);

// As `rel_arg` for the git tools, which first refuse a text (trimmed) that starts with "/" or "\", whose
// second character is ":", or that holds a control character.
std::expected<Path, std::string> git_rel_arg(std::string_view text);

}  // namespace ostrel_agent::tools
