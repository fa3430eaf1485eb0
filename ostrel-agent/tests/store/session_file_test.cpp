/*
 * Pins the JSON text of a saved session and its two readers: read_saved, which takes the whole
 * record, and read_head, which takes title, update time and stamp from an open file. Most tests
 * make a text, by hand or with to_json, and give it to one reader or to both. The two differ in
 * strictness: the head passes over items, history, marks and usage after checking only their
 * syntax, so it accepts some files that read_saved refuses.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ostrel_agent/store/saved.hpp"
#include "support/temp_folder.hpp"

namespace session_file_test {

using namespace ostrel_agent;
using namespace ostrel_agent::store;

// Opened as binary so that the bytes arrive unchanged. A missing fixture gives an empty string
// here, not an error; the test that uses it then fails because its text has no value after the
// history key.
std::string history_fixture() {
    std::ifstream in(std::string(QUONDEL_TEST_DATA) + "/history.json", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A session with every kind of item, a conversation in the client's form, marks and counts.
Saved sample() {
    Saved s;
    s.id = "20261213-101500-25";
    // Quotes, a line break and characters of two and three bytes make the title go through
    // escaping and UTF-8 in both readers.
    s.title = "Plan the \"trip\"\n— ünïcode";
    s.updated = 1'765'620'000'000;
    s.model = "gpt-5";
    // The four tool uses cover the forms a result can take: an answer, an error that was refused,
    // an error with an unknown outcome that is still carried, and no result at all.
    s.items = {
        item::User{"Where is [[Note]]?"},
        item::Thinking{"look it up"},
        item::Text{"Here:\tthere"},
        ToolUse{"read", llm::Json::parse(R"({"path":"a.md","offset":1,"deep":{"b":[1,2.5,null]}})"),
                std::expected<std::string, std::string>("# A\n")},
        ToolUse{"edit", llm::Json::object(), std::unexpected(std::string("refused")), Outcome::Refused},
        ToolUse{"run_python", llm::Json::object(), std::unexpected(std::string("broke")), Outcome::NotKnown,
                true},
        ToolUse{"search", llm::Json::parse(R"({"q":"x"})"), std::nullopt},
        item::Note{"summary"}};
    s.history = {llm::Message::user_text("Where is [[Note]]?"),
                 llm::Message::assistant("", "Here", {}, std::nullopt, std::string("stop"))};
    s.marks = {{0, 0}, {4, 2}};
    // The middle count is left empty on purpose, so that a null stands between two numbers in the
    // text.
    s.usage = {120, std::nullopt, 7000};
    s.summary = std::nullopt;
    s.context = 345;
    s.written = 1'765'620'000'123;
    // Above 2,147,483,647 and below 4,294,967,296: a reader going through a signed 32-bit number
    // would lose it.
    s.writer = 4'000'000'000u;
    return s;
}

// The head of a text, read from a file as the list reads it.
std::optional<Head> head_of_text(const std::string& text) {
    // read_head takes a descriptor, not a text, so the text has to go through a real file. The
    // descriptor is opened and closed here, on the caller's side.
    ostrel_test::TempFolder dir;
    const auto path = dir.path("s.json");
    ostrel_test::put_file(path, text);
    int fd = ::open(path.bytes().c_str(), O_RDONLY | O_CLOEXEC);
    auto head = read_head(fd);
    ::close(fd);
    return head;
}

TEST(SessionFile, WritesTheTwelveKeysInOrderCompact) {
    Saved s;
    s.id = "a";
    // The whole text is compared, so a key added, moved or renamed fails here, as does a space.
    // Empty optionals are written as null and empty lists as [], never left out.
    EXPECT_EQ(to_json(s),
              R"({"id":"a","title":"","updated":0,"model":null,"items":[],"history":[],"marks":[],)"
              R"("usage":{"input":null,"output":null,"context":null},"summary":null,"context":0,)"
              R"("written":0,"writer":0})");
    const std::string full = to_json(sample());
    // From here on only pieces are searched for: an answer is wrapped as Ok, an error as Err, and
    // a tool use still without either gets a plain null.
    EXPECT_NE(
        full.find(R"({"Tool":{"name":"read","args":{"path":"a.md","offset":1,"deep":{"b":[1,2.5,null]}},)"
                  R"("result":{"Ok":"# A\n"},"outcome":"done","carried":false}})"),
        std::string::npos);
    EXPECT_NE(full.find(R"("result":{"Err":"refused"},"outcome":"refused","carried":false})"),
              std::string::npos);
    EXPECT_NE(full.find(R"("result":{"Err":"broke"},"outcome":"not_known","carried":true})"),
              std::string::npos);
    EXPECT_NE(full.find(R"("result":null)"), std::string::npos);
    EXPECT_NE(full.find(R"("marks":[[0,0],[4,2]],"usage":{"input":120,"output":null,"context":7000})"),
              std::string::npos);
}

TEST(SessionFile, ReadsBackWhatItWrote) {
    const Saved s = sample();
    auto back = read_saved(to_json(s));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
    // The records being equal could hide a difference in how they are written, so the two texts
    // are compared as well.
    EXPECT_EQ(to_json(*back), to_json(s));
    auto head = head_of_text(to_json(s));
    ASSERT_TRUE(head);
    EXPECT_EQ(head->title, s.title);
    EXPECT_EQ(head->updated, s.updated);
    EXPECT_EQ(head->stamp(), s.stamp());
}

// A file from before tool uses kept how they ended: each takes it from its answer, as the model was told.
TEST(SessionFile, AnOlderToolUseTakesItsOutcomeFromItsAnswer) {
    struct Case {
        const char* tool;
        std::string result;
        Outcome outcome;
        bool carried;
    };
    // Both texts are put between JSON quotes without escaping, so the cases rely on them holding
    // no quote, backslash or control character.
    const std::string may_be = std::string(kMayBeDone);
    const std::string refused = std::string(kRefused);
    // An Ok means Done, but it is carried for edit and not for read, so the tool's name counts
    // too. An Err is told apart by its text: the refusal, the may-be-done text, or another one,
    // which here gives NotDone.
    const Case cases[] = {
        {"read", R"({"Ok":"# A"})", Outcome::Done, false},
        {"edit", R"({"Ok":"Edited."})", Outcome::Done, true},
        {"edit", R"({"Err":")" + refused + R"("})", Outcome::Refused, false},
        {"run_python", R"({"Err":")" + may_be + R"("})", Outcome::NotKnown, true},
        {"edit", R"({"Err":"Not done: the turn ended first."})", Outcome::NotDone, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.result);
        // The keys outcome and carried are left out of the item; that is what makes the reader
        // work them out.
        auto s = read_saved(std::string(R"({"items":[{"Tool":{"name":")") + c.tool +
                            R"(","args":{},"result":)" + c.result + "}}]}");
        ASSERT_TRUE(s);
        const auto& use = std::get<ToolUse>(s->items.at(0));
        EXPECT_EQ(use.outcome, c.outcome);
        EXPECT_EQ(use.carried, c.carried);
    }
}

TEST(SessionFile, KeepsTheConversationAsTheClientWroteIt) {
    // Unknown parts, provider data, escapes and numbers at the edges of their types come back unchanged.
    const std::string history = history_fixture();
    const std::string text = R"({"writer":1,"history":)" + history + R"(,"id":"x"})";
    auto s = read_saved(text);
    ASSERT_TRUE(s);
    const std::string again = to_json(*s);
    const std::string key = R"("history":)";
    // Cuts as many bytes as the fixture has from just after the key, so the history is compared
    // byte for byte and not as parsed JSON. The search finds the right key because nothing written
    // before it holds that text.
    EXPECT_EQ(again.substr(again.find(key) + key.size(), history.size()), history);
}

TEST(SessionFile, ReadsAnyOrderDefaultsAndUnknownKeys) {
    // Space around the object is allowed, and an unknown key is passed over whatever its value
    // nests.
    auto s = read_saved(" {\"writer\":7,\"future\":{\"a\":[1,{}]},\"title\":\"t\",\"model\":null} \n");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->writer, 7u);
    EXPECT_EQ(s->title, "t");
    EXPECT_EQ(s->id, "");
    EXPECT_FALSE(s->model);
    auto empty = read_saved("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, Saved{});
}

TEST(SessionFile, AnyFaultMakesTheWholeFileUnreadable) {
    struct Case {
        const char* what;
        std::string text;
        bool head;  // still a valid head: the fault lies in what the head skips
    };
    // The brackets are balanced, so the depth is what differs: inside the outer object, 127 arrays
    // reach level 128 and 128 arrays reach level 129.
    const std::string deep = std::string(127, '[') + std::string(127, ']');
    const std::string deeper = std::string(128, '[') + std::string(128, ']');
    const Case cases[] = {
        {"a key twice", R"({"title":"a","title":"b"})", false},
        {"an unknown key twice", R"({"x":1,"x":1})", false},
        {"a key twice in an item", R"({"items":[{"Tool":{"name":"a","name":"b","args":{}}}]})", true},
        {"a key twice in the history", R"({"history":[{"role":"user","role":"user","content":[]}]})", true},
        {"nothing after the object", R"({} {})", false},
        {"no object", R"([])", false},
        {"cut short", R"({"title":"a")", false},
        {"a trailing comma", R"({"title":"a",})", false},
        {"a string for a number", R"({"updated":"1"})", false},
        {"a negative number", R"({"written":-1})", false},
        {"a fraction", R"({"written":1.0})", false},
        {"past 64 bits", R"({"updated":18446744073709551616})", false},
        {"a writer past 32 bits", R"({"writer":4294967296})", false},
        {"a null title", R"({"title":null})", false},
        {"an item with two keys", R"({"items":[{"User":"a","Note":"b"}]})", true},
        {"an unknown item", R"({"items":[{"Picture":"a"}]})", true},
        {"an empty item", R"({"items":[{}]})", true},
        {"a tool without args", R"({"items":[{"Tool":{"name":"read"}}]})", true},
        {"a tool without a name", R"({"items":[{"Tool":{"args":{}}}]})", true},
        {"args no object", R"({"items":[{"Tool":{"name":"a","args":[]}}]})", true},
        {"an unknown result", R"({"items":[{"Tool":{"name":"a","args":{},"result":{"Maybe":"x"}}}]})", true},
        {"a mark of three", R"({"marks":[[1,2,3]]})", true},
        {"a message without a role", R"({"history":[{"content":"x"}]})", true},
        {"usage null", R"({"usage":null})", true},
        {"a usage count as text", R"({"usage":{"input":"1"}})", true},
        {"nested 129 deep", R"({"history":)" + deeper + "}", false},
        {"a control character in a string", "{\"title\":\"a\x01\"}", false},
        {"a byte that is no UTF-8", "{\"title\":\"a\xff\"}", false},
        {"a lone surrogate", R"({"title":"\ud800"})", false},
        {"a bad escape", R"({"title":"\q"})", false},
        {"a leading zero", R"({"updated":01})", false},
        {"a word that is no literal", R"({"model":nul})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(read_saved(c.text));
        // The head fails only on what it meets itself: broken syntax, too much depth, a top-level
        // key given twice, or a bad value in a field it keeps. For example {"items":[{}]} is
        // well-formed JSON, so the head reads it, while the full reader refuses the empty item.
        EXPECT_EQ(head_of_text(c.text).has_value(), c.head);
    }
    // 128 deep is within the limit (the object counts as one).
    EXPECT_TRUE(read_saved(R"({"x":)" + deep + "}"));
}

TEST(SessionFile, ManyKeysAreCheckedForTwins) {
    // 100,000 keys in one object: each checked against the others without a search through them all.
    std::string args = "{";
    // Leaves the object open after the last pair, so that `with` can either close it or add one
    // more key first.
    for (int i = 0; i < 100'000; ++i) args += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
    const auto with = [&](const std::string& last) {
        return R"({"items":[{"Tool":{"name":"a","args":)" + args + last + "}}]}";
    };
    auto s = read_saved(with("}"));
    ASSERT_TRUE(s);
    EXPECT_EQ(std::get<ToolUse>(s->items[0]).args.size(), 100'000u);
    // One twin of an early key and one of the very last, so a check that looks only at neighbours
    // or only at the start would miss one of them.
    EXPECT_FALSE(read_saved(with(R"(,"k17":2})")));
    EXPECT_FALSE(read_saved(with(R"(,"k99999":2})")));
}

TEST(SessionFile, HeadReadsPastItsBufferAndChecksWhatItSkips) {
    Saved s = sample();
    // Texts far longer than the 64 KiB buffer, with escapes and multi-byte characters across its edges.
    std::string long_text;
    // Each round adds 10 bytes, 200,000 in all, and more once the quote, backslash and line break
    // are escaped.
    for (int i = 0; i < 20000; ++i) long_text += "é\"\\\n🙂 ";
    s.items.push_back(item::Text{long_text});
    // 3000 is a multiple of the 10-byte round, so the cut falls between characters. Half a
    // character at the end would be replaced when written, and the titles would differ.
    s.title = long_text.substr(0, 3000);
    const std::string text = to_json(s);
    auto head = head_of_text(text);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->title, s.title);
    EXPECT_EQ(head->writer, s.writer);
    auto back = read_saved(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
    // Cut short anywhere, the file is no head.
    for (std::size_t cut : {text.size() - 1, text.size() / 2, std::size_t{65536}, std::size_t{1}}) {
        SCOPED_TRACE(cut);
        // The cuts lose just the closing brace, half the text, all that follows the first 64 KiB,
        // and all but the opening brace.
        EXPECT_FALSE(head_of_text(text.substr(0, cut)));
    }
}

TEST(SessionFile, TextsThatAreNoUtf8AreWrittenSoTheyReadBack) {
    Saved s;
    // The literal is split because a hex escape takes every hex digit after it: written in one
    // piece, the b would become part of \xff.
    s.title =
        "a\xff"
        "b\xe2\x82";
    // The length is given because the text starts with a zero byte; without it the string would be
    // empty.
    s.items = {item::Note{std::string("\x00\x1f\x7f", 3)}};
    auto back = read_saved(to_json(s));
    ASSERT_TRUE(back);
    // The lone byte \xff becomes one U+FFFD, and the two bytes of the cut-off character together
    // become one as well, not two.
    EXPECT_EQ(back->title,
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    EXPECT_EQ(back->items, s.items);
}

}  // namespace session_file_test
