/*
 * Measures the white space at either end of a UTF-8 string in bytes, so that trimming needs only
 * views; code points from 0x80 up are looked up in ICU.
 */
#include "ostrel_content/text/chars.hpp"

#include <unicode/uchar.h>

namespace ostrel_content::text {

namespace detail {
bool is_white_space_slow(char32_t cp) {
    return u_isUWhiteSpace(static_cast<UChar32>(cp)) != 0;
}
}  // namespace detail

std::size_t leading_white(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        Char c = char_at(s, i);
        if (!c.valid || !is_white_space(c.cp)) break;
        i += c.len;
    }
    return i;
}

std::size_t trailing_white(std::string_view s) {
    std::size_t end = s.size();
    while (end > 0) {
        const auto b = static_cast<unsigned char>(s[end - 1]);
        if (b < 0x80) {
            if (!is_white_space(b)) break;
            --end;
            continue;
        }
        // A space of several bytes must go as a whole: U+00A0 at the end is C2 A0 and adds 2.
        const std::size_t start = utf8kit::start_before(s, end);
        const Char c = char_at(s, start);
        if (!c.valid || !is_white_space(c.cp)) break;
        end = start;
    }
    return s.size() - end;
}

}  // namespace ostrel_content::text
