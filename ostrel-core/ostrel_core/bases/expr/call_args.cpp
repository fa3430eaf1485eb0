#include "ostrel_core/bases/expr/call_args.hpp"

#include <algorithm>
#include <limits>

#include "ostrel_core/bases/expr/display.hpp"
#include "ostrel_core/bases/expr/env.hpp"

namespace ostrel_core::bases::expr {

std::string arg_text(const Index& index, const Args& args, std::size_t i) {
    return i < args.size() ? display(index, args[i]) : std::string();
}

std::string_view arg_view(const Index& index, const Args& args, std::size_t i, std::string& scratch) {
    if (i >= args.size()) return {};
    if (const auto* text = args[i].get<std::string>()) return *text;
    display_into(scratch, index, args[i]);
    return scratch;
}

errors::Status charge(Env& env, const Growth& growth) {
    // The single place where functions and methods charge the evaluation's budget: steps, then the text
    // and the list about to be built, each refused past its limit.
    if (growth.steps > 0)
        if (auto paid = env.budget.charge(growth.steps); !paid) return paid;
    if (growth.bytes > 0)
        if (auto paid = env.budget.charge_text(static_cast<std::size_t>(
                std::min<std::uint64_t>(growth.bytes, std::numeric_limits<std::size_t>::max())));
            !paid)
            return paid;
    if (growth.items > 0)
        if (auto paid = env.budget.charge_list(static_cast<std::size_t>(
                std::min<std::uint64_t>(growth.items, std::numeric_limits<std::size_t>::max())));
            !paid)
            return paid;
    return {};
}

}  // namespace ostrel_core::bases::expr
