// Short makers of property values for test tables: S("x") a scalar, L({...}) a list, N({...}) nested lines,
// E(...) an entry with its line range.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/props/prop.hpp"

namespace test_props {

inline ostrel_core::props::Val S(std::string text, bool quoted = false) {
    return ostrel_core::props::Scalar{std::move(text), quoted};
}
inline ostrel_core::props::Val L(std::vector<ostrel_core::props::Item> items) {
    return ostrel_core::props::List{std::move(items)};
}
inline ostrel_core::props::Val N(std::vector<std::string> lines) {
    return ostrel_core::props::Nested{std::move(lines)};
}
inline ostrel_core::props::Entry E(std::string key, ostrel_core::props::Val val, std::size_t start,
                                   std::size_t end) {
    return ostrel_core::props::Entry{ostrel_core::props::Prop{std::move(key), std::move(val)}, start, end};
}

}  // namespace test_props
