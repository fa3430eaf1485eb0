/*
 * Turns vault-relative paths into snapshot folder names and back. The current scheme escapes a
 * path into a single reversible name, and a name too long for one folder is then cut and given a
 * hash, which cannot be reversed. Decoding accepts a name only if encoding the result gives the
 * same name again, so each accepted name has exactly one spelling. The earlier scheme is kept
 * beside it for matching old folders; it could map different paths to one name.
 */
#include "ostrel_core/snapshots/names.hpp"

#include <cstdint>

#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/percent.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::snapshots {

namespace {

constexpr std::size_t kLongest = 255;
constexpr std::size_t kKeptPrefix = 230;
constexpr std::string_view kReplacementBytes = "\xEF\xBF\xBD";

// The hash becomes part of folder names on disk, so a change to either constant would lose the
// link to existing shortened folders.
std::uint64_t fnv1a(std::string_view s) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

// `from` must not be empty, or the search would never advance. Inserted text is not scanned again,
// so the "%" in a new "%25" stays single.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(s.size());
    std::size_t at = 0;
    for (std::size_t hit; (hit = s.find(from, at)) != std::string::npos; at = hit + from.size()) {
        out.append(s, at, hit - at);
        out.append(to);
    }
    out.append(s, at);
    s = std::move(out);
}

}  // namespace

std::string snap_name(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 8);
    for (std::size_t i = 0; i < bytes.size();) {
        text::Decoded d = text::decode_at(bytes, i);
        std::string_view ch = bytes.substr(i, d.len);
        if (!d.valid || d.cp == text::kReplacement) {
            // U+FFFD itself is escaped too, so a real one in a path is never mixed up with a byte
            // that failed to decode.
            for (unsigned char c : ch) paths::append_pct(out, c);
        } else if (d.cp == '/') {
            // A path cannot contain a NUL byte, so "%00" is free to stand for the separator.
            out += "%00";
        } else if (d.cp == '%') {
            out += "%25";
        } else if (d.cp == '\\') {
            out += "%5C";
        } else {
            out.append(ch);
        }
        i += d.len;
    }
    return out;
}

FolderName short_key(std::string name) {
    if (name.size() <= kLongest) return {std::move(name), false};
    // 230 bytes, "~" and 16 digits make at most 247, within the 255 limit.
    std::size_t cut = kKeptPrefix;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    // Hashed before the cut, so that long names sharing their first 230 bytes still differ.
    std::uint64_t h = fnv1a(name);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string digits(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4) digits[static_cast<std::size_t>(i)] = kHex[h & 0xf];
    name.resize(cut);
    name += '~';
    name += digits;
    return {std::move(name), true};
}

FolderName snap_key(std::string_view path_bytes) {
    return short_key(snap_name(path_bytes));
}

std::string legacy_name(const Path& path) {
    std::string s = paths::rel_str(path);
    // "%" must go first; the other way round, the "%" of each new "%2F" would be escaped again
    // into "%252F".
    replace_all(s, "%", "%25");
    replace_all(s, "/", "%2F");
    return s;
}

bool legacy_unclear(std::string_view text) {
    return text.find('/') != std::string_view::npos || text.find(kReplacementBytes) != std::string_view::npos;
}

std::optional<std::string> snap_rel(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') {
            out.push_back(name[i]);
            continue;
        }
        // An escape cut off at the end, such as "%5", is refused.
        if (i + 2 >= name.size()) return std::nullopt;
        int hi = paths::hex_value(static_cast<unsigned char>(name[i + 1]));
        int lo = paths::hex_value(static_cast<unsigned char>(name[i + 2]));
        if (hi < 0 || lo < 0) return std::nullopt;
        int byte = hi * 16 + lo;
        out.push_back(byte == 0 ? '/' : static_cast<char>(byte));
        i += 2;
    }
    // Refuses other spellings of the same path: "%2F" decodes to "/", which encodes as "%00", so
    // the names differ.
    if (snap_name(out) != name) return std::nullopt;
    return out;
}

}  // namespace ostrel_core::snapshots
