/*
 * Tests a shortcut for reading a settings file again after another program has edited it. SeenFile
 * remembers a text and its settings form; form_of then builds the form of a newer text from the
 * members that changed, or gives none where the whole file has to be read. Each case shows a
 * SeenFile some text through read or wrote and then asks about another. whole_form reads
 * everything and is the yardstick: a form that is given has to equal it.
 */
#include "ostrel_core/settings/seen.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "ostrel_core/settings/settings.hpp"

namespace seen_test {

using nlohmann::json;
using ostrel_core::paths::Path;
using ostrel_core::settings::SeenFile;
using ostrel_core::settings::Settings;

// The edits below search for pieces of this sample's written form, such as "theme": 3 or the
// nested "k": 1, so changing a value here means changing them too.
Settings sample() {
    Settings s;
    s.theme = 3;
    s.font_size = 13.5f;
    s.workspaces = {{"a", "1"}, {"b", "2"}};
    s.recent = {Path("/r1"), Path("/r2")};
    // Members that the settings do not know are kept in rest and written out again. These two give
    // the tests a list, a nested object and a key that needs an escape.
    s.rest = json::object_t{{"extra", json::array({1, 2.5, "x"})}, {"z\"q", json::object({{"k", 1}})}};
    return s;
}

// What reading the whole text gives, in the settings form; none for a text with problems or no object.
std::optional<std::string> whole_form(const std::string& text) {
    // A text with problems counts as none, although read_text may still have settings for it,
    // because its form would not stand for what the file says.
    auto read = ostrel_core::settings::read_text(text);
    if (!read || !read->problems.empty()) return std::nullopt;
    return read->settings.to_json();
}

// Changes the first match. A piece that is not found fails the test, since an edit that changed
// nothing would otherwise pass for one that did.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Another program's edits of a file this one has seen: the members read alone give what reading the whole
// file gives, or the whole file is to be read.
TEST(SeenFile, EditsOfAnotherProgram) {
    // With the file's object and the member's: 512 levels, then one more.
    const std::string within = std::string(510, '[') + std::string(510, ']');
    const std::string deep = std::string(511, '[') + std::string(511, ']');
    struct Case {
        const char* what;
        std::string from;
        std::string to;
        // False means that form_of has to give none, which sends its caller to the whole file.
        bool alone;  // the members read alone do
        // A piece that the form has to contain, in the form's own layout: an edit to "theme":    3
        // with extra spaces still expects "theme": 3 with one.
        const char* holds = "";
    };
    // Removed members show what reading fills in: theme comes back as 0 and version as 1. Number
    // types count as well. An unknown 1 turned into 1.0 is carried over as a float, but theme as
    // 3.0 is left to the whole reading. Blank lines, a new order or two members on one line also
    // end the shortcut, even where the values are the same.
    const Case cases[] = {
        {"nothing changed", "", "", true},
        {"one value, the same size", "\"theme\": 3", "\"theme\": 4", true, "  \"theme\": 4,\n"},
        {"one flag", "\"dark\": true", "\"dark\": false", true, "  \"dark\": false,\n"},
        {"spaces inside a member", "\"theme\": 3", "\"theme\":    3 ", true, "  \"theme\": 3,\n"},
        {"a nested line indented otherwise", "\n    \"k\": 1", "\n \"k\": 1", true, "\n    \"k\": 1\n"},
        {"an empty line between members", ",\n  \"theme\"", ",\n\n  \"theme\"", false},
        {"members reordered", "\"dark\": true,\n  \"diff_split\": false",
         "\"diff_split\": false,\n  \"dark\": true", false},
        {"a known member removed", ",\n  \"theme\": 3", "", true, "  \"theme\": 0,\n"},
        {"an unknown member removed", "  \"extra\": [\n    1,\n    2.5,\n    \"x\"\n  ],\n", "", true},
        {"an unknown member added", "{\n", "{\n  \"aaa\": {\"b\": 1.0, \"a\": null},\n", true,
         "  \"aaa\": {\n    \"a\": null,\n    \"b\": 1.0\n  },\n"},
        {"a key that needs an escape", "{\n", "{\n  \"\\u0001x\": 1,\n", true, "  \"\\u0001x\": 1,\n"},
        {"an unknown integer becomes a float", "\"k\": 1", "\"k\": 1.0", true, "    \"k\": 1.0\n"},
        {"a known integer becomes a float", "\"theme\": 3", "\"theme\": 3.0", false},
        {"a value of the wrong type", "\"dark\": true", "\"dark\": \"yes\"", false},
        {"the format's version", "\"version\": 1", "\"version\": 2", false},
        {"the version removed", ",\n  \"version\": 1", "", true, "  \"version\": 1,\n"},
        {"two members on one line", "\"dark\": true,\n  \"diff_split\": false",
         "\"dark\": true, \"diff_split\": true", false},
        {"a later key inside a member", "\"dark\": true,", "\"dark\": true, \"theme\": 9,", false},
        {"no JSON", "\"theme\": 3", "\"theme\": 3x", false},
        {"a raw control character in a key", "{\n", "{\n  \"\x01\": 1,\n", false},
        {"broken UTF-8 in a string", "\"a\": \"1\"", "\"a\": \"\xff\"", false},
        {"nested to the limit", "\"k\": 1", "\"k\": " + within, true, "[]"},
        {"nested too deep", "\"k\": 1", "\"k\": " + deep, false},
    };
    const std::string seen_text = sample().to_json();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SeenFile seen;
        // The text is given twice because it already is in the settings form; the next test shows
        // cases where text and form differ.
        seen.read(seen_text, seen_text);
        const std::string now = c.from.empty() ? seen_text : replaced(seen_text, c.from, c.to);
        auto form = seen.form_of(now);
        // Checked both ways: a form where the whole file should be read is as wrong as none where
        // the members would do.
        EXPECT_EQ(form.has_value(), c.alone);
        if (!form) continue;
        EXPECT_EQ(form, whole_form(now));
        EXPECT_NE(form->find(c.holds), std::string::npos) << *form;
    }
}

