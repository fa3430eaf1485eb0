// The three-way merge of settings.json texts that lets several programs share the file: base is the text
// this program last read or wrote for its own settings, mine the text of its settings now, theirs the text
// on disk (read and written again through `Settings`). Changes of the other side to keys this program left
// alone stay; where both changed a key, objects merge key by key, arrays element by element, and this
// program's plain values and removals win. "recent" has a rule of its own. Values compare strictly: an
// integer never equals the same number written as a float.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel_core::settings {

struct Settings;

// The agent's address and its key are one setting, held by three members: the endpoint "agent" (its
// "base_url", trimmed, is the address), the key settings.json keeps ("agent_key") and the address that key
// was typed for ("agent_key_url", trimmed). Where two writers both changed the pair, differently, the merge
// never mixes its halves: this program's pair, the newer, is written whole.
struct AgentPair {
    std::string address;
    std::string key;
    std::string typed_for;
    friend bool operator==(const AgentPair&, const AgentPair&) = default;
};
// The pair of a settings object (a value that is no object holds the empty pair).
AgentPair agent_pair(const nlohmann::json& settings);
AgentPair agent_pair(const Settings& settings);

// Same JSON type and equal content, objects key by key, arrays in order; 1 and 1.0 differ.
bool same_value(const nlohmann::json& a, const nlohmann::json& b);

// The text to write: the merge of the three texts (a text that is no UTF-8 JSON object counts as {}),
// written as `Settings::to_json` writes. Never fails.
std::string merged(std::string_view base, std::string_view mine, std::string_view theirs);

// `merged` for three texts in the form `Settings::to_json` writes (every value printed the one way, so equal
// texts are equal values): the top-level members are taken apart as text and only members that both sides
// changed are parsed. None when a text is not in that form.
std::optional<std::string> merged_canonical(std::string_view base, std::string_view mine,
                                            std::string_view theirs);

// The merged object of three objects (values that are no objects count as {}).
nlohmann::json merge(const nlohmann::json& base, const nlohmann::json& mine, const nlohmann::json& theirs);

// An array both sides changed: mine's elements that base lacks or theirs still has, in mine's order, then
// theirs' elements that neither base nor the list holds. A base that is no array counts as [].
nlohmann::json merge_list(const nlohmann::json& base, const nlohmann::json& mine,
                          const nlohmann::json& theirs);

// The recent files both sides changed: mine's fresh leading part, then theirs' entries without those and
// (while mine holds fewer than 10) without the ones mine removed; at most 10.
nlohmann::json merge_recent(const nlohmann::json& base, const nlohmann::json& mine,
                            const nlohmann::json& theirs);

}  // namespace ostrel_core::settings
