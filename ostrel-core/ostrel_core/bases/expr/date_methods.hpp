// The methods of dates: year, month, day, date, time, format and relative.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "ostrel_core/bases/expr/call_args.hpp"
#include "ostrel_core/bases/expr/method_name.hpp"
#include "ostrel_core/bases/expr/value.hpp"
#include "ostrel_core/errors/error.hpp"

namespace ostrel_core::bases::expr {

class Index;

// The method `name` of `date` over its evaluated arguments; "dates have no {name}()" for any other name.
errors::Result<Value> date_method(const Index& index, const Date& date, MethodName name, const Args& args);

}  // namespace ostrel_core::bases::expr
