// The filter of a base or of one view, as written in its `filters` key: a formula, or "and", "or", "not"
// over a list of filters. Anything else is kept as an invalid filter for its problem text.
#pragma once

#include <expected>
#include <string>
#include <variant>
#include <vector>

#include "ostrel_core/bases/expr/expr.hpp"
#include "ostrel_core/errors/error.hpp"
#include "ostrel_core/yaml/node.hpp"

namespace ostrel_core::bases {

namespace expr {
struct Env;
}

struct Filter {
    struct Formula {
        std::string text;
        errors::Result<expr::Expr> parsed;  // the tree, or the parse error
    };
    struct And {
        std::vector<Filter> items;
    };
    struct Or {
        std::vector<Filter> items;
    };
    struct Not {
        std::vector<Filter> items;
    };
    struct Invalid {
        yaml::Node value;
    };

    std::variant<Formula, And, Or, Not, Invalid> node;

    // Any scalar is a formula (null reads "null"); a map whose single string key is "and", "or" or "not"
    // with a list is that combination of the list's filters; anything else is invalid.
    static Filter from_yaml(const yaml::Node& value);

    // The problems, depth first: "{text}: {parse error}" for a formula that does not parse, and for an
    // invalid filter "{one-line value}: not a filter (a formula, or one of “and”, “or”, “not” with a list)".
    std::vector<std::string> errors() const;

    // Whether the filter holds for the row of `env` (run.cpp): a formula by the truth of its value, "and"
    // when every item holds (also with none), "or" when one does (also with none), "not" when none does;
    // items after the deciding one are not evaluated. The first failure met is the result: "{text}:
    // {message}" for a formula that fails, the problem texts run together for one that does not parse or
    // an invalid filter.
    errors::Result<bool> holds(expr::Env& env) const;
};

}  // namespace ostrel_core::bases
