// The methods of texts: trim, lower, upper, title, reverse, slice, split, repeat, replace, contains,
// startsWith, endsWith, containsAll and containsAny. Texts are handled as Unicode scalar values (each
// ill-formed sequence counts as one); comparisons are exact and bytewise.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel_core/bases/expr/call_args.hpp"
#include "ostrel_core/bases/expr/method_name.hpp"
#include "ostrel_core/bases/expr/value.hpp"
#include "ostrel_core/errors/error.hpp"

namespace ostrel_core::bases::expr {

struct Env;

// The most bytes `repeat` makes.
inline constexpr std::uint64_t kMaxRepeatBytes = 100'000;

// Whether texts have the method `name`.
bool is_text_method(Method name);
// The method `name` of the text `s` over its evaluated arguments; "text has no {name}()" when texts have no
// method of that name (callers first try such a text as a date).
errors::Result<Value> text_method(Env& env, std::string_view s, MethodName name, const Args& args);

// Each word (the pieces between single blanks) with its first character fully upper-cased.
std::string title_case(std::string_view s);
// The characters in reverse order.
std::string reverse_chars(std::string_view s);
// Every occurrence of `find`, from the left and without overlap, replaced by `with`; an empty `find`
// matches before every character and at the end.
std::string replace_all(std::string_view s, std::string_view find, std::string_view with);

}  // namespace ostrel_core::bases::expr
