#include "termkit/unicode.hpp"

#include <utf8proc.h>

namespace termkit {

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
