/*
 * Merges three versions of the settings in one of two ways that follow the same rules. `merged`
 * parses the whole texts, while `merged_canonical` compares members as text and hands only the
 * values both sides changed to `merge` or `merge_list`. In both, the general merge runs first,
 * then "recent" is replaced by the result of `merge_recent`, and last a clash of the agent pair
 * puts mine's three members back. That order matters, since the later steps overwrite what the
 * key-by-key merge made of the same members.
 */
#include "ostrel_core/settings/merge.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "ostrel_core/settings/form.hpp"
#include "ostrel_core/settings/json_out.hpp"
#include "ostrel_core/settings/settings.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::settings {

namespace {

using nlohmann::json;

// Serves as the cap of the merged list and as the sign that mine was full, in which case a missing
// entry may have dropped off the end instead of being removed.
constexpr std::size_t kRecentMax = 10;
constexpr int kMaxDepth = 512;

bool is_integer(const json& v) {
    return v.is_number_integer();  // signed or unsigned
}

bool contains(const json& list, const json& value) {
    return std::any_of(list.begin(), list.end(), [&](const json& e) { return same_value(e, value); });
}

// Stands in for a missing base where a reference is needed; `merge` then reads it as {} and
// `merge_list` as [], so everything in mine counts as new.
const json& null_value() {
    static const json null;
    return null;
}

const json& object_or_empty(const json& v) {
    static const json empty = json::object();
    return v.is_object() ? v : empty;
}

// The object of a text; anything that is no UTF-8 JSON object gives {}.
json object_of(std::string_view text) {
    auto parsed = settings::parse_object(text);
    return parsed ? std::move(*parsed) : json::object();
}

// The pointer leads into `object` itself, so it must not be used after that member is erased.
const json* find(const json& object, const std::string& key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The members that hold the agent's address/key pair.
constexpr std::string_view kPairKeys[] = {"agent", "agent_key", "agent_key_url"};

std::string text_in(const json* v) {
    return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

// The pair of the members' values (none: the member is missing).
AgentPair pair_of(const json* agent, const json* key, const json* typed_for) {
    // Missing members and values of another type become empty strings, so a missing key and an
    // empty one compare equal. The key itself is not trimmed, unlike the two addresses.
    AgentPair pair;
    if (agent != nullptr && agent->is_object()) pair.address = text::trim(text_in(find(*agent, "base_url")));
    pair.key = text_in(key);
    pair.typed_for = text::trim(text_in(typed_for));
    return pair;
}

AgentPair pair_in(const json& object) {
    return pair_of(find(object, "agent"), find(object, "agent_key"), find(object, "agent_key_url"));
}

// Both sides changed the pair, and differently.
bool pair_clash(const AgentPair& base, const AgentPair& mine, const AgentPair& theirs) {
    return !(mine == base) && !(theirs == base) && !(mine == theirs);
}

// Whether `part` occurs in `whole` in this order, not necessarily side by side.
bool in_order(json::const_iterator from, json::const_iterator to, const json& whole) {
    // Each search goes on behind the last match: [a, c] is found in [a, b, c], but [c, a] is not,
    // as nothing is left after c. An empty range gives true.
    auto at = whole.begin();
    for (; from != to; ++from) {
        at = std::find_if(at, whole.end(), [&](const json& e) { return same_value(e, *from); });
        if (at == whole.end()) return false;
        ++at;
    }
    return true;
}

}  // namespace

AgentPair agent_pair(const nlohmann::json& settings) {
    return settings.is_object() ? pair_in(settings) : AgentPair{};
}

AgentPair agent_pair(const Settings& settings) {
    const auto url = settings.rest->find(std::string(kPairKeys[2]));
    // The key is passed as missing here and filled in from the `agent_key` field below, while the
    // address it was typed for is looked up in `rest`.
    AgentPair pair = pair_of(&*settings.agent, nullptr, url == settings.rest->end() ? nullptr : &url->second);
    pair.key = std::string(settings.agent_key.view());
    return pair;
}

bool same_value(const json& a, const json& b) {
    if (is_integer(a) && is_integer(b)) {
        // The library compares mixed integers by casting the unsigned one to signed, which would
        // make 18446744073709551615 equal to -1. Checking the sign first and comparing as unsigned
        // avoids that.
        if (a.is_number_unsigned() != b.is_number_unsigned()) {
            const json& s = a.is_number_unsigned() ? b : a;  // the signed one
            const json& u = a.is_number_unsigned() ? a : b;
            return s.get<std::int64_t>() >= 0 &&
                   static_cast<std::uint64_t>(s.get<std::int64_t>()) == u.get<std::uint64_t>();
        }
        return a == b;
    }
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        auto i = a.begin();
        auto j = b.begin();
        // Both objects iterate in sorted key order, so walking them in step is enough: the first
        // differing key proves that they are unequal.
        for (; i != a.end(); ++i, ++j) {
            if (i.key() != j.key() || !same_value(*i, *j)) return false;
        }
        return true;
    }
    if (a.is_array()) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_value);
    }
    return a == b;
}

