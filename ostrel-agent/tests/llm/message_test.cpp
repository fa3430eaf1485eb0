/*
 * Checks that a conversation can be written to JSON and read back without losing or changing
 * anything, and that text which is no history is refused with a reason. Messages come either from
 * read_history or from the Message factories, and write_history turns both into the same form, so
 * most tests write, read and write again and compare the strings. The last test covers tool_call,
 * which decides whether the arguments a model sent are usable or are kept as raw text.
 */
#include "ostrel_agent/llm/message.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace message_test {

using namespace ostrel_agent::llm;

// Opened as binary so that line ends are not converted, which would spoil a comparison byte for
// byte. A file that cannot be opened gives an empty string, and read_history then reports that it
// is no JSON.
std::string fixture(const char* name) {
    std::ifstream in(std::string(QUONDEL_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(History, ReadAndWrittenByteForByte) {
    // Every kind of part, provider data, unknown parts and keys, escapes, characters outside ASCII and
    // numbers at the edges of their types.
    const std::string text = fixture("history.json");
    auto history = read_history(text);
    ASSERT_TRUE(history) << history.error();
    EXPECT_EQ(write_history(*history), text);

    // The subscripts below are unchecked, so the test must stop here if the count is wrong.
    ASSERT_EQ(history->size(), 5u);
    EXPECT_EQ((*history)[0].role(), "system");
    EXPECT_EQ((*history)[0].text(), "You are the vault's assistant.\nBe brief.");
    EXPECT_EQ((*history)[2].text(), "Here.");
    auto calls = (*history)[2].tool_calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0],
              (ToolCall{"call_1", "read", Json::parse(R"({"path":"a.md","offset":1})"), std::nullopt}));
    // Arguments that did not parse leave an empty object in their place, and the broken text is
    // kept beside it so that it can be written back unchanged.
    EXPECT_EQ(calls[1], (ToolCall{"call_2", "search", Json::object(), std::string("{\"q\": oops")}));
}

// Pins the exact form of each message the agent builds, including the order of keys, because saved
// histories depend on it.
TEST(History, MessagesTheAgentMakes) {
    struct Case {
        const char* what;
        Message message;
        const char* json;
    };
    // Members that say nothing are left out: is_error appears for the refused result but not for
    // the good one, and a reply without origin or stop has neither key. The arguments "[1]" are
    // valid JSON but no object, so they are written as {} with the original text in
    // invalid_arguments.
    const Case cases[] = {
        {"system", Message::system("Be kind."), R"({"role":"system","content":"Be kind."})"},
        {"user text", Message::user_text("hé \"x\""),
         R"({"role":"user","content":[{"type":"text","text":"hé \"x\""}]})"},
        {"tool results",
         Message::tool_results({{"c1", "read", "body", false}, {"c2", "edit", "refused", true}}),
         R"({"role":"user","content":[{"type":"toolresult","call":"c1","name":"read","content":[{"type":"text","text":"body"}]},)"
         R"({"type":"toolresult","call":"c2","name":"edit","content":[{"type":"text","text":"refused"}],"is_error":true}]})"},
        {"a reply with everything",
         Message::assistant("hmm", "Done.",
                            {tool_call("c1", "read", R"({"path":"a.md"})"), tool_call("c2", "list", "[1]")},
                            Origin{"openai-completions", "openai", "m", "m-2024", "r1"}, "tool_use"),
         R"({"role":"assistant","content":[{"type":"reasoning","text":"hmm","redacted":false},{"type":"text","text":"Done."},)"
         R"({"type":"toolcall","id":"c1","function":{"name":"read","arguments":{"path":"a.md"}}},)"
         R"({"type":"toolcall","id":"c2","function":{"name":"list","arguments":{},"invalid_arguments":"[1]"}}],)"
         R"("origin":{"api":"openai-completions","provider":"openai","model":"m","response_model":"m-2024","response_id":"r1"},"stop":"tool_use"})"},
        {"a reply of text alone", Message::assistant("", "Hi", {}, std::nullopt, std::nullopt),
         R"({"role":"assistant","content":[{"type":"text","text":"Hi"}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string written = write_history({c.message});
        EXPECT_EQ(written, std::string("[") + c.json + "]");
        auto again = read_history(written);
        ASSERT_TRUE(again) << again.error();
        // Reading what was written and writing it again must change nothing, so repeated saves do
        // not drift.
        EXPECT_EQ(write_history(*again), written);
    }
}

