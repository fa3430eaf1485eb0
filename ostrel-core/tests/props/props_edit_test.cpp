/*
 * Checks that edit changes the lines of one property in a note's front matter and leaves the rest
 * of the text as it was, or gives nothing at all. Tables of notes go through run, with set_to and
 * remove supplying the callback that edit asks for a decision. Further tests read the result back
 * with parse or check_edit, since a text that looks right may still mean something else as YAML.
 * The last test applies the same demand to notes put together at random, from a fixed seed.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ostrel_core/props/edit.hpp"
#include "ostrel_core/props/kind.hpp"
#include "ostrel_core/props/read.hpp"
#include "support/edit_check.hpp"
#include "support/prop_values.hpp"

namespace props_edit_test {

using namespace ostrel_core::props;
using namespace test_props;

// The callback ignores the current value. It captures val by copy, so it stays usable in a table
// after the argument is gone.
Decide set_to(Val val) {
    return [val](const Val*) { return Decision::set(val); };
}
Decide remove() {
    return [](const Val*) { return Decision::remove(); };
}

struct Case {
    const char* name;
    std::string before;
    std::string key;
    Decide decide;
    std::optional<std::string> after;  // none: `edit` refuses
};

// Compares the whole text, so a stray change elsewhere in the note fails too. A refusal matches
// only a row whose after is empty.
void run(std::span<const Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(edit(c.before, c.key, c.decide), c.after);
    }
}

TEST(Edit, SetChangesOnlyItsLines) {
    // Mixes the shapes an edit has to leave alone: comment lines, a blank line, a quoted key,
    // trailing comments, a flow list and a block list. The body line after the closing fence looks
    // like a property but is not one.
    const std::string busy =
        "---\n# about\ntitle: \"Old: one\"  # shown\n\n'my key': x\ntags: [a, b]\nstatus: open # workflow\n"
        "aliases:\n  - A\n---\nbody: not a property\n";
    // Gives busy with the first occurrence of from replaced, so a row states just the difference
    // it expects. from must occur in busy: otherwise find returns npos and replace throws
    // std::out_of_range.
    auto with = [&](std::string_view from, std::string_view to) {
        std::string s = busy;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    // A new scalar takes the place of the old value only; the key's spelling, the trailing comment
    // and the gap before it stay. A hash counts as a comment only after a blank or tab, so "x#y"
    // is replaced whole. Turning the scalar into a list moves the value to lines of its own, and
    // the trailing comment goes. Line feeds inside a value are escaped, as a raw one would split
    // the entry. Setting the value already there gives nothing, just like a refusal.
    const Case cases[] = {
        {"kept comment", busy, "status", set_to(S("done")),
         with("status: open # workflow", "status: done # workflow")},
        {"kept comment after a quoted value", busy, "title", set_to(S("New")),
         with("\"Old: one\"  # shown", "New  # shown")},
        {"single-quoted key keeps its quotes", busy, "my key", set_to(S("y")),
         with("'my key': x", "'my key': y")},
        {"value that needs quotes", busy, "my key", set_to(S("a: b #c")),
         with("'my key': x", "'my key': \"a: b #c\"")},
        {"line feed and U+2028 escaped", busy, "my key", set_to(S("1\n2\u2028")),
         with("'my key': x", "'my key': \"1\\n2\\u2028\"")},
        {"quoted flag keeps a number a text", busy, "my key", set_to(S("42", true)),
         with("'my key': x", "'my key': \"42\"")},
        {"flow list becomes block form", busy, "tags", set_to(L({{"c", false}, {"d e", false}})),
         with("tags: [a, b]\n", "tags:\n  - c\n  - d e\n")},
        {"block list item added", busy, "aliases", set_to(L({{"A", false}, {"B", false}})),
         with("  - A\n", "  - A\n  - B\n")},
        {"new property goes last", busy, "new", set_to(S("v")), with("  - A\n---", "  - A\nnew: v\n---")},
        {"scalar to list", busy, "status", set_to(L({{"open", false}})),
         with("status: open # workflow", "status:\n  - open")},
        {"list to empty list", busy, "tags", set_to(L({})), with("tags: [a, b]", "tags: []")},
        {"same value gives nothing", busy, "status", set_to(S("open")), std::nullopt},
        {"key with a colon is quoted", busy, "a:b", set_to(S("1")),
         with("  - A\n---", "  - A\n\"a:b\": 1\n---")},
        {"key starting with # is quoted", busy, "#k", set_to(S("1")),
         with("  - A\n---", "  - A\n\"#k\": 1\n---")},
        {"only the exact key", "---\nA: 1\na: 2\n---\n", "a", set_to(S("3")), "---\nA: 1\na: 3\n---\n"},
        {"tab before the comment", "---\na: x\t# c\n---\n", "a", set_to(S("y")), "---\na: y\t# c\n---\n"},
        {"no comment inside a value", "---\na: x#y\n---\n", "a", set_to(S("z")), "---\na: z\n---\n"},
        {"comment right after the colon", "---\na: # c\n---\n", "a", set_to(S("z")), "---\na: z # c\n---\n"},
    };
    run(cases);
}

TEST(Edit, ListRewriteKeepsItemLines) {
    // An item found again in the new list keeps its old line with indent, quotes and comment, and
    // new items copy the indent. In the first row a and "b # mine" become b and c: the line of a
    // goes, that of b stays untouched, and c is written with four blanks. Comment lines from
    // between the items are not lost but moved below the list, or below the scalar that replaces
    // it.
    const Case cases[] = {
        {"indent and comment of a kept item", "---\ntags:\n    - a\n    - b # mine\n---\n", "tags",
         set_to(L({{"b", false}, {"c", false}})), "---\ntags:\n    - b # mine\n    - c\n---\n"},
        {"comment lines inside the block follow the list", "---\nt:\n  - a\n  # note\n  - b\nx: 1\n---\n",
         "t", set_to(L({{"a", false}, {"c", false}})), "---\nt:\n  - a\n  - c\n  # note\nx: 1\n---\n"},
        {"list to scalar keeps comment lines", "---\nt:\n  - a\n  # note\n  - b\n---\n", "t", set_to(S("z")),
         "---\nt: z\n  # note\n---\n"},
        {"an empty item line: full rewrite", "---\nt:\n  -\n  - a\n---\n", "t",
         set_to(L({{"a", false}, {"b", false}})), "---\nt:\n  - a\n  - b\n---\n"},
        {"quoted items keep their quotes", "---\nt:\n  - 'x y'\n  - b\n---\n", "t",
         set_to(L({{"x y", true}, {"b", false}, {"#c", false}})),
         "---\nt:\n  - 'x y'\n  - b\n  - \"#c\"\n---\n"},
    };
    run(cases);
}

TEST(Edit, RemoveAndAdd) {
    // Taking out the last property removes both fences and the blank lines between them, unless a
    // comment is left that needs the block. Adding to a text without front matter puts a new block
    // in front of it. A new property goes after the last one, but before comments that close the
    // block. An empty scalar is written as a bare "k:", an empty list as "[]", so the two can be
    // told apart when read.
    const Case cases[] = {
        {"middle property", "---\na: 1\nb: 2\nc: 3\n---\nbody", "b", remove(), "---\na: 1\nc: 3\n---\nbody"},
        {"last property drops the block", "---\na: 1\n\n---\nbody\n", "a", remove(), "body\n"},
        {"last property with a comment keeps it", "---\na: 1\n# kept\n---\nbody\n", "a", remove(),
         "---\n# kept\n---\nbody\n"},
        {"missing property gives nothing", "---\na: 1\n---\n", "b", remove(), std::nullopt},
        {"without front matter nothing to remove", "text\n", "a", remove(), std::nullopt},
        {"add before a closing comment", "---\na: 1\n# end\n---\n", "b", set_to(S("2")),
         "---\na: 1\nb: 2\n# end\n---\n"},
        {"add to a note without front matter", "hello\n", "a", set_to(S("x")), "---\na: x\n---\nhello\n"},
        {"add to an empty note", "", "a", set_to(S("x")), "---\na: x\n---\n"},
        {"add blank tags", "x", "tags", set_to(blank("tags")), "---\ntags: []\n---\nx"},
        {"add empty text", "---\n---\nx", "k", set_to(blank("k")), "---\nk:\n---\nx"},
    };
    run(cases);
}

TEST(Edit, WindowsLineEnds) {
    // Lines that are written must end like the rest of the note. The first row also shows that the
    // carriage return stays behind the kept comment, and the others that each line of a new list
    // gets its own.
    const Case cases[] = {
        {"changed line gets \\r", "---\r\na: 1 # c\r\nb: 2\r\n---\r\nbody\r\n", "a", set_to(S("3")),
         "---\r\na: 3 # c\r\nb: 2\r\n---\r\nbody\r\n"},
        {"new list lines get \\r", "---\r\nt:\r\n  - a\r\n---\r\n", "t",
         set_to(L({{"a", false}, {"b", false}})), "---\r\nt:\r\n  - a\r\n  - b\r\n---\r\n"},
        {"new property gets \\r", "---\r\na: 1\r\n---\r\n", "b", set_to(L({{"x", false}})),
         "---\r\na: 1\r\nb:\r\n  - x\r\n---\r\n"},
    };
    run(cases);
}

TEST(Edit, RefusesWhatItCannotVouchFor) {
    // One stray line is enough to refuse an edit of a property that is readable by itself. A
    // nested value can neither be replaced nor be set, and a decision to keep gives nothing rather
    // than an unchanged copy.
    const Case cases[] = {
        {"stray line", "---\na: 1\njust words\n---\n", "a", set_to(S("2")), std::nullopt},
        {"not a mapping", "---\n- a\n- b\n---\n", "a", set_to(S("2")), std::nullopt},
        {"nested value", "---\nm:\n  x: 1\nb: 2\n---\n", "m", set_to(S("2")), std::nullopt},
        {"setting a nested value", "---\na: 1\n---\n", "a", set_to(Nested{{"a:", "  x: 1"}}), std::nullopt},
        {"no change asked", "---\na: 1\n---\n", "a", [](const Val*) { return Decision::keep(); },
         std::nullopt},
        // The anchored key reads as "&x a", but YAML counts the new "a" as the same key.
        {"reread finds a key count it did not expect", "---\n&x a: 1\n---\n", "a", set_to(S("2")),
         std::nullopt},
    };
    run(cases);
}

// The result must read back as the properties meant, values included, or nothing is given.
TEST(Edit, RefusesATextThatReadsBackOtherwise) {
    // Without its only property the first note would lose its block, and the fences in its body
    // would then open the text and be read as front matter. The body in the second row has a fence
    // that is never closed, so it cannot be mistaken for a block and the removal goes ahead.
    const Case cases[] = {
        {"removing the only property of a note whose body begins with a fence",
         "---\nonly: 1\n---\n---\nlooks: like front matter\n---\nbody\n", "only", remove(), std::nullopt},
        {"removing the only property of a note whose body begins with an open fence",
         "---\nonly: 1\n---\n---\nbody\n", "only", remove(), "---\nbody\n"},
    };
    run(cases);
    // A case that leaves edit free to refuse; if it does give a text, that text must read back as
    // exactly this key and value.
    struct Promise {
        const char* name;
        std::string before;
        std::string key;
        Val val;
    };
    // In YAML a hash begins a comment only after white space, so the one directly behind a quote
    // or bracket here is not a comment that could simply be kept.
    const Promise promises[] = {
        {"a quoted value followed by a hash", "---\ntitle: \"a\"#c\n---\nbody\n", "title", S("b")},
        {"a quoted value followed by a hash, quoted", "---\ntitle: \"a\"#c\n---\nbody\n", "title",
         Scalar{"b c", true}},
        {"a list after a hash", "---\ntags: [x]#y\n---\n", "tags", List{{{"z", false}}}},
    };
    for (const Promise& p : promises) {
        SCOPED_TRACE(p.name);
        auto got = edit(p.before, p.key, set_to(p.val));
        if (!got) continue;  // refused: nothing written
        auto back = parse(*got);
        ASSERT_TRUE(back.has_value()) << *got;
        // Has to stop the test on failure, because the next line reads props[0].
        ASSERT_EQ(back->props.size(), 1u) << *got;
        EXPECT_EQ(back->props[0], (Prop{p.key, p.val})) << *got;
    }
}

TEST(Edit, DecisionSeesTheCurrentValue) {
    std::vector<std::optional<Val>> seen;
    auto note = [&](const Val* v) {
        // Copies the value, so the checks below do not depend on the pointer after edit has
        // returned. A missing key arrives as a null pointer and is recorded as an empty optional.
        seen.push_back(v != nullptr ? std::optional<Val>(*v) : std::nullopt);
        return Decision::keep();
    };
    EXPECT_FALSE(edit("---\na: 'x'\n---\n", "a", note));
    EXPECT_FALSE(edit("---\na: 'x'\n---\n", "b", note));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::optional<Val>(S("x", true)));
    EXPECT_EQ(seen[1], std::nullopt);

    // Converting a kind goes through the same road.
    auto to_list = [](const Val* v) { return Decision::set(convert(*v, Kind::List)); };
    // to_list dereferences its argument unchecked, which holds only because the note has the key
    // "a". The comment goes, as in the other change from a scalar to a list.
    EXPECT_EQ(edit("---\na: x # c\n---\n", "a", to_list), "---\na:\n  - x\n---\n");
}

TEST(Mapping, ReadsTheBlockAsYaml) {
    struct MCase {
        const char* name;
        std::string text;
        Mapping expected;
    };
    // A text without complete front matter counts as a mapping with no keys, in line with edit,
    // which can add a property to such a note. Only a block that is there but is a sequence, is
    // broken or holds a second document is reported as no mapping. Keys are compared after
    // unquoting, so "a" in quotes is found as a.
    const MCase cases[] = {
        {"no line feed", "---", {true, 0, false}},
        {"first line not a fence", "x\n---\na: 1\n---\n", {true, 0, false}},
        {"unclosed", "---\na: 1\n", {true, 0, false}},
        {"empty", "---\n---\n", {true, 0, false}},
        {"closing without line feed", "---\na: 1\nb: 2\n---", {true, 2, true}},
        {"fence with trailing blanks and \\r", "---  \r\na: 1\r\n--- \r\n", {true, 1, true}},
        {"quoted key equals plain", "---\n\"a\": 1\n---\n", {true, 1, true}},
        {"sequence", "---\n- a\n---\n", {false, 0, false}},
        {"broken", "---\na: [\n---\n", {false, 0, false}},
        {"two documents", "---\na: 1\n...\nb: 2\n---\n", {false, 0, false}},
    };
    for (const MCase& c : cases) {
        SCOPED_TRACE(c.name);
        Mapping m = mapping(c.text, "a");
        EXPECT_EQ(m.is_mapping, c.expected.is_mapping);
        EXPECT_EQ(m.keys, c.expected.keys);
        EXPECT_EQ(m.has_key, c.expected.has_key);
    }
}

// Notes put together from lines of many shapes: every edit either refuses or leaves the other properties
// reading back from exactly their old lines.
TEST(Edit, RandomNotesKeepOtherProperties) {
    // Lines are drawn independently and may repeat, so a note can hold duplicate keys, list items
    // without a parent and stray text beside well-formed properties. No fence is among them, so
    // the block ends at the one added below and entries has to find front matter.
    const char* pool[] = {
        "a: 1",
        "b: two # c",
        "'q k': \"x\"",
        "tags: [x, y]",
        "list:",
        "  - p",
        "  - q # c",
        "  # inner",
        "# top",
        "",
        "empty:",
        "n: -5",
        "t: \"a: b\"",
        "m:",
        "  k: v",
        "d: 2024-05-01",
        "bad line",
        "- stray",
        "\"a:b\": 1",
        "x: 'it''s'",
        "c: x\t# tab",
        "    - deep",
        "s: [a, 'b c'] # flow",
    };
    // The seed is fixed, so a failure comes back on the next run. The distributions may draw other
    // numbers with another standard library, so the notes can differ between platforms.
    std::mt19937 rng(20240501);
    // Both ends of a range are included, hence size minus one for pick. coin yields 0 to 3, which
    // gives about a quarter of the notes Windows line ends.
    std::uniform_int_distribution<std::size_t> count(0, 8), pick(0, std::size(pool) - 1), coin(0, 3);
    std::size_t edited = 0;
    for (int round = 0; round < 600; ++round) {
        bool crlf = coin(rng) == 0;
        std::string eol = crlf ? "\r\n" : "\n";
        std::string note = "---" + eol;
        for (std::size_t n = count(rng); n > 0; --n) {
            note += std::string(pool[pick(rng)]) + eol;
        }
        note += "---" + eol + "body" + eol;
        SCOPED_TRACE(note);
        auto lines = split_lines(note);
        auto reading = entries(lines);
        ASSERT_TRUE(reading.has_value());
        for (std::size_t i = 0; i < reading->entries.size(); ++i) {
            const std::string key = reading->entries[i].prop.key;
            const Prop changed{key, Scalar{"new value", false}};
            if (auto set = edit(note, key, set_to(changed.val))) {
                ++edited;
                EXPECT_TRUE(ostrel_test::check_edit(note, *set, i, &changed)) << *set;
            }
            // Starts again from the original note, not from the text just set, so the index i
            // still fits.
            if (auto removed = edit(note, key, remove())) {
                EXPECT_TRUE(ostrel_test::check_edit(note, *removed, i, nullptr)) << *removed;
            }
        }
        // The key needs quotes because of its hash. The empty item has to be written with quotes
        // as well, since a bare dash is dropped on reading and the list would come back one item
        // short.
        if (auto added = edit(note, "#new", set_to(L({{"x", false}, {"", true}})))) {
            auto parsed = parse(*added);
            ASSERT_TRUE(parsed.has_value()) << *added;
            EXPECT_EQ(parsed->props.back(), (Prop{"#new", L({{"x", false}, {"", true}})})) << *added;
        }
    }
    // Refusals skip the checks above, so an edit that refused everything would pass unnoticed. Of
    // the attempts to set a value, more than 250 have to succeed.
    EXPECT_GT(edited, 250u);
}

}  // namespace props_edit_test
