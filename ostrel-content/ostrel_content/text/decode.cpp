/*
 * Turns raw bytes into UTF-8 text with LF line ends. The signs are tried in a fixed order and the
 * first that fits decides: a byte-order mark, then NUL bytes, then well-formed UTF-8, with
 * Windows-1252 as the last resort that takes whatever is left. The two public entries differ only
 * in whether the input string may itself become the result. Line ends are unified last, once the
 * text is UTF-8, where a CR byte cannot be part of another character.
 */
#include "ostrel_content/text/decode.hpp"

#include <array>
#include <cstring>
#include <utility>

#include "ostrel_content/text/chars.hpp"

namespace ostrel_content::text {
namespace {

// Windows-1252 for 80 to 9F; the five places it leaves open stand for the C1 controls of the same number.
constexpr std::array<char16_t, 32> kHigh{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Where valid UTF-8 stops: the size for a valid text. `incomplete` tells that the fault is a sequence that
// is valid as far as it goes but runs into the end.
struct Utf8Check {
    std::size_t valid_up_to;
    bool incomplete;
};

Utf8Check check_utf8(std::string_view s) {
    const std::size_t i = utf8kit::valid_prefix(s);
    if (i == s.size()) return {i, false};
    const Char c = char_at(s, i);
    const auto lead = static_cast<unsigned char>(s[i]);
    // Only C2 to F4 can lead a sequence of several bytes, so a stray continuation byte at the very
    // end does not pass for a cut character. For "a" E2 82 the valid prefix is 1 and the faulty
    // piece is 2 long, which reaches the size 3: incomplete.
    return {i, i + c.len == s.size() && lead >= 0xC2 && lead <= 0xF4};
}
std::string windows1252(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 2);
    for (char ch : s) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out.push_back(ch);
        } else if (b < 0xA0) {
            append_utf8(out, kHigh[b - 0x80]);
        } else {
            // From A0 up the byte is its own code point: E9 becomes U+00E9.
            append_utf8(out, b);
        }
    }
    return out;
}

// Every CR LF and every lone CR becomes a LF.
void unify_line_ends(std::string& text) {
    std::size_t first = text.find('\r');
    if (first == std::string::npos) return;
    // Compacts in place: each step writes one byte and reads one or two, so `w` never overtakes
    // `r`.
    std::size_t w = first;
    for (std::size_t r = first; r < text.size(); ++r) {
        if (text[r] == '\r') {
            text[w++] = '\n';
            // Passes over the LF of a pair, so "a\r\nb" becomes "a\nb" and not two line ends.
            if (r + 1 < text.size() && text[r + 1] == '\n') ++r;
        } else {
            text[w++] = text[r];
        }
    }
    text.resize(w);
}

// `owned`, when given, holds `bytes` and may be taken: a UTF-8 text then becomes its own text, with no copy.
std::optional<std::pair<std::string, Encoding>> decode_raw(std::string_view bytes, bool cut,
                                                           std::string* owned) {
    auto starts = [&](std::string_view prefix) { return bytes.starts_with(prefix); };
    if (starts("\xEF\xBB\xBF")) {
        if (owned && check_utf8(bytes.substr(3)).valid_up_to == bytes.size() - 3) {
            owned->erase(0, 3);
            return std::pair{std::move(*owned), Encoding::Utf8};
        }
        return std::pair{utf8kit::lossy(bytes.substr(3)), Encoding::Utf8};
    }
    if (starts("\xFF\xFE")) return std::pair{utf16(bytes.substr(2), false), Encoding::Utf16};
    if (starts("\xFE\xFF")) return std::pair{utf16(bytes.substr(2), true), Encoding::Utf16};
    // NUL is valid UTF-8, so this has to come before the UTF-8 check, or unmarked UTF-16 and
    // binary data would pass as text.
    if (std::memchr(bytes.data(), 0, bytes.size()) != nullptr) {
        // At most the first 1000 units are sampled; a single NUL byte makes no unit and is no
        // text.
        const std::size_t units = std::min<std::size_t>(bytes.size(), 2000) / 2;
        if (units == 0) return std::nullopt;
        std::size_t le = 0;
        std::size_t be = 0;
        for (std::size_t u = 0; u < units; ++u) {
            const char a = bytes[2 * u];
            const char b = bytes[2 * u + 1];
            le += (b == 0 && a != 0) ? 1 : 0;
            be += (a == 0 && b != 0) ? 1 : 0;
        }
        // Characters below U+0100 have a zero high byte, so its place tells the byte order. Seven
        // units in ten are enough, 700 of 1000; a unit of two zero bytes counts for neither order.
        if (le * 10 >= units * 7) return std::pair{utf16(bytes, false), Encoding::Utf16};
        if (be * 10 >= units * 7) return std::pair{utf16(bytes, true), Encoding::Utf16};
        return std::nullopt;
    }
    Utf8Check check = check_utf8(bytes);
    // With `cut`, "a" E2 82 gives "a"; without it the same bytes fall through to Windows-1252.
    if (check.valid_up_to == bytes.size() || (cut && check.incomplete)) {
        if (!owned) return std::pair{std::string(bytes.substr(0, check.valid_up_to)), Encoding::Utf8};
        owned->resize(check.valid_up_to);
        return std::pair{std::move(*owned), Encoding::Utf8};
    }
    return std::pair{windows1252(bytes), Encoding::Windows1252};
}

}  // namespace

std::string_view label(Encoding e) {
    switch (e) {
        case Encoding::Utf8:
            return "UTF-8";
        case Encoding::Utf16:
            return "UTF-16";
        case Encoding::Windows1252:
            return "Windows-1252";
    }
    return "UTF-8";
}

std::string utf16(std::string_view bytes, bool big_endian) {
    const std::size_t units = bytes.size() / 2;
    std::string out;
    out.reserve(units + units / 2);
    auto unit = [&](std::size_t u) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[2 * u]);
        const auto b = static_cast<unsigned char>(bytes[2 * u + 1]);
        return big_endian ? (char32_t{a} << 8 | b) : (char32_t{b} << 8 | a);
    };
    for (std::size_t u = 0; u < units; ++u) {
        char32_t c = unit(u);
        if (c >= 0xD800 && c <= 0xDBFF && u + 1 < units) {
            char32_t low = unit(u + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is
                // U+1F600.
                append_utf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                ++u;
                continue;
            }
        }
        // A surrogate that gets here has no partner. Only this one unit is used up, so the unit
        // after it is still read for itself.
        append_utf8(out, (c >= 0xD800 && c <= 0xDFFF) ? 0xFFFD : c);
    }
    return out;
}

std::optional<std::pair<std::string, Encoding>> decode(std::string_view bytes, bool cut) {
    auto decoded = decode_raw(bytes, cut, nullptr);
    if (decoded) unify_line_ends(decoded->first);
    return decoded;
}

std::optional<std::pair<std::string, Encoding>> decode_owned(std::string bytes, bool cut) {
    // The view and the pointer name the same string, which may be moved from here, so `bytes` must
    // not be read afterwards.
    auto decoded = decode_raw(bytes, cut, &bytes);
    if (decoded) unify_line_ends(decoded->first);
    return decoded;
}

}  // namespace ostrel_content::text
