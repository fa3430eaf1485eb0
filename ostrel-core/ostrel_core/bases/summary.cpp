/*
 * Turns the values of one column into the short text shown beneath them. `summary` answers
 * "Unique" itself, then asks `built_in`, then `by_formula`, and settles for the dash when neither
 * has an answer. Between these steps an empty optional means "not handled here, try the next",
 * whereas any text, even an error message or an empty one, ends the search. The helpers first pull
 * out the usable numbers or dates, so the arithmetic never meets other kinds of values.
 */
#include "ostrel_core/bases/summary.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "ostrel_core/bases/expr/display.hpp"
#include "ostrel_core/bases/expr/env.hpp"
#include "ostrel_core/bases/expr/parse.hpp"
#include "ostrel_core/bases/expr/span.hpp"

namespace ostrel_core::bases {

namespace summary_of {

using expr::Value;

// The numbers of the values: numbers and texts that read as numbers, finite ones only.
std::vector<double> numbers_of(std::span<const Value> values) {
    std::vector<double> out;
    for (const Value& v : values) {
        std::optional<double> n;
        if (const double* d = v.get<double>()) n = *d;
        if (const std::string* s = v.get<std::string>()) n = expr::read_number(*s);
        // Infinities and NaN are dropped here because a NaN would break the ordering that the
        // minimum, the maximum and the median's sort rely on.
        if (n && std::isfinite(*n)) out.push_back(*n);
    }
    return out;
}

// Only real date values count; unlike numbers, a text that looks like a date is not read as one.
std::vector<expr::DateTime> dates_of(std::span<const Value> values) {
    std::vector<expr::DateTime> out;
    for (const Value& v : values)
        if (const expr::Date* d = v.get<expr::Date>()) out.push_back(d->at);
    return out;
}

// Zero, `false` and a text of one space all count as filled; only null and zero-length texts,
// lists and objects are empty.
bool is_empty(const Value& v) {
    switch (v.kind()) {
        case expr::Kind::Null:
            return true;
        case expr::Kind::String:
            return v.get<std::string>()->empty();
        case expr::Kind::List:
            return v.get<Value::List>()->empty();
        case expr::Kind::Object:
            return v.get<Value::Object>()->empty();
        default:
            return false;
    }
}

// Rounded to 3 decimals, halves away from zero.
double round3(double x) {
    // 2.34567 becomes 2345.67, rounds to 2346 and comes back as 2.346.
    return std::round(x * 1000) / 1000;
}

std::string count(std::size_t n) {
    return std::to_string(n);
}

// The base's summary formula `name` over `values`; none when the base has no formula of that name.
std::optional<std::string> by_formula(std::string_view name, std::span<const Value> values, const Base& base,
                                      const expr::Index& index) {
    // When several formulas share the name, the first one in the base's order is used.
    const auto it = std::find_if(base.summaries.begin(), base.summaries.end(),
                                 [&](const auto& entry) { return entry.first == name; });
    if (it == base.summaries.end()) return std::nullopt;
    const auto tree = expr::parse(it->second);
    // The parse error is returned as text, not as an empty optional, so the reader sees the reason
    // instead of a dash.
    if (!tree) return tree.error().text();
    // No row is current: the row number lies past the last row, so `file`, `note` and bare property names
    // give empty values also in a vault without rows.
    expr::Env env{.this_row = std::nullopt,
                  .locals = {},
                  .index = index,
                  .formulas = base.formulas,
                  .row = index.rows.size(),
                  .depth = 0};
    // The span owns nothing, so its values are copied into a list that the environment holds
    // during evaluation.
    env.locals.emplace_back("values", Value(Value::List(values.begin(), values.end())));
    const auto value = env.eval(*tree);
    if (!value) return value.error().text();
    return expr::display(index, *value);
}

// Takes the numbers by value because the median sorts them in place. Any name not tested below is
// computed as "Stddev", so callers must pass only the six names meant for numbers.
std::optional<std::string> from_numbers(std::string_view name, std::vector<double> n) {
    // Guards the division by the size and the dereferenced iterators below, and lets `summary` go
    // on to a base formula of the same name.
    if (n.empty()) return std::nullopt;
    double sum = 0;
    for (const double x : n) sum += x;
    const double mean = sum / static_cast<double>(n.size());
    if (name == "Average") return expr::fmt_num(round3(mean));
    if (name == "Min") return expr::fmt_num(*std::min_element(n.begin(), n.end()));
    if (name == "Max") return expr::fmt_num(*std::max_element(n.begin(), n.end()));
    if (name == "Range")
        return expr::fmt_num(*std::max_element(n.begin(), n.end()) - *std::min_element(n.begin(), n.end()));
    if (name == "Median") {
        std::sort(n.begin(), n.end());
        const std::size_t mid = n.size() / 2;
        // For 1, 3, 4, 10 `mid` is 2 and the result is (3 + 4) * 0.5 = 3.5; for 1, 3, 10 `mid` is
        // 1 and the result is 3.
        return expr::fmt_num(n.size() % 2 ? n[mid] : (n[mid - 1] + n[mid]) * 0.5);
    }
    // "Stddev": the population's.
    double squares = 0;
    for (const double x : n) squares += (x - mean) * (x - mean);
    // For 2 and 4 the mean is 3, the squares add up to 2, and the root of 2 / 2 gives 1. A single
    // number gives 0.
    return expr::fmt_num(round3(std::sqrt(squares / static_cast<double>(n.size()))));
}

// Any name other than "Earliest" and "Latest" is treated as "Range".
std::optional<std::string> from_dates(std::string_view name, const std::vector<expr::DateTime>& d) {
    if (d.empty()) return std::nullopt;
    const auto [low, high] = std::minmax_element(d.begin(), d.end());
    if (name == "Earliest") return expr::fmt_date(*low, false);
    if (name == "Latest") return expr::fmt_date(*high, false);
    // "Range": the exact time between them, days the largest unit.
    auto span = expr::between(*low, *high);
    // A span that cannot be computed gives an empty text rather than no answer, so "Range" does
    // not go on to the numbers.
    return span ? expr::fmt_dur(*span) : std::string();
}

std::optional<std::string> built_in(std::string_view name, std::span<const Value> values) {
    // Without any numbers the sum is 0, not "no answer", so a base formula named "Sum" is never
    // reached.
    if (name == "Sum") {
        double sum = 0;
        for (const double x : numbers_of(values)) sum += x;
        return expr::fmt_num(sum);
    }
    if (name == "Average" || name == "Min" || name == "Max" || name == "Median" || name == "Stddev")
        return from_numbers(name, numbers_of(values));
    if (name == "Range") {
        // Dates win over numbers: in a mixed column even a single date keeps the numbers out of
        // the range.
        if (auto by_dates = from_dates(name, dates_of(values))) return by_dates;
        return from_numbers(name, numbers_of(values));
    }
    if (name == "Earliest" || name == "Latest") return from_dates(name, dates_of(values));
    // Only a boolean `true` is checked, and "Unchecked" is everything else: `true`, `false` and
    // null give 1 checked and 2 unchecked.
    const auto checked =
        static_cast<std::size_t>(std::count_if(values.begin(), values.end(), [](const Value& v) {
            const bool* b = v.get<bool>();
            return b != nullptr && *b;
        }));
    const auto empty = static_cast<std::size_t>(std::count_if(values.begin(), values.end(), is_empty));
    if (name == "Checked") return count(checked);
    if (name == "Unchecked") return count(values.size() - checked);
    if (name == "Empty") return count(empty);
    if (name == "Filled") return count(values.size() - empty);
    return std::nullopt;
}

}  // namespace summary_of

std::string summary(std::string_view name, std::span<const expr::Value> values, const Base& base,
                    const expr::Index& index) {
    if (name == "Unique") {
        // Values are compared by their displayed text, so two different values that look alike
        // count once. Sorting must come first because `std::unique` merges only neighbours: "b",
        // "a", "b" sorts to "a", "b", "b" and gives 2.
        std::vector<std::string> texts;
        for (const expr::Value& v : values)
            if (!summary_of::is_empty(v)) texts.push_back(expr::display(index, v));
        std::sort(texts.begin(), texts.end());
        return summary_of::count(
            static_cast<std::size_t>(std::unique(texts.begin(), texts.end()) - texts.begin()));
    }
    if (auto text = summary_of::built_in(name, values)) return *text;
    if (auto text = summary_of::by_formula(name, values, base, index)) return *text;
    return std::string(kNoSummary);
}

}  // namespace ostrel_core::bases
