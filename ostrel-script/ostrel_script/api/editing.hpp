// The calls that make or change notes and files, and the two that act on the workspace: create, write,
// append, insert, set_property, toggle_task, insert_template, daily, unique_note, open and bookmark. Each
// runs its checks in its own order (the first failing one decides, before anything changes) and does its
// work through the vault or the core.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "ostrel_script/api/writing.hpp"

namespace ostrel_script::api {

// The result of an editing call; none when the call's name is none of theirs.
std::optional<Result<nlohmann::json>> editing(Lent& lent, run::Call& call);

}  // namespace ostrel_script::api
