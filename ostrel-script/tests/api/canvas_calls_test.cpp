// The canvas calls on real boards: the cards canvas_add makes and where it puts them, arrows, unknown keys
// kept, the exact new-board text, and the refusals in their order.
#include "ostrel_script/api/canvas_calls.hpp"

#include <gtest/gtest.h>

#include <set>

#include "api/vault_setup.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_script/api/serve.hpp"

namespace canvas_calls_test {

namespace api = ostrel_script::api;
using nlohmann::json;

constexpr std::string_view kTwoCards =
    R"({"nodes":[{"id":"a","type":"text","text":"A","x":10,"y":0,"width":100,"height":500,"shade":"x"},)"
    R"({"id":"b","type":"text","text":"B","x":-30,"y":100,"width":50,"height":50}],"edges":[],"theme":"dark"})";

struct Canvases : ostrel_script::testing::VaultSetup {
    Canvases()
        : VaultSetup({{"empty.canvas", "  \n"},
                      {"two.canvas", kTwoCards},
                      {"bad.canvas", "[1, 2]"},
                      {"Notes/a.md", "a"},
                      {"data.csv", "x"}}) {}
    json board(const char* path) { return json::parse(call("canvas", {path})); }
};

TEST(CanvasCalls, CardsAndWhereTheyGo) {
    Canvases c;
    struct Case {
        const char* name;
        const char* path;
        json kwargs;
        std::string card;  // the new card without its id, or the error
    };
    const std::string combo =
        "ValueError: canvas_add(): one of text, file and url, or a label alone for a group";
    const Case cases[] = {
        {"text on an empty board",
         "empty.canvas",
         {{"text", "hi"}},
         R"({"height":60,"text":"hi","type":"text","width":250,"x":0,"y":0})"},
        {"second text below it",
         "empty.canvas",
         {{"text", "two"}},
         R"({"height":60,"text":"two","type":"text","width":250,"x":0,"y":100})"},
        {"under the lowest, by the leftmost",
         "two.canvas",
         {{"text", "t"}},
         R"({"height":60,"text":"t","type":"text","width":250,"x":-30,"y":540})"},
        {"group",
         "two.canvas",
         {{"label", "G"}, {"color", "3"}},
         R"({"color":"3","height":300,"label":"G","type":"group","width":400,"x":-30,"y":640})"},
        {"text with a label",
         "empty.canvas",
         {{"text", "t"}, {"label", "L"}, {"x", 10.6}},
         R"({"height":60,"label":"L","text":"t","type":"text","width":250,"x":11,"y":200})"},
        {"file card",
         "empty.canvas",
         {{"file", "/vault/Notes/a.md"}},
         R"({"file":"Notes/a.md","height":400,"type":"file","width":400,"x":0,"y":300})"},
        {"link card",
         "empty.canvas",
         {{"url", "https://x"}, {"width", 10}},
         R"({"height":400,"type":"link","url":"https://x","width":10,"x":0,"y":740})"},
        {"text and url", "empty.canvas", {{"text", "t"}, {"url", "u"}}, combo},
        {"file and text", "empty.canvas", {{"file", "Notes/a.md"}, {"text", "t"}}, combo},
        {"nothing", "empty.canvas", json::object(), combo},
        {"a file the vault lacks",
         "empty.canvas",
         {{"file", "nope.md"}, {"text", "t"}},
         "FileNotFoundError: no such file in the vault: 'nope.md'"},
        {"the board read first",
         "none.canvas",
         {{"text", 5}},
         "FileNotFoundError: no such file in the vault: 'none.canvas'"},
        {"text no str", "empty.canvas", {{"text", 5}}, "TypeError: canvas_add(): 'text' must be a str"},
        {"x no number",
         "empty.canvas",
         {{"text", "t"}, {"x", "1"}},
         "TypeError: canvas_add(): 'x' must be a number"},
        {"no canvas",
         "bad.canvas",
         {{"text", "t"}},
         "ValueError: 'bad.canvas' could not be read as a canvas"},
        {"no .canvas file", "data.csv", {{"text", "t"}}, "ValueError: 'data.csv' is no .canvas file"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string got = c.call("canvas_add", {k.path}, k.kwargs);
        if (got.front() != '"') {
            EXPECT_EQ(got, k.card);
            continue;
        }
        json card = c.board(k.path)["nodes"].back();
        EXPECT_EQ(card["id"], json::parse(got));
        card.erase("id");
        EXPECT_EQ(card.dump(), k.card);
    }
    // What the model does not know of a board stays: a card's key and a top-level key.
    const json two = c.board("two.canvas");
    EXPECT_EQ(two["nodes"][0]["shade"], "x");
    EXPECT_EQ(two["theme"], "dark");
    EXPECT_EQ(c.disk("two.canvas").substr(0, 17), "{\n  \"nodes\": [\n  ");
    EXPECT_NE(c.disk("two.canvas").back(), '\n');
}

TEST(CanvasCalls, ArrowsAndNewBoards) {
    Canvases c;
    EXPECT_EQ(c.call("canvas_connect", {"two.canvas", "a", "nope"}),
              "ValueError: canvas_connect(): 'two.canvas' has no card 'nope'");
    EXPECT_EQ(c.call("canvas_connect", {"two.canvas", "zz", "a", 5}),
              "ValueError: canvas_connect(): 'two.canvas' has no card 'zz'");  // before the label's type
    EXPECT_EQ(c.call("canvas_connect", {"two.canvas", "a", "a", 5}),
              "TypeError: canvas_connect(): 'label' must be a str");
    const std::string id = c.call("canvas_connect", {"two.canvas", "a", "a"}, {{"label", "self"}});
    const json arrow = c.board("two.canvas")["edges"].back();
    EXPECT_EQ(arrow, json({{"id", json::parse(id)}, {"fromNode", "a"}, {"toNode", "a"}, {"label", "self"}}));
    EXPECT_EQ(c.board("two.canvas")["theme"], "dark");

    EXPECT_EQ(c.call("create_canvas", {"Boards/New.Canvas"}), R"("Boards/New.Canvas")");
    EXPECT_EQ(c.disk("Boards/New.Canvas"), R"({"nodes":[],"edges":[]})");
    EXPECT_EQ(c.call("create_canvas", {"Boards/New.Canvas"}),
              "FileExistsError: 'Boards/New.Canvas' is there already");
    EXPECT_EQ(c.call("create_canvas", {"x.json"}),
              "ValueError: create_canvas(): the path must end in .canvas");
    EXPECT_EQ(c.call("canvas", {"empty.canvas"}), R"({"edges":[],"nodes":[]})");
}

// A board written by a call is taken over by the next call on the same text; a board changed meanwhile is
// read again, and a card's numbers count as written.
TEST(CanvasCalls, CallsInARowSeeTheBoardAsWritten) {
    Canvases c;
    ASSERT_EQ(c.call("canvas_add", {"empty.canvas"}, {{"text", "a"}, {"y", 0.4}, {"height", 0.4}}).front(),
              '"');
    ASSERT_EQ(c.call("canvas_add", {"empty.canvas"}, {{"text", "b"}}).front(), '"');
    // The first card was written at y 0 and 0 high: the second goes 40 below that.
    EXPECT_EQ(c.board("empty.canvas")["nodes"][1]["y"], 40);

    // Another program writes the board; the next call reads the new text.
    c.put("empty.canvas", kTwoCards);
    const std::string id = c.call("canvas_add", {"empty.canvas"}, {{"text", "c"}});
    const json after = c.board("empty.canvas");
    ASSERT_EQ(after["nodes"].size(), 3u);
    EXPECT_EQ(after["nodes"][2]["id"], json::parse(id));
    EXPECT_EQ(after["nodes"][2]["y"], 540);
    EXPECT_EQ(after["theme"], "dark");
    // A refused card leaves the board as it was, for the next call too.
    EXPECT_EQ(c.call("canvas_add", {"empty.canvas"}, json::object()),
              "ValueError: canvas_add(): one of text, file and url, or a label alone for a group");
    ASSERT_EQ(c.call("canvas_connect", {"empty.canvas", "a", "b"}).front(), '"');
    EXPECT_EQ(c.board("empty.canvas")["nodes"].size(), 3u);
    EXPECT_EQ(c.board("empty.canvas")["edges"].size(), 1u);
}

TEST(CanvasCalls, TenThousandCardsHaveUniqueIds) {
    Canvases c;
    std::set<std::string> ids;
    for (int i = 0; i < 10000; ++i) ids.insert(ostrel_core::canvas::new_id());
    EXPECT_EQ(ids.size(), 10000u);
    // And through the call, on one board.
    for (int i = 0; i < 50; ++i) ids.insert(c.call("canvas_add", {"empty.canvas"}, {{"text", "t"}}));
    EXPECT_EQ(ids.size(), 10050u);
}

}  // namespace canvas_calls_test
