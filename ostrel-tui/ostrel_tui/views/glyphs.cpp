#include "ostrel_tui/views/glyphs.hpp"

#include <utility>

#include "termkit/unicode.hpp"

namespace ostrel_tui::read {

namespace {

bool holds_control(std::string_view cluster) {
    for (std::size_t pos = 0; pos < cluster.size();) {
        if (termkit::is_control(termkit::decode_utf8(cluster, pos))) return true;
    }
    return false;
}

}  // namespace

char32_t shown_char(char32_t c) {
    return termkit::is_control(c) ? U' ' : c;
}

void shown_into(std::string& out, std::string_view text) {
    const auto printable = [](unsigned char b) { return b >= 0x20 && b < 0x7F; };
    for (std::size_t pos = 0; pos < text.size();) {
        // Printable ASCII, most of most texts, goes over as it is in one piece.
        std::size_t plain = pos;
        while (plain < text.size() && printable(static_cast<unsigned char>(text[plain]))) ++plain;
        if (plain > pos) {
            out.append(text.data() + pos, plain - pos);
            pos = plain;
            continue;
        }
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            out.push_back(byte < 0x20 || byte == 0x7F ? ' ' : static_cast<char>(byte));
            ++pos;
            continue;
        }
        const std::size_t start = pos;
        const char32_t c = termkit::decode_utf8(text, pos);
        if (termkit::is_control(c)) {
            out.push_back(' ');
        } else if (c == termkit::replacement_char && pos - start == 1) {
            termkit::append_utf8(out, c);  // an ill-formed byte
        } else {
            out.append(text.substr(start, pos - start));
        }
    }
}

std::string shown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    shown_into(out, text);
    return out;
}

void glyphs_into(std::vector<Glyph>& out, std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    for (std::size_t pos = 0; pos < text.size();) {
        // An ASCII character before another one (or the end) is a cluster of its own; CR LF, the one
        // exception, is two controls, and controls are left out either way.
        if (byte(pos) < 0x80 && (pos + 1 == text.size() || byte(pos + 1) < 0x80)) {
            if (!termkit::is_control(byte(pos))) out.push_back({pos, pos + 1, 1});
            ++pos;
            continue;
        }
        const std::size_t end = termkit::cluster_end(text, pos);
        const std::string_view cluster = text.substr(pos, end - pos);
        const int width = termkit::cluster_width(cluster);
        if (width > 0 || !holds_control(cluster)) out.push_back({pos, end, static_cast<std::size_t>(width)});
        pos = end;
    }
}

std::vector<Glyph> glyphs(std::string_view text) {
    std::vector<Glyph> out;
    glyphs_into(out, text);
    return out;
}

std::size_t cols(std::string_view text) {
    return termkit::text_width(text);
}

Kept fit_kept(std::vector<termkit::Span> runs, std::size_t width) {
    Kept out;
    std::size_t used = 0;
    bool cut = false;
    std::vector<Glyph> gs;
    for (termkit::Span& run : runs) {
        run.text = shown(run.text);
        if (cut) {
            run.text.clear();
            continue;
        }
        gs.clear();
        glyphs_into(gs, run.text);
        for (const Glyph& g : gs) {
            if (used + g.width > width) {
                run.text.resize(g.start);
                cut = true;
                break;
            }
            used += g.width;
        }
        out.kept += run.text.size();
    }
    if (used < width) runs.emplace_back(std::string(width - used, ' '));
    out.runs = std::move(runs);
    return out;
}

}  // namespace ostrel_tui::read
