/*
 * Tests the import of an older settings file in two steps: a RON map of texts is read into a
 * LegacyMap, and Settings::from_legacy turns that map into settings. The reader is strict, so one
 * entry that is not a text makes the whole result none. The conversion is lenient: unknown keys
 * are ignored, numbers that do not parse leave the default, and broken entries of a path list are
 * skipped. Tables drive the two steps separately, and read_legacy is tried on real files.
 */
#include "ostrel_core/settings/legacy.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "ostrel_core/settings/settings.hpp"
#include "support/temp_folder.hpp"

namespace legacy_test {

using ostrel_core::paths::Path;
using ostrel_core::settings::LegacyMap;
using ostrel_core::settings::read_ron_map;
using ostrel_core::settings::Settings;

// Nested comments, a trailing comma, an enable line and raw strings are accepted, and for a
// repeated key the last value wins. The values have to be strings as they stand: 1, a list or
// Some("b") is refused, and so is a second value after the closing brace.
TEST(LegacyRon, ReadsMapsOfTexts) {
    struct Case {
        std::string text;
        // None means that the text is no map of texts; an empty map is a result of its own, as {}
        // shows.
        std::optional<LegacyMap> map;
    };
    const Case cases[] = {
        {"{}", LegacyMap{}},
        {R"({"a": "b",})", LegacyMap{{"a", "b"}}},
        {" // first\n{ /* a /* nested */ comment */ \"a\" : \"1\" , \"b\":\"2\" }\n// end",
         LegacyMap{{"a", "1"}, {"b", "2"}}},
        {"#![enable(implicit_some, unwrap_newtypes)]\n{\"a\": \"b\"}", LegacyMap{{"a", "b"}}},
        {R"({"e": "q\"b\\s\/n\nt\tz\0x\x41u\u00e9U\u{1F600}p\ud83d\ude00"})",
         LegacyMap{{"e", std::string("q\"b\\s/n\nt\tz") + '\0' + "xAu\u00e9U\U0001F600p\U0001F600"}}},
        {R"({r"raw\n": r#"with "quotes" and \n"#})", LegacyMap{{"raw\\n", "with \"quotes\" and \\n"}}},
        {R"({"k": "first", "k": "second"})", LegacyMap{{"k", "second"}}},
        {"{\"multi\nline\": \"\u00fc\"}", LegacyMap{{"multi\nline", "\u00fc"}}},
        // Not a map of texts: none.
        {"", std::nullopt},
        {"()", std::nullopt},
        {R"({"a": 1})", std::nullopt},
        {R"({"a": ["b"]})", std::nullopt},
        {R"({"a": Some("b")})", std::nullopt},
        {R"({1: "b"})", std::nullopt},
        {R"({"a": "b"} {})", std::nullopt},
        {R"({"a": "b")", std::nullopt},
        {R"({"a" "b"})", std::nullopt},
        {R"({"a": "b",,})", std::nullopt},
        {R"({"a": "\q"})", std::nullopt},
        {R"({"a": "\xff"})", std::nullopt},
        {R"({"a": "\ud800"})", std::nullopt},
        {R"({"a": "\u{110000}"})", std::nullopt},
        {R"({"a": "\u{}"})", std::nullopt},
        {R"({"a": r#"open"})", std::nullopt},
        {"{\"a\": \"b\"} /* open", std::nullopt},
        {"{\"a\": \"\xc3\x28\"}", std::nullopt},
        {"#![enable(x)", std::nullopt},
        {std::string(100000, '{'), std::nullopt},
        {"{\"a\": " + std::string(100000, '[') + "}", std::nullopt},
        {"{\"a\": \"" + std::string(1000000, '\\'), std::nullopt},
    };
    // The last rows hold 100000 open brackets or 1000000 backslashes; a reader that called itself
    // for each of them could run out of stack, so they have to end in a plain none.
    for (const Case& c : cases) {
        // Cut to 60 bytes, since the longest rows would flood the output of a failing test.
        SCOPED_TRACE(c.text.substr(0, 60));
        EXPECT_EQ(read_ron_map(c.text), c.map);
    }
    // A huge text value reads whole.
    const std::string big(3000000, 'x');
    // The parentheses around the LegacyMap keep the macro from splitting its arguments at the
    // comma inside the braces.
    EXPECT_EQ(read_ron_map("{\"big\": \"" + big + "\"}"), (LegacyMap{{"big", big}}));
}

