/*
 * Checks how settings travel between JSON text and the Settings value, in both directions. A text
 * goes through read_text, which gives either an error for a damaged file or a Read: the settings
 * plus the names of the keys whose values could not be used. Settings then go back to text with
 * to_json, and the tests compare that text with golden files, with fragments, or with what
 * nlohmann-json prints for the same value. Later tests take the parts beneath on their own: the
 * color parser, the JsonOut string writer and the nesting check. A value of the wrong type costs
 * its own key or element and leaves the rest of the file readable.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "ostrel_core/settings/json_out.hpp"
#include "ostrel_core/settings/settings.hpp"

namespace settings_json_test {

using nlohmann::json;
using ostrel_core::paths::Path;
using ostrel_core::settings::Color;
using ostrel_core::settings::Read;
using ostrel_core::settings::Settings;
using ostrel_core::settings::VaultFolder;
using ostrel_core::settings::VaultPrefs;
using ostrel_core::settings::VaultSignIn;

// The binary mode keeps line ends as they are, since the result is compared byte for byte with
// to_json. A file that can't be opened gives an empty string, which then shows up as a mismatch or
// a parse error in the test that asked for it.
std::string data(const std::string& name) {
    std::ifstream in(std::string(QUONDEL_TEST_DATA) + "/settings/" + name, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// A text that fails to parse marks the test as failed but doesn't stop it, because gtest's ASSERT
// macros can't be used in a function that returns a value. The caller goes on with an empty Read,
// so checks against the defaults may still hold after such a failure.
Read read(std::string_view text) {
    auto r = ostrel_core::settings::read_text(text);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text());
    return r ? std::move(*r) : Read{};
}

// The golden file is checked both ways: writing the defaults gives its bytes, and reading it gives
// the defaults with nothing to report. A changed default or a new key that is written by default
// needs defaults.json changed with it.
TEST(SettingsFile, DefaultsWriteTheGoldenText) {
    EXPECT_EQ(Settings{}.to_json(), data("defaults.json"));
    Read back = read(data("defaults.json"));
    EXPECT_TRUE(back.problems.empty());
    EXPECT_EQ(back.settings, Settings{});
}

TEST(SettingsFile, EmptyObjectGivesTheDefaults) {
    Read r = read("{}");
    EXPECT_TRUE(r.problems.empty());
    EXPECT_EQ(r.settings, Settings{});
}

TEST(SettingsFile, FullFileReadsEveryKeyAndWritesItBackSorted) {
    Read r = read(data("messy.json"));
    EXPECT_TRUE(r.problems.empty());
    const Settings& s = r.settings;
    EXPECT_EQ(s.vaults, (std::vector<Path>{Path("/home/u/notes"), Path("/home/u/v\x01x")}));
    EXPECT_EQ(s.accent, (Color{0xaa, 0xbb, 0xcc, 0x88}));
    EXPECT_EQ(s.font_size, 13.1f);
    // This is 2^64 - 1, the largest unsigned 64-bit number, and the next line has 2^32 - 1 for a
    // 32-bit field. One more in either is reported as a wrong value in
    // WrongTypesKeepTheDefaultAndAreReported.
    EXPECT_EQ(s.language, 18446744073709551615u);
    EXPECT_EQ(s.snapshot_minutes, 4294967295u);
    EXPECT_EQ(s.limits.view_rows, 0u);
    EXPECT_EQ(s.agent_key.view(), "sk-key");
    EXPECT_EQ(s.git_secrets.at("git:example.org").view(), "user\npw");
    ASSERT_EQ(s.vault_prefs.size(), 3u);
    const VaultPrefs& own = s.vault_prefs.at(Path("/home/u/notes"));
    EXPECT_EQ(own.template_folder, "Own");
    EXPECT_EQ(own.signin, (VaultSignIn{"example.org", false}));
    // An entry without any preference is kept in memory after reading; it goes away when the
    // settings are written.
    EXPECT_TRUE(s.vault_prefs.at(Path("/lone")).empty());
    // Sorted at every depth, empty entries and unknown limit keys gone, unknown keys as they were.
    EXPECT_EQ(s.to_json(), data("full.json"));
    // The sorted file is a fixed point: reading and writing it again changes no byte.
    EXPECT_EQ(read(data("full.json")).settings.to_json(), data("full.json"));
}

// Each case is a file with one key, so the problem list must hold just that key and the settings
// must equal the defaults. This also shows that a bad value isn't half applied.
TEST(SettingsFile, WrongTypesKeepTheDefaultAndAreReported) {
    struct Case {
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"version", "\"1\""},
        {"version", "-1"},
        {"vaults", "{}"},
        {"vault", "5"},
        {"vault", "\"\\u0001path:%ZZ\""},
        {"sessions", "[]"},
        {"recent", "\"/a\""},
        {"bookmarks", "{}"},
        {"workspaces", "\"x\""},
        {"dark", "1"},
        {"theme", "-1"},
        {"theme", "1.0"},
        {"theme", "true"},
        {"accent", "\"abc\""},
        {"accent", "\"#abcde\""},
        {"accent", "\"#ggg\""},
        {"accent", "3"},
        {"font_size", "\"16\""},
        {"readable", "null"},
        {"diff_split", "\"true\""},
        {"git_suggest", "0"},
        {"source_mode", "[]"},
        {"reading", "{}"},
        {"ribbon", "\"no\""},
        {"template_folder", "3"},
        {"attachment_folder", "null"},
        {"unique_folder", "[]"},
        {"snapshot_minutes", "5.0"},
        {"snapshot_minutes", "4294967296"},
        {"snapshot_days", "5e0"},
        {"smart_quotes", "1"},
        {"smart_dashes", "1"},
        {"text_replace", "1"},
        {"web_links", "1"},
        {"doc_backlinks", "1"},
        {"language", "1e3"},
        {"language", "18446744073709551616"},
        {"hotkeys", "false"},
        {"agent", "[]"},
        {"agent", "\"url\""},
        {"agent_key", "5"},
        {"agent_key_replaced", "\"yes\""},
        {"agent_plain_http", "\"http://h\""},
        {"agent_plain_http", "[5]"},
        {"git_signins", "[]"},
        {"git_secrets", "7"},
        {"vault_prefs", "[]"},
        {"limits", "[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + ": " + c.value);
        Read r = read(std::string("{\"") + c.key + "\": " + c.value + "}");
        EXPECT_EQ(r.problems, std::vector<std::string>{c.key});
        EXPECT_EQ(r.settings, Settings{});
    }
}

// A bad element is dropped by itself and its neighbours stay, while the key is named once however
// many elements were bad: bookmarks has two broken entries and appears once. The names come
// sorted, not in the order of the text, where vaults stands first.
TEST(SettingsFile, ProblemsComeInKeyOrderAndValidElementsStay) {
    Read r = read(R"({"vaults": ["/a", 5], "dark": 0, "bookmarks": [["/v", "a.md"], ["/v"], ["/v", 1]],
        "sessions": {"/v": "s", "/w": 1}, "git_signins": {"h": true, "i": "yes"}, "workspaces": {"a": "x", "b": 2},
        "git_secrets": {"a": "s", "b": null}, "zz": 1, "accent": "#abc", "version": 7,
        "recent": ["\u0001path:%zz", "/r"]})");
    // Neither zz nor version is in the list: an unknown key is no problem, and 7 is an acceptable
    // version number even though it isn't the one written back.
    EXPECT_EQ(r.problems, (std::vector<std::string>{"bookmarks", "dark", "git_secrets", "git_signins",
                                                    "recent", "sessions", "vaults", "workspaces"}));
    const Settings& s = r.settings;
    EXPECT_EQ(s.vaults, std::vector<Path>{Path("/a")});
    EXPECT_EQ(s.recent, std::vector<Path>{Path("/r")});
    EXPECT_EQ(s.bookmarks.size(), 1u);
    EXPECT_EQ(s.sessions.size(), 1u);
    EXPECT_EQ(s.git_signins.size(), 1u);
    EXPECT_EQ(s.workspaces.size(), 1u);
    EXPECT_EQ(s.git_secrets.size(), 1u);
    // A short color doubles each digit, so a becomes 0xaa = 170, b 187 and c 204; without an alpha
    // digit the alpha is 255.
    EXPECT_EQ(s.accent, (Color{170, 187, 204, 255}));
    // The rest member takes the unknown top-level keys alone. A known key such as version must not
    // land there.
    EXPECT_EQ(*s.rest, (json::object_t{{"zz", 1}}));
    EXPECT_NE(s.to_json().find("\"accent\": \"#aabbccff\""), std::string::npos);
    // The file said 7, but the writer puts its own version number.
    EXPECT_NE(s.to_json().find("\"version\": 1,"), std::string::npos);
}

TEST(SettingsFile, PlainHttpBaseUrlsAreTrimmedAndWrittenOnlyWhenThere) {
    Read r = read(R"({"agent_plain_http": [" http://box:8080/v1 ", 3, "http://nas/"]})");
    EXPECT_EQ(r.problems, std::vector<std::string>{"agent_plain_http"});
    EXPECT_EQ(r.settings.agent_plain_http, (std::vector<std::string>{"http://box:8080/v1", "http://nas/"}));
    const std::string text = r.settings.to_json();
    EXPECT_NE(
        text.find("  \"agent_plain_http\": [\n    \"http://box:8080/v1\",\n    \"http://nas/\"\n  ],\n"),
        std::string::npos)
        << text;
    EXPECT_EQ(read(text).settings, r.settings);
    // An empty list leaves the key out altogether, so the default text doesn't mention it.
    EXPECT_EQ(Settings{}.to_json().find("agent_plain_http"), std::string::npos);
}

// The word that the password store's key was replaced stands in the file only while it is true.
TEST(SettingsFile, AReplacedStoredKeyIsWrittenOnlyWhileItIs) {
    Read r = read(R"({"agent_key_replaced": true, "agent_key": ""})");
    EXPECT_TRUE(r.problems.empty());
    EXPECT_TRUE(r.settings.agent_key_replaced);
    const std::string text = r.settings.to_json();
    // The fragment spans the neighbouring keys to pin the place of the new one in the sorted
    // order. The empty agent_key is written all the same.
    EXPECT_NE(text.find("  \"agent_key\": \"\",\n  \"agent_key_replaced\": true,\n  \"attachment_folder\""),
              std::string::npos)
        << text;
    EXPECT_EQ(read(text).settings, r.settings);
    EXPECT_EQ(Settings{}.to_json().find("agent_key_replaced"), std::string::npos);
}

// Caps are judged one by one: -1 is refused and view_rows keeps its default of 50000, while
// agent_kb and agent_lines are taken. Unknown names inside limits are dropped on writing, unlike
// unknown keys at the top level.
TEST(SettingsFile, LimitsKeepTheValidCaps) {
    Read r = read(R"({"limits": {"view_rows": -1, "agent_kb": 64, "agent_lines": 0, "other": "x"}})");
    EXPECT_EQ(r.problems, std::vector<std::string>{"limits"});
    EXPECT_EQ(r.settings.limits.view_rows, 50000u);
    EXPECT_EQ(r.settings.limits.agent_kb, 64u);
    EXPECT_EQ(r.settings.limits.agent_lines, 0u);
    EXPECT_EQ(r.settings.to_json().find("other"), std::string::npos);

    // Zero is a value of its own and must not be mistaken for a missing one, which would bring
    // back the default.
    Read zero = read(R"({"limits": {"view_rows": 0}, "snapshot_minutes": 0})");
    EXPECT_TRUE(zero.problems.empty());
    EXPECT_EQ(zero.settings.limits.view_rows, 0u);
    EXPECT_EQ(zero.settings.snapshot_minutes, 0u);
}

TEST(SettingsFile, VaultPrefsEntries) {
    Read r = read(R"({"vault_prefs": {"/a": {}, "/b": {"signin_refused": true}, "/c": {"template_folder": 3},
        "/d": {"signin": "h"}, "/e": {"signin": "h", "signin_refused": "no"}, "/f": 5,
        "/g/": {"unique_folder": "first"}, "/g": {"unique_folder": "second"}}})");
    EXPECT_EQ(r.problems, std::vector<std::string>{"vault_prefs"});
    const auto& prefs = r.settings.vault_prefs;
    // One bad member costs the whole vault entry: /e has a usable signin but is dropped for its
    // signin_refused. The three bad entries still make a single problem.
    EXPECT_EQ(prefs.count(Path("/c")) + prefs.count(Path("/e")) + prefs.count(Path("/f")), 0u);
    // A signin without signin_refused counts as not refused.
    EXPECT_EQ(prefs.at(Path("/d")).signin, (VaultSignIn{"h", false}));
    // The flag alone, without a host, makes no sign-in. The entry exists in memory, since at()
    // finds it, but it holds nothing to write and is missing from the text below.
    EXPECT_FALSE(prefs.at(Path("/b")).signin.has_value());
    // "/g/" sorts after "/g": the later key stands for the one folder.
    EXPECT_EQ(prefs.at(Path("/g")).unique_folder, "first");
    json written = json::parse(r.settings.to_json())["vault_prefs"];
    EXPECT_EQ(written, json::parse(R"({"/d": {"signin": "h", "signin_refused": false},
                                       "/g": {"unique_folder": "first"}})"));
}

// The number is written with the digits a float needs, so 13.1 stays 13.1 and doesn't become the
// longer decimal of the nearest double, and a whole number gets ".0". 1e40 lies beyond the largest
// float, about 3.4e38, and comes out as null, since JSON has no number for infinity.
TEST(SettingsFile, FontSizeIsWrittenAsAFloat) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"13", "13.0"},   {"13.1", "13.1"}, {"16.0", "16.0"},
        {"1e2", "100.0"}, {"0.1", "0.1"},   {"1e40", "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        Read r = read(std::string("{\"font_size\": ") + c.in + "}");
        EXPECT_TRUE(r.problems.empty());
        // The comma and line end are part of the search, or "13.1" would also match a text that
        // goes on with more digits.
        EXPECT_NE(r.settings.to_json().find(std::string("\"font_size\": ") + c.out + ",\n"),
                  std::string::npos);
    }
}

TEST(SettingsFile, UnknownValuesComeBackUnchanged) {
    const char* values[] = {"null",
                            "true",
                            "-5",
                            "18446744073709551615",
                            "2.5",
                            "\"t\\u0000x\"",
                            "[]",
                            "{}",
                            R"({"b": {"d": 1, "c": [2, {"f": 0, "e": 1}]}, "a": "x"})"};
    for (const char* v : values) {
        SCOPED_TRACE(v);
        Read r = read(std::string("{\"unknown\": ") + v + "}");
        EXPECT_TRUE(r.problems.empty());
        EXPECT_EQ(json::parse(r.settings.to_json())["unknown"], json::parse(v));
        // Comparing values isn't enough, because nlohmann-json holds 1 and 1.0 to be equal; the
        // dumped text tells them apart.
        EXPECT_EQ(json::parse(r.settings.to_json())["unknown"].dump(), json::parse(v).dump());
    }
}

TEST(SettingsFile, DamagedTextIsAnErrorNotASettingsValue) {
    // Besides broken syntax, the list has a top level that is no object, a byte that isn't UTF-8,
    // and text after the end. The last case is well-formed JSON and is refused for its 600 levels
    // alone.
    const std::string cases[] = {
        "",
        "{",
        "[]",
        "\"text\"",
        "{\"a\": \"\xff\"}",
        "{\"a\": 1} trailing",
        std::string(100000, '['),
        "{\"a\": " + std::string(600, '[') + std::string(600, ']') + "}",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 20));
        auto r = ostrel_core::settings::read_text(text);
        // This must be an ASSERT: error() on the next line may only be asked when there is no
        // value.
        ASSERT_FALSE(r.has_value());
        EXPECT_FALSE(r.error().text().empty());
    }
    // Brackets inside strings are no nesting.
    EXPECT_TRUE(ostrel_core::settings::read_text("{\"a\": \"" + std::string(600, '[') + "\"}").has_value());
}

TEST(SettingsFile, HexColors) {
    struct Case {
        const char* text;
        std::optional<Color> color;
    };
    // Three, four, six or eight digits are accepted in either case, and a fourth or fourth pair is
    // the alpha: the D in #ABCD gives 0xdd = 221. The sign in "#+bc" and the leading blank are
    // tested because parsers such as strtol would let them pass.
    const Case cases[] = {
        {"#abc", Color{170, 187, 204, 255}},
        {"#ABCD", Color{170, 187, 204, 221}},
        {"#0a0B0c", Color{10, 11, 12, 255}},
        {"#0a0b0c0d", Color{10, 11, 12, 13}},
        {"abc", std::nullopt},
        {"#abcde", std::nullopt},
        {"#", std::nullopt},
        {"#ab", std::nullopt},
        {"#abcdefabc", std::nullopt},
        {"#abg", std::nullopt},
        {" #abc", std::nullopt},
        {"#+bc", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ostrel_core::settings::hex_color(c.text), c.color);
    }
    // The written form has eight lower-case digits with the alpha spelled out, so 10 becomes "0a"
    // and full alpha "ff".
    EXPECT_EQ(ostrel_core::settings::color_text(Color{10, 11, 12, 255}), "#0a0b0cff");
}

// An override is stored when the new value differs from the one that applies to the vault now.
// "Templates" already applies, so nothing is stored, not even an empty entry for /v.
TEST(SettingsFile, SetVaultFolderOnlyWhenTheValueInForceChanges) {
    Settings s;
    s.set_vault_folder(Path("/v"), VaultFolder::Template, "Templates");
    EXPECT_TRUE(s.vault_prefs.empty());
    s.set_vault_folder(Path("/v"), VaultFolder::Attachment, "Files");
    EXPECT_EQ(s.vault_prefs.at(Path("/v")).attachment_folder, "Files");
    // The path with a slash at its end names the same vault. The empty text differs from "Files"
    // and is stored as a value; it doesn't remove the override.
    s.set_vault_folder(Path("/v/"), VaultFolder::Attachment, "");
    EXPECT_EQ(s.vault_prefs.at(Path("/v")).attachment_folder, "");
    // Here the empty text is what applies already, so unique_folder stays unset although the vault
    // has an entry.
    s.set_vault_folder(Path("/v"), VaultFolder::Unique, "");
    EXPECT_FALSE(s.vault_prefs.at(Path("/v")).unique_folder.has_value());
}

}  // namespace settings_json_test

namespace settings_json_test {

// The text is written directly, in the form nlohmann-json's pretty printer gives: a text that parses and
// prints back to itself has every key in order, every escape and every number in that form.
TEST(SettingsFile, WrittenTextIsThePrettyFormOfItsValue) {
    Settings s;
    // Paths may hold control bytes and bytes that are no UTF-8, neither of which can stand in JSON
    // text as they are.
    s.vaults = {Path("/b"), Path("/a\x01z"), Path("/\xff/bytes"), Path("")};
    s.vault = Path("/tab\there");
    // Paths whose stored texts sort otherwise than the paths, and two spellings of one folder.
    s.sessions = {{Path("/a b"), "one"}, {Path("/a"), "two\x7f\x1f\"\\"}, {Path("/\x01"), "three"}};
    s.workspaces = {{"", ""}, {"\u00e9", "\U0001F600"}, {"Z", "ctl \b\f\n\r\t\x01"}};
    s.git_signins = {{"h", true}};
    s.git_secrets = {{"acc", ostrel_core::secrets::Secret("pw\n")}};
    s.agent = json{{"url", "u"}, {"n", -3}, {"f", 0.1}, {"big", 18446744073709551615u}, {"e", json::array()}};
    s.agent_key = ostrel_core::secrets::Secret("k\xc3");  // broken UTF-8 from a caller
    s.hotkeys = "\xed\xa0\x80";
    s.font_size = 1e-7f;
    s.accent = Color{1, 2, 3, 4};
    // A rest that repeats a known key, here dark, must not produce that key twice or replace the
    // setting. The same is tried below with signin inside the vault's own rest.
    s.rest =
        json::object_t{{"a_first", json::object()},
                       {"dark", "shadowed by the setting"},
                       {"zz", json{{"y", {1, 2.5, nullptr, "\x01"}}, {"x", json::object({{"k", false}})}}}};
    VaultPrefs prefs;
    prefs.unique_folder = "u";
    prefs.signin = VaultSignIn{"host", true};
    prefs.rest = json::object_t{{"signin", "shadowed"}, {"b", 1}, {"zzz", json::array({json::object()})}};
    s.vault_prefs = {{Path("/v"), prefs}, {Path("/empty"), VaultPrefs{}}};
    s.bookmarks = {{Path("/v"), Path("a\x02.md")}};

    const std::string text = s.to_json();
    const json parsed = json::parse(text);
    // The parser builds sorted objects without duplicates, so a key out of order, a key written
    // twice or an unusual escape would make the reprinted text differ.
    EXPECT_EQ(parsed.dump(2) + "\n", text);
    EXPECT_EQ(parsed["dark"], true);
    EXPECT_EQ(parsed["vault_prefs"]["/v"]["signin"], "host");
    EXPECT_EQ(parsed["vault_prefs"].size(), 1u);
    // The lone 0xC3 starts a two-byte character that never ends, and is replaced by U+FFFD, whose
    // UTF-8 bytes are ef bf bd.
    EXPECT_EQ(parsed["agent_key"], "k\xef\xbf\xbd");
    EXPECT_EQ(read(text).settings.to_json(), text);
}

// Strings are looked at eight bytes at a time until one needs a closer look: whatever the byte and
// wherever it falls, the text is the one nlohmann-json writes.
TEST(SettingsFile, StringsAreEscapedAsNlohmannEscapesThem) {
    // The special bytes are placed around the eight-byte borders: the quote after "01234567" is
    // the first byte of the second word, 0x7f after "0123456" the last of the first, and the é
    // after "0123456" lies across both. Some literals are split because a hex escape would
    // otherwise swallow the digits and letters a to f that follow it.
    const std::string cases[] = {
        "",
        "01234567",
        "0123456789abcdef",
        "01234567\"9",
        "0123456789\x1f",
        "01234567\\x",
        "0123456\x7f"
        "89abcdefg",
        "        \x01",
        "!!!!!!!!\x1f!!",
        "0123456\xc3\xa9"
        "89abcdef",
        "abcdefgh\xff tail",
        "abcdefgh\xed\xa0\x80",
        "ABCDEFGHIJKLMNOP\n\t\b\f\r",
        // After an escape or a multi-byte character the text goes on a word at a time.
        "tab\tlive\tprojects/area 1/a somewhat long note name.md\t37\n",
        "\"\"\"\"\"\"\"\"\"\"\\\\",
        "\x01\x02\x03\x04\x05\x06\x07\x0b\x0e\x1b\x1f end",
        "caf\xc3\xa9 au lait, cr\xc3\xa8me br\xc3\xbbl\xc3\xa9"
        "e, \xe2\x82\xac\xe2\x82\xac\xe2\x82\xac!",
        "\xf0\x9f\x98\x80\xf0\x9f\x98\x80 plain words after four-byte ones",
        "line\nline\nline\n\xff",
        "caf\xc3\xa9 caf\xc3\xa9 caf\xc3 tail",
        "almost\n\xc3",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        ostrel_core::settings::JsonOut out;
        out.string(text);
        // The arguments ask for compact output, non-ASCII characters left as they are, and U+FFFD
        // in place of broken UTF-8.
        EXPECT_EQ(out.take(), json(text).dump(-1, ' ', false, json::error_handler_t::replace));
        // A text that turns out broken halfway is written anew, keeping what came before it.
        ostrel_core::settings::JsonOut after;
        // In an array, item() goes before each value and sets the comma, line break and
        // indentation; close() ends it. The earlier element is there to show that rewriting a
        // broken string doesn't cut away text already in the buffer.
        after.open_array();
        after.item();
        after.string("first");
        after.item();
        after.string(text);
        after.close();
        EXPECT_EQ(after.take(), "[\n  \"first\",\n  " +
                                    json(text).dump(-1, ' ', false, json::error_handler_t::replace) + "\n]");
    }
}

// Nesting is counted outside strings only; a string ends at a quote after an even run of backslashes.
TEST(SettingsFile, NestingIsCountedOutsideStrings) {
    struct Case {
        std::string text;
        bool deeper;  // than two levels
    };
    // Siblings don't add up: [1, 2] and {} in one object both reach level two and no more. With
    // three backslashes before a quote the last one escapes it, so the [[ after it are still
    // string text; with four the string ends there and [[ reaches level three. The last two cases
    // are no valid JSON and still need an answer: brackets in an unclosed string don't count,
    // those before it do.
    const Case cases[] = {
        {"{}", false},
        {"{\"a\": [1, {\"b\": 2}]}", true},
        {"{\"a\": [1, 2], \"b\": {}}", false},
        {"{\"[[[{{{\": \"]]]\"}", false},
        {"{\"a\\\"[[[\": 1}", false},
        {"{\"a\\\\\": [[1]]}", true},
        {"{\"a\\\\\\\"[[\": 1}", false},
        {"{\"a\\\\\\\\\": [[1]]}", true},
        {"{\"\": [\"\\\\\"], \"b\": 1}", false},
        {"{\"a\": \"\\\\\", \"b\": [[1]]}", true},
        {"{\"\": [\"x\", [\"\\\\\", [[]]]]}", true},
        {"{\"open [[[[", false},
        {"[[[\"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ostrel_core::settings::nests_deeper_than(c.text, 2), c.deeper);
    }
}

}  // namespace settings_json_test
