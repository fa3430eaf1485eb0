// The methods of lists other than map, filter and reduce: sum, min, max, mean, average, join, flat, sort,
// slice, unique, reverse, contains, containsAll and containsAny.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "ostrel_core/bases/expr/call_args.hpp"
#include "ostrel_core/bases/expr/method_name.hpp"
#include "ostrel_core/bases/expr/value.hpp"
#include "ostrel_core/errors/error.hpp"

namespace ostrel_core::bases::expr {

struct Env;

// The method `name` of `list` over its evaluated arguments; "lists have no {name}()" for any other name.
errors::Result<Value> list_method(Env& env, const Value::List& list, MethodName name, const Args& args);

}  // namespace ostrel_core::bases::expr