// Example: base [a, b], mine [a, c] and theirs [a, b, d] give [a, c, d]. The a stays because
// theirs still has it, c is new in mine, b was removed by mine, and d is new in theirs. An element
// of base that theirs removed goes too, even if mine still has it.
json merge_list(const json& base, const json& mine, const json& theirs) {
    static const json none = json::array();
    const json& old = base.is_array() ? base : none;
    json out = json::array();
    for (const json& e : mine) {
        if (!contains(old, e) || contains(theirs, e)) out.push_back(e);
    }
    for (const json& e : theirs) {
        if (!contains(old, e) && !contains(out, e)) out.push_back(e);
    }
    return out;
}

// Example: base [a, b, c], mine [d, a, c] and theirs [e, a, b, c]. The fresh part is [d], because
// [a, c] is in base's order; from theirs e, a and c follow, while b was removed by mine, so the
// result is [d, e, a, c]. An old file opened again also counts as fresh: [c, a, b] over the same
// base has the fresh part [c], and theirs' own c is then skipped as a duplicate.
json merge_recent(const json& base, const json& mine, const json& theirs) {
    // The fresh part ends where the rest of mine is an ordered selection of base.
    auto fresh_end = mine.begin();
    while (fresh_end != mine.end() && !in_order(fresh_end, mine.end(), base)) ++fresh_end;
    json out = json::array();
    for (auto it = mine.begin(); it != fresh_end; ++it) out.push_back(*it);
    const bool mine_full = mine.size() >= kRecentMax;
    for (const json& e : theirs) {
        if (std::any_of(mine.begin(), fresh_end, [&](const json& f) { return same_value(f, e); })) continue;
        // Below the length limit, an entry missing from mine was removed by the user.
        if (!mine_full && contains(base, e) && !contains(mine, e)) continue;
        out.push_back(e);
    }
    if (out.size() > kRecentMax) out.erase(out.begin() + kRecentMax, out.end());
    return out;
}

