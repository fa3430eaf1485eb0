/*
 * Implements the functions a formula calls by bare name, dispatching on the name in one chain of
 * comparisons. Apart from if(), a call first evaluates its whole argument list and then picks the
 * function, so a fault in an argument is reported even when the name is unknown. Input that cannot
 * be converted generally gives null rather than a fault. Time comes through the clock module, also
 * for random().
 */
#include "ostrel_core/bases/expr/globals.hpp"

#include <cmath>
#include <limits>

#include "ostrel_core/bases/dates.hpp"
#include "ostrel_core/bases/durations.hpp"
#include "ostrel_core/bases/expr/call_args.hpp"
#include "ostrel_core/bases/expr/display.hpp"
#include "ostrel_core/bases/expr/env.hpp"
#include "ostrel_core/bases/expr/fault.hpp"
#include "ostrel_core/clock/clock.hpp"

namespace ostrel_core::bases::expr {

namespace {

Value extreme(const Args& args, bool smallest) {
    constexpr double kMax = std::numeric_limits<double>::max();
    // Starts at the far end of the range so that the first real number replaces it: min(4, 2, 9)
    // goes to 4, then stays at 2. If NaN is the only number given, this starting limit is the
    // result.
    double best = smallest ? kMax : -kMax;
    bool found = false;
    for (const Value& v : args) {
        const auto n = v.num();
        if (!n) continue;
        // A NaN is passed over, yet the result is a number.
        found = true;
        if (std::isnan(*n)) continue;
        best = smallest ? std::min(best, *n) : std::max(best, *n);
    }
    return found ? Value(best) : Value();
}

Value link_to(const Index& index, const Args& args) {
    if (args.empty()) return Value(Link{});
    const auto* file = args[0].get<File>();
    // A file whose row lies outside this index has no path to read, so its display text serves as
    // the target.
    const std::string target =
        file && file->row < index.rows.size() ? index.rows[file->row].path : display(index, args[0]);
    if (args.size() > 1) return Value(Link{target, display(index, args[1])});
    return Value(Link{target});
}

}  // namespace

// Reads `at` as local time. Fields out of range and a failed offset lookup both give 0.
double epoch_millis(const DateTime& at) {
    using namespace std::chrono;
    const year_month_day ymd{year(at.year), month(at.month), day(at.day)};
    if (!ymd.ok() || at.hour > 23 || at.minute > 59 || at.second > 59 || at.nanos > 999'999'999) return 0;
    const local_seconds local = local_days(ymd) + hours(at.hour) + minutes(at.minute) + seconds(at.second);
    seconds offset{0};
    try {
        offset = clock::source().offset_of_local(local);
    } catch (...) {
        return 0;
    }
    // The offset is subtracted to get from local time to UTC: 1970-01-01 02:00:00.5 at an offset
    // of +2 hours gives 7200 - 7200 = 0 seconds, then 500 milliseconds.
    const std::int64_t unix_seconds = (local.time_since_epoch() - offset).count();
    return static_cast<double>(unix_seconds * 1000 + static_cast<std::int64_t>(at.nanos / 1'000'000));
}

double random_at(clock::SysTime t) {
    using namespace std::chrono;
    constexpr std::int64_t kSecond = 1'000'000'000;
    std::int64_t nanos = duration_cast<nanoseconds>(t.time_since_epoch()).count() % kSecond;
    // Times before the epoch leave a negative remainder; adding a second keeps the result from 0
    // up to but not including 1.
    if (nanos < 0) nanos += kSecond;
    // Keeps only the digits below a millisecond: 123,456,789 nanoseconds give 456,789 and so
    // 0.456789. Equal clock readings give equal numbers.
    return static_cast<double>(nanos % 1'000'000) / 1'000'000.0;
}

Evaluated Env::global(const std::string& name, const std::vector<Expr>& args) {
    if (name == "if") {
        if (args.empty()) return fault(std::string("if() needs a condition"));
        Evaluated condition = eval(args[0]);
        if (!condition) return condition;
        // The index of the branch to evaluate; the other is never touched, so its faults do not
        // surface. A missing branch gives null, as in `if(false, 1)`, where index 2 is past the
        // end.
        const std::size_t chosen = condition->truthy() ? 1 : 2;
        return chosen < args.size() ? eval(args[chosen]) : Value();
    }
    auto evaluated = argv(args);
    if (!evaluated) return std::unexpected(std::move(evaluated.error()));
    const Args& a = *evaluated;
    if (name == "now" || name == "today") {
        const bool now = name == "now";
        clock::read(now ? clock::Reads::Time : clock::Reads::Date);
        auto at = now_civil();
        if (!at) return Value();
        // Rebuilt from the date alone, so today() carries no time of day from the clock.
        if (!now) *at = DateTime{.year = at->year, .month = at->month, .day = at->day};
        return Value(Date{*at, now});
    }
    if (name == "date") {
        if (a.empty()) return Value();
        if (a[0].kind() == Kind::Date) return a[0];
        const auto read = parse_date(display(index, a[0]));
        return read ? Value(Date{read->first, read->second}) : Value();
    }
    if (name == "duration") {
        if (a.empty()) return Value();
        const auto span = parse_duration(display(index, a[0]));
        return span ? Value(*span) : Value();
    }
    if (name == "number") {
        if (a.empty()) return Value();
        if (const auto* d = a[0].get<Date>()) return Value(epoch_millis(d->at));
        const auto n = a[0].num();
        return n ? Value(*n) : Value();
    }
    if (name == "list") {
        // Only the first argument counts: null gives an empty list, a list comes back as it is,
        // and anything else becomes a list of one.
        if (a.empty() || a[0].kind() == Kind::Null) return Value(Value::List{});
        if (a[0].kind() == Kind::List) return a[0];
        return Value(Value::List{a[0]});
    }
    if (name == "link" || name == "image") return link_to(index, a);
    if (name == "file") {
        const auto row = index.resolve(arg_text(index, a, 0));
        return row ? Value(File{*row}) : Value();
    }
    if (name == "max") return extreme(a, false);
    if (name == "min") return extreme(a, true);
    if (name == "random") return Value(random_at(clock::source().wall()));
    if (name == "escapeHTML" || name == "html" || name == "icon") return Value(arg_text(index, a, 0));
    return fault("unknown function " + name + "()");
}

}  // namespace ostrel_core::bases::expr