// Only members known to be in the settings form are taken as they stand; the others are read again.
TEST(SeenFile, MembersNotInTheFormAreReadAgain) {
    const std::string form = sample().to_json();
    // Differs from form in one member, with theme at 4 instead of 3.
    const std::string theirs = replaced(form, "\"theme\": 3", "\"theme\": 4");
    struct Case {
        const char* what;
        std::function<void(SeenFile&)> see;
        std::string now;
    };
    // The same values in another layout, with a second space before true. Copying this member
    // unchanged would carry that space into the form.
    const std::string spaced = replaced(form, "\"dark\": true", "\"dark\":  true");
    // A value that the settings do not write themselves, as they write theme as an integer; the
    // table above has form_of give none for it.
    const std::string merged = replaced(form, "\"theme\": 3", "\"theme\": 3.0");
    // Holds dark twice, false on its own line and true behind theme, while the form passed along
    // with it says true. Pairing the first line with that form would give true for a later text
    // whose dark really is false.
    const std::string hidden = replaced(replaced(form, "\"dark\": true", "\"dark\": false"), "\"theme\": 3",
                                        "\"theme\": 3, \"dark\": true");
    Settings odd = sample();
    // JSON has no infinity, so the size is written as null; the second case below looks for just
    // that text and puts 12.0 in its place.
    odd.font_size = HUGE_VALF;
    odd.agent = json(5);
    const std::string odd_form = odd.to_json();
    const Case cases[] = {
        {"written with values that do not read back", [&](SeenFile& s) { s.wrote(odd_form, odd_form, {}); },
         replaced(odd_form, "\"theme\": 3", "\"theme\": 4")},
        {"written with a font size that reads back", [&](SeenFile& s) { s.wrote(odd_form, odd_form, {}); },
         replaced(replaced(odd_form, "\"font_size\": null", "\"font_size\": 12.0"), "\"agent\": 5",
                  "\"agent\": {}")},
        {"read with a member in another shape", [&](SeenFile& s) { s.read(spaced, form); },
         replaced(spaced, "\"theme\": 3", "\"theme\": 5")},
        {"read with a member that hides another", [&](SeenFile& s) { s.read(hidden, form); },
         replaced(form, "\"dark\": true", "\"dark\": false")},
        {"written with a member merged", [&](SeenFile& s) { s.wrote(merged, form, theirs); }, merged},
        {"written with a member merged, then changed elsewhere",
         [&](SeenFile& s) { s.wrote(merged, form, theirs); },
         replaced(merged, "\"dark\": true", "\"dark\": false")},
        {"written with the members of theirs", [&](SeenFile& s) { s.wrote(theirs, form, theirs); },
         replaced(theirs, "\"dark\": true", "\"dark\": false")},
        {"seen in no form at all", [&](SeenFile& s) { s.read("{\"dark\": true}", form); }, form},
        {"forgotten",
         [&](SeenFile& s) {
             s.read(form, form);
             s.clear();
         },
         form},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SeenFile seen;
        c.see(seen);
        auto got = seen.form_of(c.now);
        // None is a right answer for these rows, as it costs no more than a full reading. What
        // must not happen is a form that differs from that reading.
        if (got) {
            EXPECT_EQ(got, whole_form(c.now));
        }
    }
    // Members the program wrote itself are taken as they stand.
    SeenFile seen;
    // Here none will not do. The written text has theme 4 although form still says 3, so the
    // answer has to keep the 4 and take over the changed dark.
    seen.wrote(theirs, form, theirs);
    const std::string now = replaced(theirs, "\"dark\": true", "\"dark\": false");
    auto got = seen.form_of(now);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got, whole_form(now));
}

}  // namespace seen_test
