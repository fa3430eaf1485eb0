/*
 * Reads a call's JSON arguments and turns path text into vault paths, each failure being returned
 * as an error text instead of thrown. The argument readers go through `member`, so that a missing
 * and a null member are settled in one place, and they check the JSON type before `get`, which
 * throws on a mismatch. `git_rel_arg` only screens the text and leaves the building of the path to
 * `rel_arg`.
 */
#include "ostrel_agent/plan/args.hpp"

#include <charconv>
#include <nlohmann/json.hpp>

#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "utf8kit/utf8.hpp"

namespace ostrel_agent::plan {

namespace {

// A decimal count: an optional "+" and digits only, no overflow of 64 bits.
std::optional<std::uint64_t> decimal(std::string_view text) {
    // `from_chars` takes no "+", so one is dropped first; a "-" fails for an unsigned type. "+12"
    // gives 12, while "++1", "-1" and "12a" give none.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

std::string quoted(std::string_view before, std::string_view value, std::string_view after) {
    std::string out(before);
    out += "“";
    out += value;
    out += "”";
    out += after;
    return out;
}

const Args* member(const Args& args, std::string_view name) {
    if (!args.is_object()) return nullptr;
    auto it = args.find(name);
    if (it == args.end() || it->is_null()) return nullptr;
    return &*it;
}

Answer<std::string> text_arg(const Args& args, std::string_view name) {
    const Args* value = member(args, name);
    if (value == nullptr) return std::unexpected(quoted("The argument ", name, " is missing."));
    if (!value->is_string()) return std::unexpected(quoted("The argument ", name, " must be a text."));
    return value->get<std::string>();
}

Answer<std::string> opt_text(const Args& args, std::string_view name) {
    if (member(args, name) == nullptr) return std::string();
    return text_arg(args, name);
}

Answer<std::optional<std::uint64_t>> opt_count(const Args& args, std::string_view name) {
    const Args* value = member(args, name);
    if (value == nullptr) return std::optional<std::uint64_t>();
    if (value->is_number_unsigned()) return std::optional<std::uint64_t>(value->get<std::uint64_t>());
    // nlohmann holds parsed non-negative integers as unsigned; this branch takes a signed value of
    // 0 or more that was set from code. A number such as 3.0 fits neither branch and is refused.
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
        return std::optional<std::uint64_t>(static_cast<std::uint64_t>(value->get<std::int64_t>()));
    }
    if (value->is_string()) {
        if (auto n = decimal(ostrel_core::text::trim(value->get_ref<const std::string&>()))) return n;
    }
    return std::unexpected(quoted("The argument ", name, " must be a whole number, 0 or more."));
}

Answer<Path> rel_arg(std::string_view text) {
    std::string rel;
    std::string_view rest = ostrel_core::text::trim(text);
    bool hidden = false;
    while (!rest.empty()) {
        const std::size_t cut = rest.find_first_of("/\\");
        const std::string_view part = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        if (part.empty() || part == ".") continue;
        // This catches ".." too: "a/../b" is refused, not resolved, while "a//./b\c" becomes
        // "a/b/c".
        if (part.starts_with('.')) hidden = true;
        if (!rel.empty()) rel += '/';
        rel += part;
    }
    Path path(std::move(rel));
    if (hidden || !ostrel_core::paths::inside(path)) {
        return std::unexpected(
            quoted("", text,
                   " is no path of the vault: paths are relative to the vault, and folders "
                   "that start with a dot are not read."));
    }
    return path;
}

Answer<Path> git_rel_arg(std::string_view text) {
    const std::string_view trimmed = ostrel_core::text::trim(text);
    // Must be tested before `rel_arg`, which drops the empty part before a leading slash and would
    // read "/a/b" as "a/b".
    bool refused = trimmed.starts_with('/') || trimmed.starts_with('\\');
    if (!trimmed.empty()) {
        // The length of the first character gives the place of the second, so a ":" is also found
        // after a multi-byte letter.
        const std::size_t second = utf8kit::decode(trimmed, 0).len;
        refused = refused || (second < trimmed.size() && trimmed[second] == ':');
    }
    // Goes by code points, not bytes: "À" is C3 80 in UTF-8, and its second byte alone would look
    // like a control character.
    for (std::size_t i = 0; !refused && i < trimmed.size();) {
        const utf8kit::Decoded d = utf8kit::decode(trimmed, i);
        refused = d.valid && is_control(d.cp);
        i += d.len;
    }
    if (refused) {
        return std::unexpected(quoted(
            "", text, " is no path of the vault: give the path relative to the vault, as `glob` lists it."));
    }
    return rel_arg(trimmed);
}

}  // namespace ostrel_agent::plan
