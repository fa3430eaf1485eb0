// Fuzz entry point for the date and duration texts of formulas: any bytes read as a date, a duration and a
// date pattern without a crash; a read duration is a well-formed span, its shown text reads back to the same
// span, and the calendar arithmetic on what was read stays total.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ostrel_core/bases/dates.hpp"
#include "ostrel_core/bases/durations.hpp"
#include "ostrel_core/bases/expr/display.hpp"
#include "ostrel_core/bases/expr/index.hpp"
#include "ostrel_core/bases/expr/sort_key.hpp"
#include "ostrel_core/bases/expr/span.hpp"
#include "ostrel_core/bases/prop_value.hpp"
#include "ostrel_core/bases/slice_range.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ostrel_core::bases;
    namespace expr = ostrel_core::bases::expr;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const expr::Index index;

    expr::Date when;  // 1970-01-01 unless the text is a date
    if (auto date = parse_date(text)) {
        when = expr::Date{date->first, date->second};
        if (!expr::in_range(when.at)) __builtin_trap();
        // The shown form reads back to the same minute.
        auto back = parse_date(expr::fmt_date(when.at, true));
        if (!back || back->first.year != when.at.year || back->first.minute != when.at.minute)
            __builtin_trap();
    }
    // Every token writes at most a weekday name, so the text grows at most nine times.
    if (format_date(when.at, text).size() > 9 * size) __builtin_trap();

    if (auto span = parse_duration(text)) {
        const expr::Counts c = expr::counts(*span);
        bool zero = true;
        for (std::size_t u = 0; u < expr::kUnits; ++u) {
            if (c[u] != 0) zero = false;
            if (c[u] * span->sign < 0) __builtin_trap();
        }
        if (zero != (span->sign == 0)) __builtin_trap();
        if (span->millis != 0 || span->micros != 0 || span->nanos != 0) __builtin_trap();
        auto again = parse_duration(expr::fmt_dur(*span));
        if (!again || !(*again == *span)) __builtin_trap();
        (void)expr::add(when, *span);
        (void)expr::add(when, expr::negate(*span));
        (void)expr::add(*span, *span);
        (void)expr::subtract(*span, expr::negate(*span));
        (void)expr::compare(*span, expr::negate(*span));
    }

    (void)expr::sort_key(index, prop_value(text, false));
    (void)expr::display(index, prop_value(text, true));
    if (size >= 2) {
        const auto [from, to] = slice_range(size, static_cast<std::int8_t>(data[0]) / 4.0,
                                            static_cast<std::int8_t>(data[1]) * 1.5);
        if (from > to || to > size) __builtin_trap();
    }
    return 0;
}
