#include "ostrel_core/bases/expr/date_methods.hpp"

#include "ostrel_core/bases/dates.hpp"
#include "ostrel_core/bases/expr/fault.hpp"

namespace ostrel_core::bases::expr {

namespace {

void two_digits(std::string& out, unsigned n) {
    out.push_back(static_cast<char>('0' + n / 10 % 10));
    out.push_back(static_cast<char>('0' + n % 10));
}

}  // namespace

errors::Result<Value> date_method(const Index& index, const Date& date, std::string_view name,
                                  const Args& args) {
    const DateTime& at = date.at;
    if (name == "year") return Value(static_cast<double>(at.year));
    if (name == "month") return Value(static_cast<double>(at.month));
    if (name == "day") return Value(static_cast<double>(at.day));
    if (name == "date") {
        DateTime day;
        day.year = at.year;
        day.month = at.month;
        day.day = at.day;
        return Value(Date{day, false});
    }
    if (name == "time") {
        std::string out;
        two_digits(out, at.hour);
        out.push_back(':');
        two_digits(out, at.minute);
        out.push_back(':');
        two_digits(out, at.second);
        return Value(std::move(out));
    }
    if (name == "format") return Value(format_date(at, arg_text(index, args, 0)));
    if (name == "relative") return Value(relative(at));
    return fault("dates have no " + std::string(name) + "()");
}

}  // namespace ostrel_core::bases::expr
