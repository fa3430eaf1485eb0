/*
 * Answers method calls on a date value by testing the method's id against one case after another,
 * with an error that names the method when none matches. Calendar parts come back as numbers, the
 * day alone as a new date and the rest as text. Nothing here changes the date it is given.
 */
#include "ostrel_core/bases/expr/date_methods.hpp"

#include "ostrel_core/bases/dates.hpp"
#include "ostrel_core/bases/expr/fault.hpp"

namespace ostrel_core::bases::expr {

namespace {

// Keeps the last two digits only: 7 gives "07", 123 would give "23".
void two_digits(std::string& out, unsigned n) {
    out.push_back(static_cast<char>('0' + n / 10 % 10));
    out.push_back(static_cast<char>('0' + n % 10));
}

}  // namespace

errors::Result<Value> date_method(const Index& index, const Date& date, MethodName name, const Args& args) {
    const DateTime& at = date.at;
    if (name.id == Method::Year) return Value(static_cast<double>(at.year));
    if (name.id == Method::Month) return Value(static_cast<double>(at.month));
    if (name.id == Method::Day) return Value(static_cast<double>(at.day));
    if (name.id == Method::Date) {
        // Only year, month and day are carried over; the false marks the result as having no time
        // of day, so it displays as "YYYY-MM-DD".
        DateTime day;
        day.year = at.year;
        day.month = at.month;
        day.day = at.day;
        return Value(Date{day, false});
    }
    if (name.id == Method::Time) {
        std::string out;
        two_digits(out, at.hour);
        out.push_back(':');
        two_digits(out, at.minute);
        out.push_back(':');
        two_digits(out, at.second);
        return Value(std::move(out));
    }
    if (name.id == Method::Format) {
        // Must outlive the view `arg_view` returns, which points into it when the argument is not
        // a text. Without an argument the pattern is empty.
        std::string scratch;
        return errors::Result<Value>(std::in_place, format_date(at, arg_view(index, args, 0, scratch)));
    }
    if (name.id == Method::Relative) return Value(relative(at));
    return fault("dates have no " + std::string(name.text) + "()");
}

}  // namespace ostrel_core::bases::expr
