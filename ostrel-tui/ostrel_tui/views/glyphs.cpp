#include "ostrel_tui/views/glyphs.hpp"

#include <optional>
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

namespace {

// The cluster at `pos` of a text whose byte there does not start a one-byte cluster: its end, and the
// glyph it makes unless it holds a control character and takes no column.
std::optional<Glyph> cluster_at(std::string_view text, std::size_t pos, std::size_t& end) {
    end = termkit::cluster_end(text, pos);
    const std::string_view cluster = text.substr(pos, end - pos);
    const int width = termkit::cluster_width(cluster);
    if (width > 0 || !holds_control(cluster)) return Glyph{pos, end, static_cast<std::size_t>(width)};
    return std::nullopt;
}

// Whether the byte at `pos` is a cluster of its own: an ASCII character before another one (or the
// end). CR LF, the one exception, is two controls, and controls are left out either way.
bool one_byte(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    return byte(pos) < 0x80 && (pos + 1 == text.size() || byte(pos + 1) < 0x80);
}

}  // namespace

void glyphs_into(std::vector<Glyph>& out, std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        if (one_byte(text, pos)) {
            if (!termkit::is_control(static_cast<unsigned char>(text[pos]))) out.push_back({pos, pos + 1, 1});
            ++pos;
            continue;
        }
        std::size_t end = pos;
        if (const auto g = cluster_at(text, pos, end)) out.push_back(*g);
        pos = end;
    }
}

void glyph_runs_into(std::vector<GlyphRun>& out, std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto printable = [](unsigned char b) { return b >= 0x20 && b < 0x7F; };
    const std::size_t n = text.size();
    for (std::size_t pos = 0; pos < n;) {
        if (one_byte(text, pos)) {
            if (!printable(byte(pos))) {  // a control: no glyph
                ++pos;
                continue;
            }
            const bool space = byte(pos) == ' ';
            std::size_t end = pos + 1;
            if (space) {
                while (end < n && byte(end) == ' ') ++end;
            } else {
                while (end < n && byte(end) > ' ' && byte(end) < 0x7F) ++end;
            }
            // The last byte before a non-ASCII one may start a cluster with it; the byte after `pos`
            // is ASCII, so the run keeps at least one byte.
            if (end < n && byte(end) >= 0x80) --end;
            out.push_back({pos, end, end - pos, space ? GlyphRun::Kind::spaces : GlyphRun::Kind::ascii});
            pos = end;
            continue;
        }
        std::size_t end = pos;
        if (const auto g = cluster_at(text, pos, end)) {
            // An ASCII character before a character it does not join with is a one-byte glyph too.
            const auto kind = end - pos != 1 || !printable(byte(pos)) ? GlyphRun::Kind::cluster
                              : byte(pos) == ' '                      ? GlyphRun::Kind::spaces
                                                                      : GlyphRun::Kind::ascii;
            if (kind != GlyphRun::Kind::cluster && !out.empty() && out.back().kind == kind &&
                out.back().end == pos) {
                out.back().end = end;
                out.back().width += 1;
            } else {
                out.push_back({g->start, g->end, g->width, kind});
            }
        }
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
