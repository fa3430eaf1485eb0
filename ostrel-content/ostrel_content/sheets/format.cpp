/*
 * Sorts number formats into plain number, date or duration, from a built-in id or by one
 * left-to-right scan of a format code. Neither function keeps state or reports an error: whatever
 * is not recognised counts as a number.
 */
#include "ostrel_content/sheets/format.hpp"

namespace ostrel_content::sheets {

Shown builtin_format(std::uint32_t id) {
    if (id == 46) return Shown::Duration;
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || id == 45 || id == 47 || (id >= 50 && id <= 58)) {
        return Shown::Date;
    }
    return Shown::Number;
}

Shown format_code(std::string_view code) {
    bool date = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            const std::size_t close = code.find('"', i + 1);
            // An unclosed quote or bracket ends the scan, and the letters found before it still
            // decide.
            if (close == std::string_view::npos) break;
            i = close;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;  // an escaped character, the width of one, or a fill character
        } else if (c == '[') {
            const std::size_t close = code.find(']', i + 1);
            if (close == std::string_view::npos) break;
            const std::string_view inside = code.substr(i + 1, close - i - 1);
            // [h], [hh], [mm], [ss]…: one letter repeated.
            if (!inside.empty() && inside.find_first_not_of(inside[0]) == std::string_view::npos) {
                const char l = static_cast<char>(inside[0] | 0x20);
                // Returns at once, as a duration outranks date letters already seen; "[Red]0" is
                // no repeated letter, so its "d" is skipped with the bracket.
                if (l == 'h' || l == 'm' || l == 's') return Shown::Duration;
            }
            i = close;
        } else {
            const char l = static_cast<char>(c | 0x20);
            if (l == 'd' || l == 'm' || l == 'y' || l == 'h' || l == 's') date = true;
        }
    }
    return date ? Shown::Date : Shown::Number;
}

}  // namespace ostrel_content::sheets
