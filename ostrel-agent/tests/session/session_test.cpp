// The session's own rules: the title of its first message, streamed text into the transcript, the busy line,
// the context after a round, and what ending a turn leaves behind.
#include "ostrel_agent/session.hpp"

#include <gtest/gtest.h>

#include "ostrel_core/text/unicode.hpp"

namespace session_test {

using namespace std::chrono_literals;
using namespace ostrel_agent;

// Blank space before the first text is dropped, even across lines, but a space at the end of the
// title line is kept. A title over sixty characters becomes 59 and an ellipsis, sixty in all.
TEST(AgentSession, TheTitleIsTheFirstLineCutAtSixtyCharacters) {
    const std::string sixty(60, 'a');
    std::string e_acute;
    // 61 characters in 122 bytes: one too many by characters, so a limit counted in bytes would
    // cut at another place.
    for (int i = 0; i < 61; ++i) e_acute += "\u00e9";
    std::string e_acute_cut;
    for (int i = 0; i < 59; ++i) e_acute_cut += "\u00e9";
    struct Case {
        std::string typed;
        std::string title;
    };
    // "\r\n" ends a line and its "\r" is not counted, so sixty letters before it stay whole. A
    // lone "\r" ends nothing.
    const Case cases[] = {
        {sixty, sixty},
        {sixty + "b", std::string(59, 'a') + "\u2026"},
        {e_acute, e_acute_cut + "\u2026"},  // characters, not bytes
        {"Plan the week\r\nand more", "Plan the week"},
        {"  \n Plan \nmore\n", "Plan "},
        {"a\rb", "a\rb"},
        {sixty + "\r\nb", sixty},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(title_of(c.typed), c.title);
    }
}

// The transcript's kinds and texts, "Text:Hello Thinking:hm".
std::string transcript(const Session& session) {
    std::string out;
    for (const Item& entry : session.items) {
        if (!out.empty()) out += ' ';
        // An item of a kind not named here adds only the separating space.
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                // The branches must be `if constexpr`: the kinds have different members, and a
                // plain `if` would have to compile `v.text` and `v.name` for each of them.
                if constexpr (std::is_same_v<V, item::Thinking>) out += "Thinking:" + v.text;
                if constexpr (std::is_same_v<V, item::Text>) out += "Text:" + v.text;
                if constexpr (std::is_same_v<V, ToolUse>) out += "Tool:" + v.name;
                if constexpr (std::is_same_v<V, item::User>) out += "User:" + v.text;
                if constexpr (std::is_same_v<V, item::Note>) out += "Note:" + v.text;
            },
            entry);
    }
    return out;
}

