/*
 * Gives the settings form of a file's bytes by reusing remembered members and parsing only those
 * that differ. `read` and `wrote` both end in `keep`, which stores a text with the key, offset and
 * length of its members that stand in the form; `form_of` later compares new bytes with them. The
 * offsets count from the start of `text_`, so text and members are replaced or cleared together.
 */
#include "ostrel_core/settings/seen.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "ostrel_core/settings/form.hpp"
#include "ostrel_core/settings/settings.hpp"

namespace ostrel_core::settings {

std::optional<std::string> SeenFile::form_of(std::string_view bytes) const {
    if (members_.empty()) return std::nullopt;
    auto now = form_members(bytes);
    if (!now) return std::nullopt;
    // Each member of the file with its form; the members that differ from the seen ones are read together as
    // one object.
    std::vector<std::pair<std::string_view, std::string_view>> out;
    out.reserve(now->size() + 40);
    std::vector<std::size_t> changed;
    std::string changed_text = "{";
    auto seen = members_.begin();
    for (std::size_t i = 0; i < now->size(); ++i) {
        const FormMember& m = (*now)[i];
        // The search resumes where the last one stopped, so both lists are walked once. This holds
        // only while the keys of `members_` and of the new bytes ascend.
        seen = std::lower_bound(seen, members_.end(), m.key,
                                [](const Member& s, const std::string& key) { return s.key < key; });
        const std::string_view member = m.text();
        if (seen != members_.end() && seen->key == m.key &&
            std::string_view(text_).substr(seen->at, seen->size) == member) {
            out.emplace_back(m.key, member);
            continue;
        }
        if (m.key == "version") return std::nullopt;
        if (!changed.empty()) changed_text += ',';
        changed_text += member;
        changed.push_back(i);
    }
    changed_text += '}';
    auto object = parse_object(changed_text);
    // A piece that holds more than one member is not in the form after all.
    if (!object || object->size() != changed.size()) return std::nullopt;
    Read read = Settings::from_json(*object);
    if (!read.problems.empty()) return std::nullopt;
    // Every known key is written, those missing from the file at their defaults.
    const std::string fresh = read.settings.to_json();
    auto fresh_members = form_members(fresh);
    if (!fresh_members) return std::nullopt;
    for (std::size_t i : changed) {
        const FormMember* m = find_member(*fresh_members, (*now)[i].key);
        // The writer leaves some known keys out, such as `agent_key_replaced` when it is false.
        // Such a changed member has no text in `fresh`, so the shortcut gives up.
        if (m == nullptr) return std::nullopt;
        out.emplace_back(m->key, m->text());
    }
    for (const FormMember& m : *fresh_members) {
        if (find_member(*now, m.key) == nullptr) out.emplace_back(m.key, m.text());
    }
    // Unchanged, changed and added members were appended in turn; sorting by key restores the
    // order the writer uses. The views still point into `bytes` and `fresh`, which outlive this
    // call's use of them.
    std::sort(out.begin(), out.end());
    std::vector<std::string_view> texts;
    texts.reserve(out.size());
    for (const auto& [key, text] : out) texts.push_back(text);
    return form_text(texts, bytes.size() + fresh.size());
}

void SeenFile::read(std::string bytes, std::string_view form) {
    keep(std::move(bytes), form, {});
}

void SeenFile::wrote(std::string text, std::string_view mine, std::string_view theirs) {
    keep(std::move(text), mine, theirs);
}

void SeenFile::keep(std::string text, std::string_view form, std::string_view other_form) {
    auto now = form_members(text);
    if (!now) return clear();
    auto first = form_members(form);
    auto second = other_form.empty() ? std::nullopt : form_members(other_form);
    auto same_in = [](const std::optional<std::vector<FormMember>>& list, const FormMember& m) {
        const FormMember* found = list ? find_member(*list, m.key) : nullptr;
        return found != nullptr && found->text() == m.text();
    };
    std::vector<Member> members;
    members.reserve(now->size());
    for (const FormMember& m : *now) {
        if (!same_in(first, m) && !same_in(second, m)) continue;
        if (!reads_back(m.key, m.value)) continue;
        // An offset is kept instead of a view because moving a short string can copy its
        // characters elsewhere. It must be taken before `text` is moved below.
        members.push_back(
            Member{m.key, static_cast<std::size_t>(m.key_text.data() - text.data()), m.text().size()});
    }
    members_ = std::move(members);
    text_ = std::move(text);
}

void SeenFile::clear() {
    text_.clear();
    members_.clear();
}

}  // namespace ostrel_core::settings
