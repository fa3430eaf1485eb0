// A family of calls served by name: each call's arguments matched against its function's parameters in the
// module table, then handed to the call's own function.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string_view>

#include "ostrel_script/api/writing.hpp"

namespace ostrel_script::api {

struct NamedCall {
    std::string_view name;
    Result<nlohmann::json> (*serve)(Lent&, const Args&);
};

// The outcome of the call of that name in `calls` (its argument errors first); none when none has it.
std::optional<Result<nlohmann::json>> serve_named(std::span<const NamedCall> calls, Lent& lent,
                                                  run::Call& call);

}  // namespace ostrel_script::api
