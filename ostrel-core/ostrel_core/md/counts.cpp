/*
 * Counts characters and words in one pass, adding a word at each change from white space to
 * anything else: "a  b" gives four characters and two words.
 */
#include "ostrel_core/md/counts.hpp"

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::md {

Counts counts(std::string_view text) {
    Counts c;
    bool in_word = false;
    std::size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        bool white;
        if (b < 0x80) {
            white = b == ' ' || (b >= 0x09 && b <= 0x0D);
            ++i;
        } else {
            text::Decoded d = text::decode_at(text, i);
            // An invalid sequence is not white space, so it starts or continues a word.
            white = d.valid && text::is_white_space(d.cp);
            i += d.len;
        }
        ++c.chars;
        if (!white && !in_word) ++c.words;
        in_word = !white;
    }
    return c;
}

}  // namespace ostrel_core::md
