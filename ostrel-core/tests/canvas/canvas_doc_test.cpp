/*
 * Pins how a canvas board is read from JSON, changed in memory and written back. Positions and
 * sizes live as floats, with the number as read kept beside them, so an untouched card is written
 * with its old number and a moved one as a rounded integer. Keys the model does not know are
 * carried along as extra members. The tests follow text through parse, serialize and settle,
 * compare the result with the value tree, and finish with the ids given to new cards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ostrel_core/canvas/doc.hpp"
#include "ostrel_core/canvas/json_read.hpp"
#include "ostrel_core/clock/clock.hpp"

namespace ostrel_core::canvas {
namespace canvas_doc_test {

// A board of one card with the given members after the required ones.
std::string one_card(const std::string& x, const std::string& more = "") {
    // The x text is pasted in unquoted, so a test can pass any JSON literal, even an invalid one.
    // Further members must begin with their own comma. The board has no "edges" key, which the
    // reader accepts as no arrows.
    return R"({"nodes":[{"id":"a","type":"text","x":)" + x + R"(,"y":0,"width":1,"height":2)" + more + "}]}";
}

// The text a written board gives for the card's "x".
std::string written_x(const Doc& d) {
    std::string text = d.serialize();
    // The 5 skips the characters of "x": and its space. The value then runs to the next comma,
    // which is there because y is written after x.
    auto at = text.find("\"x\": ") + 5;
    return text.substr(at, text.find(',', at) - at);
}

TEST(CanvasDoc, EmptyBoardIsFourLines) {
    EXPECT_EQ(Doc{}.serialize(), "{\n  \"nodes\": [],\n  \"edges\": []\n}");
    std::optional<Doc> no_edges = Doc::parse(one_card("1"));
    ASSERT_TRUE(no_edges);
    EXPECT_TRUE(no_edges->edges.empty());
    EXPECT_NE(no_edges->serialize().find("\n  \"edges\": []\n}"), std::string::npos);
}

// Known keys come first in a fixed order, whatever order they were read in. Unknown keys follow,
// sorted by byte, so Zeta stands before alpha. Nested objects such as Top are sorted too.
TEST(CanvasDoc, WritesKeysInTheirOrder) {
    const std::string text = R"({"zz":1,"edges":[{"label":"L","color":"2","toSide":"top","extra":true,
        "fromSide":"left","toNode":"b","fromNode":"a","id":"e"}],"Top":{"b":1,"a":[1,2]},
        "nodes":[{"zIndex":3,"background":"x.png","color":"1","label":"G","url":"u","file":"f.md",
        "text":"t","height":4,"width":3,"y":2,"x":1,"type":"group","id":"g","Zeta":0,"alpha":null}]})";
    std::optional<Doc> d = Doc::parse(text);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->serialize(), R"({
  "nodes": [
    {
      "id": "g",
      "type": "group",
      "x": 1,
      "y": 2,
      "width": 3,
      "height": 4,
      "text": "t",
      "file": "f.md",
      "url": "u",
      "label": "G",
      "color": "1",
      "Zeta": 0,
      "alpha": null,
      "background": "x.png",
      "zIndex": 3
    }
  ],
  "edges": [
    {
      "id": "e",
      "fromNode": "a",
      "toNode": "b",
      "fromSide": "left",
      "toSide": "top",
      "color": "2",
      "label": "L",
      "extra": true
    }
  ],
  "Top": {
    "a": [
      1,
      2
    ],
    "b": 1
  },
  "zz": 1
})");
}

TEST(CanvasDoc, NullTextsAreAbsentAndStringsKeepTheirCharacters) {
    std::optional<Doc> d = Doc::parse(
        one_card("0", R"(,"text":null,"file":null,"label":"\u001f \u00e9\/ \u2014","url":"\"\\")"));
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->nodes[0].text);
    std::string text = d->serialize();
    EXPECT_EQ(text.find("\"text\":"), std::string::npos);
    EXPECT_NE(text.find("\"label\": \"\\u001f \xc3\xa9/ \xe2\x80\x94\""), std::string::npos);
    EXPECT_NE(text.find("\"url\": \"\\\"\\\\\""), std::string::npos);
}

TEST(CanvasDoc, KeptNumbersComeBackAsRead) {
    struct Case {
        const char* read;
        const char* written;
    };
    // A literal with a fraction or an exponent is written as a double, so 1e2 turns into 100.0
    // while 100 stays 100. 16777217 is one more than a float can hold exactly, so it survives just
    // because the number read is kept beside the float.
    const Case cases[] = {
        {"100", "100"},           {"100.0", "100.0"},   {"1e2", "100.0"},
        {"10.5", "10.5"},         {"-0", "-0.0"},       {"-0.0", "-0.0"},
        {"16777217", "16777217"}, {"-7", "-7"},         {"0.1", "0.1"},
        {"1e16", "1e+16"},        {"1.5e-6", "1.5e-6"}, {"18446744073709551615", "18446744073709551615"},
        {"1e300", "1e+300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        std::optional<Doc> d = Doc::parse(one_card(c.read));
        ASSERT_TRUE(d);
        EXPECT_EQ(written_x(*d), c.written);
    }
}

// Whether a number moved is decided by comparing the float now with the float of the number read.
// 16777217 becomes the float 16777216, so a card still at 16777216 has not moved and keeps its old
// digits, while 16777218 has moved.
TEST(CanvasDoc, MovedNumbersAreRoundedHalfAwayFromZero) {
    struct Case {
        const char* read;
        float now;
        const char* written;
    };
    // Moving 100 to 100.4 counts as a move but rounds back to 100. Rounding -0.4 gives a plain 0
    // with no sign. JSON has no NaN or infinity, so NaN becomes 0, and values too large for a
    // signed 64-bit integer stop at its limits.
    const Case cases[] = {
        {"10.5", 12.5f, "13"},
        {"10.5", -2.5f, "-3"},
        {"10.5", -0.4f, "0"},
        {"100", 100.4f, "100"},
        {"-0", 0.0f, "-0.0"},  // -0.0 equals 0.0: not moved
        {"0", -0.0f, "0"},
        {"16777217", 16777216.0f, "16777217"},
        {"16777217", 16777218.0f, "16777218"},
        {"1", NAN, "0"},
        {"1", 1e30f, "9223372036854775807"},
        {"1", -1e30f, "-9223372036854775808"},
        {"1", INFINITY, "9223372036854775807"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.read) + " -> " + c.written);
        std::optional<Doc> d = Doc::parse(one_card(c.read));
        ASSERT_TRUE(d);
        // Assigning x leaves the kept number alone, and the writer needs that difference to see
        // the move.
        d->nodes[0].x = c.now;
        EXPECT_EQ(written_x(*d), c.written);
    }
}

TEST(CanvasDoc, NewCardsAreWrittenAsRoundedIntegers) {
    Doc d;
    d.nodes.push_back(Node::make("text", {10.4f, 20.6f}, {0.5f, -1.5f}));
    const Node& n = d.nodes[0];
    EXPECT_EQ(n.type, "text");
    EXPECT_EQ(n.id.size(), 16u);
    EXPECT_FALSE(n.kept.x || n.kept.y || n.kept.width || n.kept.height);
    EXPECT_FALSE(n.text || n.file || n.url || n.label || n.color);
    EXPECT_NE(d.serialize().find("\"x\": 10,\n      \"y\": 21,\n      \"width\": 1,\n      \"height\": -2\n"),
              std::string::npos);
}

// After settle, the board in memory must equal the one its own text reads as, kept numbers
// included. Without this step a card at 10.4 would differ from its written 10, although both stand
// for the same board.
TEST(CanvasDoc, SettledBoardIsTheBoardItsTextReadsAs) {
    std::optional<Doc> d = Doc::parse(one_card("10.5", R"(,"w":[1.25])"));
    ASSERT_TRUE(d);
    // The copy shares the id of the first card, so the board also shows that cards with equal ids
    // are written and read separately.
    d->nodes.push_back(d->nodes[0]);
    d->nodes[0].x = 12.5f;  // moved
    d->nodes[1].y = 0.4f;   // moved, and written as 0
    d->nodes.push_back(Node::make("text", {10.4f, 20.6f}, {0.5f, -1.5f}));
    // These values cannot be written as they are: NaN becomes 0, -0.4 becomes 0, and 1e30 is cut
    // to the largest 64-bit integer. Settling has to bring the same results into memory.
    d->nodes.push_back(Node::make("group", {NAN, -0.4f}, {1e30f, 7.0f}));
    const std::string written = d->serialize();
    d->settle();
    EXPECT_EQ(d->serialize(), written);
    EXPECT_EQ(Doc::parse(written), d);
    EXPECT_EQ(d->nodes[1].y, 0.0f);
    EXPECT_EQ(d->nodes[2].x, 10.0f);
}

// The text of a board's first n cards and e arrows is extended to the text of the whole board, and
// the result must match a full serialize byte for byte. The card text that holds a line break and
// "  ]" imitates the end of a list, which must not be taken for the real one.
TEST(CanvasDoc, TextAfterAppendingIsTheWholeText) {
    // Nested lists in a card, an arrow and a top-level key close with breaks of their own.
    std::optional<Doc> full = Doc::parse(
        R"({"nodes":[{"id":"a","type":"text","x":1,"y":2,"width":3,"height":4,"text":"l1\n  ]","deep":[[1],{"k":[]}]},)"
        R"({"id":"b","type":"group","x":-1.5,"y":0,"width":1,"height":1,"label":"G"},)"
        R"({"id":"c","type":"file","x":0,"y":0,"width":1,"height":1,"file":"x.md"}],)"
        R"("edges":[{"id":"e1","fromNode":"a","toNode":"b","more":[1,[2]]},)"
        R"({"id":"e2","fromNode":"b","toNode":"c","label":"L"}],"theme":[["dark"]],"z":{}})");
    ASSERT_TRUE(full);
    full->nodes.push_back(Node::make("text", {10.6f, -3.2f}, {250, 60}));
    const std::string whole = full->serialize();
    // Four cards and two arrows give 15 starting points. Zero matters most, since an empty list is
    // written as [] on one line and has to be opened up, and the full counts check that nothing is
    // added.
    for (std::size_t n = 0; n <= full->nodes.size(); ++n) {
        for (std::size_t e = 0; e <= full->edges.size(); ++e) {
            SCOPED_TRACE(std::to_string(n) + " cards, " + std::to_string(e) + " arrows before");
            Doc part = *full;
            part.nodes.resize(n);
            part.edges.resize(e);
            EXPECT_EQ(full->serialize_after(part.serialize(), n, e), whole);
        }
    }
    Doc empty;
    EXPECT_EQ(empty.serialize_after(empty.serialize(), 0, 0), empty.serialize());
    // Texts of another shape: none.
    EXPECT_EQ(full->serialize_after(R"({"nodes":[],"edges":[]})", 0, 0), std::nullopt);
    // Nine cards are more than the board has, and the next call passes a text cut off in the
    // middle. Both give no result rather than a wrong text.
    EXPECT_EQ(full->serialize_after(whole, 9, 0), std::nullopt);
    EXPECT_EQ(full->serialize_after(whole.substr(0, 40), 1, 0), std::nullopt);
}

TEST(CanvasDoc, RefusesTextsThatAreNoBoard) {
    struct Case {
        std::string text;
    };
    // Required members must be present and of the right type, so a null type is refused although a
    // null text is not. 1e999 overflows a double. The no-break space and the byte order mark are
    // not JSON whitespace. The last case nests 127 lists inside an object, 128 levels in all, one
    // more than the reader allows.
    const Case cases[] = {
        {""},
        {"  \n"},
        {"[]"},
        {"\"board\""},
        {R"({"nodes":{}})"},
        {R"({"nodes":[1]})"},
        {R"({"edges":null})"},
        {R"({"nodes":[{"id":"a","type":"text","x":0,"y":0,"width":1}]})"},
        {R"({"nodes":[{"type":"text","x":0,"y":0,"width":1,"height":1}]})"},
        {R"({"nodes":[{"id":1,"type":"text","x":0,"y":0,"width":1,"height":1}]})"},
        {R"({"nodes":[{"id":"a","type":null,"x":0,"y":0,"width":1,"height":1}]})"},
        {one_card("\"1\"")},
        {one_card("null")},
        {one_card("1", R"(,"text":5)")},
        {one_card("1", R"(,"color":["red"])")},
        {one_card("1e999")},
        {R"({"edges":[{"id":"e","fromNode":"a"}]})"},
        {R"({"edges":[{"id":"e","fromNode":"a","toNode":"b","label":1}]})"},
        {one_card("1") + " x"},
        {"\xc2\xa0" + one_card("1")},
        {"\xef\xbb\xbf" + one_card("1")},
        {one_card("1", ",\"text\":\"\xc3\"")},
        {one_card("1", R"(,"text":"\ud800")")},
        {one_card("1", R"(,"text":"\udc00")")},
        {"{\"a\":" + std::string(127, '[') + std::string(127, ']') + "}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        EXPECT_FALSE(Doc::parse(c.text));
    }
}

// An empty file should open as an empty board, but the strict parser must still refuse it, so the
// exception lives in canvas_doc alone. Blank includes Unicode spaces such as the no-break space
// and the em space. A lone byte order mark does not count as blank.
TEST(CanvasDoc, BlankTextIsAnEmptyBoardOnlyThroughCanvasDoc) {
    for (std::string blank : {"", " \t\r\n", "\xc2\xa0\xc2\xa0", "\xe2\x80\x83\n"}) {
        SCOPED_TRACE(blank);
        std::optional<Doc> d = canvas_doc(blank);
        ASSERT_TRUE(d);
        EXPECT_EQ(*d, Doc{});
        EXPECT_FALSE(Doc::parse(blank));
    }
    EXPECT_FALSE(canvas_doc("\xef\xbb\xbf"));
    EXPECT_TRUE(canvas_doc(" {} "));
}

// The first write may change the spelling, for example 1e2 to 100.0, but must not change the
// board, and a second write must repeat the first. The large number under "big" does not fit 64
// bits and is held as a double, so it has to be written with enough digits to read back the same.
TEST(CanvasDoc, ReadWriteReadKeepsEverything) {
    const std::string text = R"({"nodes":[
        {"id":"1","type":"file","file":"a/b.md","x":-0,"y":1e2,"width":16777217,"height":0.1,
         "subpath":"#H","styleAttributes":{"b":[true,false,null],"a":-3}},
        {"id":"2","type":"text","text":"line\n\ttab \u2014","x":-5,"y":-2.5e-7,"width":1.0,"height":3}],
        "edges":[{"id":"e","fromNode":"1","toNode":"2","fromEnd":"none","toEnd":"arrow"}],
        "metadata":{"version":"1.0","frontmatter":{}},"big":123456789012345678901234})";
    std::optional<Doc> d = Doc::parse(text);
    ASSERT_TRUE(d);
    const std::string once = d->serialize();
    std::optional<Doc> again = Doc::parse(once);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *d);
    EXPECT_EQ(again->serialize(), once);
    std::optional<Value> tree = read_json(once);
    ASSERT_TRUE(tree);
    // The tree built straight from the board must equal the tree read from its text, so callers
    // can use either.
    EXPECT_EQ(*tree, doc_value(*d));
}

TEST(CanvasDoc, ValueTreeHasTheNumbersAndOmissionsOfTheText) {
    std::optional<Doc> d = Doc::parse(one_card("1.0", R"(,"text":null,"b":{"y":1,"x":2})"));
    ASSERT_TRUE(d);
    // Moves y from 0 to -2.5, which the tree must show as the rounded -3.
    d->nodes[0].y = -2.5f;
    const Value tree = doc_value(*d);
    const Object& top = std::get<Object>(tree.v);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].key, "edges");
    const Object& card = std::get<Object>(std::get<Array>(find(top, "nodes")->v)[0].v);
    std::vector<std::string> keys;
    for (const Member& m : card) keys.push_back(m.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "height", "id", "type", "width", "x", "y"}));
    // The kind of number is compared along with its value: 1.0 stays a double, the moved y is a
    // signed integer, and the untouched width 1 is unsigned as it was read.
    EXPECT_EQ(*find(card, "x"), Value{Number{1.0}});
    EXPECT_EQ(*find(card, "y"), Value{Number{std::int64_t{-3}}});
    EXPECT_EQ(*find(card, "width"), Value{Number{std::uint64_t{1}}});
}

// Reading keeps the last of two equal keys, so an extra "id" written after the real one would
// replace it, and an extra "nodes" of null would make the board unreadable. The model's own values
// must win.
TEST(CanvasDoc, ExtraKeysNamingModelKeysDoNotWriteThemTwice) {
    Doc d;
    d.nodes.push_back(Node::make("text", {0, 0}, {1, 1}));
    d.nodes[0].extra.push_back(Member{"id", Value{std::string("other")}});
    d.extra.push_back(Member{"nodes", Value{nullptr}});
    std::optional<Doc> back = Doc::parse(d.serialize());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->nodes.size(), 1u);
    EXPECT_EQ(back->nodes[0].id, d.nodes[0].id);
}

// Just the last value is checked for its type, so x may first be "no" and text may first be 5. The
// order reversed is refused, as the closing case shows. A later null also clears an earlier label,
// and the last "edges" replaces the whole list.
TEST(CanvasDoc, DuplicateKeysKeepTheLastValue) {
    std::optional<Doc> d =
        Doc::parse(R"({"nodes":[{"id":"a","type":"text","x":"no","y":0,"width":1,"height":1,
        "text":5,"x":7,"text":"last","z":1,"a":2,"z":3}],"edges":[{"id":"e","fromNode":"a","toNode":"a",
        "label":"one","label":null}],"edges":"not this","edges":[]})");
    ASSERT_TRUE(d);
    ASSERT_EQ(d->nodes.size(), 1u);
    EXPECT_EQ(d->nodes[0].x, 7.0f);
    EXPECT_EQ(d->nodes[0].text, "last");
    EXPECT_EQ(d->nodes[0].extra,
              (Object{{"a", Value{Number{std::uint64_t{2}}}}, {"z", Value{Number{std::uint64_t{3}}}}}));
    EXPECT_TRUE(d->edges.empty());
    EXPECT_FALSE(
        Doc::parse(R"({"nodes":[{"id":"a","type":"text","x":0,"y":0,"width":1,"height":1,"x":"no"}]})"));
}

// With two cards of the same id, the first one is found.
TEST(CanvasDoc, ById) {
    std::optional<Doc> d = Doc::parse(R"({"nodes":[
        {"id":"a","type":"one","x":0,"y":0,"width":1,"height":1},
        {"id":"b","type":"two","x":0,"y":0,"width":1,"height":1},
        {"id":"a","type":"three","x":0,"y":0,"width":1,"height":1}]})");
    ASSERT_TRUE(d);
    auto ids = by_id(d->nodes);
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids.at("a")->type, "one");
    EXPECT_EQ(ids.at("b")->type, "two");
}

bool is_id(const std::string& id) {
    return id.size() == 16 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

TEST(CanvasIds, AreDistinctAcrossThreads) {
    constexpr int kThreads = 8, kEach = 2000;
    // The outer vector gets its full size before any thread starts and each thread appends to its
    // own inner vector, so no lock is needed. The lists are read after all threads have joined.
    std::vector<std::vector<std::string>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&made, t] {
            for (int i = 0; i < kEach; ++i) made[static_cast<std::size_t>(t)].push_back(new_id());
        });
    }
    for (auto& th : threads) th.join();
    std::set<std::string> all;
    for (const auto& ids : made) {
        for (const auto& id : ids) {
            ASSERT_TRUE(is_id(id)) << id;
            all.insert(id);
        }
    }
    // A set drops repeats, so a single id given out twice would make it smaller than 16000.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
}

// A clock whose wall time stands still, so ids made one after the other see the same nanosecond.
// The ids here rely on the wall time; the other two answers are placeholders.
class FixedWall final : public clock::Source {
  public:
    explicit FixedWall(clock::SysTime t) : t_(t) {}
    clock::SysTime wall() const override { return t_; }
    clock::Instant instant() const override { return {}; }
    const date::time_zone* zone() const override { return nullptr; }

  private:
    clock::SysTime t_;
};

TEST(CanvasIds, SameNanosecondDiffersInTheTopBitsAndBefore1970StillHas16Digits) {
    // This time has 15 hex digits and is padded to 0123456789abcdef. The last 12 digits of the id
    // must match it, and the first four are where two ids of the same nanosecond differ.
    FixedWall same(clock::SysTime(std::chrono::nanoseconds(0x123456789abcdefLL)));
    {
        // The block ends this override before the next clock is put in place.
        clock::Override use(same);
        std::string a = new_id(), b = new_id();
        EXPECT_NE(a, b);
        EXPECT_EQ(a.substr(4), "456789abcdef");
        EXPECT_EQ(a.substr(4), b.substr(4));
    }
    // One day before 1970 gives a negative count of nanoseconds, which must not put a minus sign
    // into the id or change its length.
    FixedWall before(clock::SysTime(std::chrono::seconds(-86400)));
    clock::Override use(before);
    std::string id = new_id();
    EXPECT_TRUE(is_id(id)) << id;
}

}  // namespace canvas_doc_test
}  // namespace ostrel_core::canvas
