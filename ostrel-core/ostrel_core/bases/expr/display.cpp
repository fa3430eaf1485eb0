/*
 * Turns formula values into text by appending to one string the caller owns. Every public display
 * function goes through one recursive walk, which picks a form by the value's kind and hands
 * numbers, dates and durations to the fixed formatters here. The walk measures the whole output
 * string against a cap after each piece, so a huge list or object can be abandoned early. The
 * index is needed only for links and files, whose text may come from a row.
 */
#include "ostrel_core/bases/expr/display.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "ostrel_core/bases/expr/index.hpp"
#include "ostrel_core/bases/expr/span.hpp"

namespace ostrel_core::bases::expr {

namespace {

// The longest 64-bit integer takes 20 characters with its sign, so the buffer suffices and the
// error code needs no check.
void append_int(std::string& out, std::int64_t n) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, end);
}

// `n` with at least `width` digits, zeros in front; the sign before them.
void append_padded(std::string& out, std::int64_t n, int width) {
    // The sign is written first so that `width` counts digits alone: -5 at width 4 gives "-0005".
    if (n < 0) {
        out += '-';
        n = -n;
    }
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    for (auto len = end - buf; len < width; ++len) out += '0';
    out.append(buf, end);
}

void append_basename(std::string& out, const Index& index, std::size_t row) {
    // A row number from another index is a program error; it shows as nothing rather than reading past
    // the rows.
    if (row < index.rows.size()) out += index.rows[row].basename;
}

}  // namespace

void fmt_num_into(std::string& out, double x) {
    if (std::isnan(x)) {
        out += "NaN";
        return;
    }
    if (std::isinf(x)) {
        out += x < 0 ? "-inf" : "inf";
        return;
    }
    // The size test comes first and keeps the cast within the 64-bit range. Going through an
    // integer also turns -0 into "0".
    if (std::fabs(x) < 1e15 && x == std::trunc(x)) {
        append_int(out, static_cast<std::int64_t>(x));
        return;
    }
    // to_chars is exact and ignores the locale; the largest double has 309 digits before the point.
    char buf[330];
    // 2.5 becomes "2.500000", then "2.5". The point stops the loop, so zeros of the whole part
    // survive: 1e15 is cut back to "1000000000000000." and then loses the point. A tiny negative
    // such as -1e-9 ends as "-0".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 6);
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
    out.append(buf, end);
}

std::string fmt_num(double x) {
    std::string out;
    fmt_num_into(out, x);
    return out;
}

std::string fmt_date(const DateTime& at, bool has_time) {
    std::string out;
    // 16 is the length of "YYYY-MM-DD HH:MM"; seconds are not shown.
    out.reserve(16);
    append_padded(out, at.year, 4);
    out += '-';
    append_padded(out, at.month, 2);
    out += '-';
    append_padded(out, at.day, 2);
    if (has_time) {
        out += ' ';
        append_padded(out, at.hour, 2);
        out += ':';
        append_padded(out, at.minute, 2);
    }
    return out;
}

std::string fmt_dur(const Duration& span) {
    static constexpr std::string_view kWords[] = {"year", "month", "week", "day", "hour", "minute", "second"};
    const Counts c = counts(span);
    std::string out;
    // `u` indexes both the counts and `kWords`, so the words must keep the order of `Unit`, with
    // seconds last.
    for (std::size_t u = 0; u <= static_cast<std::size_t>(Unit::Second); ++u) {
        if (c[u] == 0) continue;
        if (!out.empty()) out += ' ';
        append_int(out, c[u]);
        out += ' ';
        out += kWords[u];
        if (c[u] != 1 && c[u] != -1) out += 's';
    }
    // Still empty only when every count was zero.
    if (out.empty()) out = "0 seconds";
    return out;
}

namespace {

// `display_into` that stops once `out` is longer than `cap` bytes (a list's or object's next part is not
// added then); whether `out` stayed within the cap.
bool shown_within(std::string& out, const Index& index, const Value& value, std::size_t cap) {
    // `cap` covers all of `out`, including text there before the call, so two values appended in
    // turn share one limit. The check follows the append, so `out` can overshoot by the piece just
    // added.
    switch (value.kind()) {
        case Kind::Null:
            return out.size() <= cap;
        case Kind::Boolean:
            out += *value.get<bool>() ? "true" : "false";
            return out.size() <= cap;
        case Kind::Number:
            fmt_num_into(out, *value.get<double>());
            return out.size() <= cap;
        case Kind::String:
            out += *value.get<std::string>();
            return out.size() <= cap;
        case Kind::Date: {
            const Date& d = *value.get<Date>();
            out += fmt_date(d.at, d.has_time);
            return out.size() <= cap;
        }
        case Kind::Duration:
            out += fmt_dur(*value.get<Duration>());
            return out.size() <= cap;
        case Kind::List: {
            bool first = true;
            // An element with empty text still gets its separator: 1, null, 2 shows as "1, , 2". A
            // nested list adds no marks of its own, so [1, [2, 3]] shows as "1, 2, 3".
            for (const Value& item : *value.get<Value::List>()) {
                if (!first) out += ", ";
                first = false;
                // A false from any depth ends every enclosing loop at once, leaving the partial
                // text in `out`.
                if (!shown_within(out, index, item, cap)) return false;
            }
            return out.size() <= cap;
        }
        case Kind::Link: {
            const Link& link = *value.get<Link>();
            // The link's own text wins, so the index is searched only when there is none.
            if (const auto shown = link.display()) {
                out += *shown;
            } else if (std::optional<std::size_t> row = index.resolve(link.target())) {
                append_basename(out, index, *row);
            } else {
                out += link.target();
            }
            return out.size() <= cap;
        }
        case Kind::File:
            append_basename(out, index, value.get<File>()->row);
            return out.size() <= cap;
        case Kind::Object: {
            bool first = true;
            // Pairs appear in the order the object stores them.
            for (const auto& [name, item] : *value.get<Value::Object>()) {
                if (!first) out += ", ";
                first = false;
                out += name;
                out += ": ";
                if (!shown_within(out, index, item, cap)) return false;
            }
            return out.size() <= cap;
        }
    }
    return out.size() <= cap;
}

}  // namespace

void display_into(std::string& out, const Index& index, const Value& value) {
    // No string can be longer than `SIZE_MAX`, so the walk always finishes and its result can be
    // ignored.
    shown_within(out, index, value, SIZE_MAX);
}

bool display_within(std::string& out, const Index& index, const Value& value, std::size_t cap) {
    return shown_within(out, index, value, cap);
}

std::string display(const Index& index, const Value& value) {
    std::string out;
    display_into(out, index, value);
    return out;
}

}  // namespace ostrel_core::bases::expr
