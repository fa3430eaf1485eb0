// The settings form taken apart: `Settings::to_json` writes "{\n", the top-level members at two spaces joined
// by ",\n", then "\n}\n" (or "{}\n"). Lines of nested values are indented further and strings hold no raw
// line feed, so each member can be found without parsing; the merge and the store's reading work member by
// member.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_core::settings {

// One top-level member of a text in the settings form.
struct FormMember {
    std::string key;            // decoded, for the order
    std::string_view key_text;  // the key as written, with its quotes
    std::string_view value;     // the value's text

    // The whole member as written: `"key": value`.
    std::string_view text() const {
        return {key_text.data(), static_cast<std::size_t>(value.data() + value.size() - key_text.data())};
    }
};

// The members of a text in the settings form, in their order (ascending keys); none for a text in another
// shape. The values are not checked: only what could be taken apart.
std::optional<std::vector<FormMember>> form_members(std::string_view text);

// The member of `key` in members as `form_members` gives them; none when missing.
const FormMember* find_member(const std::vector<FormMember>& list, std::string_view key);

// The text of members in the settings form.
std::string form_text(const std::vector<std::string_view>& members, std::size_t reserve = 0);

}  // namespace ostrel_core::settings
