/*
 * Checks the three-way merge of settings texts: base is the common starting point, mine and theirs
 * are two later states of it. There are two ways to merge: merged takes arbitrary text and treats
 * what it can't use as {}, while merged_canonical works on texts in the written settings form and
 * gives no value when it declines them. Most cases go through the helper both, which runs the two
 * and demands the same text whenever the second one answers. The tables then cover objects, the
 * recent list, strict equality and very deep nesting, and the last tests merge whole Settings
 * values and the agent's address with its key.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "ostrel_core/settings/merge.hpp"
#include "ostrel_core/settings/settings.hpp"

namespace settings_merge_test {

using nlohmann::json;
using ostrel_core::settings::merge;
using ostrel_core::settings::merged;
using ostrel_core::settings::merged_canonical;

// The text in the settings form, for the member-wise merge; a text that is no JSON stays as it is.
std::string form(const std::string& text) {
    // The last argument turns exceptions off, so damaged text gives a discarded value instead of
    // ending the test. Two blanks of indentation and a final line break are the form to_json
    // writes.
    json v = json::parse(text, nullptr, false);
    return v.is_discarded() ? text : v.dump(2) + "\n";
}

// Both merges of three texts: the member-wise one gives the general one's text whenever it takes the texts.
std::string both(const std::string& base, const std::string& mine, const std::string& theirs) {
    std::string text = merged(base, mine, theirs);
    auto fast = merged_canonical(form(base), form(mine), form(theirs));
    if (fast) {
        // The comparison uses the reformatted texts on both sides, because the two merges must
        // agree to the byte on the same input. When merged_canonical gives no value there is
        // nothing to compare, and that is no failure.
        EXPECT_EQ(*fast, merged(form(base), form(mine), form(theirs)));
    }
    return text;
}
using ostrel_core::settings::same_value;

TEST(SettingsMerge, ObjectsKeyByKey) {
    struct Case {
        const char* what;
        const char* base;
        const char* mine;
        const char* theirs;
        const char* result;
    };
    // A side that left a key as it was in base gives way to the other; where both changed it,
    // objects are merged inside and otherwise mine wins. In the array case mine replaced c by d
    // and theirs added e: c stays removed, and theirs' addition follows mine's elements, giving a,
    // b, d, e. A base that is no JSON counts as empty, so everything in mine and theirs is new.
    const Case cases[] = {
        {"different keys add up", R"({"dark": true, "readable": true})",
         R"({"dark": true, "readable": false})", R"({"dark": false, "readable": true})",
         R"({"dark": false, "readable": false})"},
        {"the same key: mine wins", R"({"readable": true})", R"({"readable": false})", R"({"readable": 7})",
         R"({"readable": false})"},
        {"unchanged by mine: their removal stands", R"({"a": 1, "b": 2})", R"({"a": 1, "b": 2})",
         R"({"a": 1})", R"({"a": 1})"},
        {"removed by mine although theirs changed it", R"({"w": {"x": "1", "y": "2"}})",
         R"({"w": {"y": "2"}})", R"({"w": {"x": "changed", "y": "2"}})", R"({"w": {"y": "2"}})"},
        {"both add entries", R"({"w": {}})", R"({"w": {"a": "A"}})", R"({"w": {"b": "B"}})",
         R"({"w": {"a": "A", "b": "B"}})"},
        {"both add one name: mine's text", R"({"w": {}})", R"({"w": {"a": "mine"}})",
         R"({"w": {"a": "theirs"}})", R"({"w": {"a": "mine"}})"},
        {"nested objects, base without the key", R"({})", R"({"p": {"/v": {"t": "x"}}})",
         R"({"p": {"/w": {"t": "y"}}})", R"({"p": {"/v": {"t": "x"}, "/w": {"t": "y"}}})"},
        {"a key only theirs has stays", R"({"a": 1})", R"({"a": 2})", R"({"a": 1, "new_key": [1, 2]})",
         R"({"a": 2, "new_key": [1, 2]})"},
        {"new in mine, theirs lacks it", R"({})", R"({"x": 1})", R"({"y": 2})", R"({"x": 1, "y": 2})"},
        {"theirs equal to base: mine's value", R"({"x": [1]})", R"({"x": [2]})", R"({"x": [1]})",
         R"({"x": [2]})"},
        {"arrays changed on both sides", R"({"vaults": ["a", "b", "c"]})", R"({"vaults": ["a", "b", "d"]})",
         R"({"vaults": ["a", "b", "c", "e"]})", R"({"vaults": ["a", "b", "d", "e"]})"},
        {"array against a plain value: mine", R"({"x": 1})", R"({"x": [1]})", R"({"x": "t"})",
         R"({"x": [1]})"},
        {"1 and 1.0 differ: mine changed it", R"({"n": 1})", R"({"n": 1.0})", R"({"n": 2})", R"({"n": 1.0})"},
        {"an unreadable base: mine's elements, then theirs'", "not json", R"({"v": ["a"], "o": {"k": 1}})",
         R"({"v": ["b", "a"], "o": {"k": 2, "j": 3}})", R"({"o": {"j": 3, "k": 1}, "v": ["a", "b"]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = both(c.base, c.mine, c.theirs);
        EXPECT_EQ(json::parse(text), json::parse(c.result)) << text;
        // The check above would accept 1 for 1.0, so the case about that difference rests on
        // same_value.
        EXPECT_TRUE(same_value(json::parse(text), json::parse(c.result))) << text;
    }
}

// The recent list has its own rule: new or moved entries of mine come first, then those of theirs,
// then the rest in theirs' order without what either side removed, at most ten in all.
TEST(SettingsMerge, RecentFiles) {
    struct Case {
        const char* what;
        const char* base;
        const char* mine;
        const char* theirs;
        const char* result;
    };
    // In the first case d and e are the new entries, a and b follow, and c is gone because theirs
    // no longer has it. When both moved an entry, c from mine goes before b from theirs, and a
    // comes last. In the case cut to ten, six new entries of mine and five of theirs leave no room
    // for 11 and a. A list of mine that already has ten entries may lack j because it was pushed
    // out, so its absence can't be read as a removal.
    const Case cases[] = {
        {"fresh part, then theirs", R"(["a", "b", "c"])", R"(["d", "a", "b", "c"])", R"(["e", "a", "b"])",
         R"(["d", "e", "a", "b"])"},
        {"mine removed an entry", R"(["a", "b", "c"])", R"(["a", "c"])", R"(["f", "a", "b", "c"])",
         R"(["f", "a", "c"])"},
        {"only mine changed: mine", R"(["a", "b"])", R"(["c", "a", "b"])", R"(["a", "b"])",
         R"(["c", "a", "b"])"},
        {"only theirs changed: theirs", R"(["a", "b"])", R"(["a", "b"])", R"(["c", "a", "b"])",
         R"(["c", "a", "b"])"},
        {"a full list of mine may have lost entries to the limit",
         R"(["a","b","c","d","e","f","g","h","i","j"])", R"(["x","a","b","c","d","e","f","g","h","i"])",
         R"(["y","a","b","c","d","e","f","g","h","i","j"])", R"(["x","y","a","b","c","d","e","f","g","h"])"},
        {"cut to ten", R"(["a"])", R"(["1","2","3","4","5","6","a"])", R"(["7","8","9","10","11","a"])",
         R"(["1","2","3","4","5","6","7","8","9","10"])"},
        {"moved to the front by both", R"(["a", "b", "c"])", R"(["c", "a", "b"])", R"(["b", "a", "c"])",
         R"(["c", "b", "a"])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rule hangs on the key name, so the bare lists are wrapped as the recent member of an
        // object.
        const std::string base = std::string(R"({"recent": )") + c.base + "}";
        const std::string mine = std::string(R"({"recent": )") + c.mine + "}";
        const std::string theirs = std::string(R"({"recent": )") + c.theirs + "}";
        EXPECT_EQ(json::parse(both(base, mine, theirs))["recent"], json::parse(c.result));
    }
    // Without "recent" as an array in all three, the general rules apply.
    EXPECT_EQ(json::parse(
                  merged(R"({"recent": 1})", R"({"recent": ["a", "b"]})", R"({"recent": ["c"]})"))["recent"],
              json::parse(R"(["a", "b", "c"])"));
}

TEST(SettingsMerge, StrictEquality) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Here -1 and 18446744073709551615 must differ, although nlohmann-json's own == converts the
    // unsigned one to signed and finds them equal. A whole number and a float differ even at the
    // same value, while 0 and -0 are the same although the parser stores one as unsigned and the
    // other as signed. Array order counts, the order of keys doesn't.
    const Case cases[] = {
        {"1", "1", true},
        {"1", "1.0", false},
        {"-1", "18446744073709551615", false},
        {"0", "-0", true},
        {"[1, 2]", "[2, 1]", false},
        {R"({"a": 1, "b": [true]})", R"({"b": [true], "a": 1})", true},
        {R"({"a": 1})", R"({"a": 1.0})", false},
        {R"({"a": 1})", R"({"b": 1})", false},
        {"null", "false", false},
        {"\"1\"", "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(same_value(json::parse(c.a), json::parse(c.b)), c.same);
    }
}

TEST(SettingsMerge, WritesTheSettingsForm) {
    ostrel_core::settings::Settings s;
    s.dark = false;
    const std::string text = s.to_json();
    // Nothing changed anywhere: the text comes back byte for byte.
    EXPECT_EQ(merged(text, text, text), text);
    EXPECT_EQ(merged_canonical(text, text, text), text);
    // An object without members is written on one line, so the smallest text in the settings form
    // is "{}" and a line break.
    EXPECT_EQ(merged_canonical("{}\n", "{}\n", "{}\n"), "{}\n");
    // One text out of form is enough to decline: this base is valid JSON, but it lacks the line
    // breaks and indentation.
    EXPECT_EQ(merged_canonical("{\"a\": 1}", text, text), std::nullopt);
}

TEST(SettingsMerge, DeepNestingIsNoValueToWalk) {
    // The brackets are balanced, so depth is the one thing wrong with this text.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string text = ostrel_core::settings::Settings{}.to_json();
    // As a whole text it counts as {}.
    EXPECT_EQ(merged("{\"a\": " + deep + "}", text, "{\"a\": " + deep + "}"), text);
    // As a member both sides changed, the member-wise merge leaves it to the general one.
    const std::string base = "{\n  \"a\": []\n}\n";
    // Both sides get the same change, so the answer has to come from the depth and not from a
    // conflict between them.
    const std::string changed = "{\n  \"a\": [" + deep + "]\n}\n";
    EXPECT_EQ(merged_canonical(base, changed, changed), std::nullopt);
    // Mine and theirs count as {} for their depth while base still has a, so a looks removed by
    // both and the result is empty.
    EXPECT_EQ(merged(base, changed, changed), "{}\n");
    // Damaged texts count as {}: mine alone.
    EXPECT_EQ(merged("\xff", text, "[1]"), text);
}

}  // namespace settings_merge_test

namespace settings_merge_test {

// Settings files of two programs that changed many keys at once, with keys that need escapes.
TEST(SettingsMerge, MemberWiseMergeOfWholeSettings) {
    ostrel_core::settings::Settings base;
    base.workspaces = {{"a", "1"}, {"b", "2"}};
    // The control character and the quote are escaped in the written text, so this covers keys
    // whose written form differs from the key itself, both for finding them and for their order.
    base.rest = json::object_t{{"\u0001odd", 1}, {"z\"q", json::array({1, 2})}};
    base.recent = {ostrel_core::paths::Path("/r1"), ostrel_core::paths::Path("/r2")};
    ostrel_core::settings::Settings mine = base;
    mine.dark = false;
    mine.workspaces["c"] = "3";
    // Mine removes the entry that theirs changes further down, so the removal and the change meet
    // in the merge.
    mine.workspaces.erase("a");
    mine.rest->erase("\u0001odd");
    mine.recent.insert(mine.recent.begin(), ostrel_core::paths::Path("/m"));
    ostrel_core::settings::Settings theirs = base;
    theirs.readable = false;
    theirs.workspaces["a"] = "changed";
    theirs.workspaces["d"] = "4";
    (*theirs.rest)["z\"q"] = json::array({2, 3});
    (*theirs.rest)["\u0002new"] = json::object({{"k", 1.5}});
    theirs.recent = {ostrel_core::paths::Path("/t"), ostrel_core::paths::Path("/r1")};
    // The texts are made after all edits. Both merges see nothing but these three strings.
    const std::string b = base.to_json();
    const std::string m = mine.to_json();
    const std::string t = theirs.to_json();
    auto fast = merged_canonical(b, m, t);
    // Here the member-wise merge has to take the texts; falling back to the general one would be a
    // failure. The ASSERT also guards the dereference that follows.
    ASSERT_TRUE(fast.has_value());
    EXPECT_EQ(*fast, merged(b, m, t));
    const json result = json::parse(*fast);
    EXPECT_EQ(result["dark"], false);
    EXPECT_EQ(result["readable"], false);
    // a is gone because mine removed it, although theirs changed its text; c comes from mine and d
    // from theirs.
    EXPECT_EQ(result["workspaces"], json::parse(R"({"b": "2", "c": "3", "d": "4"})"));
    EXPECT_FALSE(result.contains("\u0001odd"));
    EXPECT_EQ(result["z\"q"], json::parse("[2, 3]"));
    // /m and /t are the new entries of mine and theirs. /r2 is dropped because theirs no longer
    // has it, though mine still does.
    EXPECT_EQ(result["recent"], json::parse(R"(["/m", "/t", "/r1"])"));
}

// The agent's plain-http allowances of another program survive a write of this one, and both sides'
// additions are kept.
TEST(SettingsMerge, PlainHttpAllowancesAreKept) {
    ostrel_core::settings::Settings base;
    ostrel_core::settings::Settings mine = base;
    mine.dark = false;
    ostrel_core::settings::Settings theirs = base;
    theirs.agent_plain_http = {"http://box:8080/v1"};
    // Like the read helper of the other tests, this records a failure and goes on with the
    // defaults, as a lambda with a result can't use ASSERT.
    auto read_back = [](const std::string& text) {
        auto r = ostrel_core::settings::read_text(text);
        EXPECT_TRUE(r.has_value());
        return r ? r->settings : ostrel_core::settings::Settings{};
    };
    // Base and mine have no such key at all, since an empty list isn't written. It is therefore
    // new in theirs and must not be taken for something mine removed.
    ostrel_core::settings::Settings left = read_back(both(base.to_json(), mine.to_json(), theirs.to_json()));
    EXPECT_EQ(left.agent_plain_http, theirs.agent_plain_http);
    EXPECT_FALSE(left.dark);

    mine.agent_plain_http = {"http://nas"};
    left = read_back(both(base.to_json(), mine.to_json(), theirs.to_json()));
    // The key is missing from base, so both lists count as additions: mine's element comes first,
    // then theirs'.
    EXPECT_EQ(left.agent_plain_http, (std::vector<std::string>{"http://nas", "http://box:8080/v1"}));
}

// The agent's address and its key are one setting: two writers that both changed them never leave one's
// address with the other's key; where only one changed them, or both alike, the keys merge as any other.
TEST(SettingsMerge, TheAgentsAddressAndKeyAreOneSetting) {
    struct Case {
        const char* what;
        const char* base;
        const char* mine;
        const char* theirs;
        const char* result;
    };
    const Case cases[] = {
        {"theirs moved the address, mine typed a key: mine's pair whole",
         R"({"agent": {"base_url": "http://a", "model": "m"}, "agent_key": "ka"})",
         R"({"agent": {"base_url": "http://a", "model": "m"}, "agent_key": "ka2", "agent_key_url": "http://a"})",
         R"({"agent": {"base_url": "http://b", "model": "m"}, "agent_key": "kb", "agent_key_url": "http://b"})",
         R"({"agent": {"base_url": "http://a", "model": "m"}, "agent_key": "ka2", "agent_key_url": "http://a"})"},
        {"mine moved the address without a key, theirs typed one: mine's pair whole",
         R"({"agent": {"base_url": "http://a"}, "agent_key": "ka", "agent_key_url": "http://a"})",
         R"({"agent": {"base_url": "http://b"}, "agent_key": "ka", "agent_key_url": "http://a"})",
         R"({"agent": {"base_url": "http://a"}, "agent_key": "ka2", "agent_key_url": "http://a"})",
         R"({"agent": {"base_url": "http://b"}, "agent_key": "ka", "agent_key_url": "http://a"})"},
        {"only theirs changed the pair: theirs stands, mine's other change too",
         R"({"agent": {"base_url": "http://a"}, "agent_key": "ka", "dark": true})",
         R"({"agent": {"base_url": "http://a"}, "agent_key": "ka", "dark": false})",
         R"({"agent": {"base_url": "http://b"}, "agent_key": "kb", "agent_key_url": "http://b", "dark": true})",
         R"({"agent": {"base_url": "http://b"}, "agent_key": "kb", "agent_key_url": "http://b", "dark": false})"},
        {"both changed the model alike: no clash, the endpoint merges key by key",
         R"({"agent": {"base_url": "http://a", "model": "m"}, "agent_key": "ka"})",
         R"({"agent": {"base_url": "http://a", "model": "n"}, "agent_key": "ka"})",
         R"({"agent": {"base_url": "http://a", "model": "m", "effort": "low"}, "agent_key": "ka"})",
         R"({"agent": {"base_url": "http://a", "model": "n", "effort": "low"}, "agent_key": "ka"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Going through both holds the member-wise merge to the same pairing rule wherever it
        // takes the texts.
        std::string text = both(c.base, c.mine, c.theirs);
        EXPECT_EQ(json::parse(text), json::parse(c.result)) << text;
    }
}

}  // namespace settings_merge_test
