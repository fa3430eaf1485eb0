// How global functions and methods read their evaluated arguments, and the one place where a function
// that builds a text or a list asks the evaluation whether it may grow that far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/bases/expr/value.hpp"
#include "ostrel_core/errors/error.hpp"

namespace ostrel_core::bases::expr {

class Index;
struct Env;

// The evaluated arguments of a call, in order, held by the caller.
using Args = std::span<const Value>;

// The text of argument `i`: its `display` text; the empty text when there is no such argument.
std::string arg_text(const Index& index, const Args& args, std::size_t i);
// The same text read where it is when argument `i` is a text; any other value's text is made in `scratch`.
std::string_view arg_view(const Index& index, const Args& args, std::size_t i, std::string& scratch);
// The number of argument `i` (`Value::num`); none when there is no such argument or it gives none.
inline std::optional<double> arg_num(const Args& args, std::size_t i) {
    if (i >= args.size()) return std::nullopt;
    // A number, the common argument, is read without the call.
    if (const double* number = args[i].get<double>()) return *number;
    return args[i].num();
}

// What a function is about to do or build: steps of work (comparisons and the like), the size in bytes of a
// text it is about to build, the number of elements of a list it is about to build.
struct Growth {
    std::uint64_t steps = 0;
    std::uint64_t bytes = 0;
    std::uint64_t items = 0;
};

// Charges `growth` to the evaluation before the work is done; the error ends the call. Every function that
// builds texts or lists of a size its input chooses (repeat, replace, split, join, flat, the "+" of lists
// aside) calls this first.
errors::Status charge(Env& env, const Growth& growth);

}  // namespace ostrel_core::bases::expr
