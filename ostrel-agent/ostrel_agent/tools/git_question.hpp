// The questions of git's four reading tools (`git_status`, `git_diff`, `git_log`, `git_show`), read from a
// call's arguments. The chat turn hands a question to the git service and answers the model with the text
// that comes back.
#pragma once

#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel_core/git/report.hpp"

namespace ostrel_agent::tools {

// The question the call asks, or an error text for the model. `last` is what the model was told of the last
// git operation's outcome (for `git_status`). Any other name than the four: "There is no tool “{}”. …".
std::expected<ostrel_core::git::Query, std::string> git_question(std::string_view name,
                                                                 const nlohmann::json& args,
                                                                 std::optional<std::string> last);

}  // namespace ostrel_agent::tools
