#include "ostrel_core/props/quick.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::props::quick {

namespace {

// A simple key has to end this close to its start for the YAML parser to take it as a key at all.
constexpr std::size_t max_key_bytes = 1000;

// Code points the YAML parser reads as ordinary characters beyond ASCII: not the next-line character
// and the line and paragraph separators (line breaks to it), not the byte-order mark (skipped at a line
// start), not the C1 controls, surrogates or non-characters (refused).
bool plain_code_point(char32_t cp) {
    if (cp >= 0xA0 && cp <= 0xD7FF) return cp != 0x2028 && cp != 0x2029;
    if (cp >= 0xE000 && cp <= 0xFFFD) return cp != 0xFEFF;
    return cp >= 0x10000 && cp <= 0x10FFFF;
}

// A table of the bytes of `set`, looked up where a search of the set for each byte would cost a call
// (every front matter's keys and values go through these while a vault is read).
struct ByteSet {
    std::array<bool, 256> has{};
    constexpr explicit ByteSet(std::string_view set) {
        for (const char c : set) has[static_cast<unsigned char>(c)] = true;
    }
    constexpr bool operator()(char c) const { return has[static_cast<unsigned char>(c)]; }
};

// Characters that give a scalar another meaning when they begin it.
constexpr ByteSet indicator("-?:,[]{}#&*!|>'\"%@`");
// The bytes that end a plain item of a flow list, or make it one the quick reading leaves alone.
constexpr ByteSet kFlowStops(",]#:[{}");
// The bytes a plain key the quick reading takes holds none of.
constexpr ByteSet kKeyRefused("#:,[]{}&*!|>'\"%@`?");

std::string_view without_trailing_spaces(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::string_view without_leading_spaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

// Whether what follows a value on its line is nothing, blanks, or a comment after a blank.
bool only_comment(std::string_view rest) {
    std::string_view after = without_leading_spaces(rest);
    return after.empty() || (after.front() == '#' && after.size() < rest.size());
}

// A quoted scalar at the start of `s` with the bytes it takes up; none when it does not close on this
// line or uses an escape other than the plainest ones.
std::optional<std::pair<std::string, std::size_t>> quoted(std::string_view s) {
    std::string out;
    if (s.front() == '\'') {
        for (std::size_t i = 1; i < s.size(); ++i) {
            if (s[i] != '\'') {
                out.push_back(s[i]);
            } else if (i + 1 < s.size() && s[i + 1] == '\'') {
                out.push_back('\'');
                ++i;
            } else {
                return std::pair{std::move(out), i + 1};
            }
        }
        return std::nullopt;
    }
    for (std::size_t i = 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') return std::pair{std::move(out), i + 1};
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (++i == s.size()) return std::nullopt;
        switch (s[i]) {
            case '\\':
            case '"':
                out.push_back(s[i]);
                break;
            case 't':
                out.push_back('\t');
                break;
            default:
                return std::nullopt;
        }
    }
    return std::nullopt;
}

// A plain scalar taking up the rest of a line in block context, its comment left out.
std::optional<std::string_view> block_plain(std::string_view s) {
    if (indicator(s.front())) return std::nullopt;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i] == '#' && s[i - 1] == ' ') return without_trailing_spaces(s.substr(0, i));
        if (s[i] == ':' && (i + 1 == s.size() || s[i + 1] == ' ')) return std::nullopt;
    }
    return without_trailing_spaces(s);
}

// One scalar (plain or quoted) taking up the rest of a line in block context; `s` begins with no blank.
std::optional<Item> block_item(std::string_view s) {
    if (s.front() == '"' || s.front() == '\'') {
        auto q = quoted(s);
        if (!q || !only_comment(s.substr(q->second))) return std::nullopt;
        return Item{std::move(q->first), true};
    }
    auto plain = block_plain(s);
    if (!plain) return std::nullopt;
    return std::optional<Item>(std::in_place, std::string(*plain), false);
}

