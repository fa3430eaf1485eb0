// The base editing calls on real files: the exact bytes of each base after a change, the refusals that
// write nothing, and edits of a base the UI holds open or another program changed.
#include "ostrel_script/api/base_editing.hpp"

#include <gtest/gtest.h>

#include "api/vault_setup.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_script/api/serve.hpp"

namespace base_editing_test {

namespace api = ostrel_script::api;
using nlohmann::json;
using ostrel_core::paths::Path;

// Without a views key the base still has a default table view named Table. set_view at position 0
// writes that view out and adds limit: 5 to it, but remove_view at 0 is refused, as the file holds
// no view to take out. add_view may reuse the name Table here.
constexpr std::string_view kNoViews = "formulas:\n  f: price\n";
// The filter comes after the views and in quotes, so a change to the views shows how the rest is
// rewritten: the changed key moves to the end, giving filters: price > 1 first, without quotes,
// and then views.
constexpr std::string_view kTwoViews =
    "views:\n  - type: table\n    name: Board\n    sort:\n      - property: price\n  - type: cards\n    "
    "name: "
    "Cards\n    sort:\n      - property: price\nfilters: 'price > 1'\n";
// Removing this only view leaves views: [] behind. Formulas differ: removing the last one from
// kNoViews takes the formulas key with it.
constexpr std::string_view kOneView = "views:\n  - type: table\n    name: Only\n";
// set_formula parses the formula it is given, not the ones already there, so this base still
// accepts g. The formula 1 is written in quotes because a plain 1 would read back as a number.
constexpr std::string_view kBroken = "formulas:\n  bad: 'price +'\n";
// kTwoViews as the base model writes it again, before the key a change moves to the end.
constexpr std::string_view kTwoViewsWritten =
    "views:\n  - type: table\n    name: Board\n    sort:\n      - property: price\n  - type: cards\n    "
    "name: "
    "Cards\n    sort:\n      - property: price\n";

TEST(BaseEditingCalls, ChangesAndRefusals) {
    struct Case {
        const char* name;
        std::string_view start;
        const char* call;
        // nlohmann makes an object of a brace list only when each element is itself a pair
        // starting with a string. So {"x.base", "Table"} is an array of arguments and {{"limit",
        // 5}} is an object.
        json args;
        json kwargs;
        std::string want;   // the result, or the error
        // An empty string is a real expectation: removing the last formula leaves a file of no
        // bytes.
        std::string bytes;  // the file afterwards; "same" when unchanged
    };
    // A std::string, since a string_view cannot be joined to a literal with +. Removing the filter
    // must give exactly this text, and other cases append the moved keys.
    const std::string two(kTwoViewsWritten);
    // add_view starts from type, name and an order of file.name, then applies the options: a value
    // moves its key to the end, a null removes it. JSON objects are sorted by key, so order and
    // limit come out as limit, then order, while a and b follow the untouched default order. The
    // name N is quoted because YAML 1.1 reads it as a boolean. Positions count from 0, so 2 is
    // past the end of two views, and a null view in remove_view means the first.
    const Case cases[] = {
        {"add to a base without views",
         kNoViews,
         "add_view",
         {"x.base", "Table"},
         {},
         "null",
         "formulas:\n  f: price\nviews:\n  - type: table\n    name: Table\n    order:\n      - file.name\n"},
        {"add with options in key order",
         kOneView,
         "add_view",
         {"x.base", "New"},
         {{"options", {{"order", {"a", "b"}}, {"limit", 10}}}},
         "null",
         "views:\n  - type: table\n    name: Only\n  - type: table\n    name: New\n    limit: 10\n    "
         "order:\n      - "
         "a\n      - b\n"},
        {"add with a removed option",
         kOneView,
         "add_view",
         {"x.base", "New", nullptr, {{"order", nullptr}}},
         {},
         "null",
         "views:\n  - type: table\n    name: Only\n  - type: table\n    name: New\n"},
        {"add a real and an integer",
         kOneView,
         "add_view",
         {"x.base", "N"},
         {{"options", {{"a", 2.0}, {"b", 2}}}},
         "null",
         "views:\n  - type: table\n    name: Only\n  - type: table\n    name: \"N\"\n    order:\n      - "
         "file.name\n    a: 2.0\n    b: 2\n"},
        {"add a name there already",
         kTwoViews,
         "add_view",
         {"x.base", "Cards"},
         {},
         "ValueError: add_view(): the base has a view 'Cards' already",
         "same"},
        {"add with bad options",
         kOneView,
         "add_view",
         {"x.base", "N", "table", 3},
         {},
         "TypeError: add_view(): 'options' must be a dict",
         "same"},
        {"set the default view",
         kNoViews,
         "set_view",
         {"x.base", 0, {{"limit", 5}}},
         {},
         "null",
         "formulas:\n  f: price\nviews:\n  - type: table\n    name: Table\n    order:\n      - file.name\n   "
         " "
         "limit: 5\n"},
        {"remove one option of one view",
         kTwoViews,
         "set_view",
         {"x.base", "Cards", {{"sort", nullptr}}},
         {},
         "null",
         "filters: price > 1\nviews:\n  - type: table\n    name: Board\n    sort:\n      - property: price\n "
         " - "
         "type: cards\n    name: Cards\n"},
        {"set without options",
         kTwoViews,
         "set_view",
         {"x.base", nullptr, nullptr},
         {},
         "TypeError: set_view() missing required argument 'options'",
         "same"},
        {"set a view not there",
         kTwoViews,
         "set_view",
         {"x.base", 2, {{"a", 1}}},
         {},
         "ValueError: set_view(): the base has no view 2",
         "same"},
        {"remove the only view", kOneView, "remove_view", {"x.base", "Only"}, {}, "null", "views: []\n"},
        {"remove the first",
         kTwoViews,
         "remove_view",
         {"x.base", nullptr},
         {},
         "null",
         "filters: price > 1\nviews:\n  - type: cards\n    name: Cards\n    sort:\n      - property: "
         "price\n"},
        {"remove the default view",
         kNoViews,
         "remove_view",
         {"x.base", 0},
         {},
         "ValueError: remove_view(): the base has no view of its own to remove",
         "same"},
        {"formula trimmed and moved",
         kTwoViews,
         "set_formula",
         {"x.base", "  g  ", "price * 2"},
         {},
         "null",
         two + "filters: price > 1\nformulas:\n  g: price * 2\n"},
        {"last formula removed", kNoViews, "set_formula", {"x.base", "f", nullptr}, {}, "null", ""},
        {"formula that does not parse",
         kNoViews,
         "set_formula",
         {"x.base", "g", "price +"},
         {},
         "ValueError: formula g: unexpected end",
         "same"},
        {"a broken base stays changeable",
         kBroken,
         "set_formula",
         {"x.base", "g", "1"},
         {},
         "null",
         "formulas:\n  bad: price +\n  g: \"1\"\n"},
        {"empty formula name",
         kNoViews,
         "set_formula",
         {"x.base", "  ", "1"},
         {},
         "ValueError: set_formula(): a name",
         "same"},
        {"formula no text",
         kNoViews,
         "set_formula",
         {"x.base", "g", 1},
         {},
         "TypeError: set_formula(): 'formula' must be a str",
         "same"},
        {"filter moved",
         kTwoViews,
         "set_base_filter",
         {"x.base", "file.ext == \"md\""},
         {},
         "null",
         two + "filters: \"file.ext == \\\"md\\\"\"\n"},
        {"filter removed", kTwoViews, "set_base_filter", {"x.base", nullptr}, {}, "null", two},
        {"filter of a bad shape",
         kOneView,
         "set_base_filter",
         {"x.base", {{"and", 5}}},
         {},
         "ValueError: and: 5: not a filter (a formula, or one of “and”, “or”, “not” with a list)",
         "same"},
        {"filter of no kind",
         kOneView,
         "set_base_filter",
         {"x.base", 5},
         {},
         "TypeError: set_base_filter(): a formula, a dict of 'and', 'or' or 'not' with a list of filters, or "
         "None",
         "same"},
        {"not a base",
         kOneView,
         "add_view",
         {"a.md", "N"},
         {},
         "ValueError: 'a.md' is no .base file",
         "same"},
        {"unreadable base",
         "- a\n",
         "add_view",
         {"x.base", "N"},
         {},
         "ValueError: This base could not be read: it is not a single list of settings",
         "same"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new vault for each case keeps one change from reaching the next. a.md must exist so
        // that its refusal is about the ending and not about a missing file.
        ostrel_script::testing::VaultSetup v({{"x.base", c.start}, {"a.md", "a"}});
        EXPECT_EQ(v.call(c.call, c.args, c.kwargs), c.want);
        // Read after refusals too, to show that an error left the bytes alone.
        EXPECT_EQ(v.disk("x.base"), c.bytes == "same" ? std::string(c.start) : c.bytes);
    }
}

TEST(BaseEditingCalls, CreateBase) {
    ostrel_script::testing::VaultSetup v({{"a.md", "a"}});
    // The folder Bases does not exist before the call, and the ending is accepted in capitals. The
    // result is JSON, hence the inner quotes.
    EXPECT_EQ(v.call("create_base", {"Bases/New.BASE"}), R"("Bases/New.BASE")");
    const std::string text = v.disk("Bases/New.BASE");
    // The six lines with their line ends are 7 + 16 + 16 + 11 + 18 + 19 = 87 bytes.
    EXPECT_EQ(text.size(), 87u);
    EXPECT_EQ(
        text,
        "views:\n  - type: table\n    name: Table\n    order:\n      - file.name\n      - file.mtime\n");
    EXPECT_EQ(v.call("create_base", {"Bases/New.BASE"}),
              "FileExistsError: 'Bases/New.BASE' is there already");
    EXPECT_EQ(v.call("create_base", {"x.md"}), "ValueError: create_base(): the path must end in .base");
}

TEST(BaseEditingCalls, OpenInTheUiOrChangedMeanwhile) {
    // The UI holds the base open with a text it has not saved: the change is made to that text.
    ostrel_script::testing::VaultSetup open({{"x.base", kOneView}});
    (void)open.vault().open_base(Path("x.base"));
    // The disk still has the view Only, so Unsaved in the result can come only from the open
    // document. Adding New saves that text as well, and Only is gone.
    open.docs.put_script(Path("x.base"), "views:\n  - type: table\n    name: Unsaved\n");
    EXPECT_EQ(open.call("add_view", {"x.base", "New"}), "null");
    EXPECT_EQ(
        open.disk("x.base"),
        "views:\n  - type: table\n    name: Unsaved\n  - type: table\n    name: New\n    order:\n      - "
        "file.name\n");

    // Another program changed the file after the vault read it: nothing is written over that.
    ostrel_script::testing::VaultSetup changed({{"x.base", kOneView}});
    (void)changed.vault().open_base(Path("x.base"));
    changed.put("x.base", "views: []\n");
    // The open document keeps the text the vault read earlier, while the disk now has another one.
    // The write has to notice this and fail with an OSError.
    changed.docs.put_script(Path("x.base"), std::string(kOneView));
    EXPECT_EQ(changed.call("add_view", {"x.base", "New"}), "OSError: 'x.base' could not be written");
    EXPECT_EQ(changed.disk("x.base"), "views: []\n");
}

}  // namespace base_editing_test
