// The calls that move things in the vault or take them away: rename, move, trash and merge. Each is
// carried out by the vault's own operation, which rewrites the links to what moved; the open tabs follow
// through the operation's effects.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "ostrel_script/api/writing.hpp"

namespace ostrel_script::api {

// The result of a moving call; none when the call's name is none of theirs.
std::optional<Result<nlohmann::json>> moving(Lent& lent, run::Call& call);

}  // namespace ostrel_script::api
