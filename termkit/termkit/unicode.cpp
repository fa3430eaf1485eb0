#include "termkit/unicode.hpp"

#include <utf8proc.h>

namespace termkit {

char32_t decode_utf8(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int len = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, c = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, c = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        ++pos;
        return replacement_char;
    }
    if (text.size() - pos < static_cast<std::size_t>(len)) {
        ++pos;
        return replacement_char;
    }
    for (int i = 1; i < len; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return replacement_char;
        }
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return replacement_char;
    }
    pos += len;
    return c;
}

void append_utf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = replacement_char;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string to_valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = decode_utf8(text, pos);
        if (c == replacement_char && pos - start == 1 && static_cast<unsigned char>(text[start]) >= 0x80) {
            append_utf8(out, replacement_char);
        } else {
            out.append(text.substr(start, pos - start));
        }
    }
    return out;
}

int char_width(char32_t c) {
    if (c < 0x7F) return c < 0x20 ? 0 : 1;
    if (is_control(c)) return 0;
    const int w = utf8proc_charwidth(static_cast<utf8proc_int32_t>(c));
    return w < 0 ? 0 : (w > 2 ? 2 : w);
}

std::size_t cluster_end(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // ASCII followed by ASCII always breaks, except CR LF: the common case needs no tables.
    if (byte(pos) < 0x80 && (pos + 1 == text.size() || byte(pos + 1) < 0x80)) {
        if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') return pos + 2;
        return pos + 1;
    }
    utf8proc_int32_t state = 0;
    char32_t prev = decode_utf8(text, pos);
    while (pos < text.size()) {
        std::size_t next = pos;
        const char32_t c = decode_utf8(text, next);
        if (utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(prev),
                                             static_cast<utf8proc_int32_t>(c), &state)) {
            break;
        }
        prev = c;
        pos = next;
    }
    return pos;
}

int cluster_width(std::string_view cluster) {
    int width = 0;
    int regional = 0;
    bool emoji_style = false;
    std::size_t pos = 0;
    while (pos < cluster.size()) {
        const char32_t c = decode_utf8(cluster, pos);
        if (is_control(c)) return 0;
        if (c == 0xFE0F) emoji_style = true;
        if (c >= 0x1F1E6 && c <= 0x1F1FF) ++regional;
        const int w = char_width(c);
        if (w > width) width = w;
    }
    if (width == 1 && (emoji_style || regional == 2)) width = 2;
    return width;
}

namespace {

// Whether the byte at `pos` is ASCII and ends its cluster (the next byte, if any, is ASCII too): a
// cluster of one byte, but for CR LF, which the callers count as two controls of one column each.
bool lone_ascii(std::string_view text, std::size_t pos) {
    return static_cast<unsigned char>(text[pos]) < 0x80 &&
           (pos + 1 == text.size() || static_cast<unsigned char>(text[pos + 1]) < 0x80);
}

}  // namespace

std::size_t text_width(std::string_view text) {
    std::size_t width = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (lone_ascii(text, pos)) {
            width += static_cast<unsigned char>(text[pos]) >= 0x20 && text[pos] != 0x7F ? 1 : 0;
            ++pos;
            continue;
        }
        const std::size_t end = cluster_end(text, pos);
        width += static_cast<std::size_t>(cluster_width(text.substr(pos, end - pos)));
        pos = end;
    }
    return width;
}

std::size_t shown_width(std::string_view text) {
    std::size_t width = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (lone_ascii(text, pos)) {
            ++width;  // a printable character, or a control drawn as one blank
            ++pos;
            continue;
        }
        const std::size_t end = cluster_end(text, pos);
        const std::string_view cluster = text.substr(pos, end - pos);
        std::size_t p = 0;
        if (is_control(decode_utf8(cluster, p))) {
            width += p < cluster.size() ? 2 : 1;  // CR LF is one cluster of two controls
        } else {
            width += static_cast<std::size_t>(cluster_width(cluster));
        }
        pos = end;
    }
    return width;
}

std::vector<Grapheme> graphemes(std::string_view text) {
    std::vector<Grapheme> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = cluster_end(text, pos);
        out.push_back({pos, end, cluster_width(text.substr(pos, end - pos))});
        pos = end;
    }
    return out;
}

}  // namespace termkit
