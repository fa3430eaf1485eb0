// The methods of files (hasTag, hasLink, hasProperty, inFolder, asLink) and the two that links have of
// their own (asFile, linksTo); a link that resolves answers every file method as its row's file.
#pragma once

#include <cstddef>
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

// The method `name` of the file of row `row`; "files have no {name}()" for any other name.
errors::Result<Value> file_method(const Env& env, std::size_t row, MethodName name, const Args& args);

// The method `name` when it is one of a link's own; none for every other name.
std::optional<Value> link_method(const Env& env, const Link& link, MethodName name, const Args& args);

// Whether a tag matches a wanted one: both without their leading "#" and fully lower-cased, the tag equal
// to it or under it («project/alpha» is under «project», «projects» is not).
bool tag_matches(std::string_view tag, std::string_view wanted);
// Whether a folder is `wanted` or lies inside it, both compared fully lower-cased; `wanted` loses its
// leading and trailing "/" first, and the empty folder holds everything.
bool in_folder(std::string_view folder, std::string_view wanted);

}  // namespace ostrel_core::bases::expr
