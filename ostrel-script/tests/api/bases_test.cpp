/*
 * Checks how JSON values from a script become part of a base's YAML: to_yaml turns a value into a
 * node, set_options puts an object's keys into a view, and views gives the list that new views are
 * appended to. Options are set inside Base::edit_view, while the views test works on a copy of the
 * document and makes a Base of it again. Results are compared mostly as written text, so key order
 * and quoting count too.
 */
#include "ostrel_script/api/bases.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "ostrel_core/bases/base.hpp"
#include "ostrel_core/yaml/emit.hpp"

namespace bases_test {

using nlohmann::json;
using ostrel_core::bases::Base;
using ostrel_core::yaml::emit;
using ostrel_core::yaml::Node;
namespace api = ostrel_script::api::bases;

TEST(ScriptBases, ToYaml) {
    struct Case {
        std::string json;
        std::string written;
    };
    // The largest signed 64-bit integer is 9223372036854775807. One more no longer fits and
    // becomes a real, though its text shows no fraction, which is why the kinds are checked
    // separately below. The text "10" needs its quotes, or it would read back as a number.
    const Case cases[] = {
        {"null", "--- ~"},
        {"true", "--- true"},
        {"-9223372036854775808", "--- -9223372036854775808"},
        {"9223372036854775807", "--- 9223372036854775807"},
        {"9223372036854775808", "--- 9223372036854775808"},
        {"1.5", "--- 1.5"},
        {"2.0", "--- 2.0"},
        {"\"10\"", "--- \"10\""},
        {"\"a: b\"", "--- \"a: b\""},
        {"[]", "--- []"},
        {"{}", "--- {}"},
        {"[1, \"x\", [null]]", "---\n- 1\n- x\n- - ~"},
        {"{\"b\": 1, \"a\": {\"d\": [], \"c\": false}}", "---\na:\n  c: false\n  d: []\nb: 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        Node n = api::to_yaml(json::parse(c.json));
        EXPECT_EQ(emit(n), c.written);
    }
    // The kinds, not only the text: a big whole number is a real, a small one an integer.
    EXPECT_EQ(api::to_yaml(json::parse("9223372036854775808")).kind, Node::Kind::Real);
    EXPECT_EQ(api::to_yaml(json::parse("12")).kind, Node::Kind::Int);
}

TEST(ScriptBases, TooDeepAValueIsNotWritten) {
    std::string deep(400, '[');
    deep += std::string(400, ']');
    Base b = Base::parse("");
    b.edit_view(0, [&](Node& view) { api::set_options(view, json{{"x", json::parse(deep)}}); });
    ASSERT_FALSE(b.error);
    // The 400 nested lists must not produce a text that the parser then refuses. Reading it back
    // and writing it again has to give the same text.
    Base again = Base::parse(b.to_text());
    EXPECT_FALSE(again.error) << *again.error;
    EXPECT_EQ(again.to_text(), b.to_text());
}

TEST(ScriptBases, SetOptions) {
    struct Case {
        std::string name;
        std::string options;
        std::string written;
    };
    // In the first case the keys are taken sorted, as limit, name, type: limit is appended, name
    // leaves its place and follows it, and type is dropped. Options that are no object leave the
    // view unchanged.
    const Case cases[] = {
        {"null removes, others move to the end in key order", R"({"name": "Name", "limit": 5, "type": null})",
         "views:\n  - order:\n      - file.name\n    x: keep\n    limit: 5\n    name: Name\n"},
        {"nested values", R"({"sort": [{"property": "due", "direction": "DESC"}]})",
         "views:\n  - type: table\n    name: V\n    order:\n      - file.name\n    x: keep\n"
         "    sort:\n      - direction: DESC\n        property: due\n"},
        {"not an object", "[1]",
         "views:\n  - type: table\n    name: V\n    order:\n      - file.name\n    x: keep\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Base b = Base::parse("views:\n  - type: table\n    name: V\n    order: [file.name]\n    x: keep\n");
        b.edit_view(0, [&](Node& view) { api::set_options(view, json::parse(c.options)); });
        EXPECT_EQ(b.to_text(), c.written);
    }
}

TEST(ScriptBases, Views) {
    struct Case {
        std::string name;
        std::string text;
        std::string written;  // after appending one view named "New"
    };
    const Case cases[] = {
        {"missing", "a: 1\n", "a: 1\nviews:\n  - name: New\n"},
        {"moved to the end", "views:\n  - name: Old\nb: 2\n", "b: 2\nviews:\n  - name: Old\n  - name: New\n"},
        {"not a list", "views: table\nb: 2\n", "b: 2\nviews:\n  - name: New\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Base b = Base::parse(c.text);
        // A base whose views are no list refuses changes; the document itself still takes them.
        Node doc = *b.doc;
        Node view = Node::map();
        view.entries.push_back({Node::string("name"), Node::string("New")});
        // views returns a reference into doc, so the append changes doc itself. It creates a
        // missing list, keeps the items of an existing one and replaces a value that is no list.
        api::views(doc).items.push_back(view);
        EXPECT_EQ(Base::from_doc(doc).to_text(), c.written);
    }
}

}  // namespace bases_test
