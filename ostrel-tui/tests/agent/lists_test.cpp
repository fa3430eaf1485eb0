/*
 * Checks the rows that the agent's pickers and its part of the settings list build out of the
 * agent's state. The fixture installs a FakeAgent as the core's agent host; a test writes into
 * that fake, asks for rows and compares them both as text and by the act each row carries. Rows
 * are built anew at each request, so a change to the fake shows in the next call without any
 * refresh. Most expectations go by position, so the order of rows is part of what is checked.
 */
#include "ostrel_tui/agent/lists.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/picking/items.hpp"
#include "support/app_setup.hpp"
#include "support/fake_agent.hpp"
#include "support/quiet_agent_host.hpp"
#include "support/screen.hpp"

namespace lists_test {

namespace C = ostrel_core::command;
namespace A = ostrel_core::agent;
using ostrel_tui::pick::Act;
using ostrel_tui::pick::AgentAct;
using ostrel_tui::pick::Item;
using ostrel_tui::pick::PickKind;
using ostrel_tui::pick::SettingRow;
using ostrel_tui::testing::AppSetup;
using ostrel_tui::testing::FakeAgent;

// The picker kinds that must be empty without an agent. A kind left out here is not covered by
// EveryListIsEmpty.
constexpr PickKind kAgentKinds[] = {PickKind::AgentAllow, PickKind::AgentPick, PickKind::AgentSessions,
                                    PickKind::AgentModels, PickKind::AgentImport};

// A row as "label | hint".
std::vector<std::string> shown(const std::vector<Item>& items) {
    std::vector<std::string> out;
    // The separator is written even when the hint is empty, so a row without a hint reads "Reject
    // | " with a trailing space, and the expected strings need that space.
    for (const Item& i : items) out.push_back(i.label + " | " + i.hint);
    return out;
}

// Builds the act a row is expected to carry. A test names just the parts that matter to its row;
// the rest stay 0 or empty.
Act agent_act(AgentAct what, std::uint64_t number = 0, std::string text = {}, std::string more = {}) {
    Act a = Act::of_agent(what);
    a.number = number;
    a.text = std::move(text);
    a.more = std::move(more);
    return a;
}

class AgentLists : public ::testing::Test {
  protected:
    // Runs before each TEST_F body, so every test begins with a new fake and nothing written by
    // another test.
    void SetUp() override {
        auto fake = std::make_unique<FakeAgent>();
        // The raw pointer has to be taken before the move below, which leaves fake null. The core
        // then owns the agent and the fixture just borrows it, so the pointer holds for as long as
        // the core keeps this host.
        agent = fake.get();
        setup.app().core.agent = std::move(fake);
    }
    // Goes through the app's core, as the agent's lists do, so a test sees the effect of whatever
    // it last wrote into the fake.
    std::vector<Item> rows(PickKind kind, std::string_view query = "") {
        return ostrel_tui::agent::items(setup.app().core, kind, query);
    }
    AppSetup setup;
    FakeAgent* agent = nullptr;
};

// A host that is no agent, or none at all: no rows anywhere.
class NotAnAgent final : public ostrel_test::QuietAgentHost {
  public:
    // Both answers are yes, so empty lists must come from the host being of another type, not from
    // one that is unready or not set up.
    bool ready() const override { return true; }
    bool set_up() const override { return true; }
};

TEST(AgentListsWithoutAnAgent, EveryListIsEmpty) {
    for (const bool other_host : {false, true}) {
        SCOPED_TRACE(other_host ? "another host" : "no host");
        AppSetup s;
        // Without this line the app keeps the agent slot it was made with, which is the "no host"
        // round.
        if (other_host) s.app().core.agent = std::make_unique<NotAnAgent>();
        EXPECT_EQ(ostrel_tui::agent::agent(s.app().core), nullptr);
        for (const PickKind k : kAgentKinds)
            EXPECT_TRUE(ostrel_tui::agent::items(s.app().core, k, "").empty());
        EXPECT_TRUE(ostrel_tui::agent::settings(s.app().core).empty());
        // The settings list is the shell's own rows alone.
        const std::vector<SettingRow> all = ostrel_tui::picking::settings(s.app());
        // The endpoint row stands for all the agent's rows here: SettingsRowsInTheirOrder shows
        // that it is among them whenever an agent is there.
        EXPECT_TRUE(
            std::ranges::none_of(all, [](const SettingRow& r) { return r.label == "Agent: Endpoint"; }));
    }
}

TEST_F(AgentLists, PermissionAnswersFollowWhatTheQuestionOffers) {
    // The highest level offered is top, and the rows run from level 0 up to it: top 1 gives two
    // rows, top 3 gives four.
    struct Case {
        const char* name;
        std::optional<std::uint8_t> top;  // none: no question pending
        std::vector<std::string> rows;
    } const cases[] = {
        {"no question: all four",
         std::nullopt,
         {"Reject | ", "Allow | ", "Allow for session | ", "Always allow | "}},
        {"yes or no only", 1, {"Reject | ", "Allow | "}},
        {"up to the session",
         2,
         {"Reject | ", "Allow | ", "Allow for session | edit notes and files; fetch, pull and push"}},
        {"up to always",
         3,
         {"Reject | ", "Allow | ", "Allow for session | edit notes and files; fetch, pull and push",
          "Always allow | edit notes and files; fetch, pull and push"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fake, so the question of the case before must go first; otherwise a
        // case without a top would still see it.
        agent->shown.asking.reset();
        // The two changes make up the hint, joined by "; " in the order given. It stands on the
        // rows from level 2 on, where the answer reaches further than this one question.
        if (c.top)
            agent->shown.asking =
                A::Asking{"Edit a.md", "diff", {A::Change::Edit, A::Change::GitRemote}, *c.top};
        const std::vector<Item> got = rows(PickKind::AgentAllow);
        EXPECT_EQ(shown(got), c.rows);
        // The row's index is the level it sends: row 0 rejects with 0, row 3 allows always with 3.
        // Moving a row without its number would make a label give another answer than it says.
        for (std::size_t level = 0; level < got.size(); ++level) {
            EXPECT_EQ(got[level].act, Act::run(C::Command::AgentDecide{static_cast<std::uint8_t>(level)}));
        }
    }
    // The rows asked for next are built after the language changes, so the label has to be looked
    // up at that time.
    ostrel_tui::testing::German german;
    EXPECT_EQ(rows(PickKind::AgentAllow)[0].label, "Ablehnen");
}

TEST_F(AgentLists, OptionsOfTheScriptsQuestion) {
    EXPECT_TRUE(rows(PickKind::AgentPick).empty());
    // A question may be pending and still have no options; the list is then empty, as with no
    // question.
    agent->shown.question = A::ScriptQuestion{"Which?", {}, false, {}};
    EXPECT_TRUE(rows(PickKind::AgentPick).empty());
    agent->shown.question = A::ScriptQuestion{"Which?", {"red", "green", "grey"}, false, {}};
    // The query "gr" keeps green and grey and drops red. The act carries the option's text, not
    // its index, so filtering cannot shift the answer.
    const std::vector<Item> got = rows(PickKind::AgentPick, "gr");
    EXPECT_EQ(shown(got), (std::vector<std::string>{"green | ", "grey | "}));
    EXPECT_EQ(got[0].act, Act::run(C::Command::AgentAnswer{"green"}));
}

TEST_F(AgentLists, SessionsEachWithItsDeleteRow) {
    // With nothing kept, the list holds one row that explains this, and choosing it closes the
    // picker.
    const std::vector<Item> none = rows(PickKind::AgentSessions);
    EXPECT_EQ(shown(none), std::vector<std::string>{"No sessions are kept for this vault yet. | "});
    EXPECT_EQ(none[0].act, Act::of(Act::Kind::Close));

    // Two sessions give four rows: session i stands at 2i and its delete row at 2i + 1. The empty
    // title of s1 is shown as "(no name)" on both of its rows.
    agent->kept = {{"s2", "Newest"}, {"s1", ""}};
    agent->shown.session = "s2";
    const std::vector<Item> got = rows(PickKind::AgentSessions);
    EXPECT_EQ(shown(got), (std::vector<std::string>{"Newest | current", "Delete this session: Newest | ",
                                                    "(no name) | ", "Delete this session: (no name) | "}));
    EXPECT_EQ(got[0].act, Act::of(Act::Kind::Close));  // the current one only closes the picker
    // The current session can be deleted too; just its own row differs from the others.
    EXPECT_EQ(got[1].act, Act::run(C::Command::AgentDelete{"s2"}));
    EXPECT_EQ(got[2].act, Act::run(C::Command::AgentResume{"s1"}));
    EXPECT_EQ(got[3].act, Act::run(C::Command::AgentDelete{"s1"}));
}

TEST_F(AgentLists, ModelsByTheListingsState) {
    // A reference into the fake, so each change of state below reaches the next call of rows. The
    // first check uses the listing as it is by default, still waiting.
    A::Listing& listing = agent->shown.listing;
    EXPECT_EQ(shown(rows(PickKind::AgentModels)),
              std::vector<std::string>{"Asking the endpoint for its models… | "});

    // A failed listing gives one row with the error as its hint, and its act leads to a field, so
    // that the name can still be typed.
    listing.is = A::Listing::Is::Failed;
    listing.error = "HTTP 404";
    const std::vector<Item> failed = rows(PickKind::AgentModels);
    EXPECT_EQ(shown(failed),
              std::vector<std::string>{
                  "The endpoint gave no list of models. Type the model's name into the field. | HTTP 404"});
    EXPECT_EQ(failed[0].act, agent_act(AgentAct::Field, 2));

    listing.is = A::Listing::Is::Back;
    // The id is the label and the display name the hint, left empty where there is none.
    listing.models = {{"gpt-small", "GPT Small", 128000}, {"llama", "", std::nullopt}, {"gpt-big", "", 8000}};
    const std::vector<Item> back = rows(PickKind::AgentModels);
    EXPECT_EQ(shown(back), (std::vector<std::string>{"gpt-small | GPT Small", "llama | ", "gpt-big | "}));
    EXPECT_EQ(back[0].act, agent_act(AgentAct::Model, 128000, "gpt-small"));
    // The number is the model's context size. llama came without one, so its act carries 0, while
    // gpt-small carries 128000.
    EXPECT_EQ(back[1].act, agent_act(AgentAct::Model, 0, "llama"));
    // Filtered by the query but never re-ordered by how well they match.
    EXPECT_EQ(shown(rows(PickKind::AgentModels, "gpt")),
              (std::vector<std::string>{"gpt-small | GPT Small", "gpt-big | "}));
}

TEST_F(AgentLists, EndpointsToImport) {
    // found holds either a list or an error. The error's own message becomes the single row, which
    // closes the picker.
    agent->found = std::unexpected(ostrel_core::errors::Error::own(
        ostrel_core::errors::ErrorKind::InvalidData, "opencode's settings could not be read."));
    const std::vector<Item> failed = rows(PickKind::AgentImport);
    EXPECT_EQ(shown(failed), std::vector<std::string>{"opencode's settings could not be read. | "});
    EXPECT_EQ(failed[0].act, Act::of(Act::Kind::Close));

    agent->found =
        std::vector<A::Imported>{{"local", "qwen", "local · qwen", "http://127.0.0.1:8080/v1"},
                                 {"anthropic", "claude", "anthropic · claude", "https://api.example"}};
    const std::vector<Item> got = rows(PickKind::AgentImport);
    EXPECT_EQ(shown(got), (std::vector<std::string>{"local · qwen | http://127.0.0.1:8080/v1",
                                                    "anthropic · claude | https://api.example"}));
    // The act carries the first two parts of the entry, not the label: "anthropic" as text and
    // "claude" as more.
    EXPECT_EQ(got[1].act, agent_act(AgentAct::Import, 0, "anthropic", "claude"));
}

// A row of the settings list as "label = value".
std::vector<std::string> settings_of(const ostrel_core::app::Core& core) {
    std::vector<std::string> out;
    // Each call builds the list once, which counts towards the agent's settings_seen.
    for (const SettingRow& r : ostrel_tui::agent::settings(core))
        out.push_back(std::string(r.label) + " = " + r.value);
    return out;
}

TEST_F(AgentLists, SettingsRowsInTheirOrder) {
    A::State& s = agent->shown;
    // The context size is 0 here, meaning none was given, and the row then shows 32000.
    // SettingValuesByState covers a size that is given.
    s.endpoint = {A::Endpoint::Kind::Anthropic, "https://api.example", "claude", 0,
                  A::Endpoint::Effort::High};
    s.key = A::KeyState::InStore;
    // Each always-allowed kind adds one row at the end for taking it back, so these two make
    // eleven rows out of the fixed nine.
    s.always = {A::Change::EditScript, A::Change::Git};
    const ostrel_core::app::Core& core = setup.app().core;
    EXPECT_EQ(
        settings_of(core),
        (std::vector<std::string>{
            "Agent: Import from opencode = Take over a model opencode is set up with on this machine: its "
            "address, key, model and context size.",
            "Agent: Endpoint = Anthropic-compatible",
            "Agent: Base URL = https://api.example",
            "Agent: API key = A key is kept in the system's password store.",
            "Agent: Model = claude",
            "Agent: List models = Ask the endpoint now for the models it offers",
            "Agent: Context size = 32000",
            "Agent: Reasoning effort = High",
            "Agent: Test connection = ",
            "Agent: Take back what is always allowed = edit scripts",
            "Agent: Take back what is always allowed = commit, and mark conflicts as resolved",
        }));
    // The second build; settings_of made the first. The count checked below depends on this, so
    // another build placed before it changes the number.
    const std::vector<SettingRow> rows = ostrel_tui::agent::settings(core);
    EXPECT_EQ(rows[0].act, Act::open(PickKind::AgentImport));
    EXPECT_EQ(rows[1].act, agent_act(AgentAct::Kind));
    EXPECT_EQ(rows[3].act, agent_act(AgentAct::Field, 1));
    EXPECT_EQ(rows[5].act, Act::open(PickKind::AgentModels));
    EXPECT_EQ(rows[6].act, agent_act(AgentAct::Field, 3));
    EXPECT_EQ(rows[7].act, agent_act(AgentAct::Effort));
    EXPECT_EQ(rows[8].act, agent_act(AgentAct::Test));
    // The number tells which permission to take back: row 10 belongs to A::Change::Git and carries
    // 7.
    EXPECT_EQ(rows[10].act, agent_act(AgentAct::Revoke, 7));
    // Each build tells the agent, which then reads its always-allowed kinds again.
    EXPECT_EQ(agent->settings_seen, 2);

    // The settings list carries them after its own rows.
    const std::vector<SettingRow> all = ostrel_tui::picking::settings(setup.app());
    // Guards the unsigned subtraction below, which would wrap if the whole list were shorter than
    // the agent's part.
    ASSERT_GE(all.size(), rows.size());
    EXPECT_EQ(all[all.size() - rows.size()].label, "Agent: Import from opencode");
}

TEST_F(AgentLists, SettingValuesByState) {
    A::State& s = agent->shown;
    // Each case changes a default state through set and then looks at one row, by its index among
    // the nine fixed rows.
    struct Case {
        const char* name;
        std::function<void(A::State&)> set;
        std::size_t row;
        std::string value;
    } const cases[] = {
        {"OpenAI kind", [](A::State& st) { st.endpoint.kind = A::Endpoint::Kind::OpenAi; }, 1,
         "OpenAI-compatible"},
        {"key not read", [](A::State& st) { st.key = A::KeyState::NotRead; }, 3, "none"},
        {"key being read", [](A::State& st) { st.key = A::KeyState::Reading; }, 3,
         "Reading the key from the password store…"},
        {"key store failed",
         [](A::State& st) {
             st.key = A::KeyState::Failed;
             // The error text is needed as well as the state, since the row appends it to its
             // message.
             st.key_error = "no D-Bus";
         },
         3, "The password store could not be asked: no D-Bus"},
        {"no key", [](A::State& st) { st.key = A::KeyState::None; }, 3, "none"},
        {"key in the settings file", [](A::State& st) { st.key = A::KeyState::InSettings; }, 3,
         "This system has no password store: the key is kept in settings.json, readable by anyone who can "
         "read "
         "your files."},
        {"a key used until the app ends", [](A::State& st) { st.key = A::KeyState::InMemory; }, 3,
         "The password store cannot keep the key now (locked, or without a keyring): it is used until the "
         "app ends, and asked for again next time."},
        {"the key in the settings file while the store cannot give one",
         [](A::State& st) { st.key = A::KeyState::FromSettings; }, 3,
         "The password store cannot give a key now (locked, or without a keyring): the key in settings.json "
         "is used, readable by anyone who can read your files."},
        {"context size given", [](A::State& st) { st.endpoint.context_size = 200000; }, 6, "200000"},
        {"default effort", [](A::State& st) { st.endpoint.effort = A::Endpoint::Effort::Default; }, 7,
         "Default"},
        {"extra high effort", [](A::State& st) { st.endpoint.effort = A::Endpoint::Effort::ExtraHigh; }, 7,
         "Extra high"},
        {"test running",
         [](A::State& st) {
             // The text is empty while the test runs, so "Asking…" must come from the state; once
             // done, the text itself is the value.
             st.test = {A::Test::Is::Running, ""};
         },
         8, "Asking…"},
        {"test done",
         [](A::State& st) {
             st.test = {A::Test::Is::Done, "The endpoint answers."};
         },
         8, "The endpoint answers."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the whole state through the reference, so a case differs from the default by
        // nothing but its own change.
        s = {};
        c.set(s);
        const std::vector<SettingRow> rows = ostrel_tui::agent::settings(setup.app().core);
        // An assertion that stops the test, since the row index below relies on this size.
        ASSERT_EQ(rows.size(), 9u);  // nothing always allowed: no rows to take back
        EXPECT_EQ(rows[c.row].value, c.value);
    }
}

}  // namespace lists_test
