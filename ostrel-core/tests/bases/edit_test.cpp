/*
 * Checks how changes to a base's YAML reach its text and its views. Base::parse reads a text, edit
 * and edit_view hand a node to a callback, set_key changes that node, and to_text shows the
 * result. The tests also pin down what a change must leave alone: earlier copies, view maps
 * already handed out, and a base whose text could not be read.
 */
#include "ostrel_core/bases/edit.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ostrel_core/bases/base.hpp"
#include "ostrel_core/bases/yaml_values.hpp"
#include "ostrel_core/yaml/emit.hpp"

namespace edit_test {

using ostrel_core::bases::Base;
using ostrel_core::bases::set_key;
using ostrel_core::bases::ystring;
using ostrel_core::yaml::Node;

TEST(BaseEdit, SetKey) {
    struct Case {
        std::string name;
        std::string key;
        std::optional<std::string> value;
        std::string written;
    };
    const Case cases[] = {
        {"replacing moves the key to the end", "a", "9", "b: 2\nc: 3\na: \"9\"\n"},
        {"adding appends", "d", "4", "a: 1\nb: 2\nc: 3\nd: \"4\"\n"},
        {"removing keeps the order of the rest", "b", std::nullopt, "a: 1\nc: 3\n"},
        {"removing a missing key changes nothing", "z", std::nullopt, "a: 1\nb: 2\nc: 3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Base b = Base::parse("a: 1\nb: 2\nc: 3\n");
        b.edit([&](Node& doc) {
            // An empty optional means removal. ystring keeps `9` a text, which is why it is
            // written in quotes.
            set_key(doc, c.key, c.value ? std::optional<Node>(ystring(*c.value)) : std::nullopt);
        });
        EXPECT_EQ(b.to_text(), c.written);
    }
}

TEST(BaseEdit, EditRebuildsAndKeepsUnknownKeys) {
    Base b = Base::parse(
        "custom: {x: 1}\nviews:\n  - type: table\n    name: A\n    columnSize: {note.a: 90}\n"
        "    sort:\n      - column: note.a\n");
    b.edit([](Node& doc) { set_key(doc, "filters", ystring("status == 'x'")); });
    EXPECT_EQ(b.to_text(),
              "custom:\n  x: 1\nviews:\n  - type: table\n    name: A\n    columnSize:\n      note.a: 90\n"
              "    sort:\n      - column: note.a\nfilters: \"status == 'x'\"\n");
    // The parsed text had no filter, so a value here shows that edit reads the document again
    // after the callback.
    ASSERT_TRUE(b.filter.has_value());
    EXPECT_EQ(b.views[0].name, "A");
}

TEST(BaseEdit, EditViewWritesTheShownViewFirst) {
    Base b = Base::parse("filters: a\nother: 1\n");
    // The text has no `views`, yet view 0 exists as a default table; edit_view puts that view into
    // the document before the callback adds `limit` to it.
    b.edit_view(0, [](Node& view) { set_key(view, "limit", Node::integer(5)); });
    EXPECT_EQ(
        b.to_text(),
        "filters: a\nother: 1\nviews:\n  - type: table\n    name: Table\n    order:\n      - file.name\n"
        "    limit: 5\n");
    ASSERT_EQ(b.views.size(), 1u);
    EXPECT_EQ(b.views[0].limit, std::optional<std::uint64_t>(5));
}

TEST(BaseEdit, EditViewCountsMapItemsOnly) {
    Base b = Base::parse("views:\n  - plain\n  - name: A\n  - 3\n  - name: B\nafter: x\n");
    // Items 0 and 2 are plain values, so view 1 is the map at item 3. The `views` key itself moves
    // behind `after`.
    b.edit_view(1, [](Node& view) { set_key(view, "name", ystring("B2")); });
    EXPECT_EQ(b.to_text(), "after: x\nviews:\n  - plain\n  - name: A\n  - 3\n  - name: B2\n");
    // A number past the views changes nothing but the place of `views`.
    b.edit_view(7, [](Node& view) { set_key(view, "name", ystring("never")); });
    EXPECT_EQ(b.to_text(), "after: x\nviews:\n  - plain\n  - name: A\n  - 3\n  - name: B2\n");
}

// A view's map is the map it was read from, whatever happens later to the document, to another copy of the
// base or to another view.
TEST(BaseEdit, ChangesLeaveEarlierCopiesAndViewMapsAsRead) {
    using ostrel_core::yaml::emit_lines;
    const std::string text = "views:\n  - name: A\n    columnSize:\n      x: 1\n  - name: B\n";
    const std::string first = "name: A\ncolumnSize:\n  x: 1\n";
    struct Case {
        std::string name;
        std::function<void(Base&)> change;
        std::string first_after;  // the first view's map in the changed base
    };
    const Case cases[] = {
        {"the document", [](Base& b) { b.edit([](Node& d) { set_key(d, "z", ystring("1")); }); }, first},
        {"the other view", [](Base& b) { b.edit_view(1, [](Node& v) { set_key(v, "name", ystring("C")); }); },
         first},
        {"the view itself",
         [](Base& b) { b.edit_view(0, [](Node& v) { set_key(v, "name", ystring("C")); }); },
         "columnSize:\n  x: 1\nname: C\n"},
        {"the document by hand", [](Base& b) { b.doc.edit().entries.clear(); }, first},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Base before = Base::parse(text);
        Base b = before;
        // Sharing ownership keeps this map alive even if the change makes b replace its own views.
        const std::shared_ptr<const Node> held = b.views[0].raw;
        c.change(b);
        EXPECT_EQ(before.to_text(), text);
        EXPECT_EQ(emit_lines(*before.views[0].raw), first);
        EXPECT_EQ(emit_lines(*held), first);
        // Only the edit of view 0 alters its map, and there `name` moves to the end. Clearing the
        // document by hand does not rebuild the views, so their maps still print as read.
        EXPECT_EQ(emit_lines(*b.views[0].raw), c.first_after);
    }
}

TEST(BaseEdit, NothingChangesWhileTheBaseHasAReadError) {
    // An unclosed list, two documents in one text, `views` holding a text, and a list where the
    // top-level map belongs.
    const std::string texts[] = {"views: [\n", "a: 1\n---\nb: 2\n", "views: table\n", "- a\n"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        Base b = Base::parse(text);
        ASSERT_TRUE(b.error);
        std::string before = b.to_text();
        bool called = false;
        b.edit([&](Node&) { called = true; });
        b.edit_view(0, [&](Node&) { called = true; });
        // The flag catches a callback that ran on a node later thrown away, which the unchanged
        // text alone would not show.
        EXPECT_FALSE(called);
        EXPECT_EQ(b.to_text(), before);
        EXPECT_TRUE(b.error);
    }
}

TEST(BaseEdit, ViewsInYaml) {
    using ostrel_core::bases::new_view;
    using ostrel_core::bases::view_at;
    using ostrel_core::bases::views_list;
    std::vector<std::string> order{"file.name", "note.due"};
    Base b;
    b.doc.edit().entries.push_back({ystring("views"), ystring("not a list")});
    b.doc.edit().entries.push_back({ystring("z"), Node::integer(1)});
    // views_list replaces the text under `views` with a list and moves the key behind `z`; the
    // second call finds that list and appends to it. The name `true` is quoted so that it reads
    // back as text, and an empty order writes no `order` key.
    views_list(b.doc.edit()).items.push_back(new_view("cards", "true", order));
    views_list(b.doc.edit()).items.push_back(new_view("table", "Bare", {}));
    EXPECT_EQ(
        b.to_text(),
        "z: 1\nviews:\n  - type: cards\n    name: \"true\"\n    order:\n      - file.name\n      - note.due\n"
        "  - type: table\n    name: Bare\n");
    // The maps sit at items 1 and 3, so view 0 is item 1, view 1 is item 3, and there is no view
    // 2.
    Node list = Node::list({Node::integer(1), Node::map(), ystring("x"), Node::map()});
    EXPECT_EQ(view_at(list, 0), std::optional<std::size_t>(1));
    EXPECT_EQ(view_at(list, 1), std::optional<std::size_t>(3));
    EXPECT_EQ(view_at(list, 2), std::nullopt);
}

}  // namespace edit_test
