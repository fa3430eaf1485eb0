/*
 * Splits a settings text into its top-level members by looking at line starts, and joins members
 * into such a text again. Splitting accepts only strictly ascending keys, which the binary search
 * of `find_member` relies on. The members' views point into the text they were split from, so that
 * text must outlive them.
 */
#include "ostrel_core/settings/form.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace ostrel_core::settings {

std::optional<std::vector<FormMember>> form_members(std::string_view text) {
    std::vector<FormMember> out;
    if (text == "{}\n") return out;
    if (!text.starts_with("{\n") || !text.ends_with("\n}\n")) return std::nullopt;
    // The 5 bytes are "{\n" and "\n}\n". For the four-byte "{\n}\n" the length wraps round and
    // `substr` clips it to "}\n", which the loop refuses.
    std::string_view body = text.substr(2, text.size() - 5);  // from the first member to the last's end
    out.reserve(48);
    std::size_t at = 0;
    while (at < body.size()) {
        if (body.substr(at, 3) != "  \"") return std::nullopt;
        std::size_t k = at + 3;
        bool escaped = false;
        // The byte after a backslash is skipped, so an escaped quote does not end the key.
        for (; k < body.size() && body[k] != '"'; ++k) {
            if (body[k] == '\\') {
                escaped = true;
                ++k;
            }
        }
        if (k >= body.size() || body.substr(k, 3) != "\": ") return std::nullopt;
        std::string_view key_text = body.substr(at + 2, k + 1 - (at + 2));
        std::size_t value_at = k + 3;
        // Nested lines have a third space where this looks for the quote, so only a top-level
        // member matches.
        std::size_t next = body.find("\n  \"", value_at);
        std::size_t end = next == std::string_view::npos ? body.size() : next;
        std::string_view value = body.substr(value_at, end - value_at);
        if (next != std::string_view::npos) {
            if (!value.ends_with(',')) return std::nullopt;
            value.remove_suffix(1);
        }
        std::string key;
        if (escaped) {
            auto decoded = nlohmann::json::parse(key_text, nullptr, false);
            if (!decoded.is_string()) return std::nullopt;
            key = decoded.get<std::string>();
        } else {
            key = std::string(key_text.substr(1, key_text.size() - 2));
        }
        // Refuses duplicate keys as well as descending ones.
        if (!out.empty() && !(out.back().key < key)) return std::nullopt;
        out.push_back(FormMember{std::move(key), key_text, value});
        at = next == std::string_view::npos ? body.size() : next + 1;
    }
    return out;
}

// The pointer leads into `list` and holds only while that vector is unchanged.
const FormMember* find_member(const std::vector<FormMember>& list, std::string_view key) {
    auto it = std::lower_bound(list.begin(), list.end(), key,
                               [](const FormMember& m, std::string_view k) { return m.key < k; });
    return it != list.end() && it->key == key ? &*it : nullptr;
}

// Members come without indentation or comma and are written in the order given.
std::string form_text(const std::vector<std::string_view>& members, std::size_t reserve) {
    if (members.empty()) return "{}\n";
    std::string text;
    text.reserve(reserve);
    text += "{\n";
    bool first = true;
    for (std::string_view member : members) {
        if (!first) text += ",\n";
        first = false;
        text += "  ";
        text += member;
    }
    text += "\n}\n";
    return text;
}

}  // namespace ostrel_core::settings
