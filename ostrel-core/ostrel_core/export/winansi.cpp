/*
 * Maps Unicode characters to one-byte WinAnsi codes, then uses those codes to measure text and to
 * write it as a PDF string. Measuring and writing both decode the text one character at a time and
 * replace what the fonts lack through the same helper, so a computed width belongs to exactly the
 * bytes written. Plain ASCII takes a shortcut in both, with the same result as the slower path.
 * Everything shared is a constant table, so calls need no order.
 */
#include "ostrel_core/export/winansi.hpp"

#include <array>

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::export_ {

namespace winansi_table {

// The characters of WinAnsi 0x80 to 0x9F, by code; 0 where the code is unused.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Advance widths of WinAnsi 0x20 to 0xFF, from the AFM metrics of the standard fonts (the URW Nimbus Sans
// files Debian ships are metric-compatible); 0 for codes that are never written.
constexpr std::array<std::uint16_t, 224> kHelvetica = {
    278,  278, 355, 556, 556, 889,  667,  191,  333, 333,  389, 584, 278,  333, 278, 278,  // 20
    556,  556, 556, 556, 556, 556,  556,  556,  556, 556,  278, 278, 584,  584, 584, 556,  // 30
    1015, 667, 667, 722, 722, 667,  611,  778,  722, 278,  500, 667, 556,  833, 722, 778,  // 40
    667,  778, 722, 667, 611, 722,  667,  944,  667, 667,  611, 278, 278,  278, 469, 556,  // 50
    333,  556, 556, 500, 556, 556,  278,  556,  556, 222,  222, 500, 222,  833, 556, 556,  // 60
    556,  556, 333, 500, 278, 556,  500,  722,  500, 500,  500, 334, 260,  334, 584, 0,    // 70
    556,  0,   222, 556, 333, 1000, 556,  556,  333, 1000, 667, 333, 1000, 0,   611, 0,    // 80
    0,    222, 222, 333, 333, 350,  556,  1000, 333, 1000, 500, 333, 944,  0,   500, 667,  // 90
    278,  333, 556, 556, 556, 556,  260,  556,  333, 737,  370, 556, 584,  333, 737, 333,  // A0
    400,  584, 333, 333, 333, 556,  537,  278,  333, 333,  365, 556, 834,  834, 834, 611,  // B0
    667,  667, 667, 667, 667, 667,  1000, 722,  667, 667,  667, 667, 278,  278, 278, 278,  // C0
    722,  722, 778, 778, 778, 778,  778,  584,  778, 722,  722, 722, 722,  667, 667, 611,  // D0
    556,  556, 556, 556, 556, 556,  889,  500,  556, 556,  556, 556, 278,  278, 278, 278,  // E0
    556,  556, 556, 556, 556, 556,  556,  584,  611, 556,  556, 556, 556,  500, 556, 500,  // F0
};
// Indexed like the regular table, by code minus 0x20. A dropped entry would still compile,
// shifting every later width by one and leaving a 0 at the end.
constexpr std::array<std::uint16_t, 224> kHelveticaBold = {
    278, 333, 474, 556, 556, 889,  722,  238,  333, 333,  389, 584, 278,  333, 278, 278,  // 20
    556, 556, 556, 556, 556, 556,  556,  556,  556, 556,  333, 333, 584,  584, 584, 611,  // 30
    975, 722, 722, 722, 722, 667,  611,  778,  722, 278,  556, 722, 611,  833, 722, 778,  // 40
    667, 778, 722, 667, 611, 722,  667,  944,  667, 667,  611, 333, 278,  333, 584, 556,  // 50
    333, 556, 611, 556, 611, 556,  333,  611,  611, 278,  278, 556, 278,  889, 611, 611,  // 60
    611, 611, 389, 556, 333, 611,  556,  778,  556, 556,  500, 389, 280,  389, 584, 0,    // 70
    556, 0,   278, 556, 500, 1000, 556,  556,  333, 1000, 667, 333, 1000, 0,   611, 0,    // 80
    0,   278, 278, 500, 500, 350,  556,  1000, 333, 1000, 556, 333, 944,  0,   500, 667,  // 90
    278, 333, 556, 556, 556, 556,  280,  556,  333, 737,  370, 556, 584,  333, 737, 333,  // A0
    400, 584, 333, 333, 333, 611,  556,  278,  333, 333,  365, 556, 834,  834, 834, 611,  // B0
    722, 722, 722, 722, 722, 722,  1000, 722,  667, 667,  667, 667, 278,  278, 278, 278,  // C0
    722, 722, 778, 778, 778, 778,  778,  584,  778, 722,  722, 722, 722,  667, 667, 611,  // D0
    556, 556, 556, 556, 556, 556,  889,  556,  556, 556,  556, 556, 278,  278, 278, 278,  // E0
    611, 611, 611, 611, 611, 611,  611,  584,  611, 611,  611, 611, 611,  556, 611, 556,  // F0
};

// The code written for a character: its WinAnsi code, a space for a tab, "?" for the rest.
std::uint8_t shown(char32_t cp) {
    // Must come first: `winansi` has no code below 0x20, so a tab would otherwise turn into "?".
    if (cp == '\t') return ' ';
    return winansi(cp).value_or('?');
}

// Printable ASCII that a PDF string holds as it is.
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> plain{};
    // Parentheses and the backslash stay false, which sends them to the escaping branch of
    // `append_pdf_string`.
    for (int c = 0x20; c < 0x7F; ++c) plain[static_cast<std::size_t>(c)] = c != '(' && c != ')' && c != '\\';
    return plain;
}();

// Takes an unsigned byte because a plain `char` may be negative and would index before the table.
bool is_plain(unsigned char byte) {
    return kPlain[byte];
}

}  // namespace winansi_table