// The flow list "[" ... "]" that `s` begins with, when nothing but blanks or a comment follows it.
std::optional<List> flow_list(std::string_view s) {
    List list;
    std::size_t i = 1;
    auto skip = [&] {
        while (i < s.size() && s[i] == ' ') ++i;
    };
    skip();
    if (i < s.size() && s[i] == ']') {
        return only_comment(s.substr(i + 1)) ? std::optional<List>(std::move(list)) : std::nullopt;
    }
    for (;;) {
        skip();
        if (i == s.size()) return std::nullopt;
        if (s[i] == '"' || s[i] == '\'') {
            auto q = quoted(s.substr(i));
            if (!q) return std::nullopt;
            list.items.push_back(Item{std::move(q->first), true});
            i += q->second;
        } else {
            if (indicator(s[i])) return std::nullopt;
            std::size_t from = i;
            while (i < s.size() && !kFlowStops(s[i])) ++i;
            if (i == s.size() || (s[i] != ',' && s[i] != ']')) return std::nullopt;
            list.items.push_back(Item{std::string(without_trailing_spaces(s.substr(from, i - from))), false});
        }
        skip();
        if (i == s.size()) return std::nullopt;
        if (s[i] == ']') break;
        if (s[i] != ',') return std::nullopt;
        ++i;
        skip();
        // A trailing comma is left to the full reading.
        if (i == s.size() || s[i] == ']') return std::nullopt;
    }
    if (!only_comment(s.substr(i + 1))) return std::nullopt;
    return list;
}

// The block list on the lines after a key line with no value of its own: "- item" lines of one
// indentation, with blank and comment lines between them.
std::optional<List> block_list(std::span<const std::string_view> lines) {
    List list;
    std::optional<std::size_t> indent;
    for (std::string_view line : lines) {
        if (passed_over(line)) continue;
        std::string_view t = without_leading_spaces(line);
        std::size_t at = line.size() - t.size();
        if (indent && *indent != at) return std::nullopt;
        indent = at;
        if (t.front() != '-' || (t.size() > 1 && t[1] != ' ')) return std::nullopt;
        std::string_view rest = without_leading_spaces(t.substr(1));
        // An item with no value is an empty plain scalar, which a list leaves out.
        if (rest.empty() || rest.front() == '#') continue;
        auto item = block_item(rest);
        if (!item) return std::nullopt;
        if (!item->text.empty() || item->quoted) list.items.push_back(std::move(*item));
    }
    if (!indent) return std::nullopt;
    return list;
}

}  // namespace

bool passed_over(std::string_view line) {
    std::string_view t = without_leading_spaces(line);
    return t.empty() || t.front() == '#';
}

bool readable(std::string_view line) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    // Whether eight bytes of ASCII (high bits clear) hold one below `n` (at most 0x80).
    const auto has_below = [](std::uint64_t w, std::uint64_t n) {
        return ((w - kOnes * n) & ~w & kHighs) != 0;
    };
    for (std::size_t i = 0; i < line.size();) {
        // Eight bytes at a time while they are ASCII and none is a control or DEL (every line of every
        // note's front matter is looked at here while a vault is read).
        if (i + 8 <= line.size()) {
            std::uint64_t w = 0;
            std::memcpy(&w, line.data() + i, 8);
            if ((w & kHighs) == 0 && !has_below(w, 0x20) && !has_below(w ^ (kOnes * 0x7F), 1)) {
                i += 8;
                continue;
            }
        }
        auto b = static_cast<unsigned char>(line[i]);
        if (b < 0x80) {
            if (b < 0x20 || b == 0x7F) return false;
            ++i;
            continue;
        }
        text::Decoded d = text::decode_at(line, i);
        if (!d.valid || !plain_code_point(d.cp)) return false;
        i += d.len;
    }
    return true;
}

std::optional<Val> value(std::span<const std::string_view> lines, std::string_view key, std::size_t colon) {
    if (lines.empty()) return std::nullopt;
    std::string_view line = lines.front();
    if (colon >= line.size() || colon > max_key_bytes || line[colon] != ':') return std::nullopt;
    // A plain key of ordinary characters, as the YAML parser reads it.
    std::string_view written = without_trailing_spaces(line.substr(0, colon));
    if (written.empty() || written != key) return std::nullopt;
    auto first = static_cast<unsigned char>(written.front());
    if (first < 0x80 && !(std::isalnum(first) || first == '_')) return std::nullopt;
    // The table is looked up where it stands: any_of would take a copy of it (every key of every note's
    // front matter comes here while a vault is read).
    for (const char c : written) {
        if (kKeyRefused(c)) return std::nullopt;
    }
    if (colon + 1 < line.size() && line[colon + 1] != ' ') return std::nullopt;

    std::string_view rest = without_leading_spaces(line.substr(colon + 1));
    const bool one_line = lines.size() == 1;
    if (rest.empty() || rest.front() == '#') {
        if (one_line) return Scalar{};
        return block_list(lines.subspan(1));
    }
    if (!one_line) return std::nullopt;
    if (rest.front() == '[') return flow_list(rest);
    auto item = block_item(rest);
    if (!item) return std::nullopt;
    // The value is made in the answer: a move of a short text copies its bytes.
    return std::optional<Val>(std::in_place, std::in_place_type<Scalar>, std::move(item->text), item->quoted);
}

}  // namespace ostrel_core::props::quick
