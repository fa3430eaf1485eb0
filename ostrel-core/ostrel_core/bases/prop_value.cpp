#include "ostrel_core/bases/prop_value.hpp"

#include <string>

#include "ostrel_core/bases/dates.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::bases {

expr::Value prop_value(std::string_view text, bool quoted) {
    std::string_view t = text::trim(text);
    if (t.size() >= 4 && t.starts_with("[[") && t.ends_with("]]")) {
        std::string_view inner = t.substr(2, t.size() - 4);
        std::size_t bar = inner.find('|');
        if (bar == std::string_view::npos) return expr::Link{std::string(inner), std::nullopt};
        return expr::Link{std::string(inner.substr(0, bar)), std::string(inner.substr(bar + 1))};
    }
    if (quoted) return std::string(text);
    if (t.empty() || t == "~" || t == "null") return expr::Null{};
    if (t == "true") return true;
    if (t == "false") return false;
    if (std::optional<double> number = expr::read_number(t)) return *number;
    if (auto date = parse_date(t)) return expr::Date{date->first, date->second};
    return std::string(text);
}

}  // namespace ostrel_core::bases
