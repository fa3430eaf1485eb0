/*
 * Turns the loosely typed arguments of a tool call into checked values, or into an error sentence
 * the model can act on. The argument readers start at `member`, which makes an absent member, a
 * null and arguments that are no object one case: `text_arg` reports it, while the optional
 * readers give an empty value. The path readers work on text already taken out of the JSON;
 * `git_rel_arg` refuses some forms first and leaves the rest to `rel_arg`, which builds the path
 * anew part by part. No state is kept between calls.
 */
#include "ostrel_agent/tools/args.hpp"

#include <nlohmann/json.hpp>
#include <vector>

#include "ostrel_agent/tools/answer.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_agent::tools {

namespace {

std::string not_a_text(std::string_view name) {
    return "The argument " + in_quotes(name) + " must be a text.";
}

// A decimal count written as text: an optional "+", then digits only, without overflow.
std::optional<std::uint64_t> count_text(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    // Tested after the sign is removed, so a lone "+" is refused as well.
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, since the unsigned product would wrap silently. At
        // 1844674407370955161 a further 5 still fits and gives the largest 64-bit value; a 6 is
        // refused.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Whether the code point is a control character (C0, DEL or C1).
bool is_control(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

}  // namespace

// The pointer leads into `args` and holds only while that object lives unchanged.
const nlohmann::json* member(const nlohmann::json& args, std::string_view name) {
    if (!args.is_object()) return nullptr;
    const auto it = args.find(name);
    if (it == args.end() || it->is_null()) return nullptr;
    return &*it;
}

std::string not_a_vault_path(std::string_view text) {
    return in_quotes(text) +
           " is no path of the vault: paths are relative to the vault, and folders that start with a dot are "
           "not read.";
}

std::expected<std::string, std::string> text_arg(const nlohmann::json& args, std::string_view name) {
    const nlohmann::json* value = member(args, name);
    if (value == nullptr) return std::unexpected("The argument " + in_quotes(name) + " is missing.");
    if (!value->is_string()) return std::unexpected(not_a_text(name));
    return value->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> opt_text(const nlohmann::json& args,
                                                                std::string_view name) {
    const nlohmann::json* value = member(args, name);
    if (value == nullptr) return std::optional<std::string>();
    if (!value->is_string()) return std::unexpected(not_a_text(name));
    return std::optional(value->get<std::string>());
}

std::expected<std::optional<std::uint64_t>, std::string> opt_count(const nlohmann::json& args,
                                                                   std::string_view name) {
    const nlohmann::json* value = member(args, name);
    if (value == nullptr) return std::optional<std::uint64_t>();
    // A number with a fraction or an exponent is read as a float, 5.0 too; one past 64 bits as well.
    if (value->is_number_unsigned()) return std::optional(value->get<std::uint64_t>());
    // The parser stores whole numbers of 0 or more as unsigned, but a value built in code from a
    // signed integer arrives here. A negative one falls through to the error.
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0)
        return std::optional(static_cast<std::uint64_t>(value->get<std::int64_t>()));
    if (value->is_string()) {
        const std::string& text = value->get_ref<const std::string&>();
        if (auto count = count_text(ostrel_core::text::trim(text))) return std::optional(*count);
    }
    return std::unexpected("The argument " + in_quotes(name) + " must be a whole number, 0 or more.");
}

std::expected<Path, std::string> rel_arg(std::string_view text) {
    const auto refused = [&] { return std::unexpected(not_a_vault_path(text)); };
    std::string slashed(ostrel_core::text::trim(text));
    for (char& c : slashed)
        if (c == '\\') c = '/';
    std::string joined;
    std::size_t at = 0;
    // After the last part `at` is one past the size, which ends the loop. A text ending in "/"
    // gets one more round with an empty part, which is skipped.
    while (at <= slashed.size()) {
        std::size_t end = slashed.find('/', at);
        if (end == std::string::npos) end = slashed.size();
        const std::string_view part = std::string_view(slashed).substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        // "." has been skipped above, so this meets ".." and hidden names. No part can step
        // upwards: "a/../b" is refused, not resolved to "b".
        if (part.starts_with('.')) return refused();
        if (!joined.empty()) joined += '/';
        joined += part;
    }
    Path path(std::move(joined));
    if (!ostrel_core::paths::inside(path)) return refused();
    return path;
}

std::expected<Path, std::string> git_rel_arg(std::string_view text) {
    const std::string_view trimmed = ostrel_core::text::trim(text);
    // This has to come before `rel_arg`, which drops empty parts and would quietly read "/a/b" as
    // "a/b".
    bool refused = trimmed.starts_with('/') || trimmed.starts_with('\\');
    for (std::size_t at = 0, n = 0; !refused && at < trimmed.size(); ++n) {
        const auto d = ostrel_core::text::decode_at(trimmed, at);
        // `n` counts code points while `at` counts bytes, so the colon is found in second place
        // even after a letter of several bytes. "C:x" is refused, "ab:c" is not.
        refused = is_control(d.cp) || (n == 1 && d.cp == U':');
        at += d.len;
    }
    if (refused)
        return std::unexpected(in_quotes(text) +
                               " is no path of the vault: give the path relative to the vault, as `glob` "
                               "lists it.");
    return rel_arg(trimmed);
}

}  // namespace ostrel_agent::tools
