#include "ostrel_core/export/wrap.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "ostrel_core/export/winansi.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::export_ {

namespace wrap_cut {

std::size_t char_len(std::string_view s, std::size_t pos) {
    return text::decode_at(s, pos).len;
}

// The segments by character count alone.
std::vector<std::string> by_count(std::string_view t, Face face, std::size_t n) {
    std::vector<std::string> out;
    std::string cur;
    std::size_t m = 0;
    if (face == Face::Mono) {
        for (std::size_t i = 0; i < t.size();) {
            if (m == n) {
                out.push_back(std::move(cur));
                cur.clear();
                m = 0;
            }
            const std::size_t len = char_len(t, i);
            cur.append(t.substr(i, len));
            ++m;
            i += len;
        }
        out.push_back(std::move(cur));
        return out;
    }
    for (std::size_t start = 0;;) {
        const std::size_t space = t.find(' ', start);
        const std::string_view word =
            t.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start);
        const std::size_t c = text::char_count(word);
        if (m > 0 && m + 1 + c <= n) {
            cur += ' ';
            cur.append(word);
            m += 1 + c;
        } else {
            if (m > 0) {
                out.push_back(std::move(cur));
                cur.clear();
                m = 0;
            }
            if (c <= n) {
                cur.append(word);
                m = c;
            } else {
                for (std::size_t i = 0; i < word.size();) {
                    if (m == n) {
                        out.push_back(std::move(cur));
                        cur.clear();
                        m = 0;
                    }
                    const std::size_t len = char_len(word, i);
                    cur.append(word.substr(i, len));
                    ++m;
                    i += len;
                }
            }
        }
        if (space == std::string_view::npos) break;
        start = space + 1;
    }
    out.push_back(std::move(cur));
    return out;
}

// Appends `seg` to `out`, cut again where its glyphs pass the room: at the last space before which it
// still fits, else after its last character that fits (at least one character a piece, so a room too
// small for any glyph still moves on). Spaces at the start of a later piece are dropped, as in wrapping.
void fit(std::vector<std::string>& out, std::string_view rest, Face face, float size, float room) {
    const auto fits = [&](std::uint64_t units) { return static_cast<float>(units) * size / 1000.0F <= room; };
    for (;;) {
        std::uint64_t units = 0;
        std::size_t fit_end = 0;                     // bytes of the longest prefix that fits
        std::size_t space = std::string_view::npos;  // the last space after the first character
        bool over = false;
        for (std::size_t i = 0; i < rest.size();) {
            const auto d = text::decode_at(rest, i);
            if (rest[i] == ' ' && i > 0) space = i;
            const std::uint8_t code = d.cp == '\t' ? std::uint8_t{' '} : winansi(d.cp).value_or('?');
            units += glyph_width(face, code);
            if (!fits(units)) {
                over = true;
                if (i == 0) fit_end = d.len;
                break;
            }
            i += d.len;
            fit_end = i;
        }
        if (!over) {
            out.emplace_back(rest);
            return;
        }
        const std::size_t cut = space != std::string_view::npos ? space : fit_end;
        out.emplace_back(rest.substr(0, cut));
        rest.remove_prefix(cut);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        if (rest.empty()) return;
    }
}

}  // namespace wrap_cut

std::size_t wrap_chars(const Line& line) {
    const float f = line.face == Face::Mono ? 0.6F : 0.52F;
    float q = (kTextWidth - line.indent) / (f * line.size);
    if (!(q > 0)) q = 0;
    const std::size_t n = q >= 1e9F ? std::size_t{1000000000} : static_cast<std::size_t>(std::floor(q));
    return std::max<std::size_t>(10, n);
}

std::vector<std::string> wrap(const Line& line) {
    const std::size_t n = wrap_chars(line);
    const float room = kTextWidth - line.indent;
    // Most lines are short ASCII text that wrapping leaves as it is.
    const std::string_view t = line.text;
    if (t.size() <= n && (line.face == Face::Mono || !t.starts_with(' ')) &&
        std::ranges::all_of(t, [](char c) { return static_cast<unsigned char>(c) < 0x80; }) &&
        text_width(t, line.face, line.size) <= room)
        return {line.text};
    auto counted = wrap_cut::by_count(t, line.face, n);
    std::vector<std::string> out;
    out.reserve(counted.size());
    for (std::string& seg : counted) {
        // With no room at all the line starts past the page's edge, where cutting it finer shows nothing.
        if (room <= 0 || text_width(seg, line.face, line.size) <= room) {
            out.push_back(std::move(seg));
        } else {
            wrap_cut::fit(out, seg, line.face, line.size, room);
        }
    }
    return out;
}

}  // namespace ostrel_core::export_
