/*
 * Checks what Base::parse makes of YAML text (views, filter tree, column labels, problems) and how
 * a base is written back. Each test feeds short texts to the parser and compares the result, in
 * places flattened to one string by a small lambda so that a case stays a line or two. Input at
 * fault still yields a Base, with the trouble told by error and errors(). Text comes back through
 * to_text or file_text, and the latter can refuse.
 */
#include "ostrel_core/bases/base.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel_core/bases/yaml_values.hpp"
#include "ostrel_core/yaml/documents.hpp"

namespace base_test {

using ostrel_core::bases::Base;
using ostrel_core::bases::Filter;
using ostrel_core::bases::one_line;
using ostrel_core::bases::View;
using Strings = std::vector<std::string>;

// The tail shared by the messages for an invalid filter; the filter itself, put on one line, goes
// in front, as in `AND: - x`.
const std::string not_a_filter =
    ": not a filter (a formula, or one of \u201Cand\u201D, \u201Cor\u201D, \u201Cnot\u201D with a list)";

TEST(BaseParse, ProblemsInOrder) {
    struct Case {
        std::string name;
        std::string text;
        Strings problems;
        Strings view_names;
    };
    // Problems come in the order views, filters, formulas, whatever the order in the text: the
    // last case writes formulas first and has their problem last. Of the items plain and 3 only
    // the first is named. Where no usable view is left, a view named Table stands in, while the
    // two-document text keeps the first document's view next to its problem.
    const Case cases[] = {
        {"empty", "", {}, {"Table"}},
        {"comments only", "# nothing\n# here\n", {}, {"Table"}},
        {"null views", "views:\n", {}, {"Table"}},
        {"empty views", "views: []\n", {}, {"Table"}},
        {"views as text", "views: table\n", {"views: table is not a list of views"}, {"Table"}},
        {"views with items that are no maps",
         "views: [plain, {name: A}, 3]\n",
         {"views: plain is not a view and is passed over"},
         {"A"}},
        {"two documents",
         "views:\n  - name: First\n---\nviews:\n  - name: Second\n",
         {"This base could not be read: it is not a single list of settings"},
         {"First"}},
        {"a list document",
         "- a\n- b\n",
         {"This base could not be read: it is not a single list of settings"},
         {"Table"}},
        {"not YAML",
         "views: [\n",
         {"This base could not be read: while parsing a flow node: did not find expected node content at "
          "byte "
          "9 line 2 column 1"},
         {"Table"}},
        {"everything at once",
         "formulas:\n  ok: price * 2\n  broken: (1\nfilters:\n  and:\n    - status == 'x'\n    - 'a +'\n"
         "    - {AND: [x]}\nviews: [7, {name: V}]\n",
         {"views: 7 is not a view and is passed over", "a +: unexpected end", "AND: - x" + not_a_filter,
          "formula broken: expected ')'"},
         {"V"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Base b = Base::parse(c.text);
        EXPECT_EQ(b.errors(), c.problems);
        Strings names;
        for (const View& v : b.views) names.push_back(v.name);
        EXPECT_EQ(names, c.view_names);
    }
}

TEST(BaseParse, DefaultViewAndEmptyText) {
    Base b = Base::parse("");
    ASSERT_EQ(b.views.size(), 1u);
    EXPECT_EQ(b.views[0].type, "table");
    EXPECT_EQ(b.views[0].name, "Table");
    EXPECT_EQ(b.views[0].order, Strings{"file.name"});
    EXPECT_TRUE(b.views[0].raw->is_map() && b.views[0].raw->entries.empty());
    EXPECT_EQ(b.to_text(), "");
    EXPECT_FALSE(b.error);
}

TEST(BaseParse, ViewKeys) {
    struct Case {
        std::string name;
        std::string view;  // the keys of one view, in flow form
        std::string got;   // what the view reads as
    };
    // Writes out only what was set, apart from limit, shown as `-` when absent, so an entry the
    // parser dropped shows by its absence.
    auto show = [](const View& v) {
        std::string out = v.type + "|" + v.name + "|limit=" + (v.limit ? std::to_string(*v.limit) : "-");
        for (const auto& [p, desc] : v.sort) out += "|sort " + p + (desc ? " desc" : " asc");
        if (v.group_by) out += "|group " + *v.group_by + (v.group_desc ? " desc" : " asc");
        if (v.group_order) {
            out += "|order of groups";
            for (const auto& g : *v.group_order) out += " " + g;
        }
        for (const auto& col : v.order) out += "|col " + col;
        for (const auto& [col, s] : v.summaries) out += "|sum " + col + "=" + s;
        if (v.image) out += "|image " + *v.image;
        return out;
    };
    // Values of the wrong shape are dropped without failing the view. A limit counts only as a
    // plain whole number above zero, so 0, -5, '10' and 10.0 all read as none. Of the five sort
    // entries the one without a property and the bare x fall away, and b sorts ascending because
    // `descending` is not `desc`. Letter case in a direction is ignored, and the name 1.50 keeps
    // its text instead of turning into 1.5.
    const Case cases[] = {
        {"defaults", "{}", "table|View|limit=-"},
        {"scalar texts", "{type: 2024, name: 1.50}", "2024|1.50|limit=-"},
        {"a boolean name", "{name: true}", "table|true|limit=-"},
        {"limit 10", "{limit: 10}", "table|View|limit=10"},
        {"limit 0", "{limit: 0}", "table|View|limit=-"},
        {"limit -5", "{limit: -5}", "table|View|limit=-"},
        {"limit quoted", "{limit: '10'}", "table|View|limit=-"},
        {"limit real", "{limit: 10.0}", "table|View|limit=-"},
        {"sort directions",
         "{sort: [{property: a, direction: Desc}, {property: b, direction: descending}, {direction: DESC}, "
         "x, "
         "{property: c}]}",
         "table|View|limit=-|sort a desc|sort b asc|sort c asc"},
        {"groupBy as text", "{groupBy: status}", "table|View|limit=-|group status asc"},
        {"groupBy map", "{groupBy: {property: s, direction: dEsC}}", "table|View|limit=-|group s desc"},
        {"groupBy without property", "{groupBy: {direction: DESC}}", "table|View|limit=-"},
        {"groupBy list", "{groupBy: [a]}", "table|View|limit=-"},
        {"groupOrder scalar", "{groupOrder: a}", "table|View|limit=-"},
        {"groupOrder list", "{groupOrder: [b, [x], a]}", "table|View|limit=-|order of groups b a"},
        {"order", "{order: [file.name, [x], note.status, 3]}",
         "table|View|limit=-|col file.name|col note.status|col 3"},
        {"order not a list", "{order: file.name}", "table|View|limit=-"},
        {"summaries", "{summaries: {price: Sum, [x]: Average, qty: [y]}}",
         "table|View|limit=-|sum price=Sum"},
        {"image", "{image: note.cover}", "table|View|limit=-|image note.cover"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Base b = Base::parse("views:\n  - " + c.view + "\n");
        ASSERT_EQ(b.views.size(), 1u);
        EXPECT_EQ(show(b.views[0]), c.got);
    }
}

TEST(BaseParse, Filters) {
    struct Case {
        std::string name;
        std::string filters;
        std::string kind;  // formula text, or and/or/not with the count, or invalid
    };
    auto kind = [](const Filter& f) -> std::string {
        if (auto* x = std::get_if<Filter::Formula>(&f.node)) return "formula " + x->text;
        if (auto* x = std::get_if<Filter::And>(&f.node)) return "and " + std::to_string(x->items.size());
        if (auto* x = std::get_if<Filter::Or>(&f.node)) return "or " + std::to_string(x->items.size());
        if (auto* x = std::get_if<Filter::Not>(&f.node)) return "not " + std::to_string(x->items.size());
        return "invalid";
    };
    // A missing value is YAML null and still becomes a formula with the text null. A map needs a
    // single key, in lower case, that holds a list; the list may be empty, so {or: []} counts 0
    // items.
    const Case cases[] = {
        {"empty value", "", "formula null"},
        {"a formula", "status == 'done'", "formula status == 'done'"},
        {"a number", "3", "formula 3"},
        {"and", "{and: [a, b]}", "and 2"},
        {"or", "{or: []}", "or 0"},
        {"not", "{not: [a]}", "not 1"},
        {"and with or", "{and: [a], or: [b]}", "invalid"},
        {"AND", "{AND: [a]}", "invalid"},
        {"and with a text", "{and: a}", "invalid"},
        {"a list", "[a, b]", "invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Base b = Base::parse("filters: " + c.filters + "\n");
        // Even an invalid filter is kept in the base, so it does not pass for having no filter.
        ASSERT_TRUE(b.filter.has_value());
        EXPECT_EQ(kind(*b.filter), c.kind);
    }
    Base invalid = Base::parse("filters: {and: [a], or: [b]}\n");
    EXPECT_EQ(invalid.errors(), Strings{"and: - a or: - b" + not_a_filter});
}

TEST(BaseParse, ReadErrorsSayWhere) {
    // Characters before the fault, with CR LF as two; line and column from 1.
    Base b = Base::parse("a: \xC3\xA9\r\nb: ]\r\n");
    ASSERT_TRUE(b.error);
    EXPECT_EQ(*b.error,
              "This base could not be read: while parsing a block node: did not find expected node content "
              "at byte 9 "
              "line 2 column 4");
}

TEST(BaseLabel, Headings) {
    // One name is written bare and one with note., to show that either form serves both spellings
    // of a column. The entry for x is no map and gives no heading, so x falls back to its own
    // name.
    Base b = Base::parse(
        "properties:\n  status:\n    displayName: State\n  note.due:\n    displayName: Due\n"
        "  x: plain\n");
    struct Case {
        std::string column;
        std::string label;
    };
    // The heading for note.due does not reach file.due or formula.due. Without a heading one
    // prefix is taken off: formula.file.size leaves file.size, shown as `file size`, while
    // note.formula.x leaves formula.x and is not stripped again.
    const Case cases[] = {
        {"note.status", "State"},
        {"status", "State"},
        {"note.due", "Due"},
        {"due", "Due"},
        {"file.due", "file due"},
        {"formula.due", "due"},
        {"file.name", "file name"},
        {"file.basename", "file name"},
        {"formula.total", "total"},
        {"formula.file.size", "file size"},
        {"file.mtime", "file mtime"},
        {"note.formula.x", "formula.x"},
        {"x", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(b.label(c.column), c.label);
    }
}

TEST(BaseText, WrittenBackFromTheDocument) {
    struct Case {
        std::string name;
        std::string text;
        std::string written;
    };
    // The text is written anew from the parsed document: comments go, flow lists become block
    // lists, aliases are copied out and single quotes become double. The word yes stays quoted,
    // since bare it can read as a boolean. Unknown keys keep their place and value, so settings
    // this code does not use survive a save.
    const Case cases[] = {
        {"quotes and comments", "# a comment\nname: 'yes'\norder: [a, b]\n",
         "name: \"yes\"\norder:\n  - a\n  - b\n"},
        {"unknown keys kept in place",
         "views:\n  - type: table\n    name: T\n    columnSize:\n      note.a: 120\n    rowHeight: tall\n"
         "    sort:\n      - column: note.a\n        direction: ASC\n    group:\n      x: 1\n",
         "views:\n  - type: table\n    name: T\n    columnSize:\n      note.a: 120\n    rowHeight: tall\n"
         "    sort:\n      - column: note.a\n        direction: ASC\n    group:\n      x: 1\n"},
        {"anchors written out", "a: &x [1]\nb: *x\n", "a:\n  - 1\nb:\n  - 1\n"},
        {"a formula with double quotes", "formulas:\n  f: 'if(x, \"a\", \"b\")'\n",
         "formulas:\n  f: \"if(x, \\\"a\\\", \\\"b\\\")\"\n"},
        {"empty map", "{}\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Base b = Base::parse(c.text);
        EXPECT_EQ(b.to_text(), c.written);
        // Writing must settle at once: reading the output and writing it again changes nothing.
        EXPECT_EQ(Base::parse(b.to_text()).to_text(), b.to_text());
    }
}

TEST(BaseText, FileTextRefusesWhatWouldLoseTheFile) {
    // Refusal is an empty optional, distinct from empty text, which is the right result for an
    // empty base.
    EXPECT_FALSE(Base::parse("views: [\n").file_text().has_value());
    EXPECT_FALSE(Base::parse("views: table\n").file_text().has_value());
    EXPECT_EQ(Base::parse("").file_text(), std::optional<std::string>(""));
    EXPECT_EQ(Base::parse("a: 1\n").file_text(), std::optional<std::string>("a: 1\n"));
}

TEST(BaseText, OneLine) {
    struct Case {
        std::string yaml;
        std::string line;
    };
    // Runs of blanks and line breaks shrink to one space. The limit is 60 characters: exactly 60
    // stay whole, and longer text is cut to 60 plus an ellipsis, so 59 x, a space and y keep the
    // space before it.
    const Case cases[] = {
        {"{a: 1}", "a: 1"},
        {"[1, 2]", "- 1 - 2"},
        {"table", "table"},
        {"~", "~"},
        {"'two  words\n  here'", "two words here"},
        {"\"" + std::string(70, 'x') + "\"", std::string(60, 'x') + "\u2026"},
        {"\"" + std::string(60, 'x') + "\"", std::string(60, 'x')},
        {"\"" + std::string(59, 'x') + " y\"", std::string(59, 'x') + " \u2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaml);
        auto docs = ostrel_core::yaml::documents(c.yaml);
        ASSERT_TRUE(docs.has_value());
        EXPECT_EQ(one_line(docs->front()), c.line);
    }
}

}  // namespace base_test
