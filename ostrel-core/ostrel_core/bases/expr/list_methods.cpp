/*
 * Computes the methods of a list value. `list_method` receives arguments that are already
 * evaluated and picks the branch by the id of the name; join, flat, sort and unique go to helpers
 * that also take the `Env`, because they charge it for their steps, bytes or items and give up
 * with the fault when a charge is refused. The receiver is read through a const reference, so each
 * method that yields a list builds a new one. Elements that do not count as numbers are passed
 * over by the arithmetic methods rather than reported.
 */
#include "ostrel_core/bases/expr/list_methods.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ostrel_core/bases/expr/display.hpp"
#include "ostrel_core/bases/expr/env.hpp"
#include "ostrel_core/bases/expr/fault.hpp"
#include "ostrel_core/bases/expr/sort_key.hpp"
#include "ostrel_core/bases/slice_range.hpp"

namespace ostrel_core::bases::expr {

namespace {

using Result = errors::Result<Value>;

// The number an element counts as: a number, a boolean as 1 or 0, a text that reads as a number.
std::optional<double> element_number(const Value& v) {
    return v.num();
}

// `best` starts at the far end of the range, so the first ordinary number replaces it: for the
// smallest of 3, null and 1 it goes from the largest double to 3, skips null, then ends at 1. A
// list where nothing counts as a number gives null.
Result list_extreme(const Value::List& list, bool smallest) {
    constexpr double kMax = std::numeric_limits<double>::max();
    double best = smallest ? kMax : -kMax;
    bool found = false;
    for (const Value& v : list) {
        const auto n = element_number(v);
        if (!n) continue;
        found = true;
        if (std::isnan(*n)) continue;
        best = smallest ? std::min(best, *n) : std::max(best, *n);
    }
    return found ? Value(best) : Value();
}

// A saturating product, so a charge never wraps around.
std::uint64_t times(std::uint64_t a, std::uint64_t b) {
    // Dividing first tells whether the product would overflow without computing it. With b = 2 the
    // limit is 2^63 - 1, so a = 2^63 already saturates; b = 0 must be tested before the division.
    return b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b
               ? std::numeric_limits<std::uint64_t>::max()
               : a * b;
}

Result join(Env& env, const Value::List& list, std::string_view sep) {
    // The separators alone are charged before anything is built; the whole text, whose elements' texts are
    // no larger than the values the evaluation already holds, once it is written.
    const std::uint64_t seps = times(list.empty() ? 0 : list.size() - 1, sep.size());
    if (auto ok = charge(env, {.steps = list.size(), .bytes = seps, .items = 0}); !ok)
        return fault(ok.error());
    // Texts, the common elements, are measured first so that the result is made at its size at once.
    std::size_t bytes = static_cast<std::size_t>(seps);
    // Stays true for an empty list, which therefore takes the first path with 0 bytes and gives an
    // empty text.
    bool all_texts = true;
    for (const Value& v : list) {
        if (const auto* text = v.get<std::string>()) {
            bytes += text->size();
        } else {
            // From here on `bytes` is only a lower bound, since this element's text has not been
            // measured.
            all_texts = false;
        }
    }
    std::string out;
    if (all_texts) {
        // Every piece's size is known: they are copied into place one after another.
        out.resize_and_overwrite(bytes, [&](char* p, std::size_t) {
            // The buffer has exactly `bytes` characters and the copies below check no bounds, so
            // this loop must write just what the measuring loop counted. "a", "bc" and "d" with ",
            // " give 4 + 4 = 8. The count returned becomes the length of `out`.
            char* at = p;
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (i > 0) at = std::copy(sep.begin(), sep.end(), at);
                const std::string& text = *list[i].get<std::string>();
                at = std::copy(text.begin(), text.end(), at);
            }
            return static_cast<std::size_t>(at - p);
        });
        if (auto ok = charge(env, {.steps = 0, .bytes = out.size(), .items = 0}); !ok)
            return fault(ok.error());
        return Result(std::in_place, std::move(out));
    }
    // Covers the separators and the texts; `out` may still grow when other elements are displayed
    // into it.
    out.reserve(bytes);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out.append(sep);
        if (const auto* text = list[i].get<std::string>()) {
            out.append(*text);
        } else {
            display_into(out, env.index, list[i]);
        }
    }
    if (auto ok = charge(env, {.steps = 0, .bytes = out.size(), .items = 0}); !ok) return fault(ok.error());
    return Result(std::in_place, std::move(out));
}