std::optional<std::uint8_t> winansi(char32_t cp) {
    // Here the code equals the code point: U+00E9 gives 0xE9. 0x7F to 0x9F are left out.
    if ((cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<std::uint8_t>(cp);
    // The lowest and highest entries of `kHigh`. The lower bound also keeps U+0000 from matching
    // an unused slot, which holds 0.
    if (cp < 0x152 || cp > 0x2122) return std::nullopt;
    // The slot gives the code: U+2022 sits at index 21, so it becomes 0x80 + 21 = 0x95.
    for (std::size_t i = 0; i < winansi_table::kHigh.size(); ++i)
        if (winansi_table::kHigh[i] == cp) return static_cast<std::uint8_t>(0x80 + i);
    return std::nullopt;
}

std::uint16_t glyph_width(Face face, std::uint8_t code) {
    if (face == Face::Mono) return 600;
    // The tables start at 0x20; a smaller code would make the index below negative.
    if (code < 0x20) return 0;
    return (face == Face::Bold ? winansi_table::kHelveticaBold : winansi_table::kHelvetica)[code - 0x20];
}

float text_width(std::string_view text, Face face, float size) {
    const auto& table = face == Face::Bold ? winansi_table::kHelveticaBold : winansi_table::kHelvetica;
    // Summed as whole thousandths, so no rounding builds up from glyph to glyph. "Hi" in regular
    // Helvetica is 722 + 222 = 944, which at size 10 is 9.44 points.
    std::uint64_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            units += face == Face::Mono ? 600 : table[byte - 0x20];
            ++i;
            continue;
        }
        const auto d = text::decode_at(text, i);
        units += glyph_width(face, winansi_table::shown(d.cp));
        i += d.len;
    }
    // `wrap_cut::fit` computes the same expression; keep the two alike, so that both judge a
    // segment's fit the same way.
    return static_cast<float>(units) * size / 1000.0F;
}

void append_pdf_string(std::string& out, std::string_view text) {
    out += '(';
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (winansi_table::is_plain(byte)) {
            // Finds the end of the plain run, so it is copied in one append.
            std::size_t e = i + 1;
            while (e < text.size() && winansi_table::is_plain(static_cast<unsigned char>(text[e]))) ++e;
            out.append(text.substr(i, e - i));
            i = e;
            continue;
        }
        const auto d = text::decode_at(text, i);
        i += d.len;
        const std::uint8_t code = winansi_table::shown(d.cp);
        if (code == '(' || code == ')' || code == '\\') {
            out += '\\';
            out += static_cast<char>(code);
        } else if (code < 0x80) {
            out += static_cast<char>(code);
        } else {
            // Always three octal digits, so a digit that follows in the text is not read as part
            // of the escape: 0xE9 is written as \351, and "é1" as \3511.
            out += '\\';
            out += static_cast<char>('0' + (code >> 6));
            out += static_cast<char>('0' + ((code >> 3) & 7));
            out += static_cast<char>('0' + (code & 7));
        }
    }
    out += ')';
}

}  // namespace ostrel_core::export_
