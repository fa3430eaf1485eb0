/*
 * Picks the call's entry by name, matches its arguments and runs it, keeping "not one of ours"
 * (none) apart from a failed call.
 */
#include "ostrel_script/api/named_calls.hpp"

#include <algorithm>

namespace ostrel_script::api {

std::optional<Result<nlohmann::json>> serve_named(std::span<const NamedCall> calls, Lent& lent,
                                                  run::Call& call) {
    const auto at =
        std::find_if(calls.begin(), calls.end(), [&](const NamedCall& c) { return c.name == call.name; });
    if (at == calls.end()) return std::nullopt;
    // Dereferenced untested: each name in a table must have parameters there.
    auto args = Args::make(call, *vault_module::params_of(call.name));
    if (!args) return Result<nlohmann::json>(std::unexpected(args.error()));
    return at->serve(lent, *args);
}

}  // namespace ostrel_script::api
