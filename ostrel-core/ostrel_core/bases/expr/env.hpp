// The environment of one formula evaluation: the row being evaluated, the row `this` stands for, the
// per-item variables, the base's formulas and the depth of formula references. `eval` walks a parsed
// formula (expr.hpp) to a value or one line of English; nothing here touches files, the clock or threads.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel_core/bases/expr/budget.hpp"
#include "ostrel_core/bases/expr/expr.hpp"
#include "ostrel_core/bases/expr/index.hpp"
#include "ostrel_core/bases/expr/value.hpp"
#include "ostrel_core/errors/error.hpp"

namespace ostrel_core::bases::expr {

using Evaluated = errors::Result<Value>;

// One formula of a base: its name and its tree, or its parse fault.
using Formula = std::pair<std::string, errors::Result<Expr>>;

// What the expression of a `map`, `filter` or `reduce` call sees while it runs for one element: the names
// "value", "index" and "acc" bound to values the call keeps in place meanwhile, read where they are rather
// than copied in. The innermost call's names hide those of the calls around it and every local.
struct PerItem {
    const Value* value = nullptr;
    const Value* index = nullptr;
    const Value* acc = nullptr;
};

struct Env {
    // The row the name `this` stands for, when the caller knows one.
    std::optional<std::size_t> this_row;
    // Variables the caller gives (a summary's "values"), the newest last; a name finds the newest entry
    // first.
    std::vector<std::pair<std::string, Value>> locals;
    // Borrowed for the evaluation.
    const Index& index;
    // The base's formulas in the file's order, borrowed.
    std::span<const Formula> formulas;
    // The row being evaluated.
    std::size_t row = 0;
    // How many formula references are being evaluated one inside another.
    std::uint8_t depth = 0;
    // How many `eval` calls are under way one inside another. Formula references stack trees on each
    // other, so this is capped on its own (`kMaxEvalNesting`) to keep the thread's stack safe.
    std::uint16_t nesting = 0;
    // The work this evaluation may still do (budget.hpp): every node evaluated takes a step, every value
    // made or copied is charged by its size. Started again at each outermost `eval`; give it a `RunBudget`
    // to bound a whole view run as well. Functions and methods charge their own work here.
    Budget budget{};
    // The element of the innermost `map`, `filter` or `reduce` under way, when one is; as before when
    // `eval` returns.
    const PerItem* item = nullptr;

    // The value of `e`, or the first fault met. `locals` and `depth` are as before when it returns.
    Evaluated eval(const Expr& e);
    // Each argument evaluated in order; the first fault stops the rest.
    errors::Result<std::vector<Value>> argv(const std::vector<Expr>& args);
    // A binary operator over two operands: "&&" and "||" give an operand's value and evaluate the right one
    // only when needed; the others evaluate both, left first.
    Evaluated binop(BinaryOp op, const Expr& left, const Expr& right);
    // An operand of a binary operator: a name or a literal read where its value is, anything else
    // evaluated into `held` (which holds a value on entry). On a fault, none, and the fault is in `held`.
    const Value* operand(const Expr& e, Evaluated& held);
    // A binary operator other than "&&" and "||" over two values.
    Evaluated apply(BinaryOp op, const Value& a, const Value& b);
    bool equal(const Value& a, const Value& b) const;
    // A member of a value: a file field of a link's or a file's row, an object's entry, a formula reference
    // through the formula marker, the length of a text or a list, a part of a date; null otherwise.
    Evaluated member(const Value& v, const std::string& name);
    // A field of a row ("name", "path", "tags", "backlinks", ...); null for an unknown field.
    Value file_field(std::size_t row, std::string_view field) const;
    // The value of the base's formula of that name: null when there is none, its parse fault when it does
    // not parse, "formula refers to itself" when 21 references are already under way.
    Evaluated formula(const std::string& name);
    // The row a text or a link names, or a file's row.
    std::optional<std::size_t> file_of(const Value& v) const;
    // "map", "filter" or "reduce" over `list`: the first argument evaluated per element with "value",
    // "index" and "acc" bound (`item`), and unbound again on every path.
    Evaluated per_item(const Value::List& list, std::string_view method, const std::vector<Expr>& args);
    // What `eval` gives for the call `value.<callee>(args)` inside `per_item`, `element` being the value
    // "value" is bound to.
    Evaluated element_method(const Value& element, const node::Member& callee, const std::vector<Expr>& args);
    // A call of the global function `name` (globals.cpp): every argument evaluated first, in order, then
    // the name looked up ("unknown function {}()"); if() alone evaluates only what it needs.
    Evaluated global(const std::string& name, const std::vector<Expr>& args);
    // A call of the method `name` on `receiver` (methods.cpp): map, filter and reduce of lists through
    // `per_item`; otherwise every argument evaluated, then the methods of every kind, then the kind's own.
    Evaluated method(const Value& receiver, MethodName name, const std::vector<Expr>& args);
    // The row's text that `field` reads when it is a text field of the row's own file (`file.name`,
    // `file.path`, ...); none otherwise.
    const std::string* file_text(const node::Member& field) const;
    // What a call of the method `name` on `file_text(field)` gives, the text read where the row keeps it
    // instead of being copied into a value first.
    Evaluated text_field_method(const std::string& text, MethodName name, const std::vector<Expr>& args);
    // `method` once the arguments `args` are evaluated into `values`.
    Evaluated run_method(const Value& receiver, MethodName name, const std::vector<Expr>& args,
                         std::span<const Value> values);
    std::optional<std::strong_ordering> compare(const Value& a, const Value& b) const;

    // `v` when the budget admits it (`Budget::admit`), else the budget's error.
    Evaluated admitted(Value v);
    // A copy of `v` once the budget admits it, else the budget's error.
    Evaluated copied(const Value& v);
    // The value a name stands for: a property of the row or a per-item name where it is, anything else
    // made in `made` (a local is copied there, after the budget admits it).
    errors::Result<const Value*> named(const node::Name& name, Value& made);
};

// The value of the bare name `formula`: an object whose one entry is named U+0001 "formula".
Value formula_marker();
// The deepest `eval` recursion: well above any tree a base holds (`kMaxDepth`) and a few references deep,
// well below what the stack takes. Past it evaluation fails with "formula is nested too deeply".
inline constexpr std::uint16_t kMaxEvalNesting = 1024;

// The name of the formula marker's one entry.
inline constexpr std::string_view kFormulaMarker =
    "\x01"
    "formula";

}  // namespace ostrel_core::bases::expr