TEST(History, WrittenAsTheJsonLibraryWritesIt) {
    // Texts copied whole and texts escaped must both come out as the library's own writer gives them.
    const char* texts[] = {"plain",
                           "",
                           "quote \" and \\ back",
                           "tab\tline\nfeed\r\x01\x1f",
                           "del \x7f",
                           "caf\xC3\xA9 \xF0\x9F\x98\x80",
                           "bad \xff\xC3 bytes",
                           "\xE2\x82"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        Json value = Json::parse(R"({"role":"user","content":[{"type":"text"}]})");
        value["content"][0]["text"] = text;
        // The same text serves as a key here, so the escaping of keys is tested along with that of
        // values. The list adds a fraction, a negative number, an exponent, null, a boolean and
        // empty containers.
        value["content"][0][text] = {1.5, -2, 1e-7, nullptr, true, Json::object(), Json::array()};
        auto message = Message::from_json(value);
        ASSERT_TRUE(message);
        // The library's writer throws on invalid UTF-8 by default. With the replace handler it
        // writes U+FFFD for the bad bytes, such as the cut-off sequence E2 82, and write_history
        // must do the same.
        EXPECT_EQ(write_history({*message}),
                  "[" + value.dump(-1, ' ', false, Json::error_handler_t::replace) + "]");
    }
}

// Messages are counted from 1 in the errors, so a missing role in the second item is reported as
// message 2.
TEST(History, WhatIsNoHistorySaysWhy) {
    struct Case {
        std::string text;
        const char* error;
    };
    // The last text is well-formed, 200 lists inside each other, and is refused for its depth
    // alone.
    const Case cases[] = {
        {"", "the history is no JSON"},
        {R"([{"role":"user","content":[]})", "the history is no JSON"},
        {R"({"role":"user"})", "the history is no list of messages"},
        {R"([1])", "message 1: a message is no JSON object"},
        {R"([{"role":"system","content":"s"},{"content":[]}])", "message 2: a message has no role"},
        {R"([{"role":"system","content":[]}])", "message 1: a system message has no text"},
        {R"([{"role":"user","content":"hi"}])", "message 1: a user message has no list of parts"},
        {R"([{"role":"assistant","content":[{"text":"x"}]}])",
         "message 1: a part of a assistant message has no type"},
        {std::string(200, '[') + std::string(200, ']'), "the history is nested too deeply"},
    };
    for (const Case& c : cases) {
        // Shortened because the nested case is 400 characters long.
        SCOPED_TRACE(c.text.substr(0, 60));
        auto history = read_history(c.text);
        ASSERT_FALSE(history);
        EXPECT_EQ(history.error(), c.error);
    }
    // A role this client does not know is kept as it stands.
    auto other = read_history(R"([{"role":"developer","content":{"x":1},"k":[]}])");
    ASSERT_TRUE(other);
    EXPECT_EQ(write_history(*other), R"([{"role":"developer","content":{"x":1},"k":[]}])");
}

// A message of a role this client does not know keeps parts of any shape; its text and tool calls take
// only the parts with the type they need, and nothing else throws (a session file is read so).
TEST(History, PartsOfAnotherRoleOfAnyShape) {
    struct Case {
        const char* content;
        const char* text;
        std::size_t calls;
    };
    // A misspelt "tyze" or a type that is a number leaves the part in place but gives no text. In
    // the last case a toolcall part with just an id still counts as a call, so a missing function
    // must not throw.
    const Case cases[] = {
        {R"([{"tyze":"text","text":"x"}])", "", 0},
        {R"([1,"s",null,[]])", "", 0},
        {R"([{"type":7},{"type":"text","text":"t"}])", "t", 0},
        {R"([{"text":"no type"},{"type":"toolcall","id":"c"}])", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        // The comma belongs to the role: "user," is not the known role "user", so the rules for a
        // user message's parts are not applied.
        auto history = read_history(std::string(R"([{"role":"user,","content":)") + c.content + "}]");
        ASSERT_TRUE(history) << history.error();
        EXPECT_EQ((*history)[0].text(), c.text);
        EXPECT_EQ((*history)[0].tool_calls().size(), c.calls);
    }
}

// Whatever the model sent, arguments is an object, so code that looks up members needs no check of
// its own. invalid_arguments is what tells a real {} from text that could not be used.
TEST(ToolCallArguments, OnlyAJsonObjectIsArguments) {
    struct Case {
        const char* text;
        bool valid;
    };
    // Spaces around the object are accepted, but a second value after it is not. null, a list and
    // a string parse as JSON and are still refused.
    const Case cases[] = {
        {"{}", true},          {R"({"a":[1,{"b":null}]})", true},
        {" {\"a\":1} ", true}, {"", false},
        {"null", false},       {"[1,2]", false},
        {"\"text\"", false},   {R"({"a":)", false},
        {"{} {}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ToolCall call = tool_call("id", "name", c.text);
        EXPECT_TRUE(call.arguments.is_object());
        EXPECT_EQ(call.invalid_arguments.has_value(), !c.valid);
        if (c.valid) {
            EXPECT_EQ(call.arguments, Json::parse(c.text));
        } else {
            // The text is kept exactly as it came, without trimming or repair.
            EXPECT_EQ(*call.invalid_arguments, c.text);
        }
    }
}

}  // namespace message_test
