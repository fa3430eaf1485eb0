#include "ostrel_core/bases/expr/call_args.hpp"

#include "ostrel_core/bases/expr/display.hpp"
#include "ostrel_core/bases/expr/env.hpp"

namespace ostrel_core::bases::expr {

std::string arg_text(const Index& index, const Args& args, std::size_t i) {
    return i < args.size() ? display(index, args[i]) : std::string();
}

std::optional<double> arg_num(const Args& args, std::size_t i) {
    return i < args.size() ? args[i].num() : std::nullopt;
}

std::expected<void, std::string> charge(Env& env, const Growth& growth) {
    // BUDGET: the single place where functions and methods charge the evaluation's budget. Until `Env`
    // keeps one, only the size of what one call builds is held, so no call can take the memory of the
    // machine. With the budget: steps, bytes and items go to its step, text and list charges in turn.
    (void)env;
    if (growth.bytes > kMaxBuiltBytes || growth.items > kMaxBuiltItems)
        return std::unexpected(std::string(kTooMuchBuilt));
    return {};
}

}  // namespace ostrel_core::bases::expr