// Opens one level only: 1, [2, [3]] becomes 1, 2, [3].
Result flat(Env& env, const Value::List& list) {
    std::uint64_t items = 0;
    // An inner list counts for its size and anything else for one, so `items` is the exact length
    // of the result. It is charged before the memory is reserved, and an empty inner list adds
    // nothing.
    for (const Value& v : list) items += v.kind() == Kind::List ? v.get<Value::List>()->size() : 1;
    if (auto ok = charge(env, {.steps = list.size(), .bytes = 0, .items = items}); !ok)
        return fault(ok.error());
    Value::List out;
    out.reserve(items);
    for (const Value& v : list) {
        if (const auto* inner = v.get<Value::List>()) {
            out.insert(out.end(), inner->begin(), inner->end());
        } else {
            out.push_back(v);
        }
    }
    return Value(std::move(out));
}

Result sort(Env& env, const Value::List& list) {
    if (auto ok = charge(env, {.steps = list.size(), .bytes = 0, .items = list.size()}); !ok)
        return fault(ok.error());
    // `order` holds positions in `list`, not elements; the copies are then made in that order.
    const std::vector<std::size_t> order = sort_order(env.index, list);
    Value::List out;
    out.reserve(list.size());
    for (std::size_t i : order) out.push_back(list[i]);
    return Value(std::move(out));
}

// Keeps the first of equal elements, in their original order. The work grows with the square of
// the distinct elements: four different ones charge 1 + 2 + 3 + 4 = 10 steps.
Result unique(Env& env, const Value::List& list) {
    Value::List kept;
    for (const Value& v : list) {
        // Each element is compared with all kept before it: charged before the comparisons are made.
        if (auto ok = charge(env, {.steps = kept.size() + 1, .bytes = 0, .items = 0}); !ok)
            return fault(ok.error());
        bool seen = false;
        for (const Value& k : kept) {
            if (env.equal(k, v)) {
                seen = true;
                break;
            }
        }
        if (!seen) kept.push_back(v);
    }
    return Value(std::move(kept));
}

bool has_equal(Env& env, const Value::List& list, const Value& v) {
    for (const Value& e : list)
        if (env.equal(e, v)) return true;
    return false;
}

}  // namespace

Result list_method(Env& env, const Value::List& list, MethodName name, const Args& args) {
    if (name.id == Method::Sum || name.id == Method::Mean || name.id == Method::Average) {
        // Negative zero is the start that leaves every addend as it is: -0.0 + -0.0 stays -0.0,
        // while a start of 0.0 would turn it into 0.0.
        double sum = -0.0;
        std::size_t count = 0;
        for (const Value& v : list) {
            if (auto n = element_number(v)) {
                sum += *n;
                ++count;
            }
        }
        if (name.id == Method::Sum) return Value(sum);
        // Divides by the elements that counted, not by the list's size: 2, null and 4 give 6 / 2 =
        // 3. With none there is no mean, hence null.
        return count == 0 ? Value() : Value(sum / static_cast<double>(count));
    }
    if (name.id == Method::Min) return list_extreme(list, true);
    if (name.id == Method::Max) return list_extreme(list, false);
    if (name.id == Method::Join) {
        // Declared out here so that a view into it would stay valid until `join` has returned.
        std::string scratch;
        return join(env, list, arg_view(env.index, args, 0, scratch));
    }
    if (name.id == Method::Flat) return flat(env, list);
    if (name.id == Method::Sort) return sort(env, list);
    if (name.id == Method::Slice) {
        // The iterators below are built from these positions unchecked, so they must satisfy from
        // <= to <= size; `to` itself is left out.
        const auto [from, to] = slice_range(list.size(), arg_num(args, 0), arg_num(args, 1));
        return Value(Value::List(list.begin() + static_cast<std::ptrdiff_t>(from),
                                 list.begin() + static_cast<std::ptrdiff_t>(to)));
    }
    if (name.id == Method::Unique) return unique(env, list);
    if (name.id == Method::Reverse) return Value(Value::List(list.rbegin(), list.rend()));
    if (name.id == Method::Contains) {
        // Without an argument the search is for null. An element matches by equality or by having
        // the same displayed text, and the wanted text is made once, ahead of the loop.
        const Value wanted = args.empty() ? Value() : args[0];
        const std::string text = display(env.index, wanted);
        for (const Value& e : list)
            if (env.equal(e, wanted) || display(env.index, e) == text) return Value(true);
        return Value(false);
    }
    if (name.id == Method::ContainsAll || name.id == Method::ContainsAny) {
        const bool all = name.id == Method::ContainsAll;
        // The first argument that settles the answer ends the loop: a missing one makes
        // containsAll false, a present one makes containsAny true. With no arguments containsAll
        // is true and containsAny false.
        for (const Value& a : args)
            if (has_equal(env, list, a) != all) return Value(!all);
        return Value(all);
    }
    return fault("lists have no " + std::string(name.text) + "()");
}

}  // namespace ostrel_core::bases::expr
