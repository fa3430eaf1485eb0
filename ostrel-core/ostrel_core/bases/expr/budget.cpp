/*
 * Limits the work of evaluating formulas by converting the size of values into steps. A value past
 * a hard limit marks the budget as spent at once; other sizes are divided down and passed to
 * `charge`. The refusals made here all return the same fault, from `too_much_work`.
 */
#include "ostrel_core/bases/expr/budget.hpp"

#include <algorithm>

#include "ostrel_core/bases/expr/fault.hpp"
#include "ostrel_core/bases/expr/value.hpp"

namespace ostrel_core::bases::expr {

namespace {

// What walking a value found: how many values and text bytes it holds, and whether one of its parts passed
// a limit. The walk goes no deeper than the nesting limit, so it never recurses further.
struct Walk {
    std::uint64_t values = 0;
    std::uint64_t bytes = 0;
    // Once set, the loops over items stop at every level. The totals are then incomplete, and
    // `admit` refuses without charging them.
    bool over = false;

    void visit(const Value& v, std::size_t nesting) {
        ++values;
        switch (v.kind()) {
            case Kind::String: {
                const std::size_t n = v.get<std::string>()->size();
                if (n > kMaxTextBytes) over = true;
                bytes += n;
                return;
            }
            case Kind::Link: {
                const Link& link = *v.get<Link>();
                bytes += link.target().size() + link.display().value_or("").size();
                return;
            }
            case Kind::List: {
                const auto& items = *v.get<Value::List>();
                // Tested before the items are visited, so an oversized list costs no walk.
                if (items.size() > kMaxListItems || nesting > kMaxValueNesting) {
                    over = true;
                    return;
                }
                for (const Value& item : items) {
                    visit(item, nesting + 1);
                    if (over) return;
                }
                return;
            }
            case Kind::Object: {
                const auto& entries = *v.get<Value::Object>();
                if (entries.size() > kMaxListItems || nesting > kMaxValueNesting) {
                    over = true;
                    return;
                }
                for (const auto& [key, item] : entries) {
                    bytes += key.size();
                    visit(item, nesting + 1);
                    if (over) return;
                }
                return;
            }
            default:
                return;
        }
    }
};

}  // namespace

// The row count is cut before the multiplication so that the product cannot overflow. `kRunSteps`
// is the least a run gets, even with zero rows.
RunBudget::RunBudget(std::size_t rows)
    : left_(std::max<std::uint64_t>(kRunSteps,
                                    kRowSteps * std::min<std::uint64_t>(rows, UINT64_MAX / kRowSteps))) {}

std::unexpected<errors::Error> too_much_work() {
    return fault(std::string(kTooMuchWork));
}

std::unexpected<errors::Error> Budget::refuse() {
    // Only the first refusal sets `used_` to `kEvalSteps`; later ones leave both fields alone.
    if (!spent_) {
        spent_ = true;
        used_ = kEvalSteps;
    }
    return too_much_work();
}

std::unexpected<errors::Error> Budget::refuse_text() {
    // Unlike `refuse`, this leaves `used_` as it is.
    spent_ = true;
    return too_much_work();
}

errors::Status Budget::charge_list(std::size_t items) {
    if (items > kMaxListItems) {
        spent_ = true;
        return too_much_work();
    }
    // The division rounds down, so a list shorter than `kValuesPerStep` charges zero steps.
    return charge(items / kValuesPerStep);
}

errors::Status Budget::admit(const Value& value) {
    switch (value.kind()) {
        case Kind::List:
        case Kind::Object:
            break;
        case Kind::String:
            // The length of a text is known without a walk, so it is charged directly.
            return charge_text(value.get<std::string>()->size());
        // Even a small value is refused once the budget is spent.
        default:
            // Small values cost nothing more than the step that made them.
            return spent_ ? too_much_work() : errors::Status{};
    }
    Walk walk;
    // The outermost list or object counts as nesting level 1.
    walk.visit(value, 1);
    if (walk.over) {
        spent_ = true;
        return too_much_work();
    }
    // Values and bytes are rounded down separately, so two remainders do not add up to a step.
    return charge(walk.values / kValuesPerStep + walk.bytes / kBytesPerStep);
}

}  // namespace ostrel_core::bases::expr
