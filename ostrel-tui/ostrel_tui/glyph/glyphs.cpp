#include "ostrel_tui/glyph/glyphs.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "termkit/unicode.hpp"
#include "utf8kit/utf8.hpp"

namespace ostrel_tui::glyph {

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
        // Printable ASCII and well-formed characters that are no controls, most of most texts, go
        // over as they are in one piece.
        std::size_t keep = pos;
        while (keep < text.size()) {
            const auto byte = static_cast<unsigned char>(text[keep]);
            if (printable(byte)) {
                ++keep;
                continue;
            }
            if (byte < 0x80) break;
            const utf8kit::Decoded d = utf8kit::decode(text, keep);
            if (!d.valid || termkit::is_control(d.cp)) break;
            keep += d.len;
        }
        if (keep > pos) {
            out.append(text.data() + pos, keep - pos);
            pos = keep;
            continue;
        }
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {  // an ASCII control
            out.push_back(' ');
            ++pos;
            continue;
        }
        const char32_t c = termkit::decode_utf8(text, pos);
        if (termkit::is_control(c)) {
            out.push_back(' ');
        } else {
            termkit::append_utf8(out, termkit::replacement_char);  // an ill-formed sequence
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

namespace {

// What laying a character of the Basic Multilingual Plane outside ASCII needs from the cluster tables,
// worked out once per character: the columns it takes alone, whether a cluster it starts ends before a
// printable ASCII character, and whether one such character before it ends there. Every printable
// ASCII character has the same grapheme properties, so one of them stands for all. 0: not yet known.
constexpr std::uint8_t kKnown = 0x80;
constexpr std::uint8_t kWidthBits = 0x03;
constexpr std::uint8_t kAloneBeforeAscii = 0x04;
constexpr std::uint8_t kAloneAfterAscii = 0x08;
std::array<std::atomic<std::uint8_t>, 0x10000> known_bmp_chars;

std::uint8_t bmp_traits(char32_t c) {
    std::atomic<std::uint8_t>& slot = known_bmp_chars[c];
    std::uint8_t traits = slot.load(std::memory_order_relaxed);
    if (traits != 0) return traits;
    std::string alone;
    termkit::append_utf8(alone, c);
    const int width = termkit::cluster_width(alone);
    traits = static_cast<std::uint8_t>(kKnown | (width & kWidthBits));
    if (termkit::cluster_end(alone + "a", 0) == alone.size()) traits |= kAloneBeforeAscii;
    if (termkit::cluster_end("a" + alone, 0) == 1) traits |= kAloneAfterAscii;
    // Every thread works out the same value, so a race only repeats the work.
    slot.store(traits, std::memory_order_relaxed);
    return traits;
}

// The character at `pos` when it is a well-formed one of the Basic Multilingual Plane past the C1
// controls, with its end; else none.
std::optional<char32_t> bmp_char_at(std::string_view text, std::size_t pos, std::size_t& end) {
    end = pos;
    const char32_t c = termkit::decode_utf8(text, end);
    if (c < 0xA0 || c > 0xFFFF || end - pos < 2) return std::nullopt;
    return c;
}

}  // namespace

void glyph_runs_into(std::vector<GlyphRun>& out, std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto printable = [](unsigned char b) { return b >= 0x20 && b < 0x7F; };
    // Whether the byte before `at` (printable ASCII) is a cluster of its own.
    const auto ends_before = [&](std::size_t at) {
        if (at == text.size() || byte(at) < 0x80) return true;
        std::size_t end = at;
        const auto c = bmp_char_at(text, at, end);
        return c && (bmp_traits(*c) & kAloneAfterAscii) != 0;
    };
    const std::size_t n = text.size();
    for (std::size_t pos = 0; pos < n;) {
        if (byte(pos) < 0x80 && printable(byte(pos))) {
            const bool space = byte(pos) == ' ';
            std::size_t end = pos + 1;
            if (space) {
                while (end < n && byte(end) == ' ') ++end;
            } else {
                while (end < n && byte(end) > ' ' && byte(end) < 0x7F) ++end;
            }
            // The last byte before a non-ASCII character may start a cluster with it.
            if (!ends_before(end)) --end;
            if (end > pos) {
                out.push_back({pos, end, end - pos, space ? GlyphRun::Kind::spaces : GlyphRun::Kind::ascii});
                pos = end;
                continue;
            }
        } else if (byte(pos) < 0x80 && one_byte(text, pos)) {  // a control: no glyph
            ++pos;
            continue;
        } else if (byte(pos) >= 0x80) {
            // A character of most scripts before printable ASCII or the end is a cluster alone.
            std::size_t end = pos;
            if (const auto c = bmp_char_at(text, pos, end)) {
                if (end == n || printable(byte(end))) {
                    const std::uint8_t traits = bmp_traits(*c);
                    if (end == n || (traits & kAloneBeforeAscii) != 0) {
                        out.push_back({pos, end, static_cast<std::size_t>(traits & kWidthBits)});
                        pos = end;
                        continue;
                    }
                }
            }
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

}  // namespace ostrel_tui::glyph
