/*
 * Checks how the agent's state becomes the chat page: a key that tells when the page is out of
 * date, a head with the model and a hint of the keys, and the conversation as Markdown. The tests
 * change the fake agent's `shown` state and compare the strings built from it, with no screen
 * drawn. Table cases start from an empty state, so what one sets does not reach the next. The last
 * test goes through the app's own page key, to tie the agent's key to the tab that shows it.
 */
#include "ostrel_tui/agent/chat_text.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_tui/app/app.hpp"
#include "support/app_setup.hpp"
#include "support/fake_agent.hpp"
#include "support/screen.hpp"

namespace chat_text_test {

namespace A = ostrel_core::agent;
using ostrel_tui::agent::Head;
using ostrel_tui::agent::page_head;
using ostrel_tui::agent::page_key;
using ostrel_tui::agent::page_text;
using ostrel_tui::testing::AppSetup;
using ostrel_tui::testing::FakeAgent;

class ChatText : public ::testing::Test {
  protected:
    // No vault is opened, as the page functions take nothing but the core. The raw pointer is
    // taken before the move, after which the core owns the fake.
    void SetUp() override {
        auto fake = std::make_unique<FakeAgent>();
        agent = fake.get();
        setup.app().core.agent = std::move(fake);
        agent->shown.endpoint.model = "qwen";
    }
    const ostrel_core::app::Core& core() { return setup.app().core; }
    AppSetup setup;
    FakeAgent* agent = nullptr;
};

// With no agent in the slot the three functions give empty values and must not reach into a state
// that is not there.
TEST(ChatTextWithoutAnAgent, EverythingIsEmpty) {
    AppSetup s;
    EXPECT_EQ(page_key(s.app().core), "");
    EXPECT_EQ(page_head(s.app().core), Head{});
    EXPECT_EQ(page_text(s.app().core), "");
}

// The key joins the change count, busy, whether there is a notice, and the model. The notice
// counts only as true or false, so its words are not part of the key.
TEST_F(ChatText, KeyFollowsChangesBusyNoticeAndModel) {
    A::State& s = agent->shown;
    EXPECT_EQ(page_key(core()), "0-false-false-qwen");
    s.changes = 12;
    s.busy = true;
    s.notice = "The agent is not set up.";
    EXPECT_EQ(page_key(core()), "12-true-true-qwen");
    s.chosen_model = "llama";  // the session's own model wins over the endpoint's
    EXPECT_EQ(page_key(core()), "12-true-true-llama");
}

TEST_F(ChatText, HeadByState) {
    struct Case {
        const char* name;
        std::function<void(A::State&)> set;
        // The expected title, the hint of keys and a flag; the flag is true in the cases of a
        // failed turn and of a notice.
        Head head;
    } const cases[] = {
        {"a fresh chat", [](A::State&) {}, {"qwen", "i writes a message", false}},
        {"no model",
         [](A::State& s) { s.endpoint.model.clear(); },
         {"(no model)", "i writes a message", false}},
        {"a quarter of the context used",
         [](A::State& s) {
             s.endpoint.context_size = 0;  // counts as 32000
             // 8000 of 32000 is 25%. The item added below is also what brings the "r" hint: there
             // is now something to ask again for.
             s.used = 8000;
             s.items.push_back({A::Item::Kind::User, "hi"});
         },
         {"qwen · 25%", "i writes a message; r asks again for the last answer", false}},
        {"a context below 2 counts as 1",
         [](A::State& s) {
             s.endpoint.context_size = 1;
             // 3 of 1 gives 300%: the share is not cut off at 100.
             s.used = 3;
         },
         {"qwen · 300%", "i writes a message", false}},
        {"busy",
         [](A::State& s) { s.busy = true; },
         {"qwen", "s stops it; i writes a message that waits for it", false}},
        {"a permission question wins over busy",
         [](A::State& s) {
             s.busy = true;
             s.asking = A::Asking{"Edit a.md", "", {}, 3};
         },
         {"qwen", "y answers it; s stops the agent", false}},
        {"a script's question",
         [](A::State& s) {
             s.question = A::ScriptQuestion{"Name?", {}, false, {}};
         },
         {"qwen", "y answers it; s stops the agent", false}},
        {"the last turn failed",
         [](A::State& s) {
             s.end = {A::End::Is::Error, "HTTP 500"};
         },
         {"qwen", "i writes a message", true}},
        {"a notice replaces everything",
         [](A::State& s) {
             s.notice = "The endpoint does not answer.\nIt is asked again soon.";
             // Use of the context is set as well, to show that a notice leaves out the model and
             // its percentage.
             s.used = 100;
         },
         {"The endpoint does not answer. It is asked again soon.",
          "The settings have the agent's endpoint (Agent: Settings).", true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the state also clears the model from SetUp, so it is set again before the case
        // makes its own change.
        agent->shown = {};
        agent->shown.endpoint.model = "qwen";
        c.set(agent->shown);
        EXPECT_EQ(page_head(core()), c.head);
    }
}

TEST_F(ChatText, ConversationAsMarkdown) {
    A::State& s = agent->shown;
    // One item of each kind and each way a call can end. The text expected below shows the rules:
    // outer blanks are cut, thinking is left out, backticks inside a call become plain quotes so
    // they cannot end its code span, and a note gets "> " on each line.
    s.items = {
        {A::Item::Kind::User, "  What is in `a.md`?\n"},
        {A::Item::Kind::Thinking, "hidden thoughts"},
        {A::Item::Kind::Tool, "read `a.md`", A::Item::Tool::Done},
        {A::Item::Kind::Tool, "grep x", A::Item::Tool::Failed},
        {A::Item::Kind::Tool, "edit b.md", A::Item::Tool::Refused},
        {A::Item::Kind::Tool, "run_python vault.append(…)", A::Item::Tool::NotKnown},
        {A::Item::Kind::Tool, "run_python", A::Item::Tool::Running},
        {A::Item::Kind::Text, "\nIt holds a list.\n\n"},
        {A::Item::Kind::Note, " Summary made.\nOlder turns folded. "},
    };
    // Each way a call ended has its own mark and words, as the model was told it.
    EXPECT_EQ(page_text(core()),
              "### You\n\nWhat is in `a.md`?\n\n"
              "`▸ read 'a.md'` *done*\n\n"
              "`✕ grep x` *not done*\n\n"
              "`⊘ edit b.md` *refused*\n\n"
              "`? run_python vault.append(…)` *not known whether it was done: look at the files*\n\n"
              "`… run_python`\n\n"
              "It holds a list.\n\n"
              "> Summary made.\n> Older turns folded.\n\n");
    // Switches the language from here to the end of the test, so the English comparison has to
    // come before it. The page is built anew below, and the marks stay while the words change.
    ostrel_tui::testing::German german;
    const std::string text = page_text(core());
    for (const char* words :
         {"`▸ read 'a.md'` *erledigt*", "`✕ grep x` *nicht erledigt*", "`⊘ edit b.md` *abgelehnt*",
          "`? run_python vault.append(…)` *nicht bekannt, ob es erledigt wurde: sieh dir die "
          "Dateien an*"})
        EXPECT_NE(text.find(words), std::string::npos) << words << "\n" << text;
}

TEST_F(ChatText, QuestionsStatusWaitingAndTheEnd) {
    struct Case {
        const char* name;
        std::function<void(A::State&)> set;
        std::string text;
    } const cases[] = {
        {"a permission question, fenced",
         [](A::State& s) {
             // The detail ends in two line breaks, and the page has one before the closing fence.
             s.asking = A::Asking{"Edit a.md", "- old\n+ new\n\n", {}, 3};
         },
         "---\n\n**Edit a.md**\n\n```\n- old\n+ new\n```\n\n"},
        {"a detail holding a fence gets a longer one",
         [](A::State& s) {
             // A fence of three backticks would be closed by the one inside the detail, so the
             // page uses four tildes around it.
             s.asking = A::Asking{"Run Python", "```py\nx\n```", {}, 3};
         },
         "---\n\n**Run Python**\n\n~~~~\n```py\nx\n```\n~~~~\n\n"},
        {"a script's question",
         [](A::State& s) {
             s.question = A::ScriptQuestion{"Which folder?", {"a"}, false, {}};
         },
         "---\n\n**Which folder?**\n\n"},
        {"the question of the agent's own code says so",
         [](A::State& s) {
             // The flag, true here and false in the case above, is what adds the line saying that
             // the agent's code is asking.
             s.question = A::ScriptQuestion{"Name?", {}, true, "Ann"};
         },
         "---\n\n*The agent's Python code asks:*\n\n**Name?**\n\n"},
        {"a passing status", [](A::State& s) { s.status = "Reading a.md…"; }, "*Reading a.md…*\n\n"},
        {"messages waiting",
         [](A::State& s) {
             // Each waiting message is a quote of its own with the same first line. Outer blanks
             // are cut, and the second line of a message gets its own "> " so that it stays in the
             // quote.
             s.waiting = {" also b.md ", "and\nc.md"};
         },
         "> *Waits for the answer before it*\n> also b.md\n\n"
         "> *Waits for the answer before it*\n> and\n> c.md\n\n"},
        {"stopped",
         [](A::State& s) {
             s.end = {A::End::Is::Stopped, ""};
         },
         "*Stopped.*\n\n"},
        {"failed",
         [](A::State& s) {
             s.end = {A::End::Is::Error, "HTTP 500"};
         },
         "**HTTP 500**\n\n"},
        {"failed, the reason kept in the chat: said once",
         [](A::State& s) {
             // The last note and the reason for the end are the same text, so the bold line at the
             // end is left out.
             s.items = {{A::Item::Kind::Note, "HTTP 500"}};
             s.end = {A::End::Is::Error, "HTTP 500"};
         },
         "> HTTP 500\n\n"},
        {"all in their order",
         [](A::State& s) {
             // Sets one of each part to fix their order: conversation, question, status, then how
             // the turn ended.
             s.items = {{A::Item::Kind::Text, "Done."}};
             s.asking = A::Asking{"T", "d", {}, 1};
             s.status = "busy";
             s.end = {A::End::Is::Stopped, ""};
         },
         "Done.\n\n---\n\n**T**\n\n```\nd\n```\n\n*busy*\n\n*Stopped.*\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        agent->shown = {};
        c.set(agent->shown);
        EXPECT_EQ(page_text(core()), c.text);
    }
    agent->shown = {};
    agent->shown.items = {{A::Item::Kind::User, "hallo"}};
    agent->shown.end = {A::End::Is::Stopped, ""};
    // Comes after the table, whose expected texts are English. The heading of the user's message
    // must keep its Markdown mark but no longer say "You".
    ostrel_tui::testing::German german;
    EXPECT_EQ(page_text(core()).substr(0, 4), "### ");
    EXPECT_EQ(page_text(core()).find("### You"), std::string::npos);
}

// The agent tab's page is built again exactly when the agent's key moves.
TEST_F(ChatText, TheAgentTabsPageKeyFollowsTheAgent) {
    ostrel_tui::app::App& a = setup.app();
    // The page key is that of the current tab, so an agent tab is added and made current; the new
    // tab is the last one, hence size() - 1.
    a.core.workspace.tabs.push_back(ostrel_core::workspace::TabS::make(
        ostrel_core::workspace::Tab{ostrel_core::workspace::Tab::Agent, {}, {}, {}},
        ostrel_core::workspace::Mode::Live));
    a.core.workspace.current = a.core.workspace.tabs.size() - 1;
    const auto before = a.page_key();
    ASSERT_TRUE(before);
    // The literal is split after \x01 because a hex escape takes in all hex digits that follow:
    // written in one piece, the "a" of "agent" would become part of the escape.
    EXPECT_EQ(before->text,
              "\x01"
              "agent/0-false-false-qwen");
    // Nothing but the change count moves, and that alone has to give a different key.
    agent->shown.changes = 1;
    EXPECT_NE(a.page_key(), before);
}

}  // namespace chat_text_test
