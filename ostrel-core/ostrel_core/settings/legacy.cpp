/*
 * Builds settings from an older store that keeps every value as text under a key. `read_legacy`
 * loads the file into a map, and `from_legacy` starts from default settings and overwrites a field
 * only when its key is present. The helpers above them turn single texts into numbers, lines and
 * paths, and report text they cannot read as none. The caller of each helper then decides whether
 * that means a fixed fallback, no value or a skipped entry.
 */
#include "ostrel_core/settings/legacy.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/settings/settings.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::settings {

namespace {

constexpr std::size_t kMaxBytes = std::size_t{64} << 20;

// The pointer leads into the map's own text, and null means the key is missing.
const std::string* find(const LegacyMap& map, std::string_view key) {
    auto it = map.find(std::string(key));
    return it == map.end() ? nullptr : &it->second;
}

// An optional plus sign and one or more digits, within the type's range.
template <class N>
std::optional<N> unsigned_text(std::string_view text) {
    // `std::from_chars` takes no plus sign, so one is removed first; a second one fails the digit
    // check below.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    N n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole text must be used up: "12x" gives none, and so does 4294967296 for a 32-bit type.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

std::optional<float> float_text(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A second sign, or the parenthesised payload only the C library reads, is no number.
    if (text.empty() || text.front() == '+' || text.front() == '-' ||
        text.find('(') != std::string_view::npos) {
        return std::nullopt;
    }
    float f = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), f);
    // Comes before the range check because an out-of-range number still reports where it ended, so
    // trailing characters are refused in that case too.
    if (end != text.data() + text.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Beyond a float's range: infinity, or zero for what is too small.
        double d = 0;
        std::from_chars(text.data(), text.data() + text.size(), d);
        f = std::fabs(d) > 1.0 ? std::numeric_limits<float>::infinity() : 0.0f;
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -f : f;
}

// Yields views into `text`, without line feeds or a carriage return before them. "a\r\nb\n" gives
// "a", "b" and an empty last line; an empty text gives one empty line.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    for (;;) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (line.ends_with('\r')) line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) return out;
        text.remove_prefix(nl + 1);
    }
}

std::vector<paths::Path> path_lines(std::string_view text) {
    std::vector<paths::Path> out;
    for (std::string_view line : lines(text)) {
        if (auto p = paths::text_path(line)) out.push_back(std::move(*p));
    }
    return out;
}

}  // namespace

// None when the read gives nothing or sets `more`; otherwise the result is whatever `read_ron_map`
// makes of the bytes.
std::optional<LegacyMap> read_legacy(const paths::Path& path) {
    auto start = fs::read_start(path, kMaxBytes);
    if (!start || start->more) return std::nullopt;
    return read_ron_map(start->bytes);
}

Settings Settings::from_legacy(const LegacyMap& map) {
    Settings s;
    // Only the exact text "true" switches a flag on; any other text under the key switches it off,
    // even where the default is on.
    auto flag = [&](std::string_view key, bool& field) {
        if (const std::string* t = find(map, key)) field = *t == "true";
    };
    auto text = [&](std::string_view key, std::string& field) {
        if (const std::string* t = find(map, key)) field = *t;
    };
    if (const std::string* t = find(map, "vaults")) s.vaults = path_lines(*t);
    if (const std::string* t = find(map, "vault")) s.vault = paths::text_path(*t);
    constexpr std::string_view kSession = "session:";
    // The map is ordered, so keys with this prefix lie side by side: the walk starts at the first
    // and stops at the first key without it.
    for (auto it = map.lower_bound(std::string(kSession)); it != map.end() && it->first.starts_with(kSession);
         ++it) {
        if (auto p = paths::text_path(std::string_view(it->first).substr(kSession.size()))) {
            // If two keys turn into the same path, the later one in map order wins.
            s.sessions.insert_or_assign(std::move(*p), it->second);
        }
    }
    if (const std::string* t = find(map, "recent")) s.recent = path_lines(*t);
    if (const std::string* t = find(map, "bookmarks")) {
        for (std::string_view line : lines(*t)) {
            // The first tab splits the line, so further tabs stay in the file part. A line without
            // a tab, or with a half that is no path, is dropped.
            std::size_t tab = line.find('\t');
            if (tab == std::string_view::npos) continue;
            auto vault = paths::text_path(line.substr(0, tab));
            auto file = paths::text_path(line.substr(tab + 1));
            if (vault && file)
                s.bookmarks.push_back(bookmarks::Bookmark{std::move(*vault), std::move(*file)});
        }
    }
    if (const std::string* t = find(map, "workspaces"); t && text::is_valid_utf8(*t)) {
        // With exceptions off, a text that fails to parse becomes a discarded value, which is no
        // object and leaves the default in place.
        nlohmann::json parsed = nlohmann::json::parse(*t, nullptr, false);
        if (parsed.is_object()) {
            // Gathered apart and moved over only when complete: {"a": "x", "b": 1} leaves
            // `s.workspaces` untouched instead of keeping only "a".
            std::map<std::string, std::string> layouts;
            bool all_texts = true;
            for (const auto& [name, value] : parsed.items()) {
                if (!value.is_string()) {
                    all_texts = false;
                    break;
                }
                layouts.emplace(name, value.get<std::string>());
            }
            if (all_texts) s.workspaces = std::move(layouts);
        }
    }
    flag("dark", s.dark);
    // For numbers, a key with unreadable text sets the fixed value given here, whatever the
    // field's default is.
    if (const std::string* t = find(map, "theme")) s.theme = unsigned_text<std::uint64_t>(*t).value_or(0);
    // An unreadable colour clears the accent, since `hex_color` then gives none.
    if (const std::string* t = find(map, "accent")) s.accent = hex_color(*t);
    if (const std::string* t = find(map, "font")) s.font_size = float_text(*t).value_or(16.0f);
    flag("readable", s.readable);
    flag("diff_split", s.diff_split);
    flag("source", s.source_mode);
    flag("reading", s.reading);
    flag("ribbon", s.ribbon);
    text("templates", s.template_folder);
    text("attach", s.attachment_folder);
    text("unique", s.unique_folder);
    if (const std::string* t = find(map, "snap_minutes")) {
        // "0" is a readable number and stays 0; "-5" or an empty text gives 5.
        s.snapshot_minutes = unsigned_text<std::uint32_t>(*t).value_or(5);
    }
    if (const std::string* t = find(map, "snap_days"))
        s.snapshot_days = unsigned_text<std::uint32_t>(*t).value_or(7);
    flag("smart_quotes", s.smart_quotes);
    flag("smart_dashes", s.smart_dashes);
    flag("text_replace", s.text_replace);
    flag("web_links", s.web_links);
    flag("doc_backlinks", s.doc_backlinks);
    if (const std::string* t = find(map, "lang")) s.language = unsigned_text<std::uint64_t>(*t).value_or(0);
    text("hotkeys", s.hotkeys);
    return s;
}

}  // namespace ostrel_core::settings
