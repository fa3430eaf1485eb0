/*
 * Runs hand-written boards through the outline code and compares the results with plain strings.
 * The helpers glue the JSON text of cards together, board() parses it into a Doc, and entries()
 * turns the outline into lines such as "1 T:c", so a failed case prints as a readable list. The
 * deep nesting test skips the parser and hands walk() its nodes and parent links directly. No
 * state passes from one test to another.
 */
#include "ostrel_core/canvas/outline.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel_core::canvas {
namespace outline_test {

// A card of the type at x, y with the size, plus more members.
std::string card(const std::string& id, const std::string& type, const std::string& rect,
                 const std::string& more = "") {
    // Nothing is escaped here, so `more` has to bring its own leading comma, and a \n inside a raw
    // string reaches the parser as a JSON escape, not as a line break.
    return R"({"id":")" + id + R"(","type":")" + type + R"(",)" + rect + more + "}";
}

std::string at(double x, double y, double w, double h) {
    // to_string writes six fixed decimals, so 20 becomes 20.000000 and a finer fraction is rounded
    // away; a case that needs another spelling, such as 1e39, writes its members by hand.
    auto num = [](double v) { return std::to_string(v); };
    return R"("x":)" + num(x) + R"(,"y":)" + num(y) + R"(,"width":)" + num(w) + R"(,"height":)" + num(h);
}

Doc board(const std::vector<std::string>& cards, const std::string& edges = "") {
    std::string text = R"({"nodes":[)";
    for (std::size_t i = 0; i < cards.size(); ++i) text += (i ? "," : "") + cards[i];
    text += R"(],"edges":[)" + edges + "]}";
    std::optional<Doc> d = Doc::parse(text);
    // EXPECT and not ASSERT, since ASSERT returns without a value and this function must return a
    // Doc. After a failed parse the caller goes on with an empty board.
    EXPECT_TRUE(d) << text;
    return d.value_or(Doc{});
}

// An entry as "depth kind:payload".
std::string shown(const Entry& e) {
    std::string out = std::to_string(e.depth) + " ";
    if (const auto* g = std::get_if<Entry::Group>(&e.kind)) return out + "G:" + g->name;
    if (const auto* t = std::get_if<Entry::Text>(&e.kind)) return out + "T:" + t->text;
    if (const auto* f = std::get_if<Entry::File>(&e.kind)) return out + "F:" + f->file + "|" + f->subpath;
    if (const auto* l = std::get_if<Entry::Link>(&e.kind)) return out + "L:" + l->url;
    // std::get throws when the kind is none of the five handled here, so a new kind of entry needs
    // its own line above.
    return out + "O:" + std::get<Entry::Other>(e.kind).kind;
}

std::vector<std::string> entries(const Doc& d) {
    std::vector<std::string> out;
    for (const Entry& e : outline(d).entries) out.push_back(shown(e));
    return out;
}

TEST(CanvasOutline, CardsUnderTheirInnermostGroupInReadingOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> cards;
        std::vector<std::string> want;
    };
    // Of several groups around a card the smallest area holds it: t2 lies in Outer (100 x 100 =
    // 10000) and Inner (30 x 30 = 900) and goes under Inner. The small group of the second case
    // ends at 40 + 70 = 110, past 100, so it stays at depth 0 beside the big one. Edges may touch:
    // 30 + 20 = 50 is inside a height of 50, 31 + 20 = 51 is not. Siblings go by y, then x.
    const Case cases[] = {
        {"nested groups",
         {card("t2", "text", at(20, 20, 5, 5), R"(,"text":"inner")"),
          card("outer", "group", at(0, 0, 100, 100), R"(,"label":"Outer")"),
          card("t1", "text", at(50, 90, 5, 5), R"(,"text":"outer text")"),
          card("inner", "group", at(10, 10, 30, 30), R"(,"label":"Inner")"),
          card("free", "link", at(200, -10, 5, 5), R"(,"url":"https://x")")},
         {"0 L:https://x", "0 G:Outer", "1 G:Inner", "2 T:inner", "1 T:outer text"}},
        {"overlapping groups: the smaller holds",
         {card("big", "group", at(0, 0, 100, 100)),
          card("small", "group", at(40, 40, 70, 70), R"(,"label":"S")"),
          card("c", "text", at(50, 50, 10, 10), R"(,"text":"c")")},
         {"0 G:Group", "0 G:S", "1 T:c"}},
        {"equal areas: the earlier holds",
         {card("c", "text", at(50, 50, 10, 10), R"(,"text":"c")"),
          card("a", "group", at(0, 0, 100, 100), R"(,"label":"A")"),
          card("b", "group", at(40, 40, 100, 100), R"(,"label":"B")")},
         {"0 G:A", "1 T:c", "0 G:B"}},
        {"equal rectangles: the later group lies in the earlier",
         {card("c", "text", at(10, 10, 10, 10), R"(,"text":"c")"),
          card("b", "group", at(0, 0, 50, 50), R"(,"label":"B")"),
          card("a", "group", at(0, 0, 50, 50), R"(,"label":"A")")},
         {"0 G:B", "1 G:A", "1 T:c"}},
        {"a card with the group's own rectangle listed before it is not held",
         {card("c", "text", at(0, 0, 50, 50), R"(,"text":"c")"), card("g", "group", at(0, 0, 50, 50))},
         {"0 T:c", "0 G:Group"}},
        {"touching edges count as inside",
         {card("g", "group", at(0, 0, 50, 50)), card("c", "file", at(0, 30, 50, 20), R"(,"file":"a.md")")},
         {"0 G:Group", "1 F:a.md|"}},
        {"one unit outside is outside",
         {card("g", "group", at(0, 0, 50, 50)), card("c", "file", at(0, 31, 50, 20), R"(,"file":"a.md")")},
         {"0 G:Group", "0 F:a.md|"}},
        {"top to bottom, then left to right, stable",
         {card("a", "x1", at(50, 0, 1, 1)), card("b", "x2", at(10, 0, 1, 1)),
          card("c", "x3", at(0, -5, 1, 1)), card("d", "x4", at(10, 0, 1, 1))},
         {"0 O:x3", "0 O:x2", "0 O:x4", "0 O:x1"}},
        {"negative zero before zero",
         {card("a", "x1", at(0, 0, 1, 1)), card("b", "x2", R"("x":0,"y":-0.0,"width":1,"height":1)")},
         {"0 O:x2", "0 O:x1"}},
        {"kinds and payloads",
         {card("t", "text", at(0, 0, 1, 1)),
          card("f", "file", at(0, 1, 1, 1), R"(,"file":"n.md","subpath":"#H")"),
          card("f2", "file", at(0, 2, 1, 1), R"(,"subpath":3)"), card("l", "link", at(0, 3, 1, 1)),
          card("o", "Text", at(0, 4, 1, 1), R"(,"text":"x")")},
         {"0 T:", "0 F:n.md|#H", "0 F:|", "0 L:", "0 O:Text"}},
        {"a card with NaN-free huge values is held by nothing it exceeds",
         {card("g", "group", at(0, 0, 10, 10)), card("c", "text", R"("x":1,"y":1,"width":1e39,"height":1)")},
         {"0 G:Group", "0 T:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entries(board(c.cards)), c.want);
    }
}

TEST(CanvasOutline, CardNames) {
    // Exactly the longest label that is kept whole; five more letters give 39 of these and an
    // ellipsis, 40 characters again.
    const std::string forty = "abcdefghijabcdefghijabcdefghijabcdefghij";
    struct Case {
        std::string card;
        std::string name;
    };
    // Blanks are trimmed before the length is taken, and it is taken in characters, not bytes: 20
    // spaces, é and forty letters leave 41, cut to é, 38 letters and the ellipsis. A missing label
    // gives "Group", a blank one an empty name. A text is named by its first line with something
    // left after the heading marks, so "###" is passed over, while an indented # stays. File names
    // are not shortened, even at 81 characters.
    const Case cases[] = {
        {card("g", "group", at(0, 0, 1, 1)), "Group"},
        {card("g", "group", at(0, 0, 1, 1), R"(,"label":"   ")"), ""},
        {card("g", "group", at(0, 0, 1, 1), R"(,"label":"")"), ""},
        {card("g", "group", at(0, 0, 1, 1), R"(,"label":"  Plans ")"), "Plans"},
        {card("g", "group", at(0, 0, 1, 1), R"(,"label":")" + forty + R"(")"), forty},
        {card("g", "group", at(0, 0, 1, 1), R"(,"label":")" + forty + R"(vwxyz")"),
         forty.substr(0, 39) + "\u2026"},
        {card("g", "group", at(0, 0, 1, 1),
              R"(,"label":")" + std::string(20, ' ') + "\u00e9" + forty + R"(")"),
         "\u00e9" + forty.substr(0, 38) + "\u2026"},
        {card("t", "text", at(0, 0, 1, 1), R"(,"text":"\n## Plans\nmore")"), "Plans"},
        {card("t", "text", at(0, 0, 1, 1), R"(,"text":"###\r\n  \r\n# A #tag\r\n")"), "A #tag"},
        {card("t", "text", at(0, 0, 1, 1), R"(,"text":"  # kept hash")"), "# kept hash"},
        {card("t", "text", at(0, 0, 1, 1), R"(,"text":"##\n  ")"), ""},
        {card("t", "text", at(0, 0, 1, 1)), ""},
        {card("f", "file", at(0, 0, 1, 1), R"(,"file":"notes/Project plan.md")"), "Project plan"},
        {card("f", "file", at(0, 0, 1, 1), R"(,"file":"a.tar.gz")"), "a.tar"},
        {card("f", "file", at(0, 0, 1, 1), R"(,"file":".hidden")"), ".hidden"},
        {card("f", "file", at(0, 0, 1, 1), R"(,"file":"d/ )" + forty + forty + R"(.md")"),
         " " + forty + forty},
        {card("f", "file", at(0, 0, 1, 1)), ""},
        {card("l", "link", at(0, 0, 1, 1), R"(,"url":" https://example.org/)" + forty + R"(")"),
         "https://example.org/" + forty.substr(0, 19) + "\u2026"},
        {card("l", "link", at(0, 0, 1, 1)), ""},
        {card("o", "Text", at(0, 0, 1, 1), R"(,"text":"x")"), "Text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        Doc d = board({c.card});
        // Needed before nodes[0]: board() returns an empty Doc when the JSON fails to parse, and
        // indexing that would be undefined.
        ASSERT_EQ(d.nodes.size(), 1u);
        EXPECT_EQ(card_name(d.nodes[0]), c.name);
    }
}

TEST(CanvasOutline, ArrowsAreNamedByTheirCards) {
    // Two cards share the id "a", and the arrows take the name of the first, "Plans".
    Doc d = board({card("a", "text", at(0, 0, 1, 1), R"(,"text":"\n## Plans")"),
                   card("a", "text", at(0, 0, 1, 1), R"(,"text":"second a")"),
                   card("f", "file", at(0, 0, 1, 1), R"(,"file":"x/Note.md")")},
                  R"({"id":"1","fromNode":"a","toNode":"f","label":" keep "},
                     {"id":"2","fromNode":"gone","toNode":"a","label":"  "},
                     {"id":"3","fromNode":"f","toNode":"f"})");
    // A label keeps its outer blanks, but one of blanks alone counts as none. The end "gone"
    // matches no card and is shown by its id.
    std::vector<Arrow> want = {
        {"Plans", "Note", " keep "}, {"gone", "Plans", std::nullopt}, {"Note", "Note", std::nullopt}};
    EXPECT_EQ(outline(d).arrows, want);
}

TEST(CanvasOutline, EmptyBoardsAndBoardsOfArrowsOnly) {
    Outline empty = outline(Doc{});
    EXPECT_TRUE(empty.entries.empty());
    EXPECT_TRUE(empty.arrows.empty());
    Outline arrows = outline(board({}, R"({"id":"1","fromNode":"a","toNode":"b"})"));
    EXPECT_TRUE(arrows.entries.empty());
    EXPECT_EQ(arrows.arrows, (std::vector<Arrow>{{"a", "b", std::nullopt}}));
}

TEST(CanvasOutline, DeeplyNestedGroupsAreWalkedWithoutRecursion) {
    constexpr std::size_t kDepth = 30000;
    std::vector<Node> nodes(kDepth, Node::make("group", {0, 0}, {1, 1}));
    std::vector<std::optional<std::size_t>> up(kDepth);
    // Links each group to the one before it and leaves the first at the top, so the last sits at
    // depth 29999. A walk that called itself per level would need as many stack frames.
    for (std::size_t i = 1; i < kDepth; ++i) up[i] = i - 1;
    std::vector<Entry> walked = walk(nodes, up);
    ASSERT_EQ(walked.size(), kDepth);
    EXPECT_EQ(walked.back().depth, kDepth - 1);
}

TEST(CanvasOutline, ParentsOfNestedGroups) {
    Doc d = board({card("a", "group", at(0, 0, 100, 100)), card("b", "group", at(10, 10, 50, 50)),
                   card("c", "text", at(20, 20, 1, 1)), card("d", "text", at(500, 0, 1, 1))});
    // One slot per node, holding the parent's index: c lies in both groups and gets 1, since b's
    // area of 2500 is less than a's 10000; d at x 500 is outside both.
    std::vector<std::optional<std::size_t>> want = {std::nullopt, 0, 1, std::nullopt};
    EXPECT_EQ(parents(d.nodes), want);
}

}  // namespace outline_test
}  // namespace ostrel_core::canvas