TEST(LegacyRon, ReadsTheFile) {
    ostrel_test::TempFolder t;
    ostrel_test::put_file(t.path("app.ron"), "{\"dark\": \"false\"}");
    EXPECT_EQ(ostrel_core::settings::read_legacy(t.path("app.ron")), (LegacyMap{{"dark", "false"}}));
    EXPECT_EQ(ostrel_core::settings::read_legacy(t.path("missing.ron")), std::nullopt);
    // The folder's own path is there but cannot be read as a file, and gives none like a missing
    // one.
    EXPECT_EQ(ostrel_core::settings::read_legacy(t.path()), std::nullopt);
}

TEST(LegacySettings, EmptyMapGivesTheDefaults) {
    EXPECT_EQ(Settings::from_legacy({}), Settings{});
    // The size is stored under the key font, as the table below shows, so font_size counts as
    // unknown and its 3 is dropped.
    EXPECT_EQ(Settings::from_legacy({{"unknown", "x"}, {"font_size", "3"}}), Settings{});
}

// Flags need the exact text true; True, yes, an empty text or a leading space gives false. Whole
// numbers may start with one plus and must fill the text: +2 is 2, while " 2", "2.0" and "++2"
// leave theme at 0. One above the largest value falls back to the default instead of wrapping, so
// 4294967296 gives 5 snapshot minutes.
TEST(LegacySettings, KeyByKey) {
    struct Case {
        const char* key;
        const char* text;
        // A predicate rather than an expected value, because the rows look at different members
        // and NaN is not equal to itself.
        std::function<bool(const Settings&)> holds;
    };
    // A font size beyond the range of a float becomes infinity, as 1e40 does, and does not count
    // as unreadable; "big" or a trailing space gives the default 16.
    const Case cases[] = {
        {"dark", "true", [](const Settings& s) { return s.dark; }},
        {"dark", "True", [](const Settings& s) { return !s.dark; }},
        {"dark", "yes", [](const Settings& s) { return !s.dark; }},
        {"readable", "", [](const Settings& s) { return !s.readable; }},
        {"ribbon", " true", [](const Settings& s) { return !s.ribbon; }},
        {"diff_split", "True", [](const Settings& s) { return !s.diff_split; }},
        {"diff_split", "true", [](const Settings& s) { return s.diff_split; }},
        {"source", "true", [](const Settings& s) { return s.source_mode; }},
        {"reading", "true", [](const Settings& s) { return s.reading; }},
        {"smart_quotes", "true", [](const Settings& s) { return s.smart_quotes; }},
        {"doc_backlinks", "true", [](const Settings& s) { return s.doc_backlinks; }},
        {"theme", "+2", [](const Settings& s) { return s.theme == 2; }},
        {"theme", "-1", [](const Settings& s) { return s.theme == 0; }},
        {"theme", " 2", [](const Settings& s) { return s.theme == 0; }},
        {"theme", "2.0", [](const Settings& s) { return s.theme == 0; }},
        {"theme", "+", [](const Settings& s) { return s.theme == 0; }},
        {"theme", "++2", [](const Settings& s) { return s.theme == 0; }},
        {"theme", "18446744073709551615", [](const Settings& s) { return s.theme == 18446744073709551615u; }},
        {"theme", "18446744073709551616", [](const Settings& s) { return s.theme == 0; }},
        {"lang", "1", [](const Settings& s) { return s.language == 1; }},
        {"snap_minutes", "4294967295", [](const Settings& s) { return s.snapshot_minutes == 4294967295u; }},
        {"snap_minutes", "4294967296", [](const Settings& s) { return s.snapshot_minutes == 5; }},
        {"snap_days", "x", [](const Settings& s) { return s.snapshot_days == 7; }},
        {"font", "14.5", [](const Settings& s) { return s.font_size == 14.5f; }},
        {"font", "+1e1", [](const Settings& s) { return s.font_size == 10.0f; }},
        {"font", "-inf", [](const Settings& s) { return std::isinf(s.font_size) && s.font_size < 0; }},
        {"font", "NaN", [](const Settings& s) { return std::isnan(s.font_size); }},
        {"font", "1e40", [](const Settings& s) { return std::isinf(s.font_size); }},
        {"font", "big", [](const Settings& s) { return s.font_size == 16.0f; }},
        {"font", "14.5 ", [](const Settings& s) { return s.font_size == 16.0f; }},
        {"font", "+-1", [](const Settings& s) { return s.font_size == 16.0f; }},
        {"accent", "#abc",
         [](const Settings& s) {
             // Each digit of the short form is doubled: a becomes aa, 170, b becomes bb, 187, and
             // c becomes cc, 204. The fourth part is filled in as 255.
             return s.accent == ostrel_core::settings::Color{170, 187, 204, 255};
         }},
        {"accent", "red", [](const Settings& s) { return !s.accent; }},
        {"templates", "", [](const Settings& s) { return s.template_folder.empty(); }},
        {"attach", "Files", [](const Settings& s) { return s.attachment_folder == "Files"; }},
        {"unique", "U", [](const Settings& s) { return s.unique_folder == "U"; }},
        {"hotkeys", "{\"a\":1}", [](const Settings& s) { return s.hotkeys == "{\"a\":1}"; }},
        {"vault", "/v", [](const Settings& s) { return s.vault == Path("/v"); }},
        {"vault", "\x01path:%ZZ", [](const Settings& s) { return !s.vault; }},
        {"vaults", "/a\r\n\n/c",
         [](const Settings& s) {
             // A carriage return before the line end is dropped, and the empty line in the middle
             // stays in the list as an empty path.
             return s.vaults == std::vector<Path>{Path("/a"), Path(""), Path("/c")};
         }},
        {"recent", "/r\n\x01path:%zz\n/s",
         [](const Settings& s) {
             // After the \x01path: mark a path is written with percent escapes. %zz has no hex
             // digits, so this entry is left out while its neighbours stay.
             return s.recent == std::vector<Path>{Path("/r"), Path("/s")};
         }},
        {"bookmarks", "/v\ta.md\nno tab\n/w\tb\tc.md\n\x01path:%Z\tx.md",
         [](const Settings& s) {
             // A line is split at its first tab, so a later tab belongs to the file name: /w, b
             // and c.md become the folder /w and the file "b\tc.md". Lines without a tab or with a
             // broken path are skipped.
             return s.bookmarks == ostrel_core::bookmarks::Bookmarks{{Path("/v"), Path("a.md")},
                                                                     {Path("/w"), Path("b\tc.md")}};
         }},
        {"workspaces", R"({"one": "a", "two": "b"})",
         [](const Settings& s) { return s.workspaces.size() == 2 && s.workspaces.at("two") == "b"; }},
        {"workspaces", R"({"one": "a", "two": 2})", [](const Settings& s) { return s.workspaces.empty(); }},
        {"workspaces", R"(["a"])", [](const Settings& s) { return s.workspaces.empty(); }},
        {"session:/v", "tab\tlive\ta.md\t0",
         [](const Settings& s) { return s.sessions.at(Path("/v")) == "tab\tlive\ta.md\t0"; }},
        {"session:\x01path:/v%01x", "s",
         [](const Settings& s) { return s.sessions.at(Path("/v\x01x")) == "s"; }},
        {"session:\x01path:%G1", "s", [](const Settings& s) { return s.sessions.empty(); }},
    };
    // A session carries its folder in the key, after the colon, and its text is kept as it stands;
    // a broken path there drops the session. Workspaces are all or nothing: the 2 beside "one"
    // empties the whole map.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.text);
        EXPECT_TRUE(c.holds(Settings::from_legacy({{c.key, c.text}})));
    }
}

}  // namespace legacy_test
