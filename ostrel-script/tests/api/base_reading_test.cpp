// The base reading calls on a real temporary vault: choosing views, the result's shape and cells, YAML
// values as JSON, and the errors of each call.
#include "ostrel_script/api/base_reading.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "api/vault_setup.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_script/api/serve.hpp"
#include "support/fake_clock.hpp"

namespace base_reading_test {

namespace api = ostrel_script::api;
using nlohmann::json;

constexpr std::string_view kViews =
    "formulas:\n"
    "  lnk: 'link(\"b\", \"Bee\")'\n"
    "  fil: 'file(\"b\")'\n"
    "filters: 'file.ext == \"md\"'\n"
    "views:\n"
    "  - type: table\n"
    "    name: Board\n"
    "    order: [file.path, price, ratio, big, formula.lnk, formula.fil]\n"
    "  - type: table\n"
    "    name: Board\n"
    "    order: [file.name]\n"
    "  - type: table\n"
    "    name: Grouped\n"
    "    order: [price]\n"
    "    groupBy:\n"
    "      property: price\n";

struct BaseCalls : ostrel_script::testing::VaultSetup {
    BaseCalls()
        : VaultSetup(
              {{"a.md", "---\nprice: 3\nratio: 2.5\nbig: 1e16\n---\nA\n"},
               {"b.md", "---\nprice: 1.0\n---\nB\n"},
               {"v.base", kViews},
               {"plain.base", "formulas:\n  twice: 'price * 2'\n"},
               {"bad.base", "formulas:\n  broken: 'price +'\n"},
               {"broken.base", "- a\n- b\n"},
               {"keys.base", "views:\n  - type: table\n    name: K\n    1: x\n    r: 1.50\n    i: .inf\n"}}) {
    }
    json value(std::string name, json args) { return json::parse(call(std::move(name), std::move(args))); }
};

TEST(BaseReadingCalls, ViewsAndErrors) {
    BaseCalls b;
    struct Case {
        const char* name;
        json args;
        std::string want;
    };
    const std::string no_view = "ValueError: base(): the base has no view ";
    const Case cases[] = {
        {"base", {"plain.base", 1.0}, no_view + "1.0"},
        {"base", {"plain.base", -1}, no_view + "-1"},
        {"base", {"plain.base", 1}, no_view + "1"},
        {"base", {"plain.base", "Nope"}, no_view + "'Nope'"},
        {"base", {"plain.base", true}, no_view + "true"},
        {"base", {"plain.base", {1, "a"}}, no_view + "[1,\"a\"]"},
        {"base_csv", {"plain.base", "x"}, "ValueError: base_csv(): the base has no view 'x'"},
        {"base", {"a.md"}, "ValueError: 'a.md' is no .base file"},
        {"base", {"none.base"}, "FileNotFoundError: no such file in the vault: 'none.base'"},
        {"base", {3}, "TypeError: base(): 'path' must be a str"},
        {"base",
         {"broken.base"},
         "ValueError: This base could not be read: it is not a single list of settings"},
        {"base_views", {"plain.base"}, R"([{"name":"Table","type":"table"}])"},
        {"base_views", {"keys.base"}, R"([{"1":"x","i":".inf","name":"K","r":1.5,"type":"table"}])"},
        {"query", {"- a\n"}, "ValueError: This base could not be read: it is not a single list of settings"},
        {"query", {"formulas:\n  broken: 'price +'\n"}, "ValueError: formula broken: unexpected end"},
        {"query",
         {"views:\n  - type: table\n    name: Q\n", "R"},
         "ValueError: query(): the base has no view 'R'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + c.args.dump());
        EXPECT_EQ(b.call(c.name, c.args), c.want);
    }
}

TEST(BaseReadingCalls, ResultsAndCells) {
    BaseCalls b;
    // A base without views runs the default one, by position and by name alike.
    const json plain = b.value("base", {"plain.base"});
    EXPECT_EQ(plain["view"], "Table");
    EXPECT_EQ(plain["columns"], json::array({"file.name"}));
    EXPECT_EQ(b.value("base", {"plain.base", "Table"}), plain);
    EXPECT_EQ(b.value("base", {"plain.base", 0}), plain);

    const json board = b.value("base", {"v.base", "Board"});  // the first of the two of that name
    EXPECT_EQ(board["columns"].size(), 6u);
    EXPECT_EQ(board["total"], 2);
    EXPECT_EQ(board["errors"], json::array());
    ASSERT_EQ(board["groups"].size(), 1u);
    EXPECT_EQ(board["groups"][0]["label"], nullptr);
    EXPECT_EQ(board["groups"][0]["rows"], board["rows"]);
    EXPECT_EQ(board["labels"]["file.path"], "file path");
    const json a = board["rows"][0];
    // A link gives its target, not its alias; a file its vault path.
    EXPECT_EQ(
        a.dump(),
        R"({"big":1e+16,"file.path":"a.md","formula.fil":"b.md","formula.lnk":"b","price":3,"ratio":2.5})");
    EXPECT_TRUE(board["rows"][1]["price"].is_number_integer());  // 1.0 in the note
    EXPECT_TRUE(a["price"].is_number_integer());
    EXPECT_TRUE(a["ratio"].is_number_float());
    EXPECT_TRUE(a["big"].is_number_float());

    const json grouped = b.value("base", {"v.base", 2});
    EXPECT_EQ(grouped["groups"].size(), 2u);
    EXPECT_EQ(grouped["groups"][0]["label"], "1");

    // A formula that does not parse fails a query but is only listed by base.
    EXPECT_EQ(b.value("base", {"bad.base"})["errors"].size(), 1u);
    EXPECT_EQ(b.call("base_csv", {"v.base"}),
              R"("file path,price,ratio,big,lnk,fil\na.md,3,2.5,10000000000000000,Bee,b\nb.md,1,,,Bee,b\n")");
    EXPECT_EQ(b.call("base_markdown", {"v.base", "Grouped"}), R"("| price |\n| --- |\n| 1 |\n| 3 |\n")");
}

// Outcomes are kept between calls while the vault is unchanged; every kind of change is seen by the next
// call, in every form, and an outcome that read the clock is worked out afresh.
TEST(BaseReadingCalls, TheNextCallSeesWhatChanged) {
    BaseCalls b;
    auto prices = [&](const char* call, json args) {
        std::vector<std::string> out;
        const json got = b.value(call, std::move(args));
        for (const json& row : got["rows"]) {
            out.push_back(row["file.path"].get<std::string>() + "=" + row["price"].dump());
        }
        return out;
    };
    using Prices = std::vector<std::string>;
    const json grouped = {"v.base", "Grouped"};
    EXPECT_EQ(prices("base", grouped), (Prices{"b.md=1", "a.md=3"}));
    EXPECT_EQ(b.call("base_csv", grouped), R"("price\n1\n3\n")");

    // The script's own edit changes the vault's rows in place.
    ASSERT_EQ(b.call("set_property", {"a.md", "price", 7}), "null");
    EXPECT_EQ(prices("base", grouped), (Prices{"b.md=1", "a.md=7"}));
    EXPECT_EQ(b.call("base_csv", grouped), R"("price\n1\n7\n")");
    // Another program's change, once the vault read it again.
    b.put("b.md", "---\nprice: 4\n---\nB\n");
    b.vault().rescan();
    EXPECT_EQ(prices("base", grouped), (Prices{"b.md=4", "a.md=7"}));
    // A new note.
    ASSERT_EQ(b.call("create", {"c.md", "---\nprice: 5\n---\n"}), R"("c.md")");
    // Asked for again and again over the same rows: the same each time.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(prices("base", grouped), (Prices{"b.md=4", "c.md=5", "a.md=7"}));
    EXPECT_EQ(b.call("base_markdown", grouped), R"("| price |\n| --- |\n| 4 |\n| 5 |\n| 7 |\n")");
    // Another base text, another view: each its own outcome.
    const std::string cheap =
        "filters: 'price < 6'\nviews:\n  - type: table\n    name: Q\n    order: [price]\n";
    EXPECT_EQ(prices("query", {cheap}), (Prices{"b.md=4", "c.md=5"}));
    // Every file of the vault, the bases too.
    EXPECT_EQ(prices("query", {"views:\n  - type: table\n    name: Q\n    order: [price]\n"}).size(), 8u);
    EXPECT_EQ(prices("base", {"v.base", "Board"}), (Prices{"a.md=7", "b.md=4", "c.md=5"}));
    EXPECT_EQ(prices("query", {cheap}), (Prices{"b.md=4", "c.md=5"}));

    // A view that reads the clock is run on every call.
    ostrel_test::FakeClock clock;
    const std::string timed =
        "filters: 'file.name == \"a.md\"'\nformulas:\n  r: 'random()'\n  d: 'today()'\n"
        "views:\n  - type: table\n    name: T\n    order: [formula.r]\n  - type: table\n    name: D\n"
        "    order: [formula.d]\n";
    for (const char* view : {"T", "D"}) {
        SCOPED_TRACE(view);
        const json first = b.value("query", {timed, view})["rows"];
        clock.advance(std::chrono::hours(24) + std::chrono::nanoseconds(1234));
        EXPECT_NE(b.value("query", {timed, view})["rows"], first);
    }
}

}  // namespace base_reading_test
