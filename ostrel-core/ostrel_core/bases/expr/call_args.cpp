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
    // BUDGET: the single place where functions charge the evaluation's budget. Until `Env` keeps one,
    // only the size of what one call builds is held, so no call can take the memory of the machine.
    (void)env;
    if (growth.bytes > kMaxBuiltBytes)
        return std::unexpected("formula would make a text of more than " + std::to_string(kMaxBuiltBytes) +
                               " bytes");
    if (growth.items > kMaxBuiltItems)
        return std::unexpected("formula would make a list of more than " + std::to_string(kMaxBuiltItems) +
                               " items");
    return {};
}

}  // namespace ostrel_core::bases::expr