json merge(const json& base_in, const json& mine_in, const json& theirs_in) {
    const json& base = object_or_empty(base_in);
    const json& mine = object_or_empty(mine_in);
    // The result starts as theirs, and only keys of base or mine are visited below, so a key that
    // theirs alone has stays untouched.
    json out = object_or_empty(theirs_in);
    std::set<std::string> keys;
    for (const auto& [k, v] : base.items()) keys.insert(k);
    for (const auto& [k, v] : mine.items()) keys.insert(k);
    for (const std::string& key : keys) {
        const json* b = find(base, key);
        const json* m = find(mine, key);
        const json* t = find(out, key);
        // A key missing from mine must come from base, so this is a removal; it wins even when
        // theirs changed the value.
        if (m == nullptr) {
            out.erase(key);  // removed by mine
            continue;
        }
        if (b != nullptr && same_value(*b, *m)) continue;  // unchanged by mine: theirs stands
        // Theirs has no change to keep here, or has removed the key; a value changed by mine
        // outlives that removal.
        if (t == nullptr || (b != nullptr && same_value(*t, *b))) {
            out[key] = *m;
        } else if (m->is_object() && t->is_object()) {
            // The merged object is built completely before it replaces the member, so `t` may
            // point into `out` while it is read.
            out[key] = merge(b != nullptr ? *b : null_value(), *m, *t);
        } else if (m->is_array() && t->is_array()) {
            out[key] = merge_list(b != nullptr ? *b : null_value(), *m, *t);
        } else {
            // Plain values, or values of different types such as an object against a text, cannot
            // be combined, so mine wins whole.
            out[key] = *m;
        }
    }
    return out;
}

std::string merged(std::string_view base_text, std::string_view mine_text, std::string_view theirs_text) {
    try {
        const json base = object_of(base_text);
        const json mine = object_of(mine_text);
        const json theirs = object_of(theirs_text);
        // Worked out separately because `merge` would treat "recent" as an ordinary array and put
        // new entries of theirs at the end. When just one side changed the list, this stays empty
        // and the general rule is enough.
        std::optional<json> recent;
        const json* br = find(base, "recent");
        const json* mr = find(mine, "recent");
        const json* tr = find(theirs, "recent");
        if (br && mr && tr && br->is_array() && mr->is_array() && tr->is_array() && !same_value(*mr, *br) &&
            !same_value(*tr, *br)) {
            recent = merge_recent(*br, *mr, *tr);
        }
        json result = merge(base, mine, theirs);
        if (recent) result["recent"] = std::move(*recent);
        // The general merge could take the address from one side and the key from the other.
        // Mine's members are copied whole, and one that mine lacks is erased, so no half of theirs
        // is left.
        if (pair_clash(pair_in(base), pair_in(mine), pair_in(theirs))) {
            for (const std::string_view k : kPairKeys) {
                const std::string key(k);
                if (const json* m = find(mine, key))
                    result[key] = *m;
                else
                    result.erase(key);
            }
        }
        JsonOut out(mine_text.size() + theirs_text.size() / 8 + 256);
        out.value(result);
        std::string text = out.take();
        text += '\n';
        return text;
    } catch (const std::exception&) {
        // Only memory can run out here; mine alone is then the safest text.
        return std::string(mine_text);
    }
}

namespace {

// A member's value; a value nested too deep to walk safely counts as a text that is not in the form.
json parse_value(std::string_view text) {
    // The exception ends in the catch of `merged_canonical`, which then returns none.
    if (nests_deeper_than(text, kMaxDepth)) throw std::length_error("nested too deep");
    return json::parse(text, nullptr, false);
}

// A merged value printed as a top-level member's value.
std::string printed(const json& value) {
    JsonOut out(256, 1);
    out.value(value);
    return out.take();
}

}  // namespace