// A piece extends the last item if that is of the same kind, and otherwise starts a new one. An
// earlier item of its kind further up is not reopened.
TEST(AgentSession, StreamedPiecesJoinTheirOwnKindOnly) {
    struct Piece {
        // Null stands for a tool use placed between the pieces.
        const char* text;
        bool thinking;
    };
    struct Case {
        std::vector<Piece> pieces;
        const char* items;
    };
    // "hm" and "m" join to "hmm". In the third case the thinking splits the answer, so " no"
    // becomes a Text of its own and keeps its leading space.
    const Case cases[] = {
        {{{"Hel", false}, {"lo", false}}, "User:q Text:Hello"},
        {{{"hm", true}, {"m", true}, {"Yes", false}}, "User:q Thinking:hmm Text:Yes"},
        {{{"Yes", false}, {"but", true}, {" no", false}}, "User:q Text:Yes Thinking:but Text: no"},
        {{{"Reading", false}, {nullptr, false}, {"Done", false}}, "User:q Text:Reading Tool:read Text:Done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        Session s;
        s.items.push_back(Item{item::User{"q"}});
        for (const Piece& p : c.pieces) {
            // Pushed directly, not through grow(), so it neither counts as a change nor clears the
            // status.
            if (!p.text) {
                s.items.push_back(Item{ToolUse{"read", llm::Json::object(), std::nullopt}});
                continue;
            }
            // Set again before each piece, so every call of grow() has to clear it, not just the
            // first.
            s.status = "busy";
            const auto before = s.changes;
            s.grow(p.text, p.thinking);
            EXPECT_EQ(s.changes, before + 1);
            EXPECT_FALSE(s.status);
        }
        EXPECT_EQ(transcript(s), c.items);
    }
}

// Whole seconds are rounded down, but never shown as less than 1.
TEST(AgentSession, TheBusyLineInWholeSecondsAndAtLeastOne) {
    struct Case {
        std::chrono::milliseconds wait;
        const char* status;
    };
    // 1900 ms shows 1 s and 7900 ms shows 7 s; 0 ms and 400 ms would round to 0 and are raised to
    // 1.
    const Case cases[] = {
        {0ms, "The endpoint is busy: asking again in 1 s."},
        {400ms, "The endpoint is busy: asking again in 1 s."},
        {1900ms, "The endpoint is busy: asking again in 1 s."},
        {7900ms, "The endpoint is busy: asking again in 7 s."},
        {120s, "The endpoint is busy: asking again in 120 s."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait.count());
        Session s;
        s.busy(c.wait);
        EXPECT_EQ(s.status, c.status);
        EXPECT_EQ(s.changes, 1u);
    }
}

// The results of a round's calls, written as a list of one message, in exactly `chars` characters.
llm::Message results_of_length(std::size_t chars) {
    // The size of the written list with an empty result, which is the part that the filling has to
    // leave room for.
    const std::size_t bare =
        llm::write_history({llm::Message::tool_results({{"c", "read", "", false}})}).size();
    // Each "x" adds exactly one character, as it needs no escaping. `chars` must not be below
    // `bare`, or the unsigned subtraction wraps around to a huge length.
    return llm::Message::tool_results({{"c", "read", std::string(chars - bare, 'x'), false}});
}

// With a total from the endpoint, the context is that total plus an estimate of the messages after
// the reply, which the total cannot include yet. Without one, the estimate of all new messages is
// added to the old context.
TEST(AgentSession, ARoundsContextIsItsCountAndWhatTheNextRequestAdds) {
    const llm::Message reply = llm::Message::assistant("", "Reading.", {}, std::nullopt, "tool_use");
    const llm::Message results = results_of_length(300);
    // The 5100 in the table rests on this: 300 characters are estimated as 100 tokens, added to
    // the count of 5000.
    ASSERT_EQ(estimate({results}), 100u);
    struct Case {
        const char* what;
        turn::Usage usage;
        std::vector<llm::Message> messages;
        std::uint64_t context;
    };
    const Case cases[] = {
        {"a count and the results", {4000, 1000, 5000}, {reply, results}, 5100},
        {"a count and no results", {4000, 1000, 5000}, {reply}, 5000},
        {"no count", {4000, 1000, std::nullopt}, {reply, results}, 1000 + estimate({reply, results})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        // Counts only in the case without a total, where the estimate is added to it; the other
        // two replace it.
        s.context = 1000;
        s.partial = "Reading.";
        s.status = "busy";
        s.history.push_back(llm::Message::user_text("q"));
        s.take_round(c.usage, c.messages);
        EXPECT_EQ(s.context, c.context);
        // The question pushed above stays in front, and the round's messages follow it.
        EXPECT_EQ(s.history.size(), 1 + c.messages.size());
        EXPECT_EQ(s.history.back().json(), c.messages.back().json());
        EXPECT_EQ(s.usage, c.usage);
        EXPECT_TRUE(s.partial.empty());
        EXPECT_FALSE(s.status);
        EXPECT_EQ(s.changes, 1u);
    }
}

// Ending a turn moves the partial answer into the history with a mark that it was cut off, and
// closes the tool uses that have no result.
TEST(AgentSession, APartialAnswerIsKeptAsCutOffAndOpenToolUsesAreNotDone) {
    struct Case {
        const char* partial;
        std::size_t history;
    };
    // An answer of nothing but white space is dropped, so the history then keeps only the
    // question.
    const Case cases[] = {{"Maybe", 2}, {" \n\t", 1}, {"", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.partial);
        Session s;
        s.history.push_back(llm::Message::user_text("q"));
        // This tool use already has its result and the next has none, so ending the turn may
        // change only the second.
        s.items.push_back(Item{ToolUse{"glob", llm::Json::object(), std::string("a.md")}});
        s.items.push_back(Item{ToolUse{"read", llm::Json::object(), std::nullopt}});
        s.partial = c.partial;
        s.status = "busy";
        s.end(Phase{Phase::Is::Failed, "gone"});
        // Must stop the case on a mismatch, since the entry at index 1 is read below.
        ASSERT_EQ(s.history.size(), c.history);
        if (c.history == 2) {
            EXPECT_EQ(s.history[1].role(), "assistant");
            EXPECT_EQ(s.history[1].text(), std::string(c.partial) + "\n\n" + std::string(kCutOff));
        }
        EXPECT_TRUE(s.partial.empty());
        EXPECT_EQ(std::get<ToolUse>(s.items[0]).result, std::string("a.md"));
        // An open tool use ends with an error as its result, not with a text that could pass for
        // the tool's output.
        EXPECT_EQ(std::get<ToolUse>(s.items[1]).result,
                  std::unexpected(std::string("Not done: the turn ended first.")));
        EXPECT_EQ(s.phase, (Phase{Phase::Is::Failed, "gone"}));
        EXPECT_FALSE(s.status);
        EXPECT_EQ(s.changes, 1u);
    }
}

// If a call was being carried out when the turn ended, nobody can tell whether it took effect, so
// its result says it may have been done. Calls still waiting are reported as not done.
TEST(AgentSession, ACallBeingCarriedOutMayHaveBeenDoneTheOthersAreNot) {
    const llm::ToolCall run{"c1", "run_python", llm::Json::object(), std::nullopt};
    const llm::ToolCall read{"c2", "read", llm::Json::object(), std::nullopt};
    for (const bool carrying : {false, true}) {
        SCOPED_TRACE(carrying ? "carried out" : "waiting");
        Session s;
        s.history.push_back(llm::Message::user_text("q"));
        // Only the first call has an item in the transcript; the outcome of the second is checked
        // through the history.
        s.items.push_back(Item{ToolUse{"run_python", llm::Json::object(), std::nullopt}});
        // The round's reply, its two calls, and no results yet.
        s.open = OpenRound{
            llm::Message::assistant("", "", {run, read}, std::nullopt, std::nullopt), {run, read}, {}};
        s.carrying = carrying;
        s.end(Phase{Phase::Is::Stopped, ""});
        const std::string first = carrying ? std::string(kMayBeDone) : "Not done: the turn ended first.";
        EXPECT_EQ(std::get<ToolUse>(s.items[0]).result, std::unexpected(first));
        // The question, the reply with its calls, and one message with the results. The open round
        // goes into the history although it never finished.
        ASSERT_EQ(s.history.size(), 3u);
        const llm::Json& results = s.history[2].parts();
        // One result for each call, in the order of the calls, including the one that was never
        // started.
        ASSERT_EQ(results.size(), 2u);
        EXPECT_EQ(results[0]["content"][0]["text"], first);
        EXPECT_EQ(results[1]["content"][0]["text"], "Not done: the turn ended first.");
        EXPECT_FALSE(s.carrying);
    }
}

// The estimate is a third of the characters of the written list, rounded up.
TEST(AgentSession, MessagesEstimatedAsTheirCompactList) {
    EXPECT_EQ(estimate({}), 0u);  // not the two characters of "[]"
    // Four characters in eight bytes, so counting bytes would give a different estimate.
    const llm::Message m = llm::Message::user_text("\u00e9\u00e9\u00e9\u00e9");
    const std::string written = llm::write_history({m});
    EXPECT_EQ(estimate({m}), turn::estimate(written));
    // Adding 2 before dividing rounds up: 300 characters give 100, and 301 give 101.
    EXPECT_EQ(estimate({m}), (ostrel_core::text::char_count(written) + 2) / 3);
}

}  // namespace session_test
