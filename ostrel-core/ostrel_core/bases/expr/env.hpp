// The environment of one formula evaluation: the row being evaluated, the row `this` stands for, the
// per-item variables, the base's formulas and the depth of formula references. `eval` walks a parsed
// formula (expr.hpp) to a value or one line of English; nothing here touches files, the clock or threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel_core/bases/expr/expr.hpp"
#include "ostrel_core/bases/expr/index.hpp"
#include "ostrel_core/bases/expr/value.hpp"

namespace ostrel_core::bases::expr {

using Evaluated = std::expected<Value, std::string>;

// One formula of a base: its name and its tree, or the text of its parse fault.
using Formula = std::pair<std::string, std::expected<Expr, std::string>>;

struct Env {
    // The row the name `this` stands for, when the caller knows one.
    std::optional<std::size_t> this_row;
    // Per-item variables, the newest last; a name finds the newest entry first.
    std::vector<std::pair<std::string, Value>> locals;
    // Borrowed for the evaluation.
    const Index& index;
    // The base's formulas in the file's order, borrowed.
    std::span<const Formula> formulas;
    // The row being evaluated.
    std::size_t row = 0;
    // How many formula references are being evaluated one inside another.
    std::uint8_t depth = 0;

    // The value of `e`, or the first fault met. `locals` and `depth` are as before when it returns.
    Evaluated eval(const Expr& e);
    // Each argument evaluated in order; the first fault stops the rest.
    std::expected<std::vector<Value>, std::string> argv(const std::vector<Expr>& args);
    // A binary operator over two operands: "&&" and "||" give an operand's value and evaluate the right one
    // only when needed; the others evaluate both, left first.
    Evaluated binop(std::string_view op, const Expr& left, const Expr& right);
    // A binary operator other than "&&" and "||" over two values.
    Evaluated apply(std::string_view op, const Value& a, const Value& b) const;
    bool equal(const Value& a, const Value& b) const;
    std::optional<std::strong_ordering> compare(const Value& a, const Value& b) const;

  private:
    Value name(const std::string& name) const;
};

// The value of the bare name `formula`: an object whose one entry is named U+0001 "formula".
Value formula_marker();
inline constexpr std::string_view kFormulaMarker =
    "\x01"
    "formula";

}  // namespace ostrel_core::bases::expr
