/*
 * Turns paths into text and back without letting two different paths pass for one. Texts that
 * would lose something fall back to `spelled`, which percent-encodes the troublesome bytes behind
 * a prefix. `coded` makes that choice by reading the text back and comparing it with the path.
 * `text_path` undoes both forms by looking for the prefix, and the exact link adds one more layer
 * of percent encoding on top.
 */
#include "ostrel_core/paths/forms.hpp"

#include "ostrel_core/paths/percent.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::paths {
namespace {

constexpr std::string_view kSpelledPrefix{"\x01path:", 6};
constexpr std::string_view kReplacementBytes{"\xEF\xBF\xBD"};

bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool has_control(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        text::Decoded d = text::decode_at(text, i);
        if (d.valid && is_control(d.cp)) return true;
        i += d.len;
    }
    return false;
}

// Whether every byte is a printable ASCII character: such a text is shown as it is and holds no control.
bool printable_ascii(std::string_view text) {
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b > 0x7E) return false;
    }
    return true;
}

}  // namespace

std::string shown(const Path& p) {
    return text::lossy(p.bytes());
}

std::string rel_str(const Path& p) {
    std::string out = shown(p);
    for (char& c : out) {
        if (c == '\\') c = '/';
    }
    return out;
}

std::string spelled(const Path& p) {
    std::string_view bytes = p.bytes();
    std::string out(kSpelledPrefix);
    out.reserve(kSpelledPrefix.size() + bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        text::Decoded d = text::decode_at(bytes, i);
        // "%" is encoded too, since `text_path` takes each "%" after the prefix as the start of an
        // escape: "a%b" is spelled with "a%25b".
        if (d.valid && d.cp != '%' && !is_control(d.cp)) {
            out.append(bytes.substr(i, d.len));
        } else {
            for (std::size_t k = 0; k < d.len; ++k) append_pct(out, static_cast<unsigned char>(bytes[i + k]));
        }
        i += d.len;
    }
    return out;
}

std::string path_key(const Path& p) {
    const std::string& bytes = p.bytes();
    // A path that really holds U+FFFD is spelled as well, because its plain text could equal the
    // lossy text of a path with invalid bytes.
    if (text::is_valid_utf8(bytes) && bytes.find(kReplacementBytes) == std::string::npos) return bytes;
    return spelled(p);
}

bool ambiguous_key(std::string_view key) {
    // The prefix has to be checked because `spelled` leaves a real U+FFFD unencoded.
    return key.find(kReplacementBytes) != std::string_view::npos && !key.starts_with(kSpelledPrefix);
}

std::string coded(const Path& p, std::string text) {
    // The comparison catches what the conversion changed: `rel_str` turns the single component
    // "a\b" into "a/b", which is two components, so the spelled form is returned.
    if (!has_control(text) && Path(std::string_view(text)) == p) return text;
    return spelled(p);
}

std::string path_text(const Path& p) {
    const std::string& bytes = p.bytes();
    // `coded` of printable ASCII bytes, which are their own display text and hold no control.
    if (printable_ascii(bytes)) return Path(std::string_view(bytes)) == p ? bytes : spelled(p);
    return coded(p, shown(p));
}

std::optional<Path> text_path(std::string_view text) {
    // Without the prefix a "%" is an ordinary character and nothing is decoded.
    if (!text.starts_with(kSpelledPrefix)) return Path(text);
    std::string_view rest = text.substr(kSpelledPrefix.size());
    std::string bytes;
    bytes.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            bytes.push_back(rest[i]);
            continue;
        }
        // Both digits must be there: "%41" gives 4 * 16 + 1 = 65, "A", while a text ending in "%4"
        // is rejected.
        if (i + 2 >= rest.size()) return std::nullopt;
        int hi = hex_value(static_cast<unsigned char>(rest[i + 1]));
        int lo = hex_value(static_cast<unsigned char>(rest[i + 2]));
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return Path(std::move(bytes));
}

std::vector<Path> text_paths(std::string_view text) {
    std::vector<Path> out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t nl = text.find('\n', i);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(i, end - i);
        // Only a "\r" before a "\n" belongs to the line ending; on a last line without "\n" it
        // stays part of the path. A blank line yields an empty path, not a skipped one.
        if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (std::optional<Path> p = text_path(line)) out.push_back(std::move(*p));
        i = nl == std::string_view::npos ? text.size() : nl + 1;
    }
    return out;
}

bool link_plain(char32_t c) {
    // The range test must come before the cast, which would cut U+0120 down to 0x20 and take it
    // for a space.
    if (c < 0x80 &&
        std::string_view(" -_.,/()'&=@~!;").find(static_cast<char>(c)) != std::string_view::npos) {
        return true;
    }
    return text::is_alphanumeric(c);
}

std::string exact_link(const Path& p) {
    // A spelled form is encoded a second time here, so "a\b" becomes "/%01path%3Aa%5Cb".
    std::string stored = coded(p, rel_str(p));
    std::string out = "/";
    out.reserve(stored.size() + 1);
    std::size_t i = 0;
    while (i < stored.size()) {
        text::Decoded d = text::decode_at(stored, i);
        bool last = i + d.len == stored.size();
        // A space at the very end is encoded because `exact_target` trims its text and would lose
        // it; one at the start is shielded by the leading "/".
        if (d.valid && link_plain(d.cp) && !(d.cp == ' ' && last)) {
            out.append(stored, i, d.len);
        } else {
            for (std::size_t k = 0; k < d.len; ++k)
                append_pct(out, static_cast<unsigned char>(stored[i + k]));
        }
        i += d.len;
    }
    return out;
}

std::optional<Path> exact_target(std::string_view text) {
    std::string_view t = text::trim(text);
    if (t.empty() || t.front() != '/') return std::nullopt;
    // Only one "/" is taken off, so the link "//a" still names the absolute path "/a". Decoding
    // the link comes first, as it brings back the prefix that `text_path` looks for.
    return text_path(pct_decoded(t.substr(1), true));
}

}  // namespace ostrel_core::paths