std::optional<std::string> merged_canonical(std::string_view base_text, std::string_view mine_text,
                                            std::string_view theirs_text) {
    auto base = form_members(base_text);
    auto mine = form_members(mine_text);
    auto theirs = form_members(theirs_text);
    if (!base || !mine || !theirs) return std::nullopt;
    try {
        // The result: theirs' members, changed where mine says so; merged values own their text.
        struct Out {
            // The views borrow from the member lists or the texts behind them, which therefore
            // have to outlive `result`. A non-empty `owned` takes precedence over `value` when the
            // text is put together.
            std::string_view key_text;
            std::string_view value;
            std::string owned;
        };
        std::map<std::string, Out> result;
        for (const FormMember& t : *theirs) result.emplace(t.key, Out{t.key_text, t.value, {}});
        std::set<std::string> keys;
        for (const FormMember& b : *base) keys.insert(b.key);
        for (const FormMember& m : *mine) keys.insert(m.key);
        for (const std::string& key : keys) {
            const FormMember* b = find_member(*base, key);
            const FormMember* m = find_member(*mine, key);
            const FormMember* t = find_member(*theirs, key);
            if (m == nullptr) {
                result.erase(key);
                continue;
            }
            // Comparing text is enough, because in this form equal values are printed alike; no
            // parsing is needed for members that mine left alone.
            if (b != nullptr && b->value == m->value) continue;
            Out& out = result[key];
            out.key_text = m->key_text;
            // The first character tells the type of a value: '{' begins an object and '[' an
            // array.
            const bool objects = m->value.starts_with('{') && t != nullptr && t->value.starts_with('{');
            const bool arrays = m->value.starts_with('[') && t != nullptr && t->value.starts_with('[');
            // Mine's text is taken over unparsed when theirs lacks the key, theirs did not change
            // it, or the two values are not both objects or both arrays.
            if (t == nullptr || (b != nullptr && t->value == b->value) || (!objects && !arrays)) {
                out.value = m->value;
                continue;
            }
            // A missing base becomes null, which the merge functions count as empty.
            const json old = b != nullptr ? parse_value(b->value) : json();
            const json theirs_value = parse_value(t->value);
            const json mine_value = parse_value(m->value);
            out.owned = printed(objects ? merge(old, mine_value, theirs_value)
                                        : merge_list(old, mine_value, theirs_value));
            out.value = {};
        }
        const FormMember* br = find_member(*base, "recent");
        const FormMember* mr = find_member(*mine, "recent");
        const FormMember* tr = find_member(*theirs, "recent");
        // Overwrites what the loop made of "recent" through `merge_list`, under the same condition
        // as in `merged`: all three are arrays and both sides differ from base.
        if (br && mr && tr && br->value.starts_with('[') && mr->value.starts_with('[') &&
            tr->value.starts_with('[') && mr->value != br->value && tr->value != br->value) {
            Out& out = result["recent"];
            out.key_text = mr->key_text;
            out.owned =
                printed(merge_recent(parse_value(br->value), parse_value(mr->value), parse_value(tr->value)));
            out.value = {};
        }
        const auto pair_from = [&](const std::vector<FormMember>& members) {
            // The array owns the parsed values for as long as `pair_of` reads them through the
            // pointers; a missing member keeps its null pointer.
            json values[3];
            const json* at[3] = {nullptr, nullptr, nullptr};
            for (std::size_t i = 0; i < 3; ++i) {
                if (const FormMember* m = find_member(members, std::string(kPairKeys[i]))) {
                    values[i] = parse_value(m->value);
                    at[i] = &values[i];
                }
            }
            return pair_of(at[0], at[1], at[2]);
        };
        // Compares the parsed and trimmed pairs, not their text, so an address that differs only
        // in outer white space is no clash.
        if (pair_clash(pair_from(*base), pair_from(*mine), pair_from(*theirs))) {
            for (const std::string_view k : kPairKeys) {
                const std::string key(k);
                if (const FormMember* m = find_member(*mine, key))
                    result[key] = Out{m->key_text, m->value, {}};
                else
                    result.erase(key);
            }
        }
        if (result.empty()) return std::string("{}\n");
        std::string text = "{\n";
        text.reserve(mine_text.size() + theirs_text.size() / 8 + 256);
        bool first = true;
        // The map yields the keys in sorted order, whatever order they had in the three texts.
        for (const auto& [key, out] : result) {
            if (!first) text += ",\n";
            first = false;
            text += "  ";
            text += out.key_text;
            text += ": ";
            text += out.owned.empty() ? out.value : std::string_view(out.owned);
        }
        text += "\n}\n";
        return text;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace ostrel_core::settings
